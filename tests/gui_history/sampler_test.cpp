// The trend samplers on a stepped tick: the records as the builder writes them, timed and triggered
// sampling, hold and clear through the control register, the packs of a long channel block read
// from a scripted server, the memory store's ring, what the components read, and the sampling
// thread that sleeps until its next due tick.
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/history/VBkGrdLoad.h"
#include "gui/history/VDiagramObj.h"
#include "gui/regcomm/VComBase.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tests/support/wait.h"
#include "tools/projectbuilder/history_images.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/samplers.h"

namespace sampler_test {
namespace {

namespace pb = project_builder;
using namespace std::chrono_literals;
using client_test::kNativeId;
using client_test::kRemoteId;

// The channel that the tests pass to updateDatBuf when they run sampling passes by hand on the
// test's own thread, with no sampling thread started.
constexpr int kCh = VComObj::kChanSampling;
// The registers of these tests: LW and LB 2600-2699.
constexpr uint32_t kBlockLw = 2600;
// Lies 50 words behind the start of the block, so the 300-word blocks further down cover this
// register too. That does no harm there, because those cases check the loaded record and run no
// sampling pass.
constexpr uint32_t kCycleLw = 2650;
constexpr uint32_t kTriggerLw = 2660;
// First of two neighbouring bits: 2600 is the hold bit and 2601 the clear bit.
constexpr uint32_t kControlLb = 2600;
constexpr uint32_t kTriggerLb = 2610;

// Words of the panel's own LW area, marked with the native server id. Sampling them sends no
// request to the scripted server, so tests that count requests can use such a block without
// disturbing the count.
VRegAddr lwWords(uint32_t n, int16_t count) {
  VRegAddr a = ownLwAddr(n, count);
  a.serverId = kNativeId;
  return a;
}
VRegAddr lbBits(uint32_t n, int16_t count) {
  VRegAddr a = ownLbAddr(n, count);
  a.serverId = kNativeId;
  return a;
}
VRegAddr remoteWords(uint32_t n, int16_t count) { return client_test::plcWord(kRemoteId, n, count); }
// Starts from a word address and turns it into a bit address: no element bytes, no address unit,
// and register type 1.
VRegAddr remoteBits(uint32_t n, int16_t count) {
  VRegAddr a = client_test::plcWord(kRemoteId, n, count);
  a.elemBytes = 0;
  a.addrUnit = 0;
  a.regType = 1;
  return a;
}

// A port record that allows `maxWords` words per request.
VComInfo portRecord(uint8_t port, uint16_t maxWords) {
  // maxWords is what the pack tests depend on: with the 64 words that SetUp gives, a remote block
  // of 130 words is split into reads of 64, 64 and 2.
  ComPortRecord r = ComPortRecord::launcherDefault(port);
  r.driverNo = 7;
  r.maxWords = maxWords;
  r.maxBits = 64;
  return VComInfo(r);
}

pb::GraphChannelDesc channelOf(uint8_t type) {
  pb::GraphChannelDesc c;
  c.dataType = type;
  c.highLimit1 = 100;
  return c;
}

// A timed trend sampler of one word channel per element of its block.
pb::SamplerDesc timed(VRegAddr block, uint32_t cycle, uint16_t flags, uint16_t dots = 100) {
  // The store holds pages times dots samples, here 100 unless a test asks for another number. The
  // cycle counts tens of ticks unless kSampCycleInTicks is among the flags. Channels stop at four,
  // so a wider block still has its full width in the sample but no more than four channels
  // describing it.
  pb::SamplerDesc d;
  d.block = block;
  d.cycle = cycle;
  d.flags = flags;
  d.pages = 1;
  d.dots = dots;
  for (int i = 0; i < block.count && i < 4; ++i) d.channels.push_back(channelOf(0));
  return d;
}

// Board for samplers without a running tick: load() builds a project file and reads it back, then
// the tests play the sampling thread through updateDatBuf and the main loop through mainPass. That
// makes the order of ticks, register changes and server answers exact. The server answers normally
// whenever its script is empty.
class SamplerBoard : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    // The temp heap is global and outlives the fixture, so it is created by the first test that
    // finds it empty and reused after that.
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    VComBase::FreeAllItems();
    glob_com_info.clear();
    glob_com_info.push_back(portRecord(2, 64));
    // The server has to run before the routing row is loaded, because the row for the remote id
    // carries the port the server listens on.
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
    glob_start_area = VStartArea{};
    // Word 2 is the format version, which load() overwrites with its own argument. Word 4 turns up
    // as the stamp in the heads of the stores, where the tests look for 77.
    glob_start_area.words[2] = 26;
    glob_start_area.words[4] = 77;
  }
  void TearDown() override {
    // The sampling thread has to end first: it works on the samplers, and the lines below free
    // them together with their register batches.
    VDiagramObj::stopSampling();
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    VBkCmpLists::clear();
    VComBase::FreeAllItems();
    // load() opens this file and leaves it open, so it is closed here and also by the tests that
    // load more than once.
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    server_.stop();
    glob_com_info.clear();
    glob_start_area = VStartArea{};
    ClientBoard::TearDown();
  }

