// The trend stores that outlive a restart: the image layouts field by field, the image in battery
// SRAM with the clear request of a project load, the image saved to a hold file, the saves and CSV
// rows of the two writer threads with their full queues, and the event ring's geometry. What the
// stores wrote is read back with the builder's readers of the layouts.
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/VTimer.h"
#include "gui/history/VHoldImage.h"
#include "gui/history/VTrendStore.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VClrLogInf.h"
#include "gui/services/VCsvSamp.h"
#include "gui/services/VGraphChannel.h"
#include "shared/byteio.h"
#include "tests/gui_csv/csv_board.h"
#include "tools/projectbuilder/history_images.h"

namespace store_test {
namespace {

namespace pb = project_builder;
using csv_test::CsvBoard;

// The stamp every head gets unless a test passes another. A stored image is taken up again when
// owner and stamp both match, so tests of a changed project use kStamp + 1 and the store without a
// file uses 0.
constexpr uint32_t kStamp = 0x5eed0001;
constexpr int kWait = 60000;

// Encoded, the head is 16 bytes. Owner and stamp decide whether a stored image belongs to the
// store. Medium is 0 for an image in SRAM, and 1 to 3 name the disk whose folder holdFolderOf
// gives.
VFileStoreHead trendHead(uint32_t owner, uint32_t medium, uint32_t stamp = kStamp) {
  VFileStoreHead h;
  std::memcpy(h.tag, ".trd", 4);
  h.owner = owner;
  h.stamp = stamp;
  h.medium = medium;
  return h;
}

// Held and next slot stay at their defaults, so the result also equals the control block of a
// store that started empty; several tests compare ctrl() with it directly.
VTrendCtrlInfo shape(uint32_t capacity, uint32_t sampleSize, uint32_t channels = 1, uint16_t perChannel = 1) {
  VTrendCtrlInfo c;
  c.capacity = capacity;
  c.sampleSize = sampleSize;
  c.channels = channels;
  c.valuesPerChannel = perChannel;
  return c;
}

std::vector<uint8_t> u32s(std::initializer_list<uint32_t> v) {
  std::vector<uint8_t> b;
  for (uint32_t x : v) {
    uint8_t w[4];
    byteio::put_u32le(w, x);
    b.insert(b.end(), w, w + 4);
  }
  return b;
}

// One 4-byte sample of value v, closed.
void sample(VTrendStore& s, uint32_t v) {
  uint8_t b[4];
  byteio::put_u32le(b, v);
  s.storeData(b, 0, 4);
  // Closing the sample moves the store on to the next slot; the save and the CSV row are queued
  // per closed sample too.
  s.readyToNext();
}

// Counts back from the newest sample, 0 being the newest itself. A load that does not return the
// full 4 bytes gives 0xFFFFFFFF, so no test may store that value as a sample.
uint32_t newest(const VTrendStore& s, unsigned back = 0) {
  uint8_t b[4] = {};
  return s.loadData(b, back) == 4 ? byteio::get_u32le(b) : 0xFFFFFFFFu;
}

// ---- the layouts ----

TEST(HoldImages, TheLayoutsAreFieldByFieldLittleEndian) {
  // In order: capacity, held, sample size, next slot, channels, values per channel. All six values
  // differ, so two swapped fields would show up in the comparison.
  VTrendCtrlInfo c{100, 7, 12, 3, 5, 2};
  uint8_t b[VTrendCtrlInfo::kSize];
  // Filled beforehand so that a byte encode leaves unwritten shows as 0xAA. This matters for the
  // last two of the 24 bytes, which must come out as 0 although the field before them is 16 bits
  // wide.
  std::memset(b, 0xAA, sizeof b);
  c.encode(b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 24), (std::vector<uint8_t>{100, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0,
                                                                   3,   0, 0, 0, 5, 0, 0, 0, 2,  0, 0, 0}));
  // The 16 bits behind the values per channel are no part of them.
  b[22] = 0xFF;
  EXPECT_EQ(VTrendCtrlInfo::decode(b), c);

