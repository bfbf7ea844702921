/*
 * Loads the optional control layer of a component and answers questions from it: whether it is
 * shown or enabled, how long a press must last, which macro runs. Each part is reached through an
 * offset word in the control block, where a value of 0 or less means there is none. Loading stores
 * the decoded record and creates a register part in the matching group, and the queries later
 * evaluate the record against that part. A component without a record gets the permissive answer.
 */
#include "gui/components/VCmpCtrl.h"

#include <cstdio>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpMessage.h"
#include "gui/components/VValueBuf.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSafeGrade.h"
#include "gui/services/VAuthUserInf.h"

namespace {

// The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more would not
// fit a signed int.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool readAt(int offset, uint8_t* buf, uint32_t n) {
  // Offset 0 stands for no record, and a short read counts as a failure, so callers never decode a
  // half-filled buffer.
  return offset > 0 && readProjectAt(static_cast<uint32_t>(offset), buf, n) == n;
}

bool hasControlLayer() { return glob_start_area.formatVersion() > CmpCtrlOffsets::kAboveVersion; }

// Reads the offset word at `at` and leaves the file behind it; the record offset or 0.
int recordOffsetAt(int at) {
  uint8_t w[4];
  const int off = readAt(at, w, 4) ? le32(w) : 0;
  // Done even after a failed read, so the file position does not depend on the outcome.
  if (pfile != nullptr && at >= 0) std::fseek(pfile, at + 4, SEEK_SET);
  return off > 0 ? off : 0;
}

constexpr int kBuffered = 1;

}  // namespace

// ---- records ----

VRegGradeCtrl VRegGradeCtrl::decode(const uint8_t* p) {
  VRegGradeCtrl c;
  c.flags = p[0];
  c.op = p[1];
  c.constant = le32(p + 4);
  c.low = le32(p + 8);
  c.high = le32(p + 12);
  c.reg = VRegAddr::decode(p + 16);
  c.grade = static_cast<uint32_t>(le32(p + 32));
  c.right = static_cast<uint32_t>(le32(p + 36));
  return c;
}

VRegGradeCtrl::VRegGradeCtrl(int offset) {
  uint8_t b[kSize];
  // If the read fails, the members keep their defaults.
  if (readAt(offset, b, kSize)) *this = decode(b);
}

// Range tests include both limits: with low 10 and high 20, op 2 accepts 10 and 20, and op 3
// accepts 9 and 21. An unknown op never holds.
bool VRegGradeCtrl::compare(int32_t v) const {
  switch (op) {
    case 0:
      return v < constant;
    case 1:
      return v > constant;
    case 2:
      return low <= v && v <= high;
    case 3:
      return v < low || v > high;
    case 4:
      return v <= constant;
    case 5:
      return v >= constant;
    default:
      return false;
  }
}

// All conditions whose flags are set must hold. A register condition without a part is skipped,
// but one whose register has no size or cannot be read fails, so a lost connection hides or
// disables the component.
bool VRegGradeCtrl::isValid(const VCommParts* part, int win) const {
  if (flags & kNever) return false;
  bool ok = true;
  if ((flags & kRegCond) && part != nullptr) {
    ok = false;
    const int bytes = getBytes(part->addr);
    if (bytes > 0) {
      VValueBuf value(bytes);
      uint8_t* const buf = value.data();
      if (part->syncReadComBuf(buf, value.size(), win) == 1) {
        if (flags & kCompare)
          ok = compare(VRegBuf(part->addr, static_cast<const void*>(buf), 0)[0]);
        else
          ok = (buf[0] & 1) == ((flags & kBitOn) ? 1 : 0);
      }
    }
  }
  if (flags & kGradeCond) ok = ok && static_cast<uint32_t>(globSafeGrade.load()) >= grade;
  // Asked last and only if the rest holds, so the user's rights are not consulted for a component
  // that is refused anyway.
  if ((flags & kRightCond) && ok) ok = VAuthUserInf::Instance().isValid(right) != 0;
  return ok;
}

VCmpExCtrl::VCmpExCtrl(int offset) {
  uint8_t b[kSize];
  if (!readAt(offset, b, kSize)) return;
  flags = static_cast<uint32_t>(le32(b));
  pressTime = le32(b + 4);
  confirmTime = le32(b + 8);
  notify = VRegAddr::decode(b + 12);
  macro = static_cast<uint32_t>(le32(b + 28));
  const int text = le32(b + 36);
  // The text is created only when operations are logged; this object owns it.
  if ((flags & kOperLog) && text > 0) logText = new VLabeltext(text);
}

VCmpExCtrl::~VCmpExCtrl() {
  delete logText;
  logText = nullptr;
}

bool VRegOffset::init(int offset) {
  uint8_t head[kHead];
  count = 0;
  mask = 0;
  if (!readAt(offset, head, kHead)) return false;
  int32_t n = le32(head);
  // Bounded by the size of regs, whatever count the file gives.
  n = n < 0 ? 0 : (n > kMaxRegs ? kMaxRegs : n);
  mask = static_cast<uint32_t>(le32(head + 4));
  uint8_t b[VRegAddr::kSize];
  for (int i = 0; i < n; ++i) {
    // count then covers just the entries read: with five announced and the fourth unreadable it is
    // 3, and the result is still true.
    if (!readAt(offset + kHead + i * static_cast<int>(VRegAddr::kSize), b, VRegAddr::kSize)) break;
    regs[i] = VRegAddr::decode(b);
    count = i + 1;
  }
  return true;
}

