// The touch trigger and the memory display: the edge rule over sequences of register values (both
// directions, the reset write, changes of other bits, failed reads), the tap queued for the main
// loop; the memory rows as pixels (bit mode on bits and on 16-bit words with their unread columns,
// pixel mode at 16 bits), a row that cannot be read, a refused row buffer, and the period.
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/display/VCmpTouchTrig.h"
#include "tests/gui_plc_views/views_env.h"

namespace views_test {
namespace {

// Colour the memory display gives a set bit; an unset bit leaves the background.
constexpr uint32_t kPixel = 0x07E0;
// No case below ever writes this value, so finding it in the register proves that nothing was
// written. It is positive as a signed 16-bit word, so it compares equal however the read widens
// it.
constexpr int kSentinel = 0x7777;
constexpr int32_t kPress = 1, kRelease = 2;  // touch message kinds

// Empties the global tap queue, so each call returns only what was posted since the previous one.
std::vector<VMsg> takeTaps() {
  std::vector<VMsg> out;
  VMsg m;
  while (trigMsgList.take(&m)) out.push_back(m);
  return out;
}

class TouchTrigger : public ViewEnv {
 protected:
  void SetUp() override {
    ViewEnv::SetUp();
    // The queue outlives a test; records left by an earlier one would be counted as taps here.
    takeTaps();
  }
  // Opens a window with one trigger on LW 300. A second call closes the window before it, so a
  // pointer from an earlier call must not be used any more.
  VCmpTouchTrig* open(uint32_t options) {
    pb::TouchTrigDesc d;
    d.face = viewFace(30, 40, 50, 20, lwWords(300, 1));
    d.options = options;
    return openOne<VCmpTouchTrig>(0x20c, d,
                                  [](uint32_t at, const pb::TouchTrigDesc& x, int32_t v, uint32_t* end) {
                                    return pb::touchTrigRecords(at, x, v, end);
                                  });
  }
};

TEST_F(TouchTrigger, OptionsAndValueSequencesGiveTapsAndResetWrites) {
  struct Read {
    uint8_t status;
    int value;
    bool tap;
    int written;  // the register after the step; kSentinel: nothing written
  };
  struct Case {
    const char* name;
    uint32_t options;
    std::vector<Read> reads;
  };
  // Option bit 0x1 acts on a rising edge, 0x2 on a falling one, and 0x4 adds the reset write. The
  // copy of the last value starts at 0. A change anywhere in the word counts, then the level of
  // bit 0 decides: with 0x1, 1 to 3 taps because bit 0 is 1, while 3 to 2 and 2 to 6 do not. In
  // the failed read case the value 1 still taps at status 1, so the two reads before it did not
  // update the copy.
  const Case cases[] = {
      {"rising: a register already 1 is a change",
       0x1,
       {{1, 1, true, kSentinel},
        {1, 1, false, kSentinel},
        {1, 0, false, kSentinel},
        {1, 1, true, kSentinel}}},
      {"rising with reset: pressed once, 0 written back, the falling write does not act",
       0x5,
       {{1, 1, true, 0}, {1, 0, false, kSentinel}, {1, 0, false, kSentinel}}},
      {"falling: the start copy 0 is no change",
       0x2,
       {{1, 0, false, kSentinel}, {1, 1, false, kSentinel}, {1, 0, true, kSentinel}}},
      {"falling with reset", 0x6, {{1, 1, false, kSentinel}, {1, 0, true, 1}, {1, 1, false, kSentinel}}},
      {"both edges", 0x3, {{1, 1, true, kSentinel}, {1, 0, true, kSentinel}, {1, 1, true, kSentinel}}},
      {"both edges with reset: every read of the reset write presses again",
       0x7,
       {{1, 1, true, 0}, {1, 0, true, 1}, {1, 1, true, 0}}},
      {"a change in other bits acts on the level of bit 0",
       0x1,
       {{1, 1, true, kSentinel},
        {1, 3, true, kSentinel},
        {1, 2, false, kSentinel},
        {1, 6, false, kSentinel}}},
      {"a reset writes the whole value with bit 0 inverted", 0x5, {{1, 0x41, true, 0x40}}},
      {"a failed or pending read changes nothing",
       0x5,
       {{0, 1, false, kSentinel}, {2, 1, false, kSentinel}, {1, 1, true, 0}}},
      {"no edge option: never", 0x4, {{1, 1, false, kSentinel}, {1, 0, false, kSentinel}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VCmpTouchTrig* c = open(k.options);
    // An ASSERT that fails inside a helper returns from that helper only, so the test has to stop
    // here itself.
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->theReg()->row, nullptr) << "the trigger bit is read through the window buffer";
    for (size_t i = 0; i < k.reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i));
      const Read& r = k.reads[i];
      // Puts the sentinel back before every read, so a reset from an earlier step cannot pass for
      // one of this step. The trigger does not see it, since it takes its value from the buffer
      // set next.
      setLw(300, kSentinel);
      setBuffer(c->theReg(), r.status, r.value);
      // The result is 1 whether or not the read taps, even for a failed read; the tap shows only
      // in the queue.
      EXPECT_EQ(c->isRefreshCmp(), 1);
      const std::vector<VMsg> taps = takeTaps();
      if (r.tap) {
        // A tap is a press and a release; the count must hold before the two are indexed.
        ASSERT_EQ(taps.size(), 2u);
        EXPECT_EQ(taps[0].kind, kPress);
        EXPECT_EQ(taps[1].kind, kRelease);
        for (const VMsg& m : taps) {
          // The component's rectangle on the screen: the window stands at (10, 20).
          EXPECT_EQ(m.rect(), VRect(40, 60, 50, 20));
          EXPECT_EQ(m.window, 1);
        }
      } else {
        EXPECT_TRUE(taps.empty());
      }
      // Checked on steps without a reset too, where the sentinel must have survived.
      EXPECT_EQ(lw().readLwDat(300), r.written);
    }
  }
}

TEST_F(TouchTrigger, ExePressesUnconditionallyAndBothRecordsOrNeither) {
  VCmpTouchTrig* c = open(0x1);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->exe(), 1);
  // Taking the two records also empties the ring, so the filling below starts from none.
  EXPECT_EQ(takeTaps().size(), 2u);
  // A ring with room for one record only takes neither.
  VMsg filler;
  while (trigMsgList.kSlots - 1 - trigMsgList.count() > 1) trigMsgList.post(filler);
  EXPECT_EQ(c->exe(), 0);
  const std::vector<VMsg> left = takeTaps();
  for (const VMsg& m : left) EXPECT_EQ(m.kind, filler.kind);
}

