// The panel's local words LW, local bits LB and the single bits of the local words LWB. LW 0-9999
// and LB 0-9999 live in the shared segment that gui, datahub and servo see at once, every access
// under the shared semaphore; LW 10000-10255 live in battery SRAM. Writes carry the side effects of
// the special words: the clock copy sets the clocks, LW 9020 raises LB 9122, LW 9040-9041 flag a
// password for the poll, and writes to LW 8000-8999 are announced in memWdInfList.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

#include "gui/base/VMutex.h"
#include "gui/registers/VInComObj.h"

struct VPoint;

// The values the switch steps of the system-register poll last acted on. Main thread only.
struct VPollState {
  int taskHideStatus = 0;  // LB 9040-9043
  int spellSwSign = 0;     // LB 9100
  int bkLightDegree = 0;   // LW 9140
  int contrastDegree = 0;  // LW 9141
  int audVolDegree = 0;    // LW 9464, clamped
  int fileBrws = 0;        // LB 9152
  int videoMode = 0;       // LB 9164
  int webSw = 0;           // LB 9910
  int brwGray = 0;         // LB 9911
  int gpio54 = 1;          // the level last driven on board output 54
  int gpio85 = 1;          // the same for board output 85
};

class VLwObj : public VInComObj {
 public:
  static VLwObj& Instance();

  // Start mode of gui (the routing reads it for the link mode).
  inline static std::atomic<int> mode{0};
  // Bit 0: LW 9040 or LW 9041 was written since the poll last looked.
  static constexpr uint32_t kPasswordWritten = 1;
  inline static std::atomic<uint32_t> GlobLwStatus{0};

  // Takes the attached segment: the areas from its header, and gui's process id into the process
  // information block. A null base, or a header whose areas do not fit the segment, raises system
  // message 0; every access is refused afterwards. 1 on success, else 0.
  int mapShareMem(void* base);
  // The semaphore of the segment (created by the command-line parser); the object keeps it.
  void setSignal(VSignal* semaphore);
  VSignal* signal() const { return semaphore_.get(); }

  // The launcher's command line "gui <mode> <shmid> <semid>" (VLwObjCmd.cpp): stores the mode,
  // takes the semaphore, attaches and maps the segment, releases the semaphore, then prepares the
  // start script (SetInitRcs). Runs before any thread exists. On any failure nothing is changed.
  enum CmdInfoResult : int {
    kCmdDone = 1,
    kCmdTooFewArgs = 2,   // fewer than three arguments
    kCmdBadNumber = 3,    // an argument is not a decimal number (ids must not be negative)
    kCmdNoSemaphore = 4,  // the semaphore cannot be taken
    kCmdNoSegment = 5,    // the segment cannot be attached, or is not the launcher's
  };
  int parseCmdInfo(int argc, char** argv);
  // A line for the console about a result of parseCmdInfo.
  static const char* cmdInfoText(int result);
  bool mapped() const { return lwArea_ != nullptr && semaphore_ != nullptr; }

  // A run of reads under one P/V: while it lives, the calling thread's reads of the segment's words
  // and bits come from a copy taken as it began, so that the reads of a main-loop turn (the poll's
  // eighty, the windows' blocks, the components' own) cost two semaphore calls, and none when
  // nobody has written to the segment since the thread's last run (its copy is kept); its writes go to
  // the segment as always and into the copy. A value another program writes meanwhile through
  // ShareMemSeg is seen at the next run, one written through plain pointers (a slave-mode driver)
  // within 100 ms; one that another thread of this process wrote is read at once (the copy is taken
  // again). Other threads read the segment itself. A run begun inside another one uses the outer
  // copy.
  class ReadTurn {
   public:
    explicit ReadTurn(VLwObj& lw);
    ~ReadTurn();
    ReadTurn(const ReadTurn&) = delete;
    ReadTurn& operator=(const ReadTurn&) = delete;

   private:
    bool began_ = false;
  };

  // The calling thread's reads of the segment that took the semaphore themselves (outside a run).
  static uint64_t lockedReadsOfThisThread();

  // Read and write a block. Refused (0) for a count below 1, an element size other than 0 (bits)
  // or 2 (words), and a block that does not lie wholly inside the area it touches: LB bits 0-9999,
  // LWB bits 0-159999, segment words 0-9999, SRAM words 10000-10255. 1 when every byte moved.
  int readShareMem(const VRegAddr& addr, void* buf) const;
  int writeShareMem(const VRegAddr& addr, const void* data);

  // Slots 1 and 3: the block access with the word order of watched 32-bit values (LW 9148).
  int recvCommDat(const VRegAddr& addr, void* buf, int code, int channel) override;
  int sendCommDat(const VRegAddr& addr, const void* data, int code, int channel) override;
  // The word order alone, in place: 1 when the halves were exchanged.
  int doExCvt(const VRegAddr& addr, void* data) const;

  // One segment word (LW 0-9999) as it stands, without the semaphore: a single aligned word is
  // read whole on every CPU, so a caller that only looks whether a word needs a change (and then
  // changes it under the semaphore) saves two system calls. -1 for a word outside the segment.
  int peekSegmentWord(int addr) const;

