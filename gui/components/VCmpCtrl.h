// The control records a register-bound component may carry: the visibility and enable conditions
// (a register condition, a security grade, a user right), the extended control (notify register,
// macro, confirmation, operation log, forbid sign, press guards) and the register offsets. A
// component record points to them through its control block; projects before format 25 have none.
#pragma once

#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "shared/vregaddr_codec.h"

class VCommParts;
class VLabeltext;

// The control block: signed 32-bit file offsets of the records (0 or below: absent).
namespace CmpCtrlOffsets {
// Control components.
inline constexpr int kVisibility = 0;
inline constexpr int kEnable = 4;
inline constexpr int kExtended = 8;
inline constexpr int kRegOffsets = 12;
// Display components.
inline constexpr int kDispVisibility = 0;
inline constexpr int kDispRegOffsets = 4;
// The block's bytes in a record.
inline constexpr int kSize = 16;
inline constexpr int kDispSize = 8;
// Only projects above this format version carry a control block.
inline constexpr uint32_t kAboveVersion = 24;
}  // namespace CmpCtrlOffsets

// A visibility or enable condition (40 bytes in file and memory).
class VRegGradeCtrl : public VKvGui {
 public:
  static constexpr int kSize = 40;
  static constexpr uint8_t kRegCond = 0x01;
  static constexpr uint8_t kCompare = 0x02;  // compare a value, else test bit 0
  static constexpr uint8_t kBitOn = 0x04;    // the bit state that satisfies the bit test
  static constexpr uint8_t kGradeCond = 0x08;
  static constexpr uint8_t kNever = 0x10;
  static constexpr uint8_t kRightCond = 0x20;

  VRegGradeCtrl() = default;
  // The record at a file offset of the project file; all zero when it cannot be read.
  explicit VRegGradeCtrl(int offset);
  static VRegGradeCtrl decode(const uint8_t* p);

  // The condition for the control register's part (may be null) read through the window register
  // buffer of window `win`.
  bool isValid(const VCommParts* reg, int win) const;
  // The operator's condition on v (operators outside 0-5 are false).
  bool compare(int32_t v) const;

  uint8_t flags = 0;
  uint8_t op = 0;
  int32_t constant = 0;
  int32_t low = 0;
  int32_t high = 0;
  VRegAddr reg;
  uint32_t grade = 0;
  uint32_t right = 0;
};

// The extended control (40 bytes in the file). In memory the log text is loaded and owned.
class VCmpExCtrl : public VKvGui {
 public:
  static constexpr int kSize = 40;
  static constexpr uint32_t kNotify = 0x1;
  static constexpr uint32_t kNotifyBit = 0x2;
  static constexpr uint32_t kNotifyAfter = 0x4;
  static constexpr uint32_t kMacro = 0x100;
  static constexpr uint32_t kConfirm = 0x1000;
  static constexpr uint32_t kOperLog = 0x2000;
  static constexpr uint32_t kForbidSign = 0x4000;
  static constexpr uint32_t kIntervalMask = 0x3F0000;  // minimum interval in units of 10 ticks
  static constexpr int kIntervalShift = 16;
  static constexpr uint32_t kStopAtFailure = 0x80000000u;  // added by the component kinds only

  VCmpExCtrl() = default;
  // The record at a file offset, with its log text when kOperLog is set; all zero when unreadable.
  explicit VCmpExCtrl(int offset);
  ~VCmpExCtrl() override;
  VCmpExCtrl(const VCmpExCtrl&) = delete;
  VCmpExCtrl& operator=(const VCmpExCtrl&) = delete;

  // The interval in ticks; clrOpTmVal removes it.
  int minOpTmVal() const { return static_cast<int>((flags & kIntervalMask) >> kIntervalShift) * 10; }
  void clrOpTmVal() { flags &= ~kIntervalMask; }

  uint32_t flags = 0;
  int32_t pressTime = 0;    // ticks
  int32_t confirmTime = 0;  // units of 10 ticks
  VRegAddr notify;
  uint32_t macro = 0;  // low 16 bits
  VLabeltext* logText = nullptr;
};

// Register offsets: the offset registers of the groups whose mask bits are set, in group order.
struct VRegOffset {
  static constexpr int kMaxRegs = 16;
  static constexpr int kHead = 8;

  // The record at a file offset; false when its head cannot be read. The count is limited to
  // 0-16, and only the registers the file holds are taken.
  bool init(int offset);

  int32_t count = 0;
  uint32_t mask = 0;
  VRegAddr regs[kMaxRegs];
};
