// The macro drawing queue: the records the posting functions queue, the queue's bound, refused
// polygons, the display depth, and a consumer on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VGraphPrm.h"
#include "gui/regcomm/VMacroPlugin.h"
#include "gui/registers/VInComObj.h"

namespace {

// Checks the queue that carries drawing requests from a macro to the main loop. The VDraw
// functions return 1 when their record went into graphPrmList and 0 when it was refused, and
// take() hands records out oldest first. drain() empties the queue but frees nothing: a polygon's
// heap points stay with its record until releaseGraphPrm(). The queue is global, so the fixture
// empties and releases it before and after each of its tests. The last test covers the table
// through which a macro reaches these functions.
std::vector<GraphPrmRecord> drain() {
  std::vector<GraphPrmRecord> out;
  GraphPrmRecord r;
  while (graphPrmList.take(&r)) out.push_back(r);
  return out;
}

// Use this wherever a polygon may be waiting; drain() alone would leave its points counted in the
// heap figures that later checks compare.
void drainAndRelease() {
  for (GraphPrmRecord& r : drain()) releaseGraphPrm(r);
}

// Colours are compared by their 32-bit value.
bool samePen(const VPen& a, const VPen& b) {
  return a.style == b.style && a.width == b.width &&
         static_cast<uint32_t>(a.colour) == static_cast<uint32_t>(b.colour);
}

class DrawQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The marks are 2^40 and 2^39 bytes, far beyond what these tests allocate, so a refusal comes
    // from the queue or the arguments and not from a heap limit.
    VSysHeapRecord::setMarks(HeapMarks{uint64_t{1} << 40, uint64_t{1} << 39});
    drainAndRelease();
  }
  void TearDown() override { drainAndRelease(); }
};

TEST_F(DrawQueueTest, EachPosterQueuesItsKindPenBrushAndParameters) {
  const VPen pen(2, 3, 0xF800);
  const VBrush brush(5, 0x07E0, 0x001F);
  VBrush hollow;
  hollow.style = 0;
  struct Case {
    int posted;
    int32_t kind;
    VBrush brush;
    std::vector<int32_t> prm;
  };
  // The posts happen while this array is initialised. Braced initialisers are evaluated from left
  // to right, so record i in the queue belongs to case i.
  const Case cases[] = {
      {VDraw::ScrDrawLineFunc(1, 2, 3, 4, pen), kGraphPrmLine, VBrush(), {1, 2, 3, 4}},
      {VDraw::ScrDrawRectFunc(5, 6, 7, 8, pen, brush), kGraphPrmRect, brush, {5, 6, 7, 8, 0}},
      {VDraw::ScrDrawRndRectFunc(9, 10, 30, 60, 50, pen, brush), kGraphPrmRect, brush, {9, 10, 30, 60, 50}},
      {VDraw::ScrDrawEclipsFunc(-11, 12, 13, 14, pen, brush), kGraphPrmEllipse, brush, {-11, 12, 13, 14}},
      // An arc is never filled, whatever the macro's pen would allow: its brush is hollow.
      {VDraw::ScrDrawArcFunc(15, 16, 17, 18, 0, 270, pen), kGraphPrmArc, hollow, {15, 16, 17, 18, 0, 270}},
      {VDraw::ScrDrawPieFunc(19, 20, 21, 22, 45, -90, pen, brush),
       kGraphPrmPie,
       brush,
       {19, 20, 21, 22, 45, -90}},
  };
  const auto got = drain();
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].posted, 1);
    EXPECT_EQ(got[i].kind, cases[i].kind);
    EXPECT_TRUE(samePen(got[i].pen, pen));
    EXPECT_EQ(got[i].brush, cases[i].brush);
    // Parameters a kind does not use must be 0. The plain rectangle shares its kind with the
    // rounded one and differs only by the 0 in its fifth parameter.
    for (size_t k = 0; k < 8; ++k)
      EXPECT_EQ(got[i].prm[k], k < cases[i].prm.size() ? cases[i].prm[k] : 0) << k;
  }
  // Only the style marks the brush as hollow; the colours are still those of a default VBrush.
  EXPECT_EQ(got[4].brush.style, 0u);
  EXPECT_EQ(static_cast<uint32_t>(got[4].brush.fore), 1u);
  EXPECT_EQ(static_cast<uint32_t>(got[4].brush.back), 0xFFFFu);
}