  // The samplers written as the builder writes them, read through the trend list, their registers
  // batched.
  std::vector<int32_t> offsets_;
  // Leaves one offset per sampler in offsets_, trends first, in the order of BkGraphObjList. The
  // asserts in here end just this function, so a caller has to test HasFatalFailure() before it
  // touches a sampler.
  void load(const std::vector<pb::SamplerDesc>& trends, int32_t format = 26,
            const std::vector<pb::SamplerDesc>& diagrams = {}) {
    // The reader has to see the same format version that placeSampler writes with below, because
    // the version decides between the short and the long form of the record.
    glob_start_area.words[2] = static_cast<uint32_t>(format);
    pb::Project p;
    const auto end = pb::chainEnd(p);
    ASSERT_TRUE(end.has_value());
    // Rounds the end of the project's chain up to a multiple of four: 1001 + 3 = 1004 stays 1004,
    // while 1000 + 3 = 1003 falls back to 1000.
    pb::RecordPlacer placer{(end.value_or(0) + 3) & ~3u, {}};
    offsets_.clear();
    auto placeList = [&](const std::vector<pb::SamplerDesc>& samplers) {
      // Offset 0 stands for a list that is not there. A test without diagrams passes it on to
      // initBkGraphList, and the item counts asserted below then contain just the trends.
      if (samplers.empty()) return 0;
      std::vector<int32_t> offsets;
      for (const pb::SamplerDesc& d : samplers) offsets.push_back(pb::placeSampler(placer, d, format));
      offsets_.insert(offsets_.end(), offsets.begin(), offsets.end());
      // The list is a 32-bit count followed by one 32-bit record offset per sampler, so three
      // samplers take 4 + 12 = 16 bytes.
      std::vector<uint8_t> list(4 + 4 * offsets.size());
      byteio::put_u32le(list.data(), static_cast<uint32_t>(offsets.size()));
      for (size_t i = 0; i < offsets.size(); ++i)
        byteio::put_u32le(list.data() + 4 + 4 * i, static_cast<uint32_t>(offsets[i]));
      return placer.place(list);
    };
    const int32_t listAt = placeList(trends);
    const int32_t diagramsAt = placeList(diagrams);
    const std::string path = board_.root() + "/samp.hmi";
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(p, placer.out, path, &error)) << error;
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    VDiagramObj::initBkGraphList(listAt, diagramsAt);
    ASSERT_EQ(VDiagramObj::BkGraphItems, static_cast<int>(trends.size() + diagrams.size()));
    ASSERT_EQ(VDiagramObj::BkTrendItems, static_cast<int>(trends.size()));
    // Comes after the list is read, since the registers to be batched belong to the samplers made
    // there.
    VBackCmpBase::initBkCmpComBuf();
  }
  static VDiagramObj& sampler(int i = 0) { return *VDiagramObj::BkGraphObjList[i]; }

  static void setLw(uint32_t n, int16_t v) { ASSERT_EQ(lw().writeLwDat(static_cast<int>(n), &v), 1); }
  static void setLb(uint32_t n, bool on) {
    const uint8_t b = on ? 1 : 0;
    ASSERT_EQ(lw().writeLBDat(static_cast<int>(n), &b, 1), 1);
  }
  // The main loop's pass over the background objects.
  static void mainPass() {
    // The batch read puts the register values into their slots, and refreshHolder then carries
    // them into the samplers' state. In the other order a sampler would act on the values of the
    // pass before.
    VBackCmpBase::bkCmpBlockComm();
    VDiagramObj::refreshHolder();
  }
  // Tick passes of one tick each; the ticks (1-based) after which the store grew.
  static std::vector<int> sampleTicks(VDiagramObj& s, int ticks) {
    // Sees a sample by the growth of the store. Once the store is full its count stands still, so
    // later samples are not reported even though the ring goes on taking them.
    std::vector<int> at;
    for (int t = 1; t <= ticks; ++t) {
      const int before = s.curDots();
      s.updateDatBuf(1, kCh, 1);
      if (s.curDots() > before) at.push_back(t);
    }
    return at;
  }
  // The codes of the requests the server received, and their element counts.
  std::vector<int> codes() const {
    std::vector<int> v;
    for (const auto& r : server_.responder.requests()) v.push_back(r[regpack::kCodePos]);
    return v;
  }
  // Requests in the order they arrived. One that cannot be decoded is left out, so it shows up as
  // a wrong count in the tests that check the size.
  std::vector<regpack::Request> requests() const {
    std::vector<regpack::Request> v;
    for (const auto& r : server_.responder.requests()) {
      const auto q = regpack::decodeRequest(r);
      if (q) v.push_back(*q);
    }
    return v;
  }
  // Index 0 is the newest sample and higher indexes go back in time. If the sample is not held,
  // loadData returns -1, the loop does not run and the result is empty.
  static std::vector<int16_t> sampleWords(const VDiagramObj& s, unsigned i) {
    std::vector<uint8_t> b(static_cast<size_t>(s.dotLen()));
    s.lockMutex();
    const int n = s.loadData(b.data(), i);
    s.unlockMutex();
    std::vector<int16_t> w;
    for (int k = 0; k + 1 < n; k += 2) w.push_back(byteio::get_i16le(b.data() + k));
    return w;
  }

  client_test::FakeServer server_;
};

// ---- the record ----

TEST_F(SamplerBoard, TheRecordGivesTheFieldsTheStoreAndTheRegisters) {
  // Three words make a sample of 6 bytes, and 5 pages of 20 dots make a store of 100 samples. The
  // cycle of 7 has no tick flag, so it is loaded as 70 ticks.
  pb::SamplerDesc d = timed(remoteWords(10, 3), 7, pb::kSampControlReg | pb::sampTrigger(1), 20);
  d.pages = 5;
  d.control = remoteBits(100, 2);
  d.trigger = lbBits(kTriggerLb, 1);
  d.extraFlags = pb::kSampExCycleReg;
  d.cycleReg = lwWords(kCycleLw, 1);
  d.sampsPerRecord = 0;
  load({d});
  if (HasFatalFailure()) return;
  VDiagramObj& s = sampler();
  EXPECT_EQ(s.cycle, 70);
  EXPECT_EQ(s.countdown, 70);
  // The record says 0, which is loaded as 1.
  EXPECT_EQ(s.sampsPerRecord, 1);
  EXPECT_EQ(s.channelCount, 3u);
  EXPECT_EQ(s.state, 1u);
  ASSERT_NE(s.theReg(), nullptr);
  EXPECT_EQ(s.theReg()->addr.address, 100u);
  ASSERT_NE(s.secondReg, nullptr);
  EXPECT_EQ(s.secondReg->addr.address, kTriggerLb);
  ASSERT_NE(s.cycleReg, nullptr);
  EXPECT_EQ(s.cycleReg->addr.address, kCycleLw);
  EXPECT_EQ(s.packCount, 1);
  ASSERT_NE(s.theObjStore(), nullptr);
  const VTrendStore& st = *s.theObjStore();
  EXPECT_EQ(st.capacity(), 100u);
  EXPECT_EQ(st.sampleSize(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.head().tag), 4), ".trd");
  EXPECT_EQ(st.head().stamp, 77u);
  // Each sample takes its 6 bytes plus 8 for its time, and the image has 40 bytes besides: 14 *
  // 100 + 40 = 1440.
  EXPECT_EQ(st.size(), (6u + 8u) * 100u + 40u);
  // The three registers are batched: the remote bit row and the panel's own row.
  EXPECT_EQ(VBackCmpBase::bkCmpDatahubs, 2u);
  EXPECT_NE(s.theReg()->row, nullptr);
  EXPECT_NE(s.secondReg->row, nullptr);
  EXPECT_NE(s.cycleReg->row, nullptr);
}

