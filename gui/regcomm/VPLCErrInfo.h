// PLC error state and the system messages of gui.
//
// Every answer of a communication server is counted per PLC, in one record per PLC key (made on
// first use, never freed): the counts tell whether a PLC does not answer, answers with errors or is
// not yet served, keep the list of non-answering PLCs with their station bits in LW 9432-9463, and
// let requests to dead PLCs be skipped. The records, their table and the list are guarded by
// mutex_plcinfo.
//
// The system messages are a fixed table indexed 0-35 that any thread raises by index (VSysMsg). Once per
// main-loop turn examSystemInfo re-evaluates the communication messages, lets timed messages
// expire and shows the newest raised one in the information window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysMsg.h"
#include "gui/regcomm/VInfoMWinIf.h"
#include "gui/regcomm/VPlcMask.h"
#include "gui/registers/VRegAddr.h"

class VLabeltext;

// One entry of the built-in message table.
struct VErrorInfoItem {
  static constexpr int kMaxText = 24;
  enum Background : uint8_t { kError = 0, kWarning = 1, kPrompt = 2 };

  uint16_t text[kMaxText];  // UTF-16
  uint16_t length;
  uint16_t ticks;   // display time; 0 = shown until its cause clears it
  uint16_t colour;  // RGB565
  uint8_t background;
};

// A node of the display list (next, previous through the link; a node pointing to itself is not
// in the list).
struct VSysInfoNode : VListHead {
  int index = 0;
};

class VPLCErrInfo : public VKvGui, public VSysMsg {
 public:
  // ---- system messages (their bits, raised through VSysMsg) ----
  // The crash screen for signal sig in the crash handlers' screen memory (VExceptHand.h): the
  // whole memory drawn as a rectangle with a brush of style 2, the crash text at its top left.
  // Allocates nothing and waits for no lock.
  static void dispCrashError(int sig);

  // The built-in table.
  static const VErrorInfoItem errorInfoArr[kInfoCount];
  static const VInfoBrush infoBrushes[3];
  // A table colour as the panel shows it: the grey level (R x 8 + G x 4 + B x 8) / 3 of its 5-6-5
  // parts on displays of 1-15 bits per pixel, else unchanged.
  static uint32_t infoColour(uint16_t rgb565, int depthBits);

  // Once per main-loop turn, main thread only.
  static void examSystemInfo();
  // Fills the information window's label with message `index` (when its text must be rebuilt and
  // more than 9 ticks have passed since the last rebuild).
  static void setErrorInfoText(int index);

  // The information window; null unbinds it.
  static void bindInfoWin(VInfoMWinIf* win);
  static VInfoMWinIf* infoWin();
  // The text object of the window's message label (the window sets it).
  static VLabeltext* pLabTextErrorInfo;

  // Display list, newest raised message at the front.
  static VSysInfoNode sysInfoList[kInfoCount];
  static VListHead sysInfoHead;
  // The index at the front of the display list, or -1.
  static int frontInfo();

  // ---- PLC records ----
  // The list of non-answering PLCs (under mutex_plcinfo).
  static VNakPlcs execptPlcInfo;

  // The record of the address's PLC, made when missing; null when it could not be made.
  static VPLCErrInfo* seekPlcInfo(const VRegAddr& a);
  // After every answer: for PLC register types (below 232) the PLC's record after
  // disposePlcSign(status); null for other types.
  static VPLCErrInfo* statPLCError(const VRegAddr& a, int status);
  // Outstanding addresses of the address's PLC + n / - n (never below 0); reduceAddrItems also
  // takes the PLC out of the non-answering state. Types 232 and up are not watched.
  static void appendAddrItems(const VRegAddr& a, unsigned n);
  static void reduceAddrItems(const VRegAddr& a, unsigned n);
  // 1 while the address's PLC does not answer.
  static int CheckComNak(const VRegAddr& a);
  // With option bit 37 set: the keys (at most kMaxDisabled, out may be null) of every PLC that does
  // not answer, and their number; else 0.
  static constexpr int kMaxDisabled = 64;
  static int checkDisableItems(VPLCInfo* out);
  // 1 when the address's PLC is among the keys of checkDisableItems.
  static int detectDisableReg(const VRegAddr& a);
  // 1 when some PLC's condition holds; each raises its message.
  static int checkPlcComOvertime();
  static int checkPlcComError();
  static int checkServerNotReady();
  // Every record back to its start values and the list emptied (the records stay); the station
  // status words are left to their owner.
  static void resetPlcInfos();

  // The record's fields, in this order, each 32 bits.
  VPLCInfo key;
  uint32_t noResponseCount = 0;  // status-2 answers since the last good answer
  uint32_t errorCount = 0;       // status-3 answers since the last good answer
  uint32_t firstNoRespTick = 0;  // timer_info at the first status-2 answer of the run; 0 none
  uint32_t lastRequestTick = 0;  // timer_info at the last answered request
  uint32_t pendingCount = 0;     // answers "still in progress" since the last final answer
  uint32_t firstPendTick = 0;    // timer_info at the first of them; 0 none
  uint32_t addrItems = 1;        // this PLC's addresses shown in windows

  explicit VPLCErrInfo(const VPLCInfo& k) : key(k) {}

  // Conditions (read under mutex_plcinfo).
  bool isGuiNoRequest() const;  // more than 20 ticks since the last request
  bool isPlcNoResponse() const;
  bool isPlcComErrors() const;
  bool isServerNotReady() const;

  // Last request tick = now.
  void loadRequestTime();
  // Counts one answer of status 0 (in progress), 1 or 4 (answered), 2 (no response), 3 (error).
  void disposePlcSign(int status);
  // The station status bit of a native PLC on device port 0 or 1 to state, written only when it
  // changes (the caller holds mutex_plcinfo).
  void updateComStatus(int state);

 private:
  void disposeLocked(int status);
  static VPLCErrInfo* lookupLocked(const VRegAddr& a, bool make);
  template <typename F>
  static VPLCErrInfo* firstRecordLocked(F&& pred);
};