class MemoryDisplay : public ViewEnv {
 protected:
  // The face's register is the first address of the picture data; the trigger bit has an address
  // of its own.
  VCmpDispMem* open(int w, int h, const VRegAddr& first, uint32_t options, int period = 10,
                    const VRegAddr& trigger = VRegAddr{}) {
    pb::DispMemDesc d;
    d.face = viewFace(0, 0, w, h, first);
    d.options = options;
    d.period = period;
    d.colour = kPixel;
    d.trigger = trigger;
    return openOne<VCmpDispMem>(0x20d, d,
                                [](uint32_t at, const pb::DispMemDesc& x, int32_t v, uint32_t* end) {
                                  return pb::dispMemRecords(at, x, v, end);
                                });
  }
  // The bits from LB a on, bit i from f(i).
  void setBits(int a, int n, const std::function<bool(int)>& f) {
    for (int i = 0; i < n; ++i) setLb(a + i, f(i));
  }
  static VMemory bitsReference(int w, int h, const std::function<bool(int, int)>& set) {
    VMemory m = blank(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (set(x, y)) m.setMemPixel(x, y, kPixel);
    return m;
  }
};

// Row y bit x of the test pattern: diagonal stripes that differ from row to row.
bool pattern(int x, int y) { return (x + 3 * y) % 7 < 3; }

TEST_F(MemoryDisplay, BitModeOnBitsReadsWidthBitsARowLeastSignificantFirst) {
  constexpr int W = 100, H = 4;
  // Rows follow each other without padding: bit 205 is row 2, column 5, at LB 1205.
  setBits(1000, W * H, [](int i) { return pattern(i % W, i / W); });
  VCmpDispMem* c = open(W, H, lbBits(1000, 1), 0);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->theReg()->row, nullptr) << "the memory is read row by row, not through the buffer";
  // The count is in the register's own unit, here 100 bits; for word registers it is a number of
  // words.
  EXPECT_EQ(VCmpDispMem::rowAddress(c->theReg()->addr, W, VCmpDispMem::rowBytes(W, false, 16)).count, W);
  EXPECT_EQ(c->printMask, 16u);
  tick();
  EXPECT_EQ(compareKept(c->image, bitsReference(W, H, pattern), W, H, "memory bits of LB"), "");
}