TEST_F(SamplerBoard, TheFlagsChooseTheStoresAndTheFirstTakesTheCsvHistory) {
  CsvSettingsRecord csv;
  csv.setName("kinds");
  // The descriptions differ just in their store flags and SRAM word. All of them carry the CSV
  // settings, so a store without CSV history shows that the flag or the medium was missing, not
  // the settings.
  auto desc = [&](uint16_t flags, uint32_t word) {
    pb::SamplerDesc d = timed(lwWords(kBlockLw, 2), 1, flags | pb::kSampCycleInTicks);
    d.sramWord = word;
    d.csv = csv;
    return d;
  };
  load({desc(pb::kSampSram, 100),
        desc(pb::kSampSram | pb::kSampHoldFile | pb::sampMedium(2) | pb::kSampCsv, 200),
        desc(pb::kSampSram | pb::sampMedium(1) | pb::kSampCsv, 0x7FFFFFFF),
        desc(pb::kSampHoldFile | pb::sampMedium(2), 0), desc(pb::kSampHoldFile, 0)});
  if (HasFatalFailure()) return;
  struct Want {
    const char* first;
    const char* second;
    bool csvFirst, csvSecond;
  };
  // A store that is neither of the two special kinds counts as plain memory, so this is the answer
  // for the base behaviour and not a check of its own type.
  auto kind = [](const VTrendStore* st) -> std::string {
    if (st == nullptr) return "none";
    if (dynamic_cast<const VRwMemTrend*>(st) != nullptr) return "sram";
    if (dynamic_cast<const VUsbTrend*>(st) != nullptr) return "hold";
    return "memory";
  };
  const Want want[] = {
      {"sram", "none", false, false},   // no CSV without its flag and a medium
      {"sram", "hold", true, false},    // the first store takes the CSV history
      {"memory", "none", true, false},  // an image past the SRAM stays in memory
      {"none", "hold", false, false},  {"memory", "none", false, false},  // a hold file needs a medium
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const VDiagramObj& s = sampler(i);
    EXPECT_EQ(kind(s.store(0)), want[i].first);
    EXPECT_EQ(kind(s.store(1)), want[i].second);
    EXPECT_EQ(s.store(0) != nullptr && s.store(0)->hasCsv(), want[i].csvFirst);
    EXPECT_EQ(s.store(1) != nullptr && s.store(1)->hasCsv(), want[i].csvSecond);
    EXPECT_NE(s.theObjStore(), nullptr);
  }
  // With no first store, the sampler's main store is the second one, so code that goes through
  // theObjStore works for a sampler that has nothing but a hold file.
  EXPECT_EQ(sampler(3).theObjStore(), sampler(3).store(1));
  EXPECT_EQ(dynamic_cast<const VRwMemTrend*>(sampler(0).store(0))->address(), 1224u);

  // The SRAM store's image holds the samples of the panel's words.
  setLw(kBlockLw, 11);
  setLw(kBlockLw + 1, -2);
  EXPECT_EQ(sampleTicks(sampler(0), 1), std::vector<int>{1});
  const auto image = pb::readTrendImage(sramBytes(1224, TrendHoldImage::size(sampler(0).store(0)->ctrl())));
  ASSERT_TRUE(image.has_value());
  // The owner is the file offset of the sampler's record, which ties an image to one sampler of
  // the project.
  EXPECT_EQ(image->head.owner, static_cast<uint32_t>(offsets_[0]));
  EXPECT_EQ(image->head.stamp, 77u);
  EXPECT_EQ(image->held, 1u);
  // The words lie low byte first: 11 is 0B 00, and -2 is 0xFFFE, stored as FE FF.
  EXPECT_EQ(image->samples[0], (std::vector<uint8_t>{11, 0, 0xFE, 0xFF}));
  // The hold-file store of a sampler without SRAM store gets the packs too.
  EXPECT_EQ(sampleTicks(sampler(3), 1), std::vector<int>{1});
  EXPECT_EQ(sampleWords(sampler(3), 0), (std::vector<int16_t>{11, -2}));
}

TEST_F(SamplerBoard, ShortFormsMakeTheirChannelsFromTheBlock) {
  struct Case {
    int32_t format;
    VRegAddr block;
    uint8_t type;
  };
  VRegAddr dwords = lwWords(kBlockLw, 3);
  dwords.elemBytes = 4;
  // These formats record no channels of their own, so the reader makes one per block element and
  // takes its type from the element size: three 2-byte elements become three kSampInt16, three
  // 4-byte elements three kSampInt32.
  for (const Case& c : {Case{23, lwWords(kBlockLw, 3), kSampInt16}, Case{15, dwords, kSampInt32}}) {
    SCOPED_TRACE(c.format);
    pb::SamplerDesc d = timed(c.block, 1, pb::kSampCycleInTicks);
    d.csvSettings = 1234;
    load({d}, c.format);
    if (HasFatalFailure()) return;
    VDiagramObj& s = sampler();
    EXPECT_EQ(s.channelCount, 3u);
    for (uint32_t i = 0; i < s.channelCount; ++i) EXPECT_EQ(s.channels[i].dataType, c.type);
    // No CSV history without its flag and medium.
    EXPECT_EQ(s.theObjStore()->csvSettings(), 0);
    // Before the next load the register batches go first, then the samplers they refer to, then
    // the file. load() opens a new file into the same pointer, so the old one would otherwise stay
    // open.
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    std::fclose(pfile);
    pfile = nullptr;
  }
}