  // Accessors of this panel's own words and bits; 0 on a refused access.
  int readLwDat(int addr) const;  // signed 16-bit
  int writeLwDat(int addr, const void* value);
  int read2LwDat(int addr) const;  // LW addr the low half, LW addr + 1 the high half
  int write2LwDat(int addr, const void* value);
  int readLBDat(int addr, int n) const;  // n bits packed, bit i = LB addr + i; n at most 32
  int writeLBDat(int addr, const void* data, int n);
  int setLBDat(int addr, int n);  // n at most 128
  int clrLBDat(int addr, int n);

  // The clock copy LW 10000-10006 from a local broken-down time (or the system clock's).
  static int setLWRtcTime(const std::tm& local);
  static int setLWRtcTime();

  // ---- the system-register poll (VLwDispose.cpp) ----
  // Carries out what the command and switch registers ask, once per main-loop turn and once before
  // the first, one step after the other. Commands are written back to 0 after acting; each switch
  // step acts when its register differs from the value it last acted on (0 at start, so a switch
  // that holds 1 when gui starts acts in the first turn); values are applied in every turn. What
  // lies outside the register spaces is reached through pollTargets (VPollTargets.h).
  void disposeLocalData();

  // The values the switch steps last acted on.
  inline static VPollState pollState{};

  // The steps in their order.
  void disposeReboot();          // LB 9045: "reboot"; the bit stays
  void disposeTaskHide();        // LB 9040-9043: windows minimized or maximized, bit by bit
  void disposeContrastLight();   // LB 9091-9094: the contrast and backlight worker
  void disposeRecipeMarks();     // the recipe buttons' running copies onto LB 9010-9012
  void disposeNetStore();        // LB 9044: the network record's words to the board EEPROM
  void disposeSettingsStore();   // LB 9050: the project's settings block to battery SRAM
  void disposeLanguage();        // LW 9130 (and LB 9902): the library text language
  void disposeSpellPage();       // LW 9150: the pinyin candidate page
  void disposeSpellSw();         // LB 9100: pinyin input on or off
  void disposePlcAddrOffset();   // LW 9100-9101: a window's register offset
  void disposeCaretPage();       // LW 9170: the text pad caret's page
  void disposeBeep();            // LB 9120-9121: the beeper
  void disposeClrRecipe();       // LB 9130: the recipe words of LW 9260-9263 cleared
  void disposeSettingsUpdate();  // the stored settings taken over; LB 9136 onto bit 37
  void disposeBaseEntryOrder();  // LB 9129
  void disposeScrEntryOrder();   // LB 9142
  void disposePlcMask();         // the PLC mask's working registers
  void disposeDrawPad();         // LW 9006-9008: the drawing pad
  void disposePassword();        // LW 9040-9041 when written: the password check
  void disposeGradeCeiling();    // LW 9043
  void disposeGrade();           // LW 9044
  void disposeBkLight();         // LW 9140: the backlight degree
  void disposeContrast();        // LW 9141: the contrast degree
  void disposeVolume();          // LW 9464: the mixer volume, stored when the mixer took it
  // ---- steps 25-36 of the poll: begin ----
  // (VLwDisposeFiles.cpp)
  // LB 9150: starts the project or recipe copy job; while it is 0, watches the job: message 22 when
  // it failed, the file browser closed when it succeeded, then back to idle.
  void disposeCopyJob();
  // LB 9152: the open file browser opened again with its folders as a tree or a list.
  void disposeFileBrws();
  // LW 9366: the file browser's copy, cut and paste; 1 when it acted, else 0.
  int CpMvFiles();
  // LW 9145 and LW 9146: messages 28 and 33 raised or withdrawn from the status values.
  void disposeStatusMsgs();
  // The oldest watched-word record into LW 9375-9377 once the previous one was taken.
  void disposeMemWdInf();
  // LB 9904: raises message 32.
  void disposeMsg32();
  // LB 9162: text alpha on.
  void disposeTxtAlpha();
  // LB 9163: the picture and touch turned by 180 degrees, the whole screen repainted.
  void disposeScrFlip();
  // LB 9164: the video standard of the video inputs.
  void disposeVideoMode();
  // LB 9905-9908: board inputs GPIO 0 and 57 shown, outputs GPIO 54 and 85 driven.
  void disposeBoardIo();
  // LB 9165-9169: log in, log out, add a user, delete a user, change the password.
  void disposeAccounts();
  // The source a copy or a cut remembered, forgotten (as at start).
  static void forgetCopySource();
  // ---- steps 25-36 of the poll: end ----
  // LB 9910: the web view on or off.
  void disposeWebSw();
  // LB 9911 on 16-bit panels: the web page switched between the JPEG and the GIF picture.
  void disposeBrwGray();
  // ---- steps 39-40 of the poll: begin ----
  // LB 9156-9158: the history files of the chosen disks cleared by a worker.
  void disposeClrDisk();
  // LW 9296-9299 into the system-message mask.
  void disposeMsgMask();
  // ---- steps 39-40 of the poll: end ----