  const VFileStoreHead h = trendHead(0x01020304, 2);
  uint8_t front[40];
  // The front is the 16-byte head followed by the 24-byte control block. The resize below adds the
  // times and samples as zeros.
  TrendHoldImage::encodeFront(h, c, front);
  std::vector<uint8_t> image(front, front + 40);
  image.resize(TrendHoldImage::size(c));
  // Each slot takes an 8-byte time and its sample: (12 + 8) x 100 + 40 = 2,040 bytes.
  EXPECT_EQ(image.size(), (12u + 8u) * 100u + 40u);
  const auto v = pb::readTrendImage(image);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->head, (pb::StoreHeadView{{'.', 't', 'r', 'd'}, 0x01020304, kStamp, 2}));
  EXPECT_EQ(v->capacity, 100u);
  EXPECT_EQ(v->held, 7u);
  EXPECT_EQ(v->sampleSize, 12u);
  EXPECT_EQ(v->nextSlot, 3u);
  EXPECT_EQ(v->channels, 5u);
  EXPECT_EQ(v->valuesPerChannel, 2u);
  EXPECT_EQ(v->zero, 0u);
  // All times come first, directly behind the front, and then all samples. Slot 3 has its time at
  // 40 + 3 x 8 = 64 and its data at 40 + 100 x 8 + 3 x 12 = 876, so a data offset depends on the
  // capacity.
  EXPECT_EQ(TrendHoldImage::timeAt(3), 40u + 24u);
  EXPECT_EQ(TrendHoldImage::dataAt(c, 3), 40u + 800u + 36u);
  // The argument is an offset in 16-bit words behind the first 1,024 bytes of the SRAM: 1,024 + 2
  // x 100.
  EXPECT_EQ(TrendHoldImage::sramAddr(100), 1224u);
  // An image one byte short is no image.
  image.pop_back();
  EXPECT_FALSE(pb::readTrendImage(image).has_value());

  EventHoldImage::Ctrl e{1024, 17};
  uint8_t eb[8];
  e.encode(eb);
  EXPECT_EQ(std::vector<uint8_t>(eb, eb + 8), u32s({1024, 17}));
  EXPECT_EQ(EventHoldImage::Ctrl::decode(eb), e);
  EXPECT_EQ(EventHoldImage::slotAt(0), 24u);
  EXPECT_EQ(EventHoldImage::slotAt(1023), 24u + 32u * 1023u);
  // A head and control block of 24 bytes, then 1,024 slots of 32 bytes each.
  EXPECT_EQ(EventHoldImage::kSize, 24u + 32768u);
  EXPECT_EQ(holdFolderOf(1), "/disk/sd/historystore/");
  EXPECT_EQ(holdFolderOf(3), "/disk/usb2/historystore/");
  // Media outside 1 to 3 have no folder; 0 is also the medium the SRAM stores carry in their
  // heads.
  EXPECT_EQ(holdFolderOf(0), "");
  EXPECT_EQ(holdFolderOf(4), "");
}

TEST(HoldImages, TheSramEventRingTakesWhatTheSramHolds) {
  // Units differ: sram is in bytes, r in 16-bit words, configured and capacity in records of 32
  // bytes.
  struct Case {
    int64_t sram, r, configured;
    int32_t capacity;
  };
  // With 512 KiB, 524,288 - 1,024 = 523,264 bytes are left for recipe words and ring together, so
  // with r = 0 a request for 100,000 records is cut to 16,352. In the case short of one record, r
  // is 261,617 words or 523,234 bytes, which leaves 30 bytes and therefore no slot.
  constexpr int64_t k512 = 512 * 1024;
  const Case cases[] = {
      {k512, 0, 0, 0},                        // no records configured: no ring
      {k512, 0, 500, 500},                    // the configured number
      {k512, 0, 100000, (k512 - 1024) / 32},  // cut to the SRAM
      {k512, (k512 - 1024) / 2, 10, 0},       // the recipe words fill the SRAM: the ring starts at its end
      {k512, k512, 10, 0},                    // and beyond it
      {k512, (k512 - 1024 - 32) / 2, 10, 1},  // room for exactly one record
      {k512, (k512 - 1024 - 31) / 2 + 1, 10, 0},  // less than one record
      {0, 0, 10, 0},                              // a model without SRAM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sram << " " << c.r << " " << c.configured);
    EXPECT_EQ(SramEventRing::capacity(c.sram, c.r, c.configured), c.capacity);
  }
  // The ring starts right behind the recipe words without rounding up: 31 words end at byte 1,086,
  // which is no multiple of 4 or 32.
  EXPECT_EQ(SramEventRing::start(31), 1024 + 62);
  EXPECT_EQ(SramEventRing::slotAt(31, 2), 1024 + 62 + 64);
  // Ten records of 32 bytes are 320 bytes, or 160 words of 16 bits.
  EXPECT_EQ(SramEventRing::words(10), 160);
}

// ---- stores on a board ----

class TrendStores : public CsvBoard {
 protected:
  void SetUp() override {
    CsvBoard::SetUp();
    // A failed assertion in the base SetUp returns from that function alone, so it has to be asked
    // for here before the board is used.
    if (HasFatalFailure()) return;
    // Matches the 4-byte samples that sample() writes; the CSV tests also depend on it for the
    // width and the printing of their columns.
    for (VGraphChannel& c : channels_) c.dataType = kSampUint32;
    VTrendStore::setWritersStartOnUse(true);
  }
  void TearDown() override {
    // The setting is static and outlives the test. The full-queue test switches it off, and one of
    // its assertions may leave the body before it is switched on again.
    VTrendStore::setWritersStartOnUse(true);
    CsvBoard::TearDown();
  }