// A channel is kept while its bytes still fit the sample. In two words (4 bytes) an int16 fits,
// but an int32 behind it would end at byte 6 and is dropped; a double needs 8 bytes, so nothing is
// left. Independently of that, the channel table ends at 256.
TEST_F(SamplerBoard, ChannelsBeyondTheTableOrTheSampleAreDropped) {
  struct Case {
    const char* name;
    int16_t words;
    std::vector<uint8_t> types;
    std::optional<uint32_t> recorded;
    uint32_t kept;
  };
  const std::vector<Case> cases = {
      {"TwoDoubleWordsInFourWords", 4, {kSampInt32, kSampInt32}, std::nullopt, 2},
      {"ADoubleWordPastTwoWords", 2, {kSampInt16, kSampInt32}, std::nullopt, 1},
      {"ADoubleInTwoWords", 2, {kSampDouble}, std::nullopt, 0},
      {"ThreeHundredChannelsCutTo256", 300, std::vector<uint8_t>(300, kSampInt16), std::nullopt, 256},
      {"ACountOf300WithTwoRecords", 300, {kSampInt16, kSampInt16}, 300u, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pb::SamplerDesc d = timed(lwWords(kBlockLw, c.words), 1, pb::kSampCycleInTicks);
    d.channels.clear();
    for (uint8_t t : c.types) d.channels.push_back(channelOf(t));
    // Without a value the builder writes the real number of channels. The last case records 300
    // while two channel records exist, and the reader still keeps 256.
    d.channelCount = c.recorded;
    // The fields behind the channel offsets are still found.
    d.extraFlags = pb::kSampExCycleReg;
    d.cycleReg = lwWords(kCycleLw, 1);
    d.chartPrint = 0;
    load({d});
    if (HasFatalFailure()) return;
    VDiagramObj& s = sampler();
    EXPECT_EQ(s.channelCount, c.kept);
    EXPECT_EQ(s.theObjStore()->ctrl().channels, c.kept);
    ASSERT_NE(s.cycleReg, nullptr);
    EXPECT_EQ(s.cycleReg->addr.address, kCycleLw);
    EXPECT_EQ(s.extraFlags, pb::kSampExCycleReg);
    // The 64-word limit of the port record splits remote reads; even 300 words of the panel itself
    // stay one pack.
    EXPECT_EQ(s.packCount, 1) << "the panel's own words are read in one piece";
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    std::fclose(pfile);
    pfile = nullptr;
  }
}

TEST_F(SamplerBoard, TrendsComeFirstAndDiagramsHoldPagesOrPagesOfDots) {
  pb::SamplerDesc trend = timed(lwWords(kBlockLw, 2), 1, pb::kSampCycleInTicks, 10);
  trend.pages = 3;
  pb::SamplerDesc fullPages = trend;
  fullPages.flags |= pb::kSampDiagramFullPages;
  // Ten values of one channel in a sample of 10 words.
  pb::SamplerDesc pagesOfDots = timed(lwWords(kBlockLw, 10), 1, pb::kSampCycleInTicks, 10);
  pagesOfDots.pages = 3;
  // timed() made four channels for the ten words. With one left, a sample holds ten values of that
  // channel.
  pagesOfDots.channels.resize(1);
  load({trend}, 26, {fullPages, pagesOfDots});
  if (HasFatalFailure()) return;
  struct Want {
    int kind;
    uint32_t capacity, valuesPerChannel, channels;
  };
  // The trend and the full-page diagram hold 3 pages * 10 dots = 30 samples of one value per
  // channel. The last diagram takes a whole page in one sample, so its capacity is the 3 pages,
  // with ten values per channel.
  const Want want[] = {{0, 30, 1, 2}, {1, 30, 1, 2}, {1, 3, 10, 1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sampler(i).kind, want[i].kind);
    EXPECT_EQ(sampler(i).theObjStore()->capacity(), want[i].capacity);
    EXPECT_EQ(sampler(i).theObjStore()->ctrl().valuesPerChannel, want[i].valuesPerChannel);
    EXPECT_EQ(sampler(i).channelCount, want[i].channels);
    EXPECT_EQ(sampler(i).theObjStore()->head().owner,
              static_cast<uint32_t>(offsets_[static_cast<size_t>(i)]));
  }
  // Ten values of a channel that would need twenty words are dropped.
  VBackCmpBase::releaseBkCmpComBuf();
  VDiagramObj::freeBkGraphList();
  std::fclose(pfile);
  pfile = nullptr;
  // The block has ten words and each of the two channels needs ten, so the first fills the sample
  // and the second finds no room.
  pb::SamplerDesc tooWide = pagesOfDots;
  tooWide.channels.assign(2, channelOf(kSampInt16));
  load({}, 26, {tooWide});
  if (HasFatalFailure()) return;
  EXPECT_EQ(sampler(0).channelCount, 1u);
}

// ---- timing ----

TEST_F(SamplerBoard, TimedSamplersFollowTheirCycle) {
  struct Case {
    const char* name;
    uint32_t cycle;
    uint16_t flags;
    std::vector<int> at;
  };
  // The same cycle of 5 means 50 ticks without the flag and 5 ticks with it, so 150 ticks give 3
  // samples or 30.
  for (const Case& c :
       {Case{"FiveInTensOfTicks", 5, 0, {50, 100, 150}},
        Case{"FiveTicks", 5, pb::kSampCycleInTicks, {5,   10,  15,  20,  25,  30,  35,  40,  45,  50,
                                                     55,  60,  65,  70,  75,  80,  85,  90,  95,  100,
                                                     105, 110, 115, 120, 125, 130, 135, 140, 145, 150}},
        Case{"ZeroIsOneTick", 0, pb::kSampCycleInTicks, {}}}) {
    SCOPED_TRACE(c.name);
    load({timed(lwWords(kBlockLw, 1), c.cycle, c.flags)});
    if (HasFatalFailure()) return;
    const std::vector<int> at = sampleTicks(sampler(), 150);
    // This case has no list of ticks. A cycle of 0 samples on each tick, but the store holds 100,
    // so the growth that sampleTicks looks for ends after tick 100 of the 150.
    if (c.cycle == 0) {
      EXPECT_EQ(at.size(), 100u) << "every tick until the store is full";
    } else {
      EXPECT_EQ(at, c.at);
    }
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    std::fclose(pfile);
    pfile = nullptr;
  }
}

TEST_F(SamplerBoard, ALateTicksOvershootIsNotCarriedAndTheCycleRegisterReplacesTheCycle) {
  pb::SamplerDesc d = timed(lwWords(kBlockLw, 1), 5, pb::kSampCycleInTicks);
  d.extraFlags = pb::kSampExCycleReg;
  d.cycleReg = lwWords(kCycleLw, 1);
  load({d});
  if (HasFatalFailure()) return;
  VDiagramObj& s = sampler();
  // A pass 8 ticks late samples once and counts the next cycle from there.
  s.updateDatBuf(1, kCh, 8);
  EXPECT_EQ(s.curDots(), 1);
  // The countdown of 5 was overrun by 3. If the overrun were carried, the next sample would come
  // after 2 ticks; the full 5 show that it is dropped.
  EXPECT_EQ(sampleTicks(s, 5), (std::vector<int>{5}));
  // The cycle register's slot was never read: the cycle stays.
  EXPECT_EQ(s.cycle, 5);
  setLw(kCycleLw, 3);
  // Sampling passes do not read the cycle register themselves. They use the value in its slot,
  // which the main loop's batch read fills.
  mainPass();
  // The new value takes effect at the next reload.
  EXPECT_EQ(sampleTicks(s, 11), (std::vector<int>{5, 8, 11}));
  EXPECT_EQ(s.cycle, 3);
}

TEST_F(SamplerBoard, HoldSkipsDueSamplesWithoutQueueingThem) {
  pb::SamplerDesc d = timed(lwWords(kBlockLw, 1), 5, pb::kSampCycleInTicks | pb::kSampControlReg);
  d.control = lbBits(kControlLb, 2);
  load({d});
  if (HasFatalFailure()) return;
  VDiagramObj& s = sampler();
  setLb(kControlLb, true);
  mainPass();
  EXPECT_EQ(s.status() & VDiagramObj::kHold, VDiagramObj::kHold);
  // The countdown goes on under hold: it runs out at ticks 5 and 10, is reloaded both times and
  // takes no sample. After tick 12, three ticks of the third cycle are left.
  EXPECT_TRUE(sampleTicks(s, 12).empty());
  setLb(kControlLb, false);
  mainPass();
  // Ticks 13-20: the next due time is 15; the two skipped samples do not follow.
  EXPECT_EQ(sampleTicks(s, 8), (std::vector<int>{3, 8}));
}

// ---- triggers ----

TEST_F(SamplerBoard, TriggersSampleOnTheirEdges) {
  struct Case {
    const char* name;
    int mode;
    bool writeBack;
    bool lbTrigger;
    std::vector<int16_t> values;
    std::vector<int> dots;      // after each value
    std::vector<int16_t> seen;  // the trigger register after each pass
  };
  // With write-back the sampler sets the bit to 0 after its sample, so the test can leave it alone
  // for a pass and the next 1 is a new edge. Without it the bit has to be taken back by hand: in
  // the rising case the fourth value repeats the 1 and adds nothing. The change mode also samples
  // on the step from 2 to 0.
  const std::vector<Case> cases = {
      {"RisingWithWriteBack", 1, true, true, {1, -1, 1, -1}, {1, 1, 2, 2}, {0, 0, 0, 0}},
      {"Rising", 1, false, true, {1, 0, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 1}},
      {"Falling", 2, false, true, {1, 0, 1, 0}, {0, 1, 1, 2}, {1, 0, 1, 0}},
      {"AnyChange", 3, false, false, {1, 1, 2, 2, 0}, {1, 1, 2, 2, 3}, {1, 1, 2, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pb::SamplerDesc d =
        timed(lwWords(kBlockLw, 1), 1,
              static_cast<uint16_t>(pb::sampTrigger(c.mode) | (c.writeBack ? pb::kSampTriggerWriteBack : 0)));
    d.trigger = c.lbTrigger ? lbBits(kTriggerLb, 1) : lwWords(kTriggerLw, 1);
    // The registers keep their values from case to case, and the plain rising case ends with the
    // bit at 1. Starting from 0 makes the first 1 a real edge.
    if (c.lbTrigger)
      setLb(kTriggerLb, false);
    else
      setLw(kTriggerLw, 0);
    load({d});
    if (HasFatalFailure()) return;
    VDiagramObj& s = sampler();
    for (size_t i = 0; i < c.values.size(); ++i) {
      SCOPED_TRACE("value " + std::to_string(i));
      // -1: the value is left as the write-back made it.
      if (c.values[i] >= 0) {
        if (c.lbTrigger)
          setLb(kTriggerLb, c.values[i] != 0);
        else
          setLw(kTriggerLw, c.values[i]);
      }
      // The main pass brings the trigger value to the sampler, and the tick pass behind it takes
      // the sample. One pair per value means that each edge is seen once.
      mainPass();
      s.updateDatBuf(1, kCh, 1);
      EXPECT_EQ(s.curDots(), c.dots[i]);
      const int16_t now = c.lbTrigger ? static_cast<int16_t>(lw().readLBDat(kTriggerLb, 1))
                                      : static_cast<int16_t>(lw().readLwDat(kTriggerLw));
      EXPECT_EQ(now, c.seen[i]);
    }
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    std::fclose(pfile);
    pfile = nullptr;
  }
}

TEST_F(SamplerBoard, ATriggerModeWithoutTriggerRegisterNeverSamples) {
  // The short form has no trigger register.
  load({timed(lwWords(kBlockLw, 1), 1, pb::sampTrigger(1))}, 23);
  if (HasFatalFailure()) return;
  VDiagramObj& s = sampler();
  EXPECT_EQ(s.secondReg, nullptr);
  setLb(kTriggerLb, true);
  mainPass();
  EXPECT_TRUE(sampleTicks(s, 20).empty());
  // -1 says that no number of ticks will make this sampler due, as opposed to a timed sampler,
  // which has a countdown.
  EXPECT_EQ(s.ticksToWork(), -1);
}

// ---- packs ----

// A sampler that can stand for a request client that answers an open read with 3.
struct ProbeSampler : VDiagramObj {
  using VDiagramObj::setPackState;
};

TEST_F(SamplerBoard, ALongBlockIsReadInPacksThatAreAskedForUntilDone) {
  // The values differ from word to word, from 1 up to 129 * 3 + 1 = 388, so a pack stored at the
  // wrong offset in the sample would be noticed.
  for (uint32_t w = 0; w < 130; ++w) server_.responder.setWord(1000 + w, static_cast<uint16_t>(w * 3 + 1));
  load({timed(remoteWords(1000, 130), 1, pb::kSampCycleInTicks)});
  if (HasFatalFailure()) return;
  ProbeSampler s;
  // The probe is a second sampler read from the same record, through the file that load() left
  // open. The one in the list is never given a pass, so the requests counted below come from the
  // probe alone.
  s.init(offsets_[0], 0, 0);
  EXPECT_EQ(s.packCount, 3);
  // The first pack answers at once, the other two are in progress (status 1: result 2); the third
  // is then put in state 3, which this panel's client never gives for a read.
  using client_test::act::normal;
  using client_test::act::status;
  server_.responder.push(normal());
  server_.responder.push(status(1));
  server_.responder.push(status(1));
  // 0 means that no sample was completed: the first pack is in, but the sample counts when its
  // last pack has arrived.
  EXPECT_EQ(s.updateDatBuf(1, kCh, 1), 0);
  auto q = requests();
  ASSERT_EQ(q.size(), 3u);
  struct Pack {
    uint32_t address;
    int16_t count;
  };
  const Pack packs[] = {{1000, 64}, {1064, 64}, {1128, 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q[i].code, regpack::REALTIME_READ);
    ASSERT_EQ(q[i].addrs.size(), 1u);
    EXPECT_EQ(q[i].addrs[0].address, packs[i].address);
    EXPECT_EQ(q[i].addrs[0].count, packs[i].count);
  }
  EXPECT_EQ(s.packState(0), VDiagramObj::kPackDone);
  EXPECT_EQ(s.packState(1), VDiagramObj::kPackReading);
  EXPECT_EQ(s.packState(2), VDiagramObj::kPackReading);
  // Two more passes with a due sample: only the open packs are asked for (code 6), states 2 and 3
  // alike; no new read starts, and the due sample is remembered once.
  for (int pass = 0; pass < 2; ++pass) {
    s.setPackState(2, VDiagramObj::kPackPending);
    EXPECT_EQ(s.isComNAK(), 1);
    server_.responder.push(status(1));
    server_.responder.push(status(1));
    EXPECT_EQ(s.updateDatBuf(1, kCh, 1), 0);
  }
  EXPECT_TRUE(s.deferred());
  q = requests();
  // The three reads of the first pass plus two checks in each of the two passes. A read started
  // for the due samples would add to this.
  ASSERT_EQ(q.size(), 7u);
  for (size_t i = 3; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q[i].code, regpack::REALTIME_READ_CHECK);
    // The checks alternate between packs 1 and 2: request 3 is for pack 1, 4 for pack 2, 5 for
    // pack 1 again and 6 for pack 2.
    EXPECT_EQ(q[i].addrs[0].address, packs[1 + (i - 3) % 2].address);
  }
  EXPECT_EQ(s.curDots(), 0);
  // Both answer: the sample is complete, and the remembered one starts at once (code 4 x 3).
  EXPECT_EQ(s.updateDatBuf(0, kCh, 0), 1);
  EXPECT_EQ(s.curDots(), 2);
  EXPECT_FALSE(s.deferred());
  q = requests();
  // Seven requests so far, two checks that finish the open sample, and three reads for the
  // remembered one.
  ASSERT_EQ(q.size(), 12u);
  EXPECT_EQ(q[7].code, regpack::REALTIME_READ_CHECK);
  EXPECT_EQ(q[8].code, regpack::REALTIME_READ_CHECK);
  for (size_t i = 9; i < 12; ++i) EXPECT_EQ(q[i].code, regpack::REALTIME_READ);
  for (unsigned k : {0u, 1u}) {
    const std::vector<int16_t> words = sampleWords(s, k);
    ASSERT_EQ(words.size(), 130u);
    for (uint32_t w = 0; w < 130; ++w) EXPECT_EQ(words[w], static_cast<int16_t>(w * 3 + 1)) << w;
  }
  // The mark for a new sample stays set until a reader takes it with takeNewSample.
  EXPECT_TRUE(s.hasNewSample());
  s.takeNewSample();
  EXPECT_FALSE(s.hasNewSample());
}

TEST_F(SamplerBoard, ARememberedSampleIsDroppedUnderHoldClearOrAFullStore) {
  struct Case {
    const char* name;
    uint32_t statusBits;
    bool stopWhenFull;
  };
  for (const Case& c : {Case{"Hold", VDiagramObj::kHold, false}, Case{"Clear", VDiagramObj::kClear, false},
                        Case{"FullStopWhenFull", 0, true}, Case{"Free", 0, false}}) {
    SCOPED_TRACE(c.name);
    // The cases share one server, so answers left in the script or requests from the case before
    // would spoil the counts below.
    server_.responder.clearScript();
    server_.responder.clearRequests();
    load({timed(remoteWords(1000, 2), 1,
                static_cast<uint16_t>(pb::kSampCycleInTicks | (c.stopWhenFull ? pb::kSampStopWhenFull : 0)),
                2)});
    if (HasFatalFailure()) return;
    VDiagramObj& s = sampler();
    // The store holds two samples. This one is completed at once, so the read opened next fills
    // the store when it is answered, and the remembered sample finds it full.
    if (c.stopWhenFull) {
      EXPECT_EQ(s.updateDatBuf(1, kCh, 1), 1);
    }
    // The first answer leaves the read open. The second leaves its check open too, so the tick
    // that falls due meanwhile cannot start a read and is remembered.
    server_.responder.push(client_test::act::status(1));
    EXPECT_EQ(s.updateDatBuf(1, kCh, 1), 0);
    server_.responder.push(client_test::act::status(1));
    EXPECT_EQ(s.updateDatBuf(1, kCh, 1), 0);
    EXPECT_TRUE(s.deferred());
    // Set directly on the sampler, since it has no control register. The bits arrive after the
    // sample was remembered, so the decision has to fall when that sample would start, not when it
    // was noted.
    s.setControlBits(c.statusBits);
    const size_t before = server_.responder.requestCount();
    s.updateDatBuf(0, kCh, 0);
    EXPECT_FALSE(s.deferred());
    const bool taken = c.statusBits == 0 && !c.stopWhenFull;
    // The pass asks once for the open pack, and starts the remembered sample only when allowed.
    EXPECT_EQ(server_.responder.requestCount() - before, taken ? 2u : 1u);
    VBackCmpBase::releaseBkCmpComBuf();
    VDiagramObj::freeBkGraphList();
    std::fclose(pfile);
    pfile = nullptr;
  }
}

// ---- the clear handshake ----

TEST_F(SamplerBoard, ClearEmptiesTheStoreAndFollowsAnOpenWriteUp) {
  pb::SamplerDesc d = timed(lwWords(kBlockLw, 1), 1, pb::kSampCycleInTicks | pb::kSampControlReg);
  d.control = remoteBits(100, 2);
  load({d});
  if (HasFatalFailure()) return;
  VDiagramObj& s = sampler();
  sampleTicks(s, 5);
  ASSERT_EQ(s.curDots(), 5);
  // Takes the mark left by the five samples, so that the mark found after the clear must come from
  // the clear itself.
  s.takeNewSample();
  // The clear bit: the store empties and bit 101 is written 0; the write stays open (status 1:
  // result 3).
  s.setControlBits(VDiagramObj::kClear);
  server_.responder.push(client_test::act::status(1));
  EXPECT_EQ(s.checkClear(), 1);
  EXPECT_EQ(s.curDots(), 0);
  EXPECT_TRUE(s.hasNewSample());
  // State 3 is the open write of the clear bit. A sampler fresh from its record has state 1, and
  // it returns there once the write is done.
  EXPECT_EQ(s.state, 3u);
  // While cleared nothing is sampled.
  EXPECT_TRUE(sampleTicks(s, 3).empty());
  // The open write is asked for (code 7) until it is done; then the next pass clears again.
  server_.responder.push(client_test::act::status(1));
  // The clear bit is still set, yet an open write just gets its check and the call returns 0. The
  // second call below finds the write done, also returns 0 and leaves the next clear to a later
  // call.
  EXPECT_EQ(s.checkClear(), 0);
  EXPECT_EQ(s.checkClear(), 0);
  EXPECT_EQ(s.state, 1u);
  // The status is set by hand here, as the main loop would do after reading the bit as 0. Without
  // this the two ticks below would add nothing.
  s.setControlBits(0);
  sampleTicks(s, 2);
  s.setControlBits(VDiagramObj::kClear);
  EXPECT_EQ(s.checkClear(), 1);
  EXPECT_EQ(s.curDots(), 0);
  const auto q = requests();
  // The samples add no requests, because the block is the panel's own; what is left are the two
  // clears and the two checks of the first one.
  ASSERT_EQ(q.size(), 4u);
  const int want[] = {regpack::REALTIME_WRITE, regpack::REALTIME_WRITE_CHECK, regpack::REALTIME_WRITE_CHECK,
                      regpack::REALTIME_WRITE};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q[i].code, want[i]);
    // The clear bit is the second bit of the control register, 100 + 1. Just this one bit is
    // written, so the hold bit beside it keeps what the PLC has in it.
    EXPECT_EQ(q[i].addrs[0].address, 101u);
    EXPECT_EQ(q[i].addrs[0].count, 1);
  }
}

