/*
 * Loads the project's alarms and moves each one between active and inactive by its register bit.
 * initAlarmList builds one array from the project file and registers its entries; refreshAlarmList
 * then polls them, and raise or fall runs only when a state changes. Active alarms with a text
 * rectangle are linked into the shared curAlarmList, and curAlarmItems must change with every link
 * and unlink.
 */
#include "gui/history/VAlarmObj.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpLeds.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VText.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VBackLight.h"
#include "shared/byteio.h"

VAlarmObj* VAlarmObj::pAlarmLogList = nullptr;
uint32_t VAlarmObj::alarm_amount = 0;
VAlmInfGList VAlarmObj::curAlarmList;
uint32_t VAlarmObj::curAlarmItems = 0;
uint8_t VAlarmObj::isAlarmInfoChange = 0;

namespace {

// The task bar's alarm lamp shows the share of the alarms that are active.
const bool countsShownByTheLamp = [] {
  VCmpAlarmLed::activeAlarms = &VAlarmObj::curAlarmItems;
  VCmpAlarmLed::definedAlarms = &VAlarmObj::alarm_amount;
  return true;
}();

// The settings-block option: alarms and events wake the screen.
constexpr size_t kWakeOnAlarmByte = 244;
// Counts far beyond any list's length are a damaged section.
constexpr int32_t kMaxAlarms = 65536;

}  // namespace

VAlarmObj::~VAlarmObj() {
  // Unlinking here keeps the shared list from pointing into a freed array.
  if (listed != 0) {
    curAlarmList.removeItem(&link);
    --curAlarmItems;
  }
  delete text;
}

// The old list goes first, so a failed read leaves no alarms rather than stale ones. The section
// is a count followed by that many 4-byte record offsets: at offset 1000 with 3 alarms, the
// offsets fill bytes 1004 to 1015.
void VAlarmObj::initAlarmList(int offset) {
  freeAlarmList();
  uint8_t b[4];
  if (offset <= 0 || readProjectAt(static_cast<uint32_t>(offset), b, 4) != 4) return;
  const int32_t n = byteio::get_i32le(b);
  if (n < 1 || n > kMaxAlarms) return;
  std::vector<uint8_t> offsets(static_cast<size_t>(n) * 4);
  if (readProjectAt(static_cast<uint32_t>(offset) + 4, offsets.data(),
                    static_cast<uint32_t>(offsets.size())) != offsets.size())
    return;
  pAlarmLogList = new VAlarmObj[static_cast<size_t>(n)];
  if (pAlarmLogList == nullptr) return;
  alarm_amount = static_cast<uint32_t>(n);
  for (uint32_t i = 0; i < alarm_amount; ++i) {
    pAlarmLogList[i].init(byteio::get_i32le(offsets.data() + 4 * i));
    // The array never grows, so these pointers hold until freeAlarmList forgets them.
    VBkCmpLists::add(VBkCmpLists::kAlarms, &pAlarmLogList[i]);
  }
}

// The parts are read in file order, each one's end giving the next position. A read that fails
// before the group ends the load, and the later parts keep their earlier values.
void VAlarmObj::init(int offset) {
  if (offset <= 0) return;
  initBackCmpBase(offset);
  uint8_t b[4];
  const uint32_t at = static_cast<uint32_t>(offset) + VRegAddr::kSize;
  if (readProjectAt(at, b, 4) != 4) return;
  trigger = b[0];
  const uint8_t kind = b[1];
  beepTime = byteio::get_u16le(b + 2);
  uint32_t next = at + 4;
  delete text;
  text = nullptr;
  if (kind == kTextLabel || kind == kTextLibrary) {
    text = newTextOfKind(kind, static_cast<int>(next));
    // The text reader leaves the file behind its record.
    const long behind = pfile != nullptr ? std::ftell(pfile) : -1;
    if (text == nullptr || behind < static_cast<long>(next)) return;
    next = static_cast<uint32_t>(behind);
  }
  const uint32_t version = glob_start_area.formatVersion();
  // Older formats have no sound part; reading one there would shift the group's position.
  if (version > AlarmObjRecord::kNoSoundUpTo) {
    uint8_t s[VAudioInf::kSize];
    if (readProjectAt(next, s, sizeof s) != sizeof s) return;
    sound = VAudioInf::decode(s);
    next += sizeof s;
  }
  if (version > AlarmObjRecord::kNoGroupUpTo) {
    if (readProjectAt(next, group, sizeof group) != sizeof group) std::memset(group, 0, sizeof group);
  }
}

