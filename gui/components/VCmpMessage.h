// The register-bound component: the base of every component that reads or writes PLC or panel
// registers. It owns the component's register parts in 16 groups (part and offset register), takes
// its main value from the window register buffer each scan, follows offset registers and PLC
// station changes, plays its sound, and offers the routing through which components read and
// write registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/base/VMutex.h"
#include "gui/components/VCmpBase.h"
#include "gui/components/VDigitText.h"
#include "gui/media/VAudio.h"
#include "shared/vregaddr_codec.h"

class VCommParts;
class VRegGradeCtrl;
class VCmpExCtrl;
class VRegWrCtrl;
class VMultRegCtrl;
struct VModeSetReg;

class VCmpMessage : public VCmpBase {
 public:
  static constexpr int kGroups = 16;
  static constexpr int kMaxParts = 2 * kGroups;
  // Groups with a fixed meaning; the component kinds assign the others.
  static constexpr int kGroupMain = 0;
  static constexpr int kGroupNotify = 4;
  static constexpr int kGroupEnable = 5;
  static constexpr int kGroupShow = 6;
  static constexpr int kGroupPosition = 14;  // x, then y in the next register
  static constexpr int kOpDetailSize = 40;
  static constexpr int kAudioAboveVersion = 23;  // projects from format 24 carry a sound record
  static constexpr int kWriteCode = 5;
  // The value buffer of the kinds that read a register whole into a fixed buffer: a number (up to
  // a 64-bit double), a bit or a word of a switch.
  static constexpr int kValueBytes = 8;

  using DigitTrait = ::DigitTrait;
  using RecvDigitDat = ::RecvDigitDat;

  struct RegGroup {
    VCommParts* part = nullptr;
    VCommParts* offsetReg = nullptr;  // its value is added to the part's address
  };

  // Made by code: an empty main part (zero address, not read through the buffer).
  VCmpMessage();
  // From its record: the rectangle, then the main register address behind it (read through the
  // window buffer).
  explicit VCmpMessage(int recordOffset);
  // Deletes every part and the control records.
  ~VCmpMessage() override;

  // ---- widget and component slots ----
  // The same offset onto every group's part (the address as configured, moved); write result 1. 1.
  int offsetPlcAddr(int offset) override;
  int canOffsetReg() const override;
  // Each group's offset value onto its part; clears 0x20 and 0x40. 1.
  int doOffsetReg() override;
  // Marks every part read through the buffer as waiting for a slot and lists its server tag.
  int getCommServerID(unsigned int* ids) override;
  void setWinComBufIndex(VWinCommBuf* rows, int n) override;
  // The main value: a new or first value sets redraw state 0x200. 1.
  int isRefreshCmp() override;
  // Offset register values and PLC station changes into 0x20 (and 0x40 for buffered parts). 1.
  int checkRegOffset() override;
  // The control layer's answers (the base's without the records).
  int isShow() const override;
  int isEnable() const override;  // never while hidden
  int hasForbidSign() const override;
  int minPressTime() const override;
  int maxConfirmTime() const override;
  int minOpTmVal() const override;

  // ---- slots added here, in their fixed order ----
  virtual unsigned int tuneIdxRegMask(unsigned int mask);  // unchanged
  // The initial look: waiting for a value (0x100), last value 0, image cleared as drawing target,
  // no text alpha.
  virtual void go2Init();
  // Whether the value the component logs is secret (a typed password): the log then shows it as
  // asterisks. No here.
  virtual bool isSecretValue() const;

  // ---- what the component reads ----
  // The component takes group g's part whole into a buffer of `bytes` bytes: a part whose register
  // holds more makes the record unfit, and the factory builds no component. A group without a
  // bound is read by its head (element 0) or into room sized by the register.
  void readsAtMost(int group, int bytes);
  // False, with the group and the sizes in *why, when a part holds more than its group's bound.
  bool recordFits(std::string* why) const override;