// ---- the store and what the components read ----

TEST(TrendStore, TheRingKeepsTheNewestSamples) {
  VFileStoreHead head;
  VTrendCtrlInfo ctrl;
  ctrl.capacity = 100;
  ctrl.sampleSize = 4;
  VSdMemTrend st(head, ctrl, 0, nullptr);
  st.init();
  ASSERT_TRUE(st.hasImage());
  std::vector<timeval> times;
  for (uint32_t i = 0; i < 250; ++i) {
    uint8_t v[4];
    byteio::put_u32le(v, i);
    // storeData fills the slot that is next, and the sample counts as held only after readyToNext
    // moves on. A sample of several packs can therefore be written piece by piece.
    EXPECT_EQ(st.storeData(v, 0, 4), 4u);
    st.readyToNext();
  }
  EXPECT_EQ(st.held(), 100u);
  // 250 samples in 100 slots leave the next slot at 50. The newest sample, number 249, is in slot
  // 49, and the oldest still held, number 150, is in slot 50, the next to be overwritten.
  EXPECT_EQ(st.ctrl().nextSlot, 50u);
  EXPECT_EQ(st.calMemIndex(0), 49u);
  EXPECT_EQ(st.calMemIndex(99), 50u);
  struct Read {
    unsigned index;
    int result;
    uint32_t value;
  };
  // Index 0 gives the last value and index 99 the value 249 - 99 = 150. Index 100 is past what is
  // held and is refused.
  for (const Read& r :
       {Read{0, 4, 249}, Read{1, 4, 248}, Read{99, 4, 150}, Read{100, -1, 0}, Read{500, -1, 0}}) {
    SCOPED_TRACE(r.index);
    uint8_t b[4] = {};
    EXPECT_EQ(st.loadData(b, r.index), r.result);
    if (r.result > 0) {
      EXPECT_EQ(byteio::get_u32le(b), r.value);
    }
  }
  uint8_t oldest[8], beyond[8];
  EXPECT_EQ(st.loadTime(oldest, 99), 8);
  // Times are treated differently from data: an index past the oldest sample gives the time of the
  // oldest, where loadData returns -1.
  EXPECT_EQ(st.loadTime(beyond, 1000), 8);
  EXPECT_EQ(std::memcmp(oldest, beyond, 8), 0);
  st.clear();
  EXPECT_EQ(st.held(), 0u);
  EXPECT_EQ(st.loadTime(beyond, 0), -1);
  // Clearing drops the count but leaves the ring where it stood, so the next sample goes into slot
  // 50 and not slot 0.
  EXPECT_EQ(st.ctrl().nextSlot, 50u);
}

