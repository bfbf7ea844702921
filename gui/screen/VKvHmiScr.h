// The screen object: the one root of everything shown. It keeps the top-level window lists (one of
// three is current) and the list of open pop-ups, the screen's dirty rectangles, the held-button
// slots and the touch signal bits; its walks visit the windows bottom-up (scan, update, paint,
// language, print) or top-down (entry start, wheel, hover), and it raises a touched window among
// its siblings. It dispatches the records of VHoldMsg.h, and it is the VScrIf of the components.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "gui/base/VMsg.h"
#include "gui/base/VRect.h"
#include "gui/screen/VWindow.h"
#include "gui/widget/VHoldMsg.h"
#include "gui/widget/VScrIf.h"

// Panel models with a grey display: 27, 30, 47, 50, 67 and 87.
inline constexpr std::array<bool, 256> GreyModels = [] {
  std::array<bool, 256> t{};
  for (int m : {27, 30, 47, 50, 67, 87}) t[static_cast<size_t>(m)] = true;
  return t;
}();
// Panel models with the web view: all but 16-35, 52-75, 99, 102, 110 and 112.
inline constexpr std::array<bool, 256> WebViewModels = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (int m = 16; m <= 35; ++m) t[static_cast<size_t>(m)] = false;
  for (int m = 52; m <= 75; ++m) t[static_cast<size_t>(m)] = false;
  for (int m : {99, 102, 110, 112}) t[static_cast<size_t>(m)] = false;
  return t;
}();

class VKvHmiScr : public VScrIf {
 public:
  static constexpr int kDirtyMax = 32;  // a count of 32 or more: the whole screen
  static constexpr int kButtSlots = 32;
  static constexpr int kWinTrees = 3;
  static constexpr int kGradeAboveVersion = 24;

  struct DirtyRects {
    int32_t count = 0;
    VRect rects[kDirtyMax];
  };

  VKvHmiScr();
  ~VKvHmiScr() override;

  // ---- start-up (VHmiStart.cpp) ----
  // Brings the program up in its fixed order: hardware block, heaps and caches, display device and
  // project file, screen information and pens, temporary heap, global data, TrueType set-up, start
  // windows, block communication, input readers, the tick, the I/O timer, the board's GPIO lines.
  // Once, on the main thread, after the command line has joined the panel. Without a project (no
  // file opens, or the file is no project) system message 0 is raised, the global data and every
  // window that needs a record are skipped and the screen stays empty; threads, tick and loop run.
  void globalInit();
  // The start windows; the whole screen is dirty afterwards.
  void initMWin();
  // Whether start-up read a project.
  bool hasProject() const { return projectRead; }

  // ---- main loop (VHmiLoop.cpp) ----
  // The main loop: runTurn and the 10 ms sleep, for ever.
  [[noreturn]] void running();
  // One turn of the loop without its sleep.
  void runTurn();
  // Turn steps 2-5: system-register commands, the background objects and the system messages.
  void aheadProcess();
  // Pulses the pending touch signal and clears it.
  void doTouch();
  // Pulses signal sig: the board output of its lowest set bit for 1 ms when LW 10012 is non-zero,
  // then the touch lamp's state := sig.
  void updateTouchLed(int sig);

  // ---- widget slots ----
  // The screen memory: the frame's size at the panel depth over the temporary heap's free part,
  // reserving nothing (a scratch image, valid from painting to the copy within one turn).
  void initObjMem() override;
  int swLibText() override;  // the language switch over the current list; 1
  int scaning() override;    // the scan walk over the current list; 1
  // The dirty rectangles; the whole frame while the count is 32 or more.
  const VRect* getDirtyRect(int i) override;
  // The update walk over the current list; with a dirty rectangle, the rectangles cleared in the
  // screen memory and the paint walk into it. 1.
  int update() override;
  // The copy of the dirty rectangles to dev (turned for a vertical project); nothing (0) while the
  // touch calibration screen is up. 1 otherwise.
  int paint(VKvWidget* dev) override;

