// The touch reader without a board: the state machine over sample sequences, the averaging pass
// over a pipe, the calibration matrix and the stored record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/screen/VTouch.h"
#include "shared/byteio.h"

namespace screen_test {
namespace {

// Six coefficients followed by the divisor, which is 1 here, so raw coordinates come out as screen
// coordinates.
constexpr VMatrix kIdentity{1, 0, 0, 0, 1, 0, 1};

// The kinds as the tests below use them: 1 is a press, 2 a release, 3 a move and 4 a double click.
struct Msg {
  int kind, x, y;
  bool operator==(const Msg&) const = default;
};
// googletest finds this by argument lookup and prints readable messages when two lists differ.
void PrintTo(const Msg& m, std::ostream* os) { *os << "{" << m.kind << " @" << m.x << "," << m.y << "}"; }

struct Sample {
  uint16_t pen;
  int16_t x, y;
  uint16_t stamp;
};
// The casts bring the values to the width of a driver record; a stamp has 16 bits and starts again
// at 0 after 65535.
Sample down(int x, int y, int stamp) {
  return {1, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(stamp)};
}
Sample up(int stamp) { return {0, 0, 0, static_cast<uint16_t>(stamp)}; }

// Empties the global ring, which is also how SetUp gets rid of leftovers. Each message is checked
// on the way for window -1 and an unused second point.
std::vector<Msg> drain() {
  std::vector<Msg> out;
  VMsg m;
  while (touchMsgList.take(&m)) {
    // A release carries no point: only its kind counts.
    out.push_back(m.kind == 2 ? Msg{2, 0, 0} : Msg{m.kind, m.x, m.y});
    EXPECT_EQ(m.window, -1);
    EXPECT_EQ(m.x2, 0);
    EXPECT_EQ(m.y2, 0);
  }
  return out;
}

// The state, the matrix, the move step and the ring are all static or global, so each run has to
// begin by resetting every one of them.
class TouchMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    VTouch::resetStates();
    VTouch::matrix = kIdentity;
    VMsg::touchMoveStep = 0;
    drain();
  }
  void TearDown() override { VMsg::touchMoveStep = 0; }
  // Each sample through the reader's step, as the thread runs it (the driver requests go to an
  // invalid descriptor).
  void feed(const std::vector<Sample>& samples) {
    for (const Sample& s : samples) touchStep(-1, VTsEvent{s.pen, s.x, s.y, s.stamp}, records_, &n_);
  }
  VMsg records_[kTouchOutRecords];
  // Records to average per event. The machine changes it through the pointer handed to touchStep,
  // so it carries over from one feed to the next.
  int n_ = 1;
};

