// What the event tests share: the board of the background-object tests with a builder project of
// events (and their store settings) read as gui reads it, the store thread started on use unless a
// test holds it, and readers of what the stores wrote: the SRAM ring in the board's SRAM file and
// the hold file on the board's disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/history/VEventObj.h"
#include "gui/history/VEventStore.h"
#include "gui/history/VHoldImage.h"
#include "gui/services/VUsbMem.h"
#include "shared/byteio.h"
#include "tests/gui_bkobjects/bkobj_board.h"
#include "tools/projectbuilder/event_records.h"
#include "tools/projectbuilder/history_images.h"

namespace event_test {

namespace fs = std::filesystem;
namespace pb = project_builder;
using bkobj_test::panelBit;
using bkobj_test::panelWord;

inline constexpr int kWait = 60000;
// The SRAM ring of the tests: 100 records behind 500 recipe words, at byte 1024 + 1000.
inline constexpr int32_t kRecords = 100;
inline constexpr int32_t kRecipeWords = 500;
inline constexpr int64_t kRingAt = 2024;
inline constexpr uint32_t kStamp = 0x00E7E7E7;

struct StoreSettings {
  int32_t records = kRecords;
  int32_t recipeWords = kRecipeWords;
  uint16_t medium = 0;  // the file store's; 0 none
  uint8_t owner = 7;
  bool csv = false;
};

inline pb::EventDesc bitEvent(uint32_t lb, uint8_t trigger = 1, const std::u16string& text = u"Event") {
  pb::EventDesc d;
  d.reg = panelBit(lb);
  d.condition = trigger;
  d.text = text;
  return d;
}
inline pb::EventDesc wordEvent(uint32_t lw, uint8_t condition, int16_t threshold, int32_t low = 0,
                               int32_t high = 0) {
  pb::EventDesc d;
  d.reg = panelWord(lw);
  d.condition = condition;
  d.threshold = threshold;
  d.lowBound = low;
  d.highBound = high;
  return d;
}

class EventBoard : public bkobj_test::BkObjBoard {
 protected:
  void SetUp() override {
    BkObjBoard::SetUp();
    VEventObj::setStoreThreadOnUse(startThread_);
  }
  void TearDown() override {
    VEventObj::freeExStore();
    VBackCmpBase::releaseBkCmpComBuf();
    VEventObj::freeEventList();
    VEventObj::setStoreThreadOnUse(true);
    BkObjBoard::TearDown();
  }

  // The events and the store settings in a project of stamp kStamp, read as gui reads it.
  void loadEvents(const std::vector<pb::EventDesc>& events, const StoreSettings& st = {},
                  int32_t version = 26, const std::function<void(pb::Project&)>& tune = {}) {
    pb::Project p;
    p.formatVersion = version;
    p.checksum = kStamp;
    p.network.serverId = 1;
    pb::BackgroundLists lists;
    pb::RawList l;
    for (const pb::EventDesc& e : events) l.push_back(pb::eventRecord(e, version));
    lists.events = l;
    pb::setBackgroundLists(p, lists);
    p.setSetting32(pb::settings::kEvtRecords, st.records);
    p.setSetting32(pb::settings::kEvtRecipeWords, st.recipeWords);
    p.setSetting16(pb::settings::kEvtMedium, st.medium);
    p.settingsBlock[pb::settings::kEvtOwner] = st.owner;
    if (st.csv) {
      CsvSettingsRecord r;
      r.setName("events");
      p.eventCsv = r;
    }
    if (tune) tune(p);
    const auto file = p.build();
    ASSERT_TRUE(file.has_value());
    openProject(*file);
    HmiFile = work("HMI0.hmi");
    ASSERT_EQ(readGlobalData(), 1);
    ASSERT_EQ(VEventObj::event_list_amount, events.size());
  }
  // A start again on the same board: the objects go, the project is read once more.
  void reload(const std::vector<pb::EventDesc>& events, const StoreSettings& st = {}) {
    VEventObj::freeExStore();
    VBackCmpBase::releaseBkCmpComBuf();
    VEventObj::freeEventList();
    VBkCmpLists::clear();
    VComBase::FreeAllItems();
    loadEvents(events, st);
  }

  void setWord(int n, uint16_t v) {
    uint8_t b[2];
    byteio::put_u16le(b, v);
    lw().writeLwDat(n, b);
  }
  static uint16_t word(int n) { return static_cast<uint16_t>(lw().readLwDat(n)); }

  // The disk of a medium as a folder of the board with its folders, and its present bit.
  void insertDisk(int medium) {
    for (const char* sub : DirName_UsbSubs) fs::create_directories(board_.path(diskDir(medium) + sub));
    setLbBit(9153 + medium - 1, true);
  }
  static std::string diskDir(int medium) {
    static const char* const names[] = {"disk/sd", "disk/usb1", "disk/usb2"};
    return names[medium - 1];
  }
  std::vector<uint8_t> fileBytes(const std::string& rel) const {
    std::ifstream in(board_.path(rel), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<pb::EventHoldView> holdFile(int medium, const std::string& name = "h0000.evt") const {
    const auto b = fileBytes(diskDir(medium) + "/historystore/" + name);
    if (b.empty()) return std::nullopt;
    return pb::readEventHoldFile(b);
  }
  // Slot s of the SRAM ring as the board's SRAM file holds it.
  VEventRecord sramSlot(int s, int64_t at = kRingAt) const {
    const auto b = fileBytes("dev/sram-mmap");
    const size_t off = static_cast<size_t>(at + 32 * s);
    if (b.size() < off + 32) return VEventRecord{};
    return VEventRecord::decode(b.data() + off);
  }
  void putSramSlot(int s, const VEventRecord& r, int64_t at = kRingAt) {
    uint8_t b[32];
    r.encode(b);
    std::fstream f(board_.path("dev/sram-mmap"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at + 32 * s);
    f.write(reinterpret_cast<const char*>(b), 32);
  }
  // Waits until the store thread has done every change posted so far.
  static void settle() {
    const auto c = VEventObj::storeCounts();
    ASSERT_TRUE(VEventObj::waitStored(c.posted, kWait)) << "the store thread did not finish";
  }
  // The valid records of the ring, oldest first.
  static std::vector<VEventRecord> ringRecords() {
    std::vector<VEventRecord> out;
    for (int k = VEventObj::curRecEvts - 1; k >= 0; --k)
      out.push_back(VEventObj::curEventRecord[((VEventObj::next_evt_idx - k) % 1024 + 1024) % 1024]);
    return out;
  }

  bool startThread_ = true;
};

inline VEventRecord record(int16_t idx, uint32_t seq, uint32_t sec, uint8_t flags = 0) {
  VEventRecord r;
  r.eventIdx = idx;
  r.seqNo = seq;
  r.flags = flags;
  r.trigger = Time32{sec, 0};
  return r;
}

}  // namespace event_test