  // ---- painting (VScrPaint.cpp) ----
  // Clears every dirty rectangle of the screen memory.
  void clrGlobMem();
  // On grey panels the rectangle of the screen memory becomes 16 grey levels; else nothing.
  void ExOper2FrmBuf(const VRect& r);
  // At once, outside the turn: update, then the copy to the display device unless the calibration
  // screen is up.
  void invalidateScreen();
  // The dirty rectangles to dev's image at the same place (through flipToSys on a turned display);
  // the count becomes 0.
  void copyToSys(VKvWidget* dev);
  // Turned by 180 degrees. Without a temporary image nothing is copied and the rectangles stay.
  void flipToSys(VKvWidget* dev);
  // Turned a quarter for a vertical project, as flipToSys otherwise.
  void copyToVertSys(VKvWidget* dev);
  // Draws the queued macro drawings straight onto the display device's image: 1 when one was
  // taken, else 0.
  int doScrDraw();
  // The web view's snapshot step for a copy that had dirty rectangles (frame: the whole screen):
  // copyToWeb; null leaves the step out.
  static void (*webSnapshot)(const VRect& frame);

  // ---- dirty rectangles ----
  void appendInvalidRect(const VRect& r);
  void invalidateAll() { ScreenDirtyRects.count = kDirtyMax; }

  // ---- current list ----
  // curWinList := the list curScreenWinType names; other values change nothing.
  void setCurManageWinTree() override;

  // ---- look-ups ----
  VManageWindow* FindSysMWin(int winNo) const;  // the current list only, no children
  VManageWindow* FindPopMWin(int winNo) const override;
  int IsPopWin(int winNo) const override;
  int IsPopWin(const VWinIf* win) const override;
  int PopWins() const;
  // A window of the current list or the common window (by object, or by number).
  int IsSysWin(const VManageWindow* w) const;
  int IsSysWin(int winNo) const override;
  // Window winNo has a record and is neither an open pop-up, a window of the current list nor the
  // common window: it may be opened as a pop-up.
  int CanAddWindow(int winNo) const override;
  // Security grade 0-3 of window winNo from its record (0 also without one).
  static int getSafeGradeWithWinIdx(int winNo);

  // ---- raising ----
  void ArrangeWinLists(VManageWindow* win);

  // ---- walks (a list is the current list or a child list) ----
  static void Scan(VWinLink* list);
  static void CopyCmpToWin(VWinLink* list);  // update walk
  void CopyWinToSrc(VWinLink* list);         // paint walk into this screen
  static void SwWinLibTxt(VWinLink* list);
  static int CollectWinPrintData(VWinLink* list, VMemory& mem);
  int initEnterInput();
  static int InitEnterInput(VWinLink* list);
  static void ClrPressTime(VWinLink* list);
  static int DisposeWheel(VWinLink* list, int dir);
  static int CalMouseStatus(VWinLink* list);

  // ---- web view (VWebView.cpp) ----
  // View on: the flag set and the whole screen dirty, so that the next copy offers a first picture.
  void openWeb();
  // View off: the pictures "/var/hmi.jpg" and "/var/hmi.gif" deleted, the flag cleared. The server
  // and the snapshot thread keep running.
  void closeWeb();
  // "/var/" as a RAM file system sized by the screen width, the page copied into it (on 8-bit panels
  // switched to the GIF picture).
  void initWebServer();
  // Starts the web server and the snapshot thread once (slot 25), then posts r to dirtRectList: 1
  // posted, 0 the ring was full.
  int sendDirtRect2WebServer(const VRect& r);
  // The copy's web step (webSnapshot): the whole frame offered to the snapshot thread of the screen
  // object, the server started first.
  static void copyToWeb(const VRect& frame);
  // A pending remote touch of the web page taken as a tap when it lies strictly inside the frame,
  // dropped otherwise; 1 when a pending touch was taken (or dropped), 0 when none waits.
  int getWebPos();
  static constexpr uint32_t kScrFlipped = 0x1;
  static constexpr uint32_t kScrWebView = 0x2;