void VAlarmObj::freeAlarmList() {
  // The registered pointers are dropped before the objects they point to are destroyed.
  VBkCmpLists::forget(VBkCmpLists::kAlarms);
  // An array is destroyed from its last element to its first.
  delete[] pAlarmLogList;
  pAlarmLogList = nullptr;
  alarm_amount = 0;
}

bool VAlarmObj::hasTextRect() const { return text != nullptr && !text->rect.isEmpty(); }

int32_t VAlarmObj::groupNo() const { return byteio::get_i32le(group); }

int VAlarmObj::belong2(int first, int last) const {
  const int32_t g = groupNo();
  return first <= g && g <= last ? 1 : 0;
}

// Callers check active first: a second call would insert the same link again and count the alarm
// twice. An alarm without a text rectangle still becomes active but is neither listed nor counted.
void VAlarmObj::raise() {
  ++raiseCount;
  if (beepTime != 0) AppendGlobInfo::gpio_loopbeep(beepTime);
  VAudio::GotoPlay(sound);
  if (glob_append_info.byteAt(kWakeOnAlarmByte) != 0 &&
      glob_start_area.formatVersion() > AlarmObjRecord::kNoSoundUpTo && backLight(1) == 1)
    glob_append_info.initCurScrSaveTime();
  active = 1;
  if (hasTextRect()) {
    curAlarmList.insertItem(&link);
    listed = 1;
    ++curAlarmItems;
  }
  isAlarmInfoChange = 1;
}

void VAlarmObj::fall() {
  if (beepTime != 0) AppendGlobInfo::gpio_loopbeep(-1);
  active = 0;
  if (listed != 0) {
    curAlarmList.removeItem(&link);
    listed = 0;
    --curAlarmItems;
  }
  isAlarmInfoChange = 1;
}

int VAlarmObj::updateAlarmStatus() {
  uint8_t v[4] = {};
  // An unreadable register leaves the alarm in the state it had.
  if (mainReg == nullptr || readSlot(*mainReg, v, sizeof v) != 1) return 0;
  // Only bit 0 counts: with trigger 0, a first byte of 6 activates the alarm and 7 ends it.
  const bool on = (v[0] & 1) == (trigger & 1);
  if (on && active == 0) {
    raise();
    return 1;
  }
  if (!on && active != 0) {
    fall();
    return 1;
  }
  return 0;
}

void VAlarmObj::refreshAlarmList() {
  // Cleared before the pass, so afterwards it tells whether this pass changed an alarm.
  isAlarmInfoChange = 0;
  for (uint32_t i = 0; i < alarm_amount; ++i) pAlarmLogList[i].updateAlarmStatus();
}

void VAlarmObj::addItem(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= alarm_amount) return;
  VAlarmObj& a = pAlarmLogList[index];
  // The register is not consulted, so a later refresh can end this alarm again.
  if (a.active == 0) a.raise();
}

void VAlarmObj::removeItem(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= alarm_amount) return;
  VAlarmObj& a = pAlarmLogList[index];
  if (a.active != 0) a.fall();
}

void VAlarmObj::dispFormatInfo(VRect& row) const {
  if (text == nullptr || VLwObj::Instance().readLBDat(sysreg::kLbAlarmNumbered, 1) != 1) return;
  VFont& font = text->getTextFont();
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(raiseCount));
  if (n <= 0) return;
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(digits), font, row, n, 0);
  // The row moves past the digits and one digit width more: count 12 with 8-pixel digits shifts it
  // by 24.
  const int step = font.charSize('0', CharEncWestern).width;
  row.left = static_cast<int16_t>(row.left + (n + 1) * step);
}
