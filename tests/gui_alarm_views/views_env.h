// What the alarm bar, alarm display and event display tests share: the window of the bar tests
// (the real factory, the demo font, a stepped tick) with one list component, behind whose record
// the test's alarms and events are placed as the start-up reads them; alarms raised and cleared as
// the alarm pass does, event records laid into the ring as the event pass does, and references
// drawn from the rules with the alarms' and events' own texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VText.h"
#include "gui/graphics/bitblt.h"
#include "gui/history/VAlarmObj.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VCmpAlarmBar.h"
#include "gui/history/VCmpAlarmDisp.h"
#include "gui/history/VCmpEventDisp.h"
#include "gui/history/VEventObj.h"
#include "tests/gui_bars/bar_env.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/alarm_views.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/event_records.h"

namespace views_test {

namespace pb = project_builder;
using bar_test::blank;
using bar_test::compareKept;
using bar_test::PaintTarget;

inline constexpr uint32_t kInk = 0x001F;
inline constexpr uint32_t kRowLw = 300;

// An alarm with a text of w x 20 in kInk, in a group; raised by the tests, never by its bit.
inline pb::AlarmDesc alarmDesc(const std::u16string& text, int32_t group = 0, int w = 50, int h = 20) {
  pb::AlarmDesc d;
  d.bit = bitmode_test::lbBit(2900);
  d.text = text;
  d.colourWord = kInk;
  d.textRect = {0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)};
  d.group = group;
  return d;
}
inline pb::EventDesc eventDesc(const std::u16string& text, int32_t group = 0, int w = 60) {
  pb::EventDesc d;
  d.reg = bitmode_test::lbBit(2901);
  d.text = text;
  d.colourWord = kInk;
  d.textRect = {0, 0, static_cast<int16_t>(w - 1), 19};
  d.group = group;
  return d;
}
inline pb::ListRect rectAt(int x, int y, int w, int h) {
  return pb::ListRect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w - 1),
                      static_cast<int16_t>(y + h - 1)};
}

class ViewsEnv : public bar_test::BarEnv {
 protected:
  void SetUp() override {
    BarEnv::SetUp();
    if (HasFatalFailure()) return;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    VEventObj::setStoreThreadOnUse(false);
    clearRing();
    afterLoad = [this] {
      ASSERT_TRUE(test_support::readProjectFonts());
      if (alarmsAt_ > 0) VAlarmObj::initAlarmList(alarmsAt_);
      if (eventsAt_ > 0) VEventObj::initEventList(eventsAt_);
    };
  }
  void TearDown() override {
    if (opened_) closeWindow();
    VEventObj::freeExStore();
    VBackCmpBase::releaseBkCmpComBuf();
    VAlarmObj::freeAlarmList();
    VEventObj::freeEventList();
    VBkCmpLists::clear();
    clearRing();
    VEventObj::setStoreThreadOnUse(true);
    eeHwInfo.setModelCode(0);
    BarEnv::TearDown();
  }
  static void clearRing() {
    VEventObj::next_evt_idx = -1;
    VEventObj::curRecEvts = 0;
    VEventObj::isEventInfoChange = 0;
    VAlarmObj::isAlarmInfoChange = 0;
  }

  // The window with one component of `code` from `record`, the alarms and events behind it.
  template <class C>
  C* open(int32_t code, const std::vector<uint8_t>& record, const std::vector<pb::AlarmDesc>& alarms,
          const std::vector<pb::EventDesc>& events = {}, int32_t version = 26) {
    if (opened_) closeWindow();
    VAlarmObj::freeAlarmList();
    VEventObj::freeEventList();
    offsets_.clear();
    alarmsAt_ = eventsAt_ = 0;
    openWindow({{code,
                 [this, record, alarms, events, version](uint32_t at, uint32_t* end) {
                   pb::RecordPlacer p{(at + static_cast<uint32_t>(record.size()) + 3u) & ~3u, {}};
                   alarmsAt_ = section(p, alarms, version, false);
                   eventsAt_ = section(p, events, version, true);
                   std::vector<pb::RawRecord> out{{at, record}};
                   for (pb::RawRecord& r : p.out) out.push_back(std::move(r));
                   *end = p.next;
                   return out;
                 }}},
               version);
    return cmp<C>(0);
  }

  // The alarm pass's raise and clear of alarm i, as one pass that changed the list.
  static void raise(int i) { VAlarmObj::addItem(i); }
  static void clear(int i) { VAlarmObj::removeItem(i); }
  // The next tick: one window scan, then the pass flags end as the next pass starts.
  void step() {
    tick();
    VAlarmObj::isAlarmInfoChange = 0;
    VEventObj::isEventInfoChange = 0;
  }

  // Records laid into the ring oldest first, as the event pass appends them.
  static void fillRing(const std::vector<VEventRecord>& oldestFirst, int firstSlot = 0) {
    int slot = firstSlot - 1;
    for (const VEventRecord& r : oldestFirst) {
      slot = (slot + 1) % VEventObj::kRingSlots;
      VEventObj::curEventRecord[slot] = r;
    }
    VEventObj::next_evt_idx = slot;
    VEventObj::curRecEvts =
        std::min<int32_t>(static_cast<int32_t>(oldestFirst.size()), VEventObj::kRingSlots);
    VEventObj::isEventInfoChange = 1;
  }

  // Text i's image at its own size, drawn by its output at (0, 0) on a cleared memory.
  static VMemory textImage(VText* t, int w, int h) {
    VMemory m(w, h, 16);
    m.clrMemory();
    drawObj.curMem = &m;
    t->output(VRect(0, 0, w, h), 0, 0, 0);
    drawObj.curMem = nullptr;
    return m;
  }
  static bool allClear(const VMemory& m, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (m.getMemPixel(x, y) != 0) return false;
    return true;
  }

  int32_t alarmsAt_ = 0, eventsAt_ = 0;

 private:
  template <class D>
  static int32_t section(pb::RecordPlacer& p, const std::vector<D>& items, int32_t version, bool events) {
    if (items.empty()) return 0;
    std::vector<int32_t> at;
    for (const D& d : items) {
      if constexpr (std::is_same_v<D, pb::AlarmDesc>)
        at.push_back(p.place(pb::alarmRecord(d, version)));
      else
        at.push_back(p.place(pb::eventRecord(d, version)));
    }
    // The count, the offsets and, for events, the print format.
    std::vector<uint8_t> list(4 + 4 * at.size() + (events ? 4 : 0));
    byteio::put_u32le(list.data(), static_cast<uint32_t>(at.size()));
    for (size_t i = 0; i < at.size(); ++i) byteio::put_i32le(list.data() + 4 + 4 * i, at[i]);
    return p.place(list);
  }
};

}  // namespace views_test