  // ---- print (VScrPrint.cpp) ----
  // Prints window winNo, or the whole screen for -1, into a white page through the windows'
  // print data and queues it on the main print queue. Byte 0 of mode is the print function, bit 1
  // of byte 1 turns the page by 90 degrees, bytes 3, 1 and 2 go with the job (kind, feed, scale).
  // A window that is not open is first built in the print window and printed on a later turn.
  void print(int mode, int winNo) override;
  // The row of process message 1537 (a print of the print window, waiting while "Waiting to Print"
  // shows); installed at start-up.
  static void installPrintRow();

  // ---- held buttons ----
  // Records a pressed component in the first free button slot (kind 301), so that the release
  // reaches it: 1, or 0 when all slots are in use.
  int addButtDownMsg(VCmpBase* cmp, VWinIf* win) override;

  // ---- the rest of what the components ask (VScrIf) ----
  VWinIf* kindWin(Kind k) override;
  VWinIf* openingWin() override;                                // VManageWindow::CurOperMWin
  int winRecordOffset(int winNo) const override;                // VManageWindow::GetWinDataOffset
  bool winRecordFrame(int winNo, VRect* frame) const override;  // VManageWindow::readWinInfo
  int winSafeGrade(int winNo) const override;                   // getSafeGradeWithWinIdx
  void setFileBrwsWin(VWinIf* w) override;                      // VManageWindow::FileBrwsMWin
  int startBaseWin() const override { return startBaseWinNo; }
  void addTouchSig(uint32_t sig) override { pendingTouchSig |= sig; }
  int captureScreen() override;           // the display device's scr2Bmp
  void readyToCalibrateTouch() override;  // drawObj's

  // ---- message dispatch (VMsgDispatch.cpp) ----
  // The trigger, touch and mouse rings until all are empty (triggers first, looked at again before
  // every message), then at most one keyboard record.
  void LookupTouchMsgQueue();
  // The key ring until it is empty.
  void LookupKeyMsgQueue();
  // curMsg's press from the top down, children before their window: 1 when a window took it.
  static int DisposeMsg(VWinLink* list);
  // curMsg's key likewise: 1 when a window took it.
  static int DisposeKeyMsg(VWinLink* list);
  // Releases the button slot holding cmp: 1, or 0 when cmp holds none.
  int doObjButtonUp(VCmpBase* cmp);
  // Releases every held slot, clears the hold counters of the current list and sends touch
  // signal 8: 1 when a slot was held.
  int dealButtonUp() override;
  // The process-message rows of dispatch: 0x101 (raise a window) and 0x410 (press and release a
  // component). Start-up, main loop's thread.
  static void connectMsgRows();
  // Whether win lies in one of the window trees.
  bool isInWinTree(const VManageWindow* win) const;

  // ---- closing windows ----
  // Forgets what refers to the closing window: the entry in progress, its button slots, the move
  // and drag records.
  void clrWinMsg(const VManageWindow* win);
  // Ends the entry in progress; the entry layer installs it.
  static void (*finishInput)();

  // ---- members, in their fixed order ----
  VWinLink* curWinList = nullptr;  // one of manageWinTrees
  VWinLink popWinList;             // pop-ups by their pop-up link
  VWinLink manageWinTrees[kWinTrees];
  DirtyRects ScreenDirtyRects;
  VHoldMsg buttSlots[kButtSlots];
  int32_t startBaseWinNo = -1;
  uint32_t pendingTouchSig = 0;
  // Bit 0 turned by 180 degrees, bit 1 web view; the snapshot thread reads bit 1.
  std::atomic<uint32_t> scrFlags{0};

 private:
  template <typename Turn, typename Map>
  void turnedCopy(VKvWidget* dev, Turn turn, Map map);
  bool projectRead = false;
  uint32_t turnHeapMark = 0;     // the temporary heap's use when the turn began
  bool ttfTextsRedrawn = false;  // the texts were drawn again once the TrueType fonts were ready
};

extern VKvHmiScr KvHmiObj;

// Where the pinyin input window stands: (10, 10)-(209, 41).
extern VRect spellWinRect;
