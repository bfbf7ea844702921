// The event display: the records of the event ring of a group range, one row each, newest or
// oldest first, each row a head of sequence number, date and times (as the format word asks)
// before the event's text, coloured by the record's state. The operator selects a row by touch or
// keys and acknowledges it; acknowledging stamps the record, posts it to the event stores and may
// open the event's pop-up window. Its register gives the number of matching records skipped before
// the first row; long rows scroll sideways with the browse bar the window factory adds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VCmpMessage.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VHBrowse.h"

class VCmpEventDisp : public VCmpMessage {
 public:
  // Behind the rectangle and the main register: a reserved block, row spacing, character spacing,
  // acknowledge mode, three colours, the format word, a reserved word, the display control part
  // and (above format 24) the groups.
  static constexpr int kFieldsAt = 8 + 16;
  static constexpr int kFieldBytes = 16 + 2 + 1 + 1 + 4 + 4 + 4 + 4 + 4;
  static constexpr int kDispCtrlAt = kFieldsAt + kFieldBytes;
  static constexpr int kGroupsAt = kDispCtrlAt + 8;
  // The extent follows the newest rows only.
  static constexpr int kExtentRows = 16;
  static constexpr int kBlinkTicks = 8;
  static constexpr uint32_t kOldestFirst = 1u << 16;
  static constexpr uint32_t kActiveOnly = 1u << 17;

  explicit VCmpEventDisp(int recordOffset);
  ~VCmpEventDisp() override;

  // ---- widget and component slots ----
  // Keypad: the selection towards older (doNext) or newer (doPrev) records; 0 without one.
  int doNext() override;
  int doPrev() override;
  // Enter acknowledges the selected row while it is shown, else selects the first row. 1.
  int doExe() override;
  // Drops the selection; 0 without one.
  int doEsc() override;
  // By acknowledge mode: 0 acknowledges the touched row, others select it. 1 found, else 2.
  int dealButtonDown() override;
  // Mode 1 acknowledges the touched row (1 found, else 2); other modes 4.
  int dealDblClick() override;
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  BrowseInfo getBrowseInfo() const override;
  int stepBrowsH(int step) const override;
  int wheel(int n) override;
  int update() override;
  // The selection frame into the image, then the image.
  int paint(VKvWidget* target) override;
  void inverseDispMemEx(VMemory& copy) override;
  // A change of the ring: the extent, a redraw; else the blink of the selection frame; else the
  // row-offset register. 1.
  int isRefreshCmp() override;

  // ---- the ring in display terms ----
  int totalItems() const;
  int dispItems() const;
  int idxOfItem1() const;
  int turn2Up(int index, int n) const;
  int turn2Down(int index, int n) const;
  int turnSeqUp(int index, int n) const;
  int turnSeqDown(int index, int n) const;
  static int calSeqIdx(int i) { return i; }
  int nFmtChars() const;

  VRect brwsRect();
  void getBrwsInf();

  // ---- selection ----
  int calSelRect();
  int selectItem1();
  int confirmEvent();
  void drawSelRect();
  void clrSelFrame();

  int selected() const { return selected_; }
  const VRect& selRect() const { return selRect_; }
  int rowOffset() const { return std::max<int32_t>(lastValue, 0); }

  // ---- members, in their fixed order ----
  uint8_t reservedBlock[16] = {};
  int16_t rowSpacing = 0;
  uint8_t charSpacing = 0;
  uint8_t ackMode = 0;
  VColor frameColour = 0;
  VColor ackColour = 0;
  VColor recoverColour = 0;
  VEvtDispFormat format = 0;
  uint32_t reserved = 0;

 private:
  struct Found {
    int index = -1;
    VRect rect = VRect::fromEdges(0, 0, -1, -1);
  };
  bool valid(int i) const;
  bool matches(int i) const;
  bool hidden(int i) const;
  VText* textOf(int i) const;
  int newer(int i) const;
  int older(int i) const;
  int nextShown(int i) const;  // the next matching record in display order
  // The row of the record by which() (the touched one, or the selected one): walks the rows as
  // drawing does with the locating heights.
  template <class Pick>
  Found locate(Pick pick) const;
  Found touchedRow() const;
  Found rowOfRecord(int index) const;
  void select(const Found& f);
  void clearSelection();
  int acknowledgeSelected();
  // Keypad moves: the next matching record by `step`, its row, else the first row's.
  int moveSelection(int next);

  int32_t firstGroup_ = 0;
  int32_t lastGroup_ = 0;
  int32_t selected_ = -1;
  VRect selRect_ = VRect::fromEdges(0, 0, -1, -1);
  VHBrowse browse_;
  int32_t recordsSeen_ = 0;
};
