// The alarm, PLC-control and event lists read from a project file as the project reader hands them
// over: byte 0 picks the project format; the list (a count, then record offsets) starts at byte 4
// and is read as an alarm section, a PLC-control section and an event section. Every alarm and
// event is looked at as the lists and the displays look at it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VText.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VPlcCtrlObj.h"

namespace {

constexpr uint32_t kFormats[4] = {23, 24, 25, 26};
constexpr int kSection = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  pfile = fuzz::openProjectBytes(std::span<const uint8_t>(data, size));
  if (pfile == nullptr) return 0;
  glob_start_area.words[2] = kFormats[data[0] % 4];
  VAlarmObj::initAlarmList(kSection);
  fuzz::mustHold(VAlarmObj::alarm_amount <= size / 4, "more alarms than offsets");
  for (uint32_t i = 0; i < VAlarmObj::alarm_amount; ++i) {
    const VAlarmObj& a = VAlarmObj::pAlarmLogList[i];
    fuzz::mustHold(a.listed == 0 && a.raiseCount == 0, "an alarm raised by its reading");
    (void)a.hasTextRect();
    (void)a.belong2(a.groupNo(), a.groupNo());
    if (a.text != nullptr) {
      uint16_t units[VString::kSaveUnits];
      (void)a.text->loadText(units);
    }
  }
  VAlarmObj::freeAlarmList();
  VPlcCtrlObj::initPlcCtrlList(kSection);
  fuzz::mustHold(VPlcCtrlObj::plc_ctrl_amount <= size / 4, "more actions than offsets");
  VPlcCtrlObj::freePlcCtrlTab();
  VEventObj::initEventList(kSection);
  fuzz::mustHold(VEventObj::event_list_amount <= size / 4, "more events than offsets");
  for (uint32_t i = 0; i < VEventObj::event_list_amount; ++i) {
    const VEventObj& e = VEventObj::pEventLogList[i];
    fuzz::mustHold(e.active == 0, "an event triggered by its reading");
    (void)e.belong2(e.groupNo(), e.groupNo());
    if (e.text != nullptr) {
      uint16_t units[VString::kSaveUnits];
      (void)e.text->loadText(units);
    }
  }
  VEventObj::freeEventList();
  std::fclose(pfile);
  pfile = nullptr;
  glob_start_area = VStartArea{};
  return 0;
}