TEST_F(DrawQueueTest, SixtyThreeWaitAtMostAndTheNextIsDropped) {
  const VPen pen;
  for (int i = 0; i < 63; ++i) ASSERT_EQ(VDraw::ScrDrawLineFunc(i, 0, i, 10, pen), 1) << i;
  // The x of 99 marks the dropped post, so it would be recognised if it turned up later.
  EXPECT_EQ(VDraw::ScrDrawLineFunc(99, 0, 99, 10, pen), 0);
  EXPECT_EQ(VDraw::ScrDrawRectFunc(0, 0, 1, 1, pen, VBrush()), 0);
  GraphPrmRecord r;
  ASSERT_EQ(graphPrmList.take(&r), 1);
  EXPECT_EQ(r.prm[0], 0);
  // One slot back, one post more; the dropped ones never arrive.
  EXPECT_EQ(VDraw::ScrDrawLineFunc(100, 0, 100, 10, pen), 1);
  const auto rest = drain();
  ASSERT_EQ(rest.size(), 63u);
  EXPECT_EQ(rest.front().prm[0], 1);
  EXPECT_EQ(rest.back().prm[0], 100);
}

TEST_F(DrawQueueTest, PolygonPointsAreCopiedToTheHeapAndFreedWithTheRecord) {
  std::vector<VPoint> pts;
  for (int i = 0; i < 200; ++i) pts.emplace_back(i, 2 * i);
  // Other allocations may already exist, so the test compares with these starting figures instead
  // of with 0.
  const uint64_t used = VSysHeapRecord::usedSize();
  const int records = VSysHeapRecord::recordsInUse();
  ASSERT_EQ(VDraw::ScrDrawPolygFunc(pts.data(), 200, VPen(1, 1, 7), VBrush(256, 1, 2)), 1);
  pts[5] = VPoint(-1, -1);  // the macro's array is its own again
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kGraphPrmPolygon);
  ASSERT_EQ(got[0].poly.count, 200);
  ASSERT_NE(got[0].poly.points, nullptr);
  // A point takes four bytes, so 200 points need 800.
  EXPECT_EQ(VSysHeapRecord::recordedSize(got[0].poly.points), 800u);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used + 800);
  // Still 5 and not the -1 written after the post, so the record holds a copy.
  EXPECT_EQ(got[0].poly.points[5].x, 5);
  EXPECT_EQ(got[0].poly.points[199].y, 398);
  EXPECT_EQ(got[0].brush, VBrush(256, 1, 2));
  // Taking the record off the queue freed nothing; the heap figures return to their start only
  // here, and the pointer is set to null.
  releaseGraphPrm(got[0]);
  EXPECT_EQ(got[0].poly.points, nullptr);
  EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
}

TEST_F(DrawQueueTest, RefusedPolygonsLeaveTheHeapAsItWas) {
  // As many points as the largest count below, so even a wrongly accepted 70,000 would read within
  // the array.
  std::vector<VPoint> pts(70000, VPoint(1, 1));
  const VPen pen;
  for (int i = 0; i < 63; ++i) ASSERT_EQ(VDraw::ScrDrawLineFunc(i, 0, i, 1, pen), 1);
  // Taken while 63 lines wait. The same figure must hold after they are drained, so line records
  // use no heap.
  const uint64_t used = VSysHeapRecord::usedSize();
  const int records = VSysHeapRecord::recordsInUse();
  struct Case {
    const char* what;
    bool full;
    const VPoint* points;
    int n;
  };
  // The full queue has to be the first case, because the following ones empty it. 65,537 lies one
  // above the limit and would turn into 1 if the count were cut to 16 bits.
  const Case cases[] = {
      {"full queue", true, pts.data(), 200},       {"count 0", false, pts.data(), 0},
      {"negative count", false, pts.data(), -5},   {"70,000 points", false, pts.data(), 70000},
      {"65,537 points", false, pts.data(), 65537}, {"no points", false, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.full) drainAndRelease();
    EXPECT_EQ(VDraw::ScrDrawPolygFunc(c.points, c.n, pen, VBrush()), 0);
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
    EXPECT_EQ(VSysHeapRecord::recordsInUse(), records);
    EXPECT_EQ(graphPrmList.count(), c.full ? 63 : 0);
  }
  // The largest accepted polygon.
  EXPECT_EQ(VDraw::ScrDrawPolygFunc(pts.data(), 65536, pen, VBrush()), 1);
  // 65,536 points of four bytes are 262,144 bytes; TearDown releases them.
  EXPECT_EQ(VSysHeapRecord::usedSize(), used + 65536u * 4u);
}

