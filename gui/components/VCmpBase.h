// The component head: what a window's component list holds. Every screen component is a VCmpBase;
// it is a widget whose rectangle lies in its window's coordinates and whose owner is the window it
// belongs to, linked into that window's list by its component link. The slots below, in their
// fixed order, are the hooks that the component kinds override.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VRect.h"
#include "gui/screen/VWidget.h"
#include "gui/screen/VWindow.h"

class VImage;
struct VWinCommBuf;

// What a video component is told about its window.
enum VideoMode : int {
  kVideoShown = 0,   // the window is shown again
  kVideoMoved = 1,   // moved or resized
  kVideoHidden = 2,  // hidden
};

// A pressed component waiting for the operator's confirmation (the global confirm record's form).
struct VOpConfirmCtrl {
  uint32_t lastTick = 0;   // timer_info when the time was last counted down; 0 not yet
  int32_t remaining = -1;  // ticks left; not above 0: nothing pending
  uint32_t flags = 0;      // bit 0: the component is an entry
  int32_t window = -1;     // number of the component's window
  VCmpBase* component = nullptr;
  uint32_t touchPoint = 0;  // the packed point of curMsg at the press
};

class VCmpBase : public VKvWidget {
 public:
  // Built by code: owned by the window being opened (VManageWindow::CurOperMWin), shown, with an
  // empty rectangle.
  VCmpBase();
  // Built from its record: reads the 8-byte rectangle at the record offset of the project file and
  // leaves the file just behind it.
  explicit VCmpBase(int recordOffset);
  explicit VCmpBase(VManageWindow* owner);
  // Leaves its list.
  ~VCmpBase() override;

  // ---- widget slots ----
  // The image: width x (height + 4) at the panel depth, when there is none, the rectangle is valid
  // and the component is shown and not hidden.
  void initObjMem() override;
  // The component rectangle for i <= 0, null after.
  const VRect* getDirtyRect(int i) override;

  // ---- component slots, in their fixed order (the base answers) ----
  virtual void inverseDispMemEx(VMemory& copy);                 // nothing
  virtual int getCommServerID(unsigned int* ids);               // 0
  virtual void setWinComBufIndex(VWinCommBuf* buf, int row);    // nothing
  virtual void display();                                       // nothing: draws the static parts
  virtual int updateVideoCmp(VideoMode mode);                   // 0
  virtual int isKeyMatch(int key) const;                        // 0
  virtual int isWinCtlBar() const;                              // 0
  virtual int zoomCmpRect(const VRect& from, const VRect& to);  // 1
  virtual int isEnable() const;                                 // 1
  virtual int isShow() const;                                   // 1
  virtual int hasForbidSign() const;                            // 0
  virtual int minPressTime() const;                             // 0 ticks
  virtual int maxConfirmTime() const;                           // 0: no confirmation
  virtual int minOpTmVal() const;                               // 0 ticks
  virtual int runMultiImg();                                    // 0: no animated picture
  virtual int dispState(int state);                             // 0
  virtual VImage* getImageBuf(int state);                       // null
  virtual int isRefreshCmp();                                   // 0
  virtual int checkRegOffset();                                 // 0
  // {0, maxConfirmTime() x 10 ticks, 0, owner's number, this, curMsg's point}.
  virtual VOpConfirmCtrl getOpCnfmInf() const;

  // ---- list membership ----
  void insert(VListHead* list);  // at the tail
  void remove();
  static VCmpBase* fromNode(const VListHead* n) { return VCmpLink::ownerOf(n); }

  bool isCmpDataValid() const { return !frame.isEmpty(); }
  // The value held in the local rectangle becomes the rectangle; the local rectangle is rebuilt
  // from its size.
  void adjustLocalRect();
  VManageWindow* ownerWin() const { return static_cast<VManageWindow*>(parent); }

  // The press of a touch or of the execute key, ORing the component's answer into beep: 1 when
  // the component acted. The component layer's press cycle (intervals, hold time, confirmation,
  // button slots, drag record, trigger) comes in here.
  int buttonDowningCmp(int& beep);

  // ---- members, in their fixed order ----
  VCmpLink cmpNode{this};  // self-linked while in no list
};