  // Has to be written before VClrLogInf::LoadInit() of the load that is to act on it.
  void setClearRequest(uint16_t mask) { setLw(sysreg::kLwClearHistory, mask); }
  std::optional<pb::TrendImageView> sramImage(uint32_t addr, const VTrendCtrlInfo& c) {
    // Reads exactly the size that the shape gives, since the reader refuses an image that is one
    // byte short.
    return pb::readTrendImage(sramBytes(addr, TrendHoldImage::size(c)));
  }
  int modeOf(const std::string& rel) const {
    struct stat st {};
    // A missing file gives -1, which no permission value can equal. The mask strips the file type
    // bits from the mode.
    return ::stat(path(rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  std::vector<uint8_t> file(const std::string& rel) {
    const std::string s = slurp(rel);
    return {s.begin(), s.end()};
  }
  // The number of hold saves written or failed, and of CSV rows written, so far.
  static uint64_t saves() {
    const auto c = VTrendStore::writerCounts();
    // Written and failed saves are added because the second argument of waitWritten is a target
    // for this same sum. Its first argument is the target for CSV rows.
    return c.holdWritten + c.holdFailed;
  }

  // Shared by all stores of a test. The widest shape used here has three channels, so four entries
  // are enough.
  VGraphChannel channels_[4];
};

// The first store is destroyed before the SRAM is read and a second one is built at the same
// address, which stands in for the restart.
TEST_F(TrendStores, AnSramImageHoldsItsSamplesAndGoesOnAfterARestart) {
  const VTrendCtrlInfo c = shape(10, 4);
  const uint32_t addr = TrendHoldImage::sramAddr(100);
  std::vector<uint32_t> secs;
  {
    VRwMemTrend st(trendHead(500, 0), c, addr, 0, channels_);
    st.init();
    ASSERT_TRUE(st.hasImage());
    // Fifteen samples go into ten slots: the ring wraps, the next slot is 15 - 10 = 5, and the
    // values 1005 to 1014 remain.
    for (uint32_t i = 0; i < 15; ++i) sample(st, 1000 + i);
    EXPECT_EQ(st.held(), 10u);
    EXPECT_EQ(st.ctrl().nextSlot, 5u);
    for (unsigned i = 0; i < 10; ++i) {
      timeval t{};
      ASSERT_EQ(st.loadTime(&t, i), 8);
      secs.push_back(static_cast<uint32_t>(t.tv_sec));
    }
  }
  const auto v = sramImage(addr, c);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->head, (pb::StoreHeadView{{'.', 't', 'r', 'd'}, 500, kStamp, 0}));
  EXPECT_EQ(v->capacity, 10u);
  EXPECT_EQ(v->held, 10u);
  EXPECT_EQ(v->nextSlot, 5u);
  EXPECT_EQ(v->sampleSize, 4u);
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // The slot of the sample i steps back from the newest. With the next slot at 5, the newest
    // lies in slot 4 and the oldest, i = 9, in slot 5.
    const uint32_t slot = v->slotBack(i);
    EXPECT_EQ(byteio::get_u32le(v->samples[slot].data()), 1014 - i);
    EXPECT_EQ(v->times[slot][0], secs[i]);
  }

  // The same project again: the store goes on where it stopped.
  VRwMemTrend again(trendHead(500, 0), c, addr, 0, channels_);
  again.init();
  EXPECT_EQ(again.held(), 10u);
  EXPECT_EQ(again.ctrl().nextSlot, 5u);
  EXPECT_EQ(newest(again), 1014u);
  EXPECT_EQ(newest(again, 9), 1005u);
  sample(again, 2000);
  EXPECT_EQ(newest(again), 2000u);
  // Read while the store is still alive: a closed sample is in the SRAM at once, with no save to
  // wait for.
  EXPECT_EQ(sramImage(addr, c)->nextSlot, 6u);
}

// Each case starts from a block that would be accepted, 50 held and next slot 50 of 100, and
// changes a single thing. An empty store therefore results from that one change.
TEST_F(TrendStores, AStoredBlockThatIsNotTheProjectsStartsEmpty) {
  const VTrendCtrlInfo c = shape(100, 4);
  const uint32_t addr = TrendHoldImage::sramAddr(300);
  struct Case {
    const char* what;
    VFileStoreHead head;
    VTrendCtrlInfo stored;
  };
  auto with = [&](auto change) {
    VTrendCtrlInfo s = c;
    s.held = 50;
    s.nextSlot = 50;
    change(s);
    return s;
  };
  // The limits are tried at their first bad value: held may equal the capacity but not be 101, and
  // the next slot may be 99 but not 100, as slots count from 0.
  const Case cases[] = {
      {"capacity 7", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.capacity = 7; })},
      {"held 101", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.held = 101; })},
      {"next 100", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.nextSlot = 100; })},
      {"sample size", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.sampleSize = 8; })},
      {"channels", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.channels = 2; })},
      {"values per channel", trendHead(1, 0), with([](VTrendCtrlInfo& s) { s.valuesPerChannel = 3; })},
      {"a new project stamp", trendHead(1, 0, kStamp + 1), with([](VTrendCtrlInfo&) {})},
      {"another sampler record", trendHead(2, 0), with([](VTrendCtrlInfo&) {})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint8_t front[40];
    TrendHoldImage::encodeFront(k.head, k.stored, front);
    // Writing the front is enough, because it alone decides whether the block is taken. It also
    // overwrites what the case before left in the SRAM.
    putSram(addr, std::vector<uint8_t>(front, front + 40));
    VRwMemTrend st(trendHead(1, 0), c, addr, 0, channels_);
    st.init();
    EXPECT_EQ(st.held(), 0u);
    EXPECT_EQ(st.ctrl(), c);
    const auto v = sramImage(addr, c);
    ASSERT_TRUE(v.has_value());
    // The rejected head has been replaced by the store's own, including in the cases where the
    // stored owner or stamp was foreign. The next start would find a matching block.
    EXPECT_EQ(v->head, (pb::StoreHeadView{{'.', 't', 'r', 'd'}, 1, kStamp, 0}));
    EXPECT_EQ(v->capacity, 100u);
    EXPECT_EQ(v->held, 0u);
    EXPECT_EQ(v->nextSlot, 0u);
  }
  // The matching block is taken.
  uint8_t front[40];
  // The control of the cases above: the unchanged 50 of 100 under the right owner and stamp must
  // be accepted.
  TrendHoldImage::encodeFront(trendHead(1, 0), with([](VTrendCtrlInfo&) {}), front);
  putSram(addr, std::vector<uint8_t>(front, front + 40));
  VRwMemTrend st(trendHead(1, 0), c, addr, 0, channels_);
  st.init();
  EXPECT_EQ(st.held(), 50u);
  EXPECT_EQ(st.ctrl().nextSlot, 50u);
}