TEST_F(MemoryDisplay, BitModeOnWordsReadsWholeWordsARowAndLeavesTheRestBlank) {
  constexpr int W = 100, H = 3, kWordsARow = 6;  // 13 bytes a row: 6 words
  EXPECT_EQ(VCmpDispMem::rowBytes(W, false, 16), 13);
  // The four words past the third row are set as well, so even a stride of 7 words, 21 in all,
  // would read only words written here.
  for (int i = 0; i < kWordsARow * H + 4; ++i) {
    uint16_t v = 0;
    for (int b = 0; b < 16; ++b)
      if (pattern((i % kWordsARow) * 16 + b, i / kWordsARow)) v |= static_cast<uint16_t>(1u << b);
    // This word covers columns 80 to 95. All ones make the border to the unread column 96 visible
    // in every row.
    if (i % kWordsARow == kWordsARow - 1) v = 0xFFFF;  // the last word read of a row
    setLw(400 + i, v);
  }
  VCmpDispMem* c = open(W, H, lwWords(400, 1), 0);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  // 13 bytes hold 6 whole words, and the odd byte is dropped: 6 x 16 = 96 of the 100 columns.
  EXPECT_EQ(VCmpDispMem::rowAddress(c->theReg()->addr, W, 13).count, kWordsARow);
  tick();
  const VMemory want = bitsReference(W, H, [](int x, int y) {
    if (x >= 16 * kWordsARow) return false;  // columns 96-99 are not read
    return x >= 80 || pattern(x, y);
  });
  EXPECT_EQ(compareKept(c->image, want, W, H, "memory bits of LW"), "");
}