TEST_F(DrawQueueTest, LoadSysParamGivesTheDisplayDepth) {
  for (int bits : {16, 8}) {
    system_info.colorBits = bits;
    int out[2] = {-1, -1};
    EXPECT_EQ(VDraw::LoadSysParam(out), 1);
    EXPECT_EQ(out[0], bits);
    // Only the first element is written; the second keeps its -1.
    EXPECT_EQ(out[1], -1);
  }
  EXPECT_EQ(VDraw::LoadSysParam(nullptr), 0);
}

// The macro thread posts while the main loop takes: every record arrives whole and in order.
TEST_F(DrawQueueTest, AConsumerOnAnotherThreadSeesWholeRecordsInOrder) {
  // Far more posts than the 63 that can wait, so the queue's slots are reused hundreds of times.
  constexpr int kPosts = 20000;
  std::atomic<bool> done{false};
  std::vector<int> bad;
  // Neither next nor bad is atomic: only the consumer touches them while it runs, and the main
  // thread reads them after join().
  int next = 0;
  std::thread consumer([&] {
    GraphPrmRecord r;
    while (next < kPosts) {
      // Read before the take: a failed take after the producer finished means nothing is left.
      const bool finished = done.load();
      if (!graphPrmList.take(&r)) {
        if (finished) break;
        std::this_thread::yield();
        continue;
      }
      const int v = r.prm[0];
      // A post puts its number into four parameters and the pen's colour, so a record mixed from
      // two posts, lost or out of order does not match next.
      if (v != next || r.prm[1] != v + 1 || r.prm[2] != v + 2 || r.prm[3] != v + 3 ||
          r.kind != kGraphPrmLine || static_cast<uint32_t>(r.pen.colour) != static_cast<uint32_t>(v))
        bad.push_back(next);
      ++next;
    }
  });
  const VPen base;
  for (int i = 0; i < kPosts; ++i) {
    VPen p = base;
    p.colour = static_cast<uint32_t>(i);
    while (VDraw::ScrDrawLineFunc(i, i + 1, i + 2, i + 3, p) == 0) std::this_thread::yield();
  }
  // Set only after the last post has been accepted. A consumer that reads true and then finds the
  // queue empty can therefore stop without missing a record.
  done = true;
  consumer.join();
  EXPECT_EQ(next, kPosts);
  // The message is built only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(bad.empty()) << bad.size() << " torn or misplaced, first at " << bad.front();
}

// The table a macro is given: tag, version, and gui's functions in their fixed order.
TEST(MacroFunctionTable, HoldsTheTagVersionAndTheFunctionsInOrder) {
  const VOperInf& t = VOperInf::Instance();
  uint8_t tag[4];
  std::memcpy(tag, &t.tag, 4);
  EXPECT_EQ(tag[0], 'L');
  EXPECT_EQ(tag[1], 'O');
  EXPECT_EQ(tag[2], 'C');
  EXPECT_EQ(tag[3], 0);
  // The same four bytes read as a little-endian number: 0x00434F4C is 4411212.
  EXPECT_EQ(t.tag, 4411212u);
  EXPECT_EQ(t.version, 3u);
  EXPECT_EQ(t.LocalRead, &VInComObj::LocalRead);
  EXPECT_EQ(t.LocalWrite, &VInComObj::LocalWrite);
  EXPECT_EQ(t.ScrDrawLineFunc, &VDraw::ScrDrawLineFunc);
  EXPECT_EQ(t.ScrDrawRectFunc, &VDraw::ScrDrawRectFunc);
  EXPECT_EQ(t.ScrDrawRndRectFunc, &VDraw::ScrDrawRndRectFunc);
  EXPECT_EQ(t.ScrDrawPolygFunc, &VDraw::ScrDrawPolygFunc);
  EXPECT_EQ(t.ScrDrawEclipsFunc, &VDraw::ScrDrawEclipsFunc);
  EXPECT_EQ(t.ScrDrawArcFunc, &VDraw::ScrDrawArcFunc);
  EXPECT_EQ(t.ScrDrawPieFunc, &VDraw::ScrDrawPieFunc);
  EXPECT_EQ(t.LoadSysParam, &VDraw::LoadSysParam);
  // The words in memory order.
  const auto* words = reinterpret_cast<const void* const*>(&t.LocalRead);
  EXPECT_EQ(words[0], reinterpret_cast<const void*>(&VInComObj::LocalRead));
  EXPECT_EQ(words[9], reinterpret_cast<const void*>(&VDraw::LoadSysParam));
  EXPECT_EQ(sizeof(macro_interface), 8 * sizeof(void*));
}

}  // namespace