TEST_F(TrendStores, AnImageOutsideTheSramHoldsNothing) {
  const VTrendCtrlInfo c = shape(100, 4);
  const int64_t sram = VInComObj::sramSize();
  ASSERT_GT(sram, 2048);
  // The last word offset whose image still fits, and the next.
  const uint32_t last =
      static_cast<uint32_t>((sram - 1024 - static_cast<int64_t>(TrendHoldImage::size(c))) / 2);
  // The check takes the word offset, while the store's constructor below takes the byte address
  // that sramAddr derives from it. One word further moves the end of the image by 2 bytes.
  EXPECT_TRUE(TrendHoldImage::liesInSram(last, c, sram));
  EXPECT_FALSE(TrendHoldImage::liesInSram(last + 1, c, sram));
  VRwMemTrend fits(trendHead(1, 0), c, static_cast<uint32_t>(TrendHoldImage::sramAddr(last)), 0, channels_);
  fits.init();
  EXPECT_TRUE(fits.hasImage());
  VRwMemTrend past(trendHead(1, 0), c, static_cast<uint32_t>(TrendHoldImage::sramAddr(last + 1)), 0,
                   channels_);
  past.init();
  EXPECT_FALSE(past.hasImage());
  // A store without an image drops the sample: nothing is held afterwards.
  sample(past, 1);
  EXPECT_EQ(past.held(), 0u);
}

TEST_F(TrendStores, TheClearRequestZeroesTheImageOrSparesIt) {
  const VTrendCtrlInfo c = shape(10, 4);
  const uint32_t word = 100;
  const uint32_t addr = TrendHoldImage::sramAddr(word);
  const uint32_t words = static_cast<uint32_t>(TrendHoldImage::words(c));
  // A complete project load that leaves four samples, 77 to 80, in the image. As in a real load
  // here, the store's init lies between LoadInit and LoadFinish.
  auto fill = [&] {
    VClrLogInf::LoadInit();
    VRwMemTrend st(trendHead(7, 0), c, addr, 0, channels_);
    st.init();
    for (uint32_t i = 0; i < 4; ++i) sample(st, 77 + i);
    VClrLogInf::LoadFinish();
  };
  // With no bit set the load leaves the history alone, which gives the starting state for the two
  // clears that follow.
  setClearRequest(0);
  fill();
  ASSERT_EQ(sramImage(addr, c)->held, 4u);

  // Samples: the image is zeroed and begins again with the project's head.
  setClearRequest(VClrLogInf::kClrSamp);
  VClrLogInf::LoadInit();
  {
    VRwMemTrend st(trendHead(7, 0), c, addr, 0, channels_);
    st.init();
    // The store is already empty after its init, before LoadFinish ends the load.
    EXPECT_EQ(st.held(), 0u);
    VClrLogInf::LoadFinish();
  }
  auto v = sramImage(addr, c);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->head, (pb::StoreHeadView{{'.', 't', 'r', 'd'}, 7, kStamp, 0}));
  EXPECT_EQ(v->held, 0u);
  for (const auto& s : v->samples) EXPECT_EQ(s, std::vector<uint8_t>(4, 0));
  // The load takes the request back. The fill() that follows is a load as well and would clear
  // again if the bit were still set.
  EXPECT_EQ(lw().readLwDat(sysreg::kLwClearHistory), 0);

  // Recipe words: those around the image go, the image is kept.
  fill();
  // Markers in the words directly before and behind the image. It is 40 + 10 x 12 = 160 bytes or
  // 80 words long from word 100, so they lie at words 99 and 180, bytes 1,222 and 1,384. A clear
  // that spared a word too many or too few would show here.
  putSram(1024 + 2 * (word - 1), {0x11, 0x22});
  putSram(1024 + 2 * (word + words), {0x33, 0x44});
  setClearRequest(VClrLogInf::kClrRw);
  VClrLogInf::LoadInit();
  {
    VRwMemTrend st(trendHead(7, 0), c, addr, 0, channels_);
    st.init();
    EXPECT_EQ(st.held(), 4u);
    VClrLogInf::LoadFinish();
  }
  EXPECT_EQ(sramBytes(1024 + 2 * (word - 1), 2), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(sramBytes(1024 + 2 * (word + words), 2), (std::vector<uint8_t>{0, 0}));
  v = sramImage(addr, c);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->held, 4u);
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(0)].data()), 80u);
}