TEST_F(TouchMachine, SampleSequences) {
  struct Case {
    const char* what;
    int step;
    std::vector<Sample> samples;
    std::vector<Msg> msgs;
  };
  const Msg rel{2, 0, 0};
  // A press needs a second sample within 31 px, or a release, and is reported at the first sample.
  // A double click needs less than 50 units from pen-down to pen-down and at most 15 px on each
  // axis: 1000 to 1049 pairs, 1000 to 1050 does not, although its release at 1001 is only 49 units
  // back. With step 8 the move to (108, 100) becomes the new reference, (110, 107) is 2 and 7 px
  // away and is ignored, and (100, 115) moves again.
  const std::vector<Case> cases = {
      {"a tap: press at once followed by the release", 0, {down(50, 60, 0), up(1)}, {{1, 50, 60}, rel}},
      {"two samples 31 px apart: press at the first",
       0,
       {down(100, 100, 0), down(131, 100, 1), up(2)},
       {{1, 100, 100}, rel}},
      {"32 px apart: the second becomes the reference",
       0,
       {down(100, 100, 0), down(132, 100, 1), down(133, 101, 2), up(3)},
       {{1, 132, 100}, rel}},
      {"a second tap 49 units and 15 px from the first: double click only",
       0,
       {down(100, 100, 1000), down(100, 100, 1001), up(1002), down(115, 85, 1049), down(115, 85, 1050),
        up(1051)},
       {{1, 100, 100}, rel, {4, 115, 85}, rel}},
      {"50 units: an ordinary press",
       0,
       {down(100, 100, 1000), up(1001), down(100, 100, 1050), up(1051)},
       {{1, 100, 100}, rel, {1, 100, 100}, rel}},
      {"16 px: an ordinary press",
       0,
       {down(100, 100, 1000), up(1001), down(116, 100, 1010), up(1011)},
       {{1, 100, 100}, rel, {1, 116, 100}, rel}},
      {"a third tap right after a double click is a press",
       0,
       {down(100, 100, 1000), up(1001), down(100, 100, 1010), up(1011), down(100, 100, 1020), up(1021)},
       {{1, 100, 100}, rel, {4, 100, 100}, rel, {1, 100, 100}, rel}},
      {"wrapped stamps never pair",
       0,
       {down(100, 100, 65530), up(65531), down(100, 100, 10), up(11)},
       {{1, 100, 100}, rel, {1, 100, 100}, rel}},
      {"the first touch near (0, 0) early after start is a press",
       0,
       {down(5, 5, 10), up(11)},
       {{1, 5, 5}, rel}},
      {"step 0: no move however far",
       0,
       {down(100, 100, 0), down(100, 100, 1), down(300, 200, 2), up(3)},
       {{1, 100, 100}, rel}},
      {"step 8: 7 px nothing",
       8,
       {down(100, 100, 0), down(100, 100, 1), down(107, 100, 2), up(3)},
       {{1, 100, 100}, rel}},
      {"step 8: 8 px one move from the reference",
       8,
       {down(100, 100, 0), down(100, 100, 1), down(108, 100, 2), down(110, 107, 3), down(100, 115, 4), up(5)},
       {{1, 100, 100}, {3, 108, 100}, {3, 100, 115}, rel}},
      {"other pen states change nothing",
       0,
       {{7, 1, 1, 0}, down(40, 40, 1), {7, 1, 1, 2}, up(3)},
       {{1, 40, 40}, rel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run again for each case, so that none starts with the state or the last press of the one
    // before.
    SetUp();
    VMsg::touchMoveStep = c.step;
    feed(c.samples);
    EXPECT_EQ(drain(), c.msgs);
    EXPECT_EQ(VTouch::TouchState, &VTouchUp::Instance());
  }
}

// While dragging two records are averaged per event; a release goes back to one.
TEST_F(TouchMachine, SamplesPerEvent) {
  // Dragging is only recognised with a step above 0.
  VMsg::touchMoveStep = 8;
  feed({down(100, 100, 0)});
  EXPECT_EQ(n_, 1);
  // The second sample confirms the press, the third is 20 px away and makes a move, and that
  // switches to two records.
  feed({down(100, 100, 1), down(120, 100, 2)});
  EXPECT_EQ(n_, 2);
  // Only 1 px from the reference at (120, 100), which is below the step of 8.
  feed({down(121, 100, 3)});  // nothing happened: the count stays
  EXPECT_EQ(n_, 2);
  feed({up(4)});
  EXPECT_EQ(n_, 1);
}

// Without a usable matrix nothing is computed: pen-down events are dropped until one is loaded.
TEST_F(TouchMachine, MatrixWithDivZeroDropsEvents) {
  VTouch::matrix = VMatrix{1, 0, 0, 0, 1, 0, 0};
  feed({down(100, 100, 0), down(100, 100, 1), up(2)});
  EXPECT_TRUE(drain().empty());
  // The state never left the released one, so the release that followed had no press to end and
  // sent nothing either.
  EXPECT_EQ(VTouch::TouchState, &VTouchUp::Instance());
  VTouch::matrix = kIdentity;
  feed({down(100, 100, 10), up(11)});
  EXPECT_EQ(drain(), (std::vector<Msg>{{1, 100, 100}, {2, 0, 0}}));
}

// A full ring drops the message; the state machine goes on.
TEST_F(TouchMachine, FullRingDropsAndTheMachineAdvances) {
  VMsg fill;
  // Posts until the ring refuses. It holds one message less than it has slots, as the count below
  // shows.
  while (touchMsgList.post(fill)) {
  }
  feed({down(10, 10, 0), up(1)});
  EXPECT_EQ(VTouch::TouchState, &VTouchUp::Instance());
  EXPECT_EQ(static_cast<int>(drain().size()), touchMsgList.kSlots - 1);
  // 100 units after the dropped tap, so this is an ordinary press and cannot pair with it.
  feed({down(20, 20, 100), up(101)});
  EXPECT_EQ(drain(), (std::vector<Msg>{{1, 20, 20}, {2, 0, 0}}));
}

// ---- the averaging pass ----

class Pipe {
 public:
  // The pass only needs a descriptor to read records from, so a pipe takes the place of the touch
  // device.
  Pipe() { EXPECT_EQ(::pipe(fd_), 0); }
  ~Pipe() {
    ::close(fd_[0]);
    closeWriter();
  }
  // Encodes the samples as the driver would deliver them; tail adds filler bytes behind them that
  // form an incomplete record.
  void write(const std::vector<Sample>& s, size_t tail = 0) {
    std::vector<uint8_t> b;
    for (const Sample& x : s) {
      uint8_t r[VTsEvent::kSize];
      VTsEvent{x.pen, x.x, x.y, x.stamp}.encode(r);
      b.insert(b.end(), r, r + sizeof r);
    }
    b.resize(b.size() + tail, 0x55);
    ASSERT_EQ(::write(fd_[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  // Writes one chunk per write call, so that a short record stays short.
  void closeWriter() {
    // Can be called twice: the descriptor is marked as closed, so the destructor does not close it
    // again.
    if (fd_[1] >= 0) ::close(fd_[1]);
    fd_[1] = -1;
  }
  int reader() const { return fd_[0]; }

 private:
  int fd_[2] = {-1, -1};
};

TEST(TouchPass, AverageOfThePenDownSamplesRead) {
  Pipe p;
  p.write({down(10, 20, 5), down(31, 41, 6)});
  VTsEvent e;
  ASSERT_EQ(readDataFromTouchDriver(p.reader(), &e, 2), 1);
  EXPECT_EQ(e.pressure, 1);
  // Whole-number averages: (10 + 31) / 2 = 20 and (20 + 41) / 2 = 30. The stamp is not averaged
  // but taken from the last sample.
  EXPECT_EQ(e.x, 20);
  EXPECT_EQ(e.y, 30);
  EXPECT_EQ(e.stamp, 6);
}

TEST(TouchPass, AnotherPenStateEndsThePassUnchanged) {
  Pipe p;
  p.write({down(10, 20, 5), {0, 7, 8, 9}, down(50, 50, 10)});
  VTsEvent e;
  // Three records are asked for but only two are read. The release is returned as it came, without
  // the pen-down sample before it mixed in, so it cannot get lost in an average.
  ASSERT_EQ(readDataFromTouchDriver(p.reader(), &e, 3), 1);
  EXPECT_EQ(e.pressure, 0);
  EXPECT_EQ(e.x, 7);
  EXPECT_EQ(e.stamp, 9);
  // The third record is left for the next pass.
  ASSERT_EQ(readDataFromTouchDriver(p.reader(), &e, 1), 1);
  EXPECT_EQ(e.x, 50);
}

// Failed reads count as attempts and add nothing: the point is not pulled towards (0, 0), and a
// pass without a sample gives no event at all.
TEST(TouchPass, FailedReadsAddNothing) {
  {
    Pipe p;
    p.write({down(100, 200, 5)}, 4);
    // With the writer closed, the read after the short record meets the end of the data; with it
    // open that read would wait forever.
    p.closeWriter();
    VTsEvent e;
    ASSERT_EQ(readDataFromTouchDriver(p.reader(), &e, 3), 1);
    EXPECT_EQ(e.pressure, 1);
    // Divided by the one good sample and not by the three attempts, which would give 33.
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 200);
  }
  // Filled with 9s to show that a pass without an event leaves the caller's record alone.
  VTsEvent e{9, 9, 9, 9};
  EXPECT_EQ(readDataFromTouchDriver(-1, &e, 2), 0);
  EXPECT_EQ(e.pressure, 9) << "no event";
}

TEST(TouchPass, CalibratePointAveragesAtMostTheSamplesAsked) {
  Pipe p;
  // The leading record without pen contact is skipped, and the next two give (105, 110). The
  // sample at 900 is read but not counted, and the release ends the press.
  p.write({{0, 0, 0, 0}, down(100, 100, 1), down(110, 120, 2), down(900, 900, 3), up(4), down(5, 5, 5)});
  const VPoint r = getCalibratePoint(p.reader(), 2);
  EXPECT_EQ(r, VPoint(105, 110));
  VTsEvent e;
  ASSERT_EQ(readDataFromTouchDriver(p.reader(), &e, 1), 1);
  EXPECT_EQ(e.x, 5) << "the press ends at the first other record";
}

// ---- the matrix ----

// raw = (4X + Y + 300, -X + 6Y + 900): a skewed 12-bit panel.
VPoint rawOf(VPoint s) {
  return VPoint(static_cast<int16_t>(4 * s.x + s.y + 300), static_cast<int16_t>(-s.x + 6 * s.y + 900));
}

TEST(TouchMatrixOfGui, ThreePointsGiveTheInverseOfTheRawMap) {
  const VPoint S[3] = {VPoint(780, 20), VPoint(20, 460), VPoint(780, 460)};
  const VPoint R[3] = {rawOf(S[0]), rawOf(S[1]), rawOf(S[2])};
  VMatrix m;
  ASSERT_EQ(setCalibrationMatrix(S, R, m), 1);
  // Mostly points that were not used for the calibration, the screen corners among them, so the
  // matrix must hold across the whole screen.
  for (VPoint s : {VPoint(0, 0), VPoint(400, 240), VPoint(799, 479), VPoint(20, 20), VPoint(13, 407)}) {
    VPoint q;
    ASSERT_EQ(calibrateCoord(q, rawOf(s), m), 1);
    EXPECT_EQ(q, s);
  }
}

TEST(TouchMatrixOfGui, CollinearRawPointsAndDivZero) {
  const VPoint S[3] = {VPoint(780, 20), VPoint(20, 460), VPoint(780, 460)};
  // Raw points on one line span no area, so no map can be derived from them.
  const VPoint R[3] = {VPoint(100, 100), VPoint(200, 200), VPoint(300, 300)};
  VMatrix m{7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(setCalibrationMatrix(S, R, m), 0);
  EXPECT_EQ(m, (VMatrix{7, 7, 7, 7, 7, 7, 0})) << "only Div is cleared";
  // Given a value beforehand to show that a refused conversion leaves the result untouched.
  VPoint q(3, 4);
  EXPECT_EQ(calibrateCoord(q, VPoint(10, 10), m), 0);
  EXPECT_EQ(q, VPoint(3, 4));
}

TEST(TouchMatrixOfGui, RecordHoldsEdgesMatrixAndSum) {
  // 40000 does not fit into 16 signed bits, so a coefficient stored too narrow would be noticed.
  const VMatrix m{-1, 2, -3, 40000, -5, 6, 7};
  const int16_t edges[4] = {4000, -2, 300, 12};
  uint8_t rec[kTouchRecordSize];
  encodeTouchRecord(rec, edges, m);
  EXPECT_EQ(byteio::get_i16le(rec + 0), 4000);
  EXPECT_EQ(byteio::get_i16le(rec + 2), -2);
  EXPECT_EQ(VMatrix::decode(rec + 8), m);
  uint32_t sum = 0;
  // Four edges of 2 bytes and seven matrix values of 4 bytes make 36 bytes. The sum covers these
  // and stands right behind them, not counting itself.
  for (int i = 0; i < 36; ++i) sum += rec[i];
  EXPECT_EQ(byteio::get_u32le(rec + 36), sum);
}

}  // namespace
}  // namespace screen_test