TEST_F(MemoryDisplay, PixelModeReadsTwoBytesAPixelAndSkipsColourZero) {
  constexpr int W = 10, H = 3;
  EXPECT_EQ(VCmpDispMem::rowBytes(W, true, 16), 2 * W);
  // Colour 0 falls exactly where x + y is a multiple of 4. The largest value is 0x0841 x 13 =
  // 0x6B4D, so no colour overflows its word.
  auto colourAt = [](int x, int y) -> uint16_t {
    return (x + y) % 4 == 0 ? 0 : static_cast<uint16_t>(0x0841 * (x + 2 * y));
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setLw(500 + y * W + x, colourAt(x, y));
  VCmpDispMem* c = open(W, H, lwWords(500, 1), 0x10);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  VMemory want = blank(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) want.setMemPixel(x, y, colourAt(x, y));
  EXPECT_EQ(compareKept(c->image, want, W, H, "memory pixels"), "");
}

TEST_F(MemoryDisplay, ARowThatCannotBeReadShowsTheBackground) {
  // Row 0 is the last six local words; row 1 lies past them and cannot be read.
  constexpr int W = 96, H = 2, kFirst = sysreg::kLwWords - 6;
  // 96 columns are 6 words, so row 0 ends on the last local word. With all its bits set, row data
  // reused after the failed read would show up in row 1.
  for (int i = 0; i < 6; ++i) setLw(kFirst + i, 0xFFFF);
  VCmpDispMem* c = open(W, H, lwWords(kFirst, 1), 0);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  tick();
  EXPECT_EQ(compareKept(c->image, bitsReference(W, H, [](int, int y) { return y == 0; }), W, H,
                        "memory failed row"),
            "");
}

TEST_F(MemoryDisplay, ARefusedRowBufferDrawsTheBackgroundOnly) {
  setBits(1000, 16, [](int) { return true; });
  VCmpDispMem* c = open(16, 1, lbBits(1000, 1), 0);
  if (HasFatalFailure()) return;
  ASSERT_NE(c, nullptr);
  // The temporary heap left without room for a row.
  void* hog = tempHeapObj.allocate(static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used()));
  ASSERT_NE(hog, nullptr);
  c->update();
  // Must come before the second update, which shows that a refusal does not last: the same
  // component draws its row once there is room.
  tempHeapObj.freeCell(hog);
  EXPECT_EQ(compareKept(c->image, blank(16, 1), 16, 1, "memory refused buffer"), "");
  c->update();
  EXPECT_EQ(compareKept(c->image, bitsReference(16, 1, [](int, int) { return true; }), 16, 1,
                        "memory buffer again"),
            "");
}

TEST_F(MemoryDisplay, TheTriggerEdgeAndThePeriodAskForARedraw) {
  struct Step {
    // Ticks added to the timer before the component is asked.
    int ticks;
    int trigger;  // -1: the buffer left as it is
    bool redraw;
  };
  struct Case {
    const char* name;
    uint32_t options;
    int period;
    std::vector<Step> steps;
  };
  // Bits 0x1 and 0x2 select the edges, 0x8 the period. With period 5, 5 ticks redraw and renew the
  // stamp, 4 more are too few, and 1 more makes 5 again. Without 0x8, 5 ticks with the trigger
  // held at 1 ask for nothing. In the last case the third step is due whether the stamp dates from
  // the edge, 3 ticks ago, or from the opening, 5 ticks ago.
  const Case cases[] = {
      {"period 0 redraws every turn", 0x8, 0, {{0, -1, true}, {0, -1, true}, {1, -1, true}}},
      {"period 5", 0x8, 5, {{5, -1, true}, {4, -1, false}, {1, -1, true}}},
      {"rising edge only", 0x1, 5, {{1, 1, true}, {5, 1, false}, {1, 0, false}, {1, 1, true}}},
      {"falling edge and period", 0xA, 3, {{1, 1, false}, {1, 0, true}, {3, 0, true}, {1, 0, false}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VCmpDispMem* c = open(16, 2, lbBits(1000, 1), k.options, k.period, lbBits(1100, 1));
    if (HasFatalFailure()) return;
    ASSERT_NE(c, nullptr);
    const VCommParts* trig = c->regs[VCmpDispMem::kGroupTrigger].part;
    // The trigger address is given in every case, but its part exists only with an edge option.
    // Cases without one must keep the trigger at -1, as there is no buffer to set.
    ASSERT_EQ(trig != nullptr, (k.options & 0x3) != 0);
    // The first look after opening: drawn once, the stamp renewed.
    c->updateLocaltime(0);
    c->setRefreshState(0);
    for (size_t i = 0; i < k.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = k.steps[i];
      later(s.ticks);
      if (s.trigger >= 0) setBuffer(trig, 1, s.trigger);
      // Returns 1 with or without a redraw; the request itself is in the refresh state.
      EXPECT_EQ(c->isRefreshCmp(), 1);
      EXPECT_EQ(c->refreshState(), s.redraw ? VCmpBase::kRefreshChanged : 0u);
      // Cleared by hand, or a redraw asked for in this step would be seen again in the next.
      c->setRefreshState(0);
    }
  }
}

}  // namespace
}  // namespace views_test