TEST_F(TrendStores, TheEventsBitZeroesTheSramEventRingAndItsCounters) {
  const int64_t r = 500;
  const int64_t start = SramEventRing::start(r);
  // Run again for each mask, since the case before may have zeroed the ring, its counters or the
  // recipe word. The last write is the recipe word that ends where the ring begins, at byte 2,024.
  auto fillRing = [&] {
    putSram(static_cast<size_t>(start), std::vector<uint8_t>(32 * 20, 0xC3));
    setLw(SramEventRing::kCountLw, 20);
    setLw(SramEventRing::kNextLw, 20);
    putSram(1024 + 2 * (r - 1), {0x11, 0x22});
  };
  struct Case {
    uint16_t mask;
    bool ringZeroed, wordBeforeZeroed;
  };
  // Each bit is tried alone: events take the ring with both counters but not the word before it,
  // recipe words take that word but spare the ring, and samples touch neither.
  for (const Case& k : {Case{VClrLogInf::kClrEvt, true, false}, Case{VClrLogInf::kClrRw, false, true},
                        Case{VClrLogInf::kClrSamp, false, false}}) {
    SCOPED_TRACE(k.mask);
    fillRing();
    setClearRequest(k.mask);
    VClrLogInf::LoadInit();
    // Called between LoadInit and LoadFinish, as a store's init is. It returns the capacity of the
    // ring, here the 20 records configured.
    EXPECT_EQ(SramEventRing::enterLoad(r, 20), 20);
    VClrLogInf::LoadFinish();
    EXPECT_EQ(sramBytes(static_cast<size_t>(start), 32 * 20),
              std::vector<uint8_t>(32 * 20, k.ringZeroed ? 0 : 0xC3));
    EXPECT_EQ(lw().readLwDat(SramEventRing::kCountLw), k.ringZeroed ? 0 : 20);
    EXPECT_EQ(lw().readLwDat(SramEventRing::kNextLw), k.ringZeroed ? 0 : 20);
    const std::vector<uint8_t> before =
        k.wordBeforeZeroed ? std::vector<uint8_t>{0, 0} : std::vector<uint8_t>{0x11, 0x22};
    EXPECT_EQ(sramBytes(1024 + 2 * (r - 1), 2), before);
  }
  // No records configured: no ring, nothing cleared.
  fillRing();
  setClearRequest(VClrLogInf::kClrEvt);
  VClrLogInf::LoadInit();
  // With a capacity of 0 even the events bit leaves the count register at 20.
  EXPECT_EQ(SramEventRing::enterLoad(r, 0), 0);
  VClrLogInf::LoadFinish();
  EXPECT_EQ(lw().readLwDat(SramEventRing::kCountLw), 20);
}