// ---- the component side ----

int VCmpMessage::initCtrlCmpInf(int offset) {
  if (!hasControlLayer()) return 0;
  // All four are loaded before the results are combined; chaining the calls with && would skip the
  // rest after the first absent part. The result is 1 only when every part exists.
  const int vis = initVisCtrInf(offset + CmpCtrlOffsets::kVisibility);
  const int enb = initEnbCtrInf(offset + CmpCtrlOffsets::kEnable);
  const int ex = initExCtrInf(offset + CmpCtrlOffsets::kExtended);
  const int regs = initRegOffsInf(offset + CmpCtrlOffsets::kRegOffsets);
  return vis && enb && ex && regs ? 1 : 0;
}

int VCmpMessage::initDispCmpInf(int offset) {
  if (!hasControlLayer()) return 0;
  const int vis = initVisCtrInf(offset + CmpCtrlOffsets::kDispVisibility);
  const int regs = initRegOffsInf(offset + CmpCtrlOffsets::kDispRegOffsets);
  return vis && regs ? 1 : 0;
}

namespace {

void setGroupPart(VCmpMessage::RegGroup& g, const VRegAddr& a, int flag) {
  // The group owns its part, so a repeated load replaces the old one instead of leaking it.
  delete g.part;
  g.part = new VCommParts(a, flag);
}

}  // namespace

namespace {

// A condition record behind the offset word at offset, with the part of its control register in
// group g when it has a register condition.
int loadGradeCtrl(int offset, VRegGradeCtrl*& ctrl, VCmpMessage::RegGroup& g) {
  if (!hasControlLayer()) return 0;
  const int at = recordOffsetAt(offset);
  if (at == 0) return 0;
  delete ctrl;
  ctrl = new VRegGradeCtrl(at);
  // isValid gets this part back from the same group; without a register condition none is created.
  if (ctrl->flags & VRegGradeCtrl::kRegCond) setGroupPart(g, ctrl->reg, kBuffered);
  if (pfile != nullptr) std::fseek(pfile, offset + 4, SEEK_SET);
  return 1;
}

}  // namespace

int VCmpMessage::initVisCtrInf(int offset) { return loadGradeCtrl(offset, showCtrl, regs[kGroupShow]); }

int VCmpMessage::initEnbCtrInf(int offset) { return loadGradeCtrl(offset, enableCtrl, regs[kGroupEnable]); }

int VCmpMessage::initExCtrInf(int offset) {
  if (!hasControlLayer()) return 0;
  const int at = recordOffsetAt(offset);
  if (at == 0) return 0;
  delete exCtrl;
  exCtrl = new VCmpExCtrl(at);
  if (exCtrl->flags & VCmpExCtrl::kNotify) setGroupPart(regs[kGroupNotify], exCtrl->notify, 0);
  if (pfile != nullptr) std::fseek(pfile, offset + 4, SEEK_SET);
  return 1;
}

int VCmpMessage::initRegOffsInf(int offset) {
  if (!hasControlLayer()) return 0;
  const int at = recordOffsetAt(offset);
  if (at == 0) return 0;
  VRegOffset r;
  const bool read = r.init(at);
  if (pfile != nullptr) std::fseek(pfile, offset + 4, SEEK_SET);
  if (!read) return 0;
  // The component may move an offset to another group before the registers are handed out.
  const unsigned mask = tuneIdxRegMask(r.mask);
  int next = 0;
  // The registers are packed, one per set mask bit in rising order: mask 5 with two registers
  // gives the first to group 0 and the second to group 2. It ends early when they run out.
  for (int g = 0; g < kGroups && next < r.count; ++g) {
    if ((mask & (1u << g)) == 0) continue;
    delete regs[g].offsetReg;
    regs[g].offsetReg = new VCommParts(r.regs[next++], kBuffered);
  }
  return 1;
}

namespace {

int ownerNo(const VCmpMessage& c) { return c.ownerWin() != nullptr ? c.ownerWin()->winNo() : -1; }

}  // namespace

int VCmpMessage::isShow() const {
  if (showCtrl == nullptr) return 1;
  return showCtrl->isValid(regs[kGroupShow].part, ownerNo(*this)) ? 1 : 0;
}

int VCmpMessage::isEnable() const {
  if (enableCtrl != nullptr && !enableCtrl->isValid(regs[kGroupEnable].part, ownerNo(*this))) return 0;
  // A hidden component is never enabled, whatever its own enable condition says.
  return isShow();
}

int VCmpMessage::hasForbidSign() const {
  return exCtrl != nullptr && (exCtrl->flags & VCmpExCtrl::kForbidSign) ? 1 : 0;
}

int VCmpMessage::minPressTime() const { return exCtrl != nullptr ? exCtrl->pressTime : 0; }

int VCmpMessage::maxConfirmTime() const {
  return exCtrl != nullptr && (exCtrl->flags & VCmpExCtrl::kConfirm) ? exCtrl->confirmTime : 0;
}

int VCmpMessage::minOpTmVal() const { return exCtrl != nullptr ? exCtrl->minOpTmVal() : 0; }

int VCmpMessage::exeMacro() const {
  if (exCtrl == nullptr || (exCtrl->flags & VCmpExCtrl::kMacro) == 0) return 0;
  // Only the low 16 bits of the field go into the request.
  VMacroCodeNum{VMacroCodeNum::request(static_cast<int>(exCtrl->macro & 0xFFFF))}.sendMacroRequest();
  return 1;
}