TEST(TrendStore, SegmentsWrapAtTheirEnd) {
  uint8_t mem[10] = {};
  VSdMem seg(mem, sizeof mem);
  struct Case {
    unsigned offset, len, moved;
    std::vector<uint8_t> after;
  };
  // From offset 8 in ten bytes, two bytes fit before the end and two go to the start. Offset 10 is
  // already outside and moves nothing. A length of 20 is cut to the size of the segment: five
  // bytes from offset 5 to the end, then five from the start.
  const std::vector<Case> cases = {
      {8, 4, 4, {3, 4, 0, 0, 0, 0, 0, 0, 1, 2}},
      {10, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {5, 20, 10, {6, 7, 8, 9, 10, 1, 2, 3, 4, 5}},
  };
  const uint8_t src[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (const Case& c : cases) {
    std::memset(mem, 0, sizeof mem);
    EXPECT_EQ(seg.store(src, c.offset, c.len), c.moved);
    EXPECT_EQ(std::vector<uint8_t>(mem, mem + 10), c.after);
    uint8_t back[20] = {};
    EXPECT_EQ(seg.load(back, c.offset, c.len), c.moved);
    if (c.moved != 0) {
      EXPECT_EQ(std::memcmp(back, src, c.moved), 0);
    }
  }
}

TEST(TrendStore, AnImageTheHeapCannotGiveHoldsNothing) {
  VFileStoreHead head;
  VTrendCtrlInfo ctrl;
  // 65535 * 65535 = 4294836225 still fits 32 bits, but the image size does not. It has to be
  // worked out in 64 bits, or a wrapped, small size could be allocated for a huge ring.
  ctrl.capacity = 65535u * 65535u;
  ctrl.sampleSize = 4096;
  VSdMemTrend st(head, ctrl, 0, nullptr);
  st.init();
  EXPECT_FALSE(st.hasImage());
  EXPECT_EQ(st.size(), (4096ull + 8) * (65535ull * 65535ull) + 40);
  const uint8_t v[4] = {1, 2, 3, 4};
  // Without an image a store takes no bytes, and readyToNext does not count a sample either, so
  // later reads fail cleanly instead of finding a slot that does not exist.
  EXPECT_EQ(st.storeData(v, 0, 4), 0u);
  st.readyToNext();
  EXPECT_EQ(st.held(), 0u);
  uint8_t b[8];
  EXPECT_EQ(st.loadData(b, 0), -1);
  EXPECT_EQ(st.loadTime(b, 0), -1);
}

TEST_F(SamplerBoard, TheComponentsReadSpreadSamplesAndTimes) {
  pb::SamplerDesc d = timed(lwWords(kBlockLw, 1), 1, pb::kSampCycleInTicks | pb::kSampTimes, 50);
  d.pages = 2;
  pb::SamplerDesc noTimes = d;
  noTimes.flags = pb::kSampCycleInTicks;
  load({d, noTimes});
  if (HasFatalFailure()) return;
  // Two pages of 50 dots make 100 slots, so the values 0 to 99 fill both stores exactly and each
  // value equals its position from the oldest.
  for (int16_t i = 0; i < 100; ++i) {
    setLw(kBlockLw, i);
    sampler(0).updateDatBuf(1, kCh, 1);
    sampler(1).updateDatBuf(1, kCh, 1);
  }
  VDiagramObj& s = sampler(0);
  s.lockMutex();
  EXPECT_EQ(s.curDots(), 100);
  EXPECT_EQ(s.dotLen(), 2);
  EXPECT_EQ(s.isBufFull(), 1);
  EXPECT_EQ(s.isBufOverLeaf(), 1);
  int16_t data[10] = {};
  timeval times[10] = {};
  // 100 held samples spread over 10 places give a step of 10, so the values run 0, 10 and so on up
  // to 90.
  EXPECT_EQ(s.loadCurSamps(data, times, 10), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data[i], i * 10) << "oldest first, one in every ten";
    if (i > 0) {
      // Equal times are allowed, because passes made by hand can follow each other faster than the
      // clock's resolution.
      EXPECT_FALSE(timercmp(&times[i], &times[i - 1], <));
    }
  }
  timeval two[2];
  EXPECT_EQ(s.takeSampTimer(0, two), 1);
  EXPECT_FALSE(timercmp(&two[1], &two[0], <));
  // A page has 50 dots, so one that starts at 51 would end at 51 + 49 = 100, while the samples
  // held are 0 to 99.
  EXPECT_EQ(s.takeSampTimer(51, two), 0) << "sample 100 is not held";
  EXPECT_EQ(s.takeSampTimer(-1, two), 0);
  EXPECT_EQ(sampler(1).takeSampTimer(0, two), 0) << "without flags bit 5";
  struct Browse {
    int in, out;
  };
  for (const Browse& b :
       {Browse{-5, 0}, Browse{0, 0}, Browse{42, 42}, Browse{99, 99}, Browse{100, 99}, Browse{1000, 99}})
    EXPECT_EQ(s.adjustBrowseVal(b.in), b.out) << b.in;
  EXPECT_EQ(s.csvItems(), 0);
  EXPECT_EQ(s.loadCsv(nullptr, nullptr, 0, 0, 0), -1);
  s.unlockMutex();
}

// ---- the sampling thread ----

TEST_F(SamplerBoard, TheThreadSleepsUntilTheNextDueTick) {
  // 32 samplers with nothing due for 50 ticks.
  std::vector<pb::SamplerDesc> many(32, timed(lwWords(kBlockLw, 1), 5, 0));
  load(many);
  if (HasFatalFailure()) return;
  ASSERT_EQ(createSlotThreadOnce(kSlotBackCmp, VDiagramObj::backcmpThreadFunc, nullptr, 0), 1);
  auto allHold = [&](int n) {
    for (int i = 0; i < VDiagramObj::BkGraphItems; ++i)
      if (sampler(i).curDots() != n) return false;
    return true;
  };
  // The first pass takes every tick since the start: each sampler samples once.
  ASSERT_TRUE(test_support::waitFor([&] { return allHold(1); }, 10s));
  // The turn is counted apart from the samples, so this waits until the first turn is in the
  // counter before the starting values are taken below.
  ASSERT_TRUE(test_support::waitFor([&] { return VDiagramObj::samplingTurns() > 0; }, 10s));
  const uint64_t passes = VDiagramObj::tickPasses();
  const uint64_t turns = VDiagramObj::samplingTurns();
  // One tick short of the cycle, then the new word, then the last tick. A sampler that took its
  // sample too early would hold the old value instead of 33.
  for (int t = 0; t < 49; ++t) advanceTicks(1);
  setLw(kBlockLw, 33);
  advanceTicks(1);
  ASSERT_TRUE(test_support::waitFor([&] { return allHold(2); }, 10s));
  // One turn, one tick pass for the fifty ticks.
  EXPECT_EQ(VDiagramObj::tickPasses(), passes + 1);
  EXPECT_EQ(VDiagramObj::samplingTurns(), turns + 1);
  for (int i = 0; i < VDiagramObj::BkGraphItems; ++i)
    EXPECT_EQ(sampleWords(sampler(i), 0), (std::vector<int16_t>{33}));
  VDiagramObj::stopSampling();
  EXPECT_EQ(isSlotBusy(kSlotBackCmp), 0);
}

TEST_F(SamplerBoard, TheHooksAreTheSamplersOperations) {
  // The hooks are global. They are kept here and put back at the end, so that the tests that
  // follow run with the hooks they would have had without this one.
  const BkGrdLoadHooks load = bkGrdLoadHooks;
  const BkGrdLoopHooks loop = bkGrdLoopHooks;
  installBkGrdHooks();
  EXPECT_EQ(bkGrdLoadHooks.initBkGraphList, &VDiagramObj::initBkGraphList);
  EXPECT_EQ(bkGrdLoadHooks.backcmpThreadFunc, &VDiagramObj::backcmpThreadFunc);
  EXPECT_EQ(bkGrdLoopHooks.refreshHolder, &VDiagramObj::refreshHolder);
  bkGrdLoadHooks = load;
  bkGrdLoopHooks = loop;
}

}  // namespace
}  // namespace sampler_test