TEST_F(TrendStores, AHoldFileStoreSavesItsImageAndGoesOnFromIt) {
  const VTrendCtrlInfo c = shape(20, 4);
  const std::string rel = "disk/usb1/historystore/h0000.trd";
  // The tick is set by hand and stands still during the 25 samples below, so just the first of
  // them is due for a save.
  timer_info.store(100000);
  const uint64_t before = saves();
  {
    VUsbTrend st(trendHead(600, 2), c, 0, channels_);
    st.init();
    EXPECT_TRUE(exists(rel));  // made by the first look for it
    for (uint32_t i = 0; i < 25; ++i) sample(st, 10 + i);
    // The first sample saved (51 ticks have passed since tick 0); the next save after 50 ticks.
    timer_info.store(100051);
    sample(st, 35);
    // Two saves are expected, one at each of the two ticks. The second follows the last sample, so
    // the file then holds the final state. The wait ends before the store goes out of scope.
    ASSERT_TRUE(VTrendStore::waitWritten(0, before + 2, kWait));
  }
  EXPECT_EQ(VTrendStore::writerCounts().holdFailed, 0u);
  EXPECT_EQ(modeOf(rel), 0600);
  const std::vector<uint8_t> bytes = file(rel);
  // The file puts a 16-byte head of its own before the image, which begins with a head again: 16 +
  // 40 + 20 x 12 = 296 bytes.
  ASSERT_EQ(bytes.size(), 16u + TrendHoldImage::size(c));
  const auto v = pb::readTrendHoldFile(bytes);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->head, (pb::StoreHeadView{{'.', 't', 'r', 'd'}, 600, kStamp, 2}));
  // 26 samples, 10 to 35, went into 20 slots: the next slot is 26 - 20 = 6 and the oldest value
  // left is 16.
  EXPECT_EQ(v->held, 20u);
  EXPECT_EQ(v->nextSlot, 6u);
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(0)].data()), 35u);
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(19)].data()), 16u);

  VUsbTrend again(trendHead(600, 2), c, 0, channels_);
  again.init();
  EXPECT_EQ(again.held(), 20u);
  EXPECT_EQ(again.ctrl().nextSlot, 6u);
  EXPECT_EQ(newest(again), 35u);
  EXPECT_EQ(newest(again, 19), 16u);

  // A store of the project stamp 0 reads and writes no file.
  VUsbTrend none(trendHead(601, 2, 0), c, 0, channels_);
  none.init();
  EXPECT_EQ(none.store(), 0);
  // The first store's file has number 0000, so 0001 is the name a second file would have received.
  EXPECT_FALSE(exists("disk/usb1/historystore/h0001.trd"));
}

TEST_F(TrendStores, ACraftedOrShortHoldFileStartsEmpty) {
  const VTrendCtrlInfo c = shape(10, 4);
  const VFileStoreHead h = trendHead(700, 2);
  uint8_t hb[16];
  h.encode(hb);
  const std::string head(reinterpret_cast<char*>(hb), 16);
  struct Case {
    const char* what;
    VTrendCtrlInfo stored;
    uint64_t imageBytes;  // of the file behind its head
  };
  // Consistent in itself: 1,000 held of 1,000, with a file as long as that capacity asks for. It
  // can be refused only by comparison with the project's own shape.
  VTrendCtrlInfo bigger = c;
  bigger.capacity = 1000;
  bigger.held = 1000;
  bigger.nextSlot = 999;
  VTrendCtrlInfo wider = c;
  wider.sampleSize = 4096;
  wider.held = 10;
  VTrendCtrlInfo overfull = c;
  overfull.held = 11;
  VTrendCtrlInfo fine = c;
  fine.held = 3;
  fine.nextSlot = 3;
  const Case cases[] = {
      {"a larger capacity", bigger, TrendHoldImage::size(bigger)},
      {"a larger sample", wider, TrendHoldImage::size(wider)},
      {"more held than slots", overfull, TrendHoldImage::size(c)},
      {"shorter than head and control", fine, 39},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint8_t front[40];
    TrendHoldImage::encodeFront(h, k.stored, front);
    std::string image(reinterpret_cast<char*>(front), 40);
    // Pads the image with filler up to the wanted length, or cuts it: 39 bytes are one less than
    // head and control block need.
    image.resize(static_cast<size_t>(k.imageBytes), '\x5a');
    put("disk/usb1/historystore/h0000.trd", head + image);
    VUsbTrend st(h, c, 0, channels_);
    st.init();
    EXPECT_EQ(st.held(), 0u);
    EXPECT_EQ(st.ctrl(), c);
    EXPECT_EQ(st.load(), 0);
  }
  uint8_t front[40];
  TrendHoldImage::encodeFront(h, fine, front);
  // Counterpart to the cases above: a file that ends right behind the control block, without any
  // times or samples, is still accepted with its three held.
  put("disk/usb1/historystore/h0000.trd", head + std::string(reinterpret_cast<char*>(front), 40));
  VUsbTrend st(h, c, 0, channels_);
  st.init();
  EXPECT_EQ(st.held(), 3u);
}