  // ---- start values and the small system areas (VLwObjInit.cpp) ----
  // The start values of the system registers, once after the project is read.
  void init();
  // LW 9094-9099: dates of "servo", "gui", "datahub"; LW 9088-9089: size of "gui" (0 when missing).
  void setHmiVersionInf();
  // LW 9140 / LW 9141 from the SRAM limits and current value (unclamped, signed 16-bit).
  void setCurBkLightDegree();
  void setCurContrastDegree();
  void setCurGrade();   // LW 9042, 9044
  void setSafeGrade();  // LW 9042, 9044, 9043
  void setMsgMode(int mode);
  void setMsgPenWidth(int width);  // outside 1-8 all eight bits clear
  void setMsgPenColor(int colour);
  void setNumInputMaxVal(int v);
  void setNumInputMinVal(int v);
  void setNumInputMaxTxt(const char* text);  // 8 words, cut or zero-padded
  void setNumInputMinTxt(const char* text);
  void resetNumInputVal();
  void initPlcChgReg();
  int getPlcAddrChgInf(void* record4) const;
  int getLibTxtLang() const;
  void setRpOperMarks(const void* data);
  void setSpellPages(int n);
  void setBaseWinNum(int n);

  // ---- security grades and entry placement (VSafeGrade.cpp) ----
  // 1 when the password is a grade password (the highest matching grade becomes grade and
  // ceiling) or the upload password (LB 9151 cleared), else 0.
  int verifyPassWord(uint32_t password);
  // When LW 9040-9041 was written: checks it (message 24 for a wrong non-zero one), clears it; 1.
  // Otherwise 0.
  int checkSafeGrade();
  // The grade commands of the poll: LW 9043 (lower ceiling) and LW 9044 (grade up to the ceiling).
  void gradeCeilingCmd(int16_t value);
  void gradeSetCmd(int16_t value);
  // Placement bits LB 9060-9069, 9080-9081 of an entry opened at point; reset clears what was set.
  void setInputLocalBit(const VPoint& point);
  void resetInputLocalBit();
  // The screen rectangle the placement halves are taken from (set by the screen runtime).
  static void setScreenRect(int left, int top, int right, int bottom);

  // The fixed areas, each moved whole (buffers of the area's bytes); the results of readShareMem
  // and writeShareMem. Texts and records (VLwTextAreas.cpp): open entry LW 9060 (16 words),
  // previous entry LW 9380 (16), pinyin letters LW 9152 (16), browser folder LW 9300 (32) and file
  // LW 9332 (32), capture title LW 9470 (16), user name LW 9486 (16), external clock LW 9010 (8),
  // message mask LW 9296 (4), project time LW 9091 (3), watched-word notification LW 9375 (3).
  int storeInputContent(const void* data);
  int storeOldInputContent(const void* data);
  int storeSpellContent(const void* data);
  int readCurUsbDir(void* buf) const;
  int writeCurUsbDir(const void* data);
  int readCurUsbFile(void* buf) const;
  int writeCurUsbFile(const void* data);
  int readScrFileTitle(void* buf) const;
  int readUserName(void* buf) const;
  int readExRtcTm(void* buf) const;
  int readErrInfMask(void* buf) const;
  int writePrjTime(const void* data);
  int writeMemWordInf(const void* data);
  // Masks (VLwMaskAreas.cpp): PLC mask LW 9264 (32 words), panel mask LW 9400 (16), PLC-id table
  // LW 9416 (16), and their stored copies LW 10076, 10150 and 10166 in battery SRAM.
  int readPlcMaskOper(void* buf) const;
  int writePlcMaskOper(const void* data);
  int readHmiMaskOper(void* buf) const;
  int writeHmiMaskOper(const void* data);
  int readPlcIdOper(void* buf) const;
  int writePlcIdOper(const void* data);
  int readPlcMaskStore(void* buf) const;
  int writePlcMaskStore(const void* data);
  int readHmiMaskStore(void* buf) const;
  int writeHmiMaskStore(const void* data);
  int readPlcIdStore(void* buf) const;
  int writePlcIdStore(const void* data);

 private:
  VLwObj() = default;
  ~VLwObj() = default;

  // The calling thread's copy of the bits (LB) or words during a run of reads, current with this
  // process's writes; null outside a run or when the copy cannot be taken again.
  const uint8_t* turnArea(bool bits) const;
  bool wordSwapApplies(const VRegAddr& addr) const;
  int setOrClearLb(int addr, int n, bool on);
  void postWatchedWrite(const VRegAddr& addr);
  static void applyClockCopy();

  uint8_t* segment_ = nullptr;
  uint64_t mapping_ = 0;  // which mapping of a segment this is, counted over the process
  uint8_t* lbArea_ = nullptr;
  uint8_t* lwArea_ = nullptr;
  std::unique_ptr<VSignal> semaphore_;
  VMutex memWdMutex_;  // serialises the posts of writer threads to memWdInfList
};