  // ---- operations ----
  VCommParts* theReg() const { return regs[kGroupMain].part; }
  // The sound record at a record offset, from format 24 on: 1; older projects keep no sound (0).
  int initAudioInf(int offset);
  void playAudio() const;
  // The main part's value from the window buffer into buf, at most size bytes of it (the head of
  // a longer register): its status byte (1 valid). When it is not valid, LB 9144 is set, the
  // component is not waiting for a first value and the main register's PLC does not answer, the
  // component returns to its initial look.
  int readMajorAddressData(void* buf, size_t size);
  template <class T, size_t N>
  int readMajorAddressData(T (&buf)[N]) {
    return readMajorAddressData(buf, sizeof buf);
  }
  // The component rectangle when it is shown, not hidden and enabled: 1; else 0.
  int loadHotRects(VRect* rects) const;
  // x to the position register, y to the next one: two one-element writes, x first.
  void writePosReg(const VPoint& p) const;
  // The position pair from the window buffer minus p; (0, 0) without a valid value.
  VPoint calDifPos(const VPoint& p) const;

  // The text of a value in the digit format (transformDigitText with the main register's size).
  int transformDataToStr(unsigned char* out, const DigitTrait& t, const RecvDigitDat& v, int len, int dH,
                         int dL) const;

  // ---- control layer (from format 25 on; older projects have none) ----
  // A control component's four-entry block at offset: visibility, enable, extended control,
  // register offsets. 1 only when all four are present.
  int initCtrlCmpInf(int offset);
  // A display component's two-entry block: visibility, register offsets. 1 when both are present.
  int initDispCmpInf(int offset);
  // Each reads the record whose offset word is at offset; 1 when it was loaded. The file is left
  // behind the offset word.
  int initVisCtrInf(int offset);
  int initEnbCtrInf(int offset);
  int initExCtrInf(int offset);
  int initRegOffsInf(int offset);
  // Queues the extended control's macro when it asks for one: 1, else 0.
  int exeMacro() const;

  // ---- operation log ----
  // The detail of the next log line (at most 39 characters): 1 when the component logs.
  int recDetail(const char* text);
  // Queues the line: log text, then the detail; clears the detail. 1 when the component logs.
  int recOper();
  void clrOperDetail() { opDetail[0] = 0; }
  // Whether the component writes log lines: an extended control with the log flag and a log.
  bool logsOperations() const;

  // ---- register write orders ----
  // An order for the target: the extended control's flags and the group 4 register, up to 8 words.
  VRegWrCtrl* getWrRegInf(const VRegAddr& target, const int* data, int words, int kind) const;
  // An order for n registers (at most 16), flags ORed with extraFlags.
  VMultRegCtrl* getWrRegInf(const VRegAddr* targets, const int (*data)[8], int n, int* kinds,
                            int extraFlags) const;
  // Takes the order over: a networked one is queued for the writer thread (1); a local one runs at
  // once with up to 8 tries (1 when it succeeded, 0 when it failed or did not finish).
  static int AddWrRegItem(VRegWrCtrl* order);
  // 1 while an order of the component is queued.
  static int IncludeWrRegItem(const void* component);
  // One pass of the writer: the peers' channel-7 links kept alive, every queued order tried once
  // from the oldest on, the finished ones deleted. The writer thread runs it every 20 ms.
  static void writeRegsPass();
  static void* LoopWriteRegs(void*);
  static VListHead RegWrHead;
  // Points the settings' "alph" tag at this layer; the start-up calls it before the global data
  // are read.
  static void connectLoadHooks();
  // Guards the queue's links and the walk of IncludeWrRegItem; never held while an order talks.
  static VMutex MutexWrList;

  // ---- routing: the object that serves the address does the work ----
  static int sendCommDat(const VRegAddr& a, const void* data, int code, int channel);
  static int recvCommDat(const VRegAddr& a, void* buf, int code, int channel);
  static int recvBlockCommDat(const VRegAddr* addrs, unsigned int n, unsigned char* buf, int key);
  static int readChangeWriteCommDat(VModeSetReg* request, int code, int channel);

  // ---- members, in their fixed order ----
  int32_t lastValue = 0;
  int32_t writeResult = 1;
  RegGroup regs[kGroups];
  int32_t offsetValues[kGroups] = {};
  VAudioInf audio;
  VRegGradeCtrl* showCtrl = nullptr;
  VRegGradeCtrl* enableCtrl = nullptr;
  VCmpExCtrl* exCtrl = nullptr;
  char opDetail[kOpDetailSize] = {};

 private:
  int32_t readBound_[kGroups] = {};  // 0: no bound
  template <class F>
  void eachPart(F f) const {
    for (const RegGroup& g : regs) {
      if (g.part != nullptr) f(g.part);
      if (g.offsetReg != nullptr) f(g.offsetReg);
    }
  }
};