TEST_F(TrendStores, SavesComeAtMostEvery50TicksAndOnlyWhileTheDiskIsPresent) {
  const VTrendCtrlInfo c = shape(100, 4);
  const std::string rel = "disk/usb1/historystore/h0000.trd";
  const uint32_t t0 = 200000;
  VUsbTrend st(trendHead(800, 2), c, 0, channels_);
  st.init();
  // The counters run on over all stores and tests, so the tests compare differences and not
  // absolute values.
  const uint64_t queued = VTrendStore::writerCounts().holdQueued;
  const uint64_t before = saves();
  // One sample a tick: saves at ticks 0, 51, 102 and 153 of 200.
  for (uint32_t i = 0; i < 200; ++i) {
    timer_info.store(t0 + i);
    sample(st, i);
  }
  // Queuing is decided as samples are closed, so this number does not depend on how far the writer
  // has come. A save is due when more than 50 ticks have passed since the last: 0, 51, 102, 153,
  // and next 204.
  EXPECT_EQ(VTrendStore::writerCounts().holdQueued - queued, 4u);
  EXPECT_EQ(st.lastSave(), t0 + 153);
  ASSERT_TRUE(VTrendStore::waitWritten(0, before + 4, kWait));
  auto v = pb::readTrendHoldFile(file(rel));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(0)].data()), 153u);

  // The disk away: nothing is queued and the file stays as it was.
  unmount(2);
  // The rhythm goes on without the disk: saves fall due at 204, 255, 306 and 357 and are skipped,
  // each still counting as the start of the next interval. That is why the first save after the
  // disk is back comes at 408.
  for (uint32_t i = 200; i < 400; ++i) {
    timer_info.store(t0 + i);
    sample(st, i);
  }
  EXPECT_EQ(VTrendStore::writerCounts().holdQueued - queued, 4u);
  v = pb::readTrendHoldFile(file(rel));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(0)].data()), 153u);

  // Back: the next save (at 408, 51 ticks after the one skipped at 357) writes the whole image
  // again. Sampling stops there: the writer reads the image while the sampler goes on.
  mount(2);
  for (uint32_t i = 400; i < 409; ++i) {
    timer_info.store(t0 + i);
    sample(st, i);
  }
  const uint64_t now = VTrendStore::writerCounts().holdQueued - queued;
  EXPECT_EQ(now, 5u);
  ASSERT_TRUE(VTrendStore::waitWritten(0, before + 5, kWait));
  v = pb::readTrendHoldFile(file(rel));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->held, 100u);
  // The last save is at 408, and the 100 slots then reach back to sample 309.
  const uint32_t saved = st.lastSave() - t0;
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(0)].data()), saved);
  EXPECT_EQ(byteio::get_u32le(v->samples[v->slotBack(99)].data()), saved - 99);
}

TEST_F(TrendStores, FullQueuesDropSavesAndRows) {
  // The writers are stopped first and then kept from starting again, so that nothing leaves the
  // queues while they fill.
  ASSERT_EQ(VTrendStore::stopWriters(kWait), 1);
  VTrendStore::setWritersStartOnUse(false);
  const int csv = useRecord(csv_test::record("full"), 26, 2);
  ASSERT_GT(csv, 0);
  const VTrendCtrlInfo c = shape(400, 4);
  VUsbTrend st(trendHead(900, 2), c, csv, channels_);
  st.init();
  ASSERT_TRUE(st.hasCsv());
  const auto before = VTrendStore::writerCounts();
  for (uint32_t i = 0; i < 300; ++i) {
    // Steps of 51 ticks make every sample due for a save, so each of the 300 offers one save and
    // one CSV row.
    timer_info.store(300000 + 51 * i);
    sample(st, i);
  }
  auto after = VTrendStore::writerCounts();
  // With no writer running, 15 saves and 255 rows find room; the remaining 285 and 45 are counted
  // as dropped. The call itself goes on without waiting for room.
  EXPECT_EQ(after.holdQueued - before.holdQueued, 15u);
  EXPECT_EQ(after.holdDropped - before.holdDropped, 285u);
  EXPECT_EQ(after.csvQueued - before.csvQueued, 255u);
  EXPECT_EQ(after.csvDropped - before.csvDropped, 45u);
  EXPECT_EQ(after.csvWritten, before.csvWritten);

  // The writers start with the next sample and write what waits.
  VTrendStore::setWritersStartOnUse(true);
  timer_info.store(300000 + 51 * 300);
  sample(st, 300);
  // Whether the queues had room for this sample depends on how soon the writers began.
  after = VTrendStore::writerCounts();
  ASSERT_GE(after.csvQueued - before.csvQueued, 255u);
  // The targets are built from what was really queued, because the extra sample may have been
  // accepted or dropped by either queue.
  ASSERT_TRUE(VTrendStore::waitWritten(
      before.csvWritten + (after.csvQueued - before.csvQueued),
      before.holdWritten + before.holdFailed + (after.holdQueued - before.holdQueued), kWait));
  // The rows of the first 255 samples are in the file, one each, in order.
  timeval t{};
  // The day file is named after the UTC date of the sample, so the name is derived from the stored
  // time and not from the clock.
  ASSERT_EQ(st.loadTime(&t, 0), 8);
  char day[16];
  std::tm tm{};
  gmtime_r(&t.tv_sec, &tm);
  std::strftime(day, sizeof day, "%Y%m%d", &tm);
  const std::string text = slurp(std::string("disk/usb1/trend/full/") + day + ".csv");
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  // The header and 255 rows. A row for the extra sample may follow, so this is a lower bound.
  ASSERT_GE(lines.size(), 256u);
  EXPECT_EQ(lines[0], "TIME,CH0,");
  for (uint32_t i = 0; i < 255; ++i) {
    const std::string& l = lines[1 + i];
    // Cuts off the time column up to the first comma. The value keeps the comma that ends each
    // row.
    EXPECT_EQ(l.substr(l.find(',') + 1), std::to_string(i) + ",") << i;
  }
}

TEST_F(TrendStores, CsvRowsCarryOnlyTheChannelsWithinTheRowBuffer) {
  const int csv = useRecord(csv_test::record("wide"), 26, 1);
  ASSERT_GT(csv, 0);
  // Three 32-bit channels of a 5,000-byte sample: 416 rows of 12 bytes, each channel's part 1,664
  // bytes; the third ends at 4,992, past 4,096.
  const VTrendCtrlInfo c = shape(4, 5000, 3, 1);
  // Arguments in order: channels, their number, values per channel, rows, and buffer size. Two
  // channels end at 3,328 bytes; a channel that would fit in part is left out whole.
  EXPECT_EQ(VTrendStore::csvChannelsWithin(channels_, 3, 1, 416, 4096), 2);
  EXPECT_EQ(VTrendStore::csvChannelsWithin(channels_, 3, 1, 341, 4096), 3);  // 3 x 1,364 = 4,092
  VSdMemTrend st(trendHead(1000, 1), c, csv, channels_);
  st.init();
  ASSERT_TRUE(st.hasCsv());
  std::vector<uint8_t> s(5000);
  for (uint32_t r = 0; r < 416; ++r) {
    // The sample holds the channels one behind the other, not row by row: they start at 0, 1,664
    // and 3,328. The last 8 of the 5,000 bytes belong to no row.
    byteio::put_u32le(s.data() + 4 * r, r);
    byteio::put_u32le(s.data() + 1664 + 4 * r, 1000 + r);
    byteio::put_u32le(s.data() + 3328 + 4 * r, 2000 + r);
  }
  const uint64_t written = VTrendStore::writerCounts().csvWritten;
  EXPECT_EQ(st.storeData(s.data(), 0, 5000), 5000u);
  st.readyToNext();
  // One sample counts as one written row here although it makes 416 lines in the file, so the
  // target rises by 1.
  ASSERT_TRUE(VTrendStore::waitWritten(written + 1, 0, kWait));
  timeval t{};
  ASSERT_EQ(st.loadTime(&t, 0), 8);
  std::tm tm{};
  gmtime_r(&t.tv_sec, &tm);
  char day[16], clock[16];
  std::strftime(day, sizeof day, "%Y%m%d", &tm);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
  // CH2 is missing from the header as well as from the rows. Just the first line of a sample
  // carries the time; the others have a single blank in that column.
  std::string want = "TIME,CH0,CH1,\n";
  for (uint32_t r = 0; r < 416; ++r)
    want += (r == 0 ? std::string(clock) + "," : std::string(" ,")) + std::to_string(r) + "," +
            std::to_string(1000 + r) + ",\n";
  EXPECT_EQ(slurp(std::string("disk/sd/trend/wide/") + day + ".csv"), want);
  // Read back through the store: the newest day file, its first row.
  csv_test::Row row;
  row.len = st.loadCsv(row.stamp.data(), row.text.data(), 0, 0, 0);
  EXPECT_GT(row.len, 0);
  EXPECT_EQ(row.text8().rfind("0,1000", 0), 0u) << row.text8();
  // Counts the lines of the file without its header, not the samples.
  EXPECT_EQ(st.csvItems(), 416);
}

TEST_F(TrendStores, TwoStoresOnOneMediumKeepTwoFilesToldApartByTheirHeads) {
  const VTrendCtrlInfo c = shape(5, 4);
  // A file of another kind already has number 7. Numbers are shared across the extensions, so the
  // two stores get 8 and 9 in the order of their init.
  put("disk/sd/historystore/h0007.evt", std::string(16, 'e'));
  timer_info.store(400000);
  const uint64_t before = saves();
  {
    VUsbTrend a(trendHead(1100, 1), c, 0, channels_);
    VUsbTrend b(trendHead(1200, 1), c, 0, channels_);
    a.init();
    b.init();
    sample(a, 1);
    sample(b, 2);
    ASSERT_TRUE(VTrendStore::waitWritten(0, before + 2, kWait));
  }
  const auto fa = pb::readTrendHoldFile(file("disk/sd/historystore/h0008.trd"));
  const auto fb = pb::readTrendHoldFile(file("disk/sd/historystore/h0009.trd"));
  ASSERT_TRUE(fa.has_value());
  ASSERT_TRUE(fb.has_value());
  EXPECT_EQ(fa->head.owner, 1100u);
  EXPECT_EQ(fb->head.owner, 1200u);
  // Built and started in the reverse order, so that a store picking its file by position or number
  // would get the other's samples. The owner in the head is what tells them apart.
  VUsbTrend b(trendHead(1200, 1), c, 0, channels_);
  VUsbTrend a(trendHead(1100, 1), c, 0, channels_);
  b.init();
  a.init();
  EXPECT_EQ(newest(a), 1u);
  EXPECT_EQ(newest(b), 2u);
}

}  // namespace
}  // namespace store_test
