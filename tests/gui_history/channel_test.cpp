// Trend channels and the chart grid: both channel records read field by field from records of the
// project builder, the format rules, the value column's label; node marks, links and grids drawn
// into 16-bit memories and compared with references drawn from the rules (the chart of every
// mark, link and grid kept as a PNG).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VPolygon.h"
#include "gui/graphics/VText.h"
#include "gui/history/VGrid.h"
#include "gui/services/VGraphChannel.h"
#include "tests/support/board_dir.h"
#include "tests/support/png_picture.h"
#include "tools/projectbuilder/graph_records.h"
#include "tools/projectbuilder/raw_records.h"

namespace channel_test {
namespace {

namespace pb = project_builder;

constexpr uint32_t kInk = 0xF800, kBack = 0x001F, kNode = 0x07E0;

// ---- references and comparisons ----

void fill(VMemory& m, uint32_t v) {
  for (int y = 0; y < m.height; ++y) m.setMemPixel(0, y, v, m.width);
}

// Coordinates where two memories differ, at most a few.
std::string differences(const VMemory& got, const VMemory& want) {
  std::string out;
  int n = 0;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (got.getMemPixel(x, y) != want.getMemPixel(x, y) && n++ < 8)
        out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return n == 0 ? "" : std::to_string(n) + " pixels differ:" + out;
}

// src laid over dst at (x, y), pixels of 0 skipped, cut to dst: the transparent copy as its rule
// says.
void overlay(const VMemory& src, VMemory& dst, int x, int y) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i) {
      const int tx = x + i, ty = y + j;
      if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
      if (src.getMemPixel(i, j) != 0) dst.setMemPixel(tx, ty, src.getMemPixel(i, j));
    }
}

// The mark of a node type drawn by its rule into an s x s memory with a drawing object of the
// test's own.
VMemory markByRule(int type, int s, VColor c) {
  VMemory m(s, s, 16);
  VDraw d;
  d.curMem = &m;
  d.pen = VPen(1, 2, c);
  const bool hollow = type >= 4 && type <= 6;
  d.brush.init(hollow ? 0 : 1, c, c);
  const VPoint tri[3] = {VPoint(s / 2, 0), VPoint(s - 1, s - 1), VPoint(0, s - 1)};
  switch (type) {
    case 1:
    case 4:
      // The circles with a 1-pixel pen (the 2-pixel one leaves a dot of small marks).
      d.pen.width = 1;
      drawCircle(d, 0, 0, s, VRect::Zero(), 0);
      break;
    case 2:
    case 5:
      if (!hollow) {
        VPolygon poly;
        poly.setPointArr(tri, 3);
        d.fillPolygon(poly, VRect::Zero(), 0);
      }
      d.drawPolyline(tri, 3, true);
      break;
    case 3:
    case 6:
      drawRect(d, 0, 0, s, s);
      break;
    case 7:
      d.drawLine(0, 0, s - 1, s - 1);
      d.drawLine(s - 1, 0, 0, s - 1);
      break;
    default:
      break;
  }
  return m;
}

// A solid polygon in colour c over a copy of base.
VMemory polygonByRule(const VMemory& base, std::vector<VPoint> pts, VColor c) {
  VMemory m(base);
  VDraw d;
  d.curMem = &m;
  d.brush.init(1, c, c);
  VPolygon poly;
  poly.setPointArr(pts.data(), static_cast<int>(pts.size()));
  d.fillPolygon(poly, VRect::Zero(), 0);
  return m;
}

void dump(const VMemory& m, const std::string& name) {
  test_support::Picture p;
  p.width = m.width;
  p.height = m.height;
  p.rgb.resize(static_cast<size_t>(m.width) * m.height * 3);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const uint32_t v = m.getMemPixel(x, y);
      uint8_t* q = p.rgb.data() + (static_cast<size_t>(y) * m.width + x) * 3;
      q[0] = static_cast<uint8_t>(rgb565Hi(v));
      q[1] = static_cast<uint8_t>(rgb565Mid(v));
      q[2] = static_cast<uint8_t>(rgb565Lo(v));
    }
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", p));
}

// ---- the fixture: records at chosen offsets of a project file ----

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    glob_start_area = VStartArea{};
    setFormat(26);
    const auto end = pb::chainEnd(project_);
    ASSERT_TRUE(end.has_value());
    base_ = (*end + 3) & ~3u;
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    glob_start_area = VStartArea{};
    drawObj.curMem = nullptr;
  }
  static void setFormat(uint32_t v) { glob_start_area.words[2] = v; }

  // The placer of the records behind the chain.
  pb::RecordPlacer placer() const { return pb::RecordPlacer{base_, {}}; }
  void open(const std::vector<pb::RawRecord>& records) {
    if (pfile != nullptr) std::fclose(pfile);
    const std::string path = dir_ + "/HMI0.hmi";
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(project_, records, path, &error)) << error;
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
  }
  // One record at the first free offset; its offset.
  int openOne(std::vector<uint8_t> record) {
    pb::RecordPlacer p = placer();
    const int at = p.place(std::move(record));
    open(p.out);
    return at;
  }

  pb::Project project_;
  test_support::BoardDir folder_{"w3chart"};
  std::string dir_;
  uint32_t base_ = 0;
};

// Every field a byte pattern of its own.
pb::GraphChannelDesc distinctChannel() {
  pb::GraphChannelDesc d;
  d.reserved = 0x11;
  d.dataType = kSampFloat;
  d.head = {0x21, 0x22};
  d.highLimit1 = 0x31323334;
  d.lowLimit1 = 0x41424344;
  d.highLimit2 = 0x51525354;
  d.lowLimit2 = 0x61626364;
  d.pen = pb::ChartPen{2, 0x72, 0x0373, 0x74757677};
  d.style = 0x00ABCDE0;
  d.limitsReg.serverId = 0x81;
  d.limitsReg.devicePort = 0x82;
  d.limitsReg.station = 0x83;
  d.limitsReg.addrUnit = 0x84;
  d.limitsReg.elemBytes = 0x85;
  d.limitsReg.regType = 0x86;
  d.limitsReg.byteOffset = 0x0887;
  d.limitsReg.address = 0x898A8B8C;
  d.limitsReg.count = 0x0D8E;
  d.limitsReg.dataKind = 0x8F;
  d.limitsReg.flags = 0x90;
  d.nodeColour = 0x91929394;
  d.xyTail = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
  return d;
}

VRegAddr channelBlock(uint8_t elemBytes) {
  VRegAddr a;
  a.elemBytes = elemBytes;
  a.addrUnit = elemBytes;
  a.regType = 3;
  a.count = 8;
  return a;
}

// ---- records ----

TEST_F(ChartTest, BothChannelRecordsAreReadFieldByField) {
  const pb::GraphChannelDesc d = distinctChannel();
  pb::RecordPlacer p = placer();
  const int trend = p.place(pb::graphChannelRecord(d, 1));
  const int xy = p.place(pb::graphChannelRecord(d, 2));
  open(p.out);
  EXPECT_EQ(pb::graphChannelRecord(d, 1).size(), 44u);
  EXPECT_EQ(pb::graphChannelRecord(d, 2).size(), 60u);

  struct Form {
    const char* name;
    int offset;
    int dims;
    int32_t high2, low2;
  };
  for (const Form f : {Form{"trend", trend, 1, 0, 0}, Form{"x/y", xy, 2, d.highLimit2, d.lowLimit2}}) {
    SCOPED_TRACE(f.name);
    VGraphChannel ch;
    ch.init(f.offset, f.dims, channelBlock(6));
    EXPECT_EQ(ch.reserved, d.reserved);
    EXPECT_EQ(ch.dataType, d.dataType);
    EXPECT_EQ(ch.extraBytes, 2);  // 6-byte elements over a 4-byte float
    EXPECT_EQ(ch.dimensions, f.dims);
    EXPECT_EQ(ch.highLimit1, d.highLimit1);
    EXPECT_EQ(ch.lowLimit1, d.lowLimit1);
    EXPECT_EQ(ch.highLimit2, f.high2);
    EXPECT_EQ(ch.lowLimit2, f.low2);
    EXPECT_EQ(ch.pen.style, d.pen.style);
    EXPECT_EQ(ch.pen.width, d.pen.width);
    EXPECT_EQ(static_cast<uint32_t>(ch.pen.colour), d.pen.colour);
    EXPECT_EQ(ch.style, d.style);
    EXPECT_EQ(ch.limitsReg, d.limitsReg);
    EXPECT_EQ(static_cast<uint32_t>(ch.ex.nodeColour), d.nodeColour);
    EXPECT_EQ(ch.ex.label, nullptr);
    EXPECT_EQ(ch.ex.columnFormat[0] | ch.ex.columnFormat[1] | ch.ex.columnFormat[2] | ch.ex.columnFormat[3],
              0);
    EXPECT_EQ(ch.dimLen(), 6);
    EXPECT_EQ(ch.size(), 6 * f.dims);
    EXPECT_EQ(ch.nodeType(), 0xD);
    EXPECT_EQ(ch.linkType(), 0xC);
    EXPECT_EQ(ch.nodeSize(), 0xB);
  }
}

TEST_F(ChartTest, FormatRulesWidenOldTypesAndClearOldStyleWords) {
  struct RuleCase {
    uint32_t format;
    uint8_t type;
    uint8_t elemBytes;
    uint8_t wantType;
    uint8_t wantExtra;
    bool styleKept;
  };
  const RuleCase cases[] = {
      {23, kSampInt16, 4, kSampInt32, 0, false},  {23, kSampUint16, 4, kSampUint32, 0, false},
      {23, kSampInt16, 2, kSampInt16, 0, false},  {23, kSampUint16, 2, kSampUint16, 0, false},
      {23, kSampInt32, 8, kSampInt32, 4, false},  {24, kSampInt16, 4, kSampInt16, 2, false},
      {25, kSampUint16, 4, kSampUint16, 2, true}, {26, kSampDouble, 8, kSampDouble, 0, true},
      {26, kSampFloat, 2, kSampFloat, 0, true},
  };
  pb::GraphChannelDesc d;
  d.style = pb::channelStyle(3, 1, 6);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " type " + std::to_string(c.type) + " over " +
                 std::to_string(c.elemBytes));
    d.dataType = c.type;
    const int at = openOne(pb::graphChannelRecord(d, 1));
    setFormat(c.format);
    VGraphChannel ch;
    ch.init(at, 1, channelBlock(c.elemBytes));
    EXPECT_EQ(ch.dataType, c.wantType);
    EXPECT_EQ(ch.extraBytes, c.wantExtra);
    EXPECT_EQ(ch.style, c.styleKept ? d.style : 0u);
    EXPECT_EQ(ch.dimLen(), SampChDataBytes[c.wantType] + c.wantExtra);
  }
}

TEST_F(ChartTest, AValueColumnTakesItsLabelAndFormatFromThePenField) {
  pb::RecordPlacer p = placer();
  pb::GraphChannelDesc d;
  d.dataType = kSampInt32;
  const int labelled = p.place(pb::valueColumnRecord(p, d, u"Temp", {5, 2, 0x33, 0x44}));
  pb::GraphChannelDesc zero = d;
  zero.style = pb::kChannelStyleValueColumn;
  zero.pen = pb::ChartPen{0, 0, 0, 0x01020304};  // offset word 0, format word 0x01020304
  const int unlabelled = p.place(pb::graphChannelRecord(zero, 1));
  pb::GraphChannelDesc far = zero;
  far.pen = pb::ChartPen{0xFF, 0xFF, -1, 0x00000304};  // offset word INT32_MAX
  std::vector<uint8_t> farRecord = pb::graphChannelRecord(far, 1);
  farRecord[15] = 0x7F;
  const int beyond = p.place(farRecord);
  open(p.out);

  VGraphChannel ch;
  ch.init(labelled, 1, channelBlock(4));
  ASSERT_NE(ch.ex.label, nullptr);
  uint16_t units[16] = {};
  ASSERT_EQ(ch.ex.label->loadText(units, 16), 4);
  EXPECT_EQ(std::u16string(units, units + 4), u"Temp");
  EXPECT_EQ(ch.ex.columnFormat[0], 5);
  EXPECT_EQ(ch.ex.columnFormat[1], 2);
  EXPECT_EQ(ch.ex.columnFormat[2], 0x33);
  EXPECT_EQ(ch.ex.columnFormat[3], 0x44);
  EXPECT_EQ(ch.ex.columnWidth(), 8);
  EXPECT_NE(ch.style & VGraphChannel::kStyleValueColumn, 0u);

  VGraphChannel none;
  none.init(unlabelled, 1, channelBlock(4));
  EXPECT_EQ(none.ex.label, nullptr);
  EXPECT_EQ(none.ex.columnFormat[0] | none.ex.columnFormat[1], 0);

  // A label record past the end of the file: a label without text.
  VGraphChannel lost;
  lost.init(beyond, 1, channelBlock(4));
  ASSERT_NE(lost.ex.label, nullptr);
  EXPECT_EQ(lost.ex.label->loadText(units, 16), 0);
  EXPECT_EQ(lost.ex.columnFormat[0], 4);

  // Format 24 has no style word: the same record is no value column there.
  setFormat(24);
  VGraphChannel old;
  old.init(labelled, 1, channelBlock(4));
  EXPECT_EQ(old.ex.label, nullptr);
  EXPECT_EQ(old.style, 0u);

  // A second init replaces the label it made.
  setFormat(26);
  ch.init(labelled, 1, channelBlock(4));
  EXPECT_NE(ch.ex.label, nullptr);
}

TEST_F(ChartTest, AColumnWithoutDecimalsHasNoPoint) {
  VGraphChannel ch;
  ch.ex.columnFormat[0] = 4;
  EXPECT_EQ(ch.ex.columnWidth(), 4);
}

TEST_F(ChartTest, ARecordTheFileDoesNotHoldInFullLeavesTheDefaults) {
  pb::GraphChannelDesc d = distinctChannel();
  std::vector<uint8_t> cut = pb::graphChannelRecord(d, 2);
  cut.resize(50);
  const int at = openOne(cut);
  for (int dims : {1, 2}) {
    SCOPED_TRACE(dims);
    VGraphChannel ch;
    ch.init(at + (dims == 1 ? 20 : 0), dims, channelBlock(4));
    EXPECT_EQ(ch.dataType, 0);
    EXPECT_EQ(ch.dimensions, 1);
    EXPECT_EQ(ch.highLimit1, 0);
    EXPECT_EQ(ch.pen.style, 1);
    EXPECT_EQ(ch.pen.width, 1);
    EXPECT_EQ(static_cast<uint32_t>(ch.pen.colour), 1u);
    EXPECT_EQ(ch.style, 0u);
    EXPECT_EQ(static_cast<uint32_t>(ch.ex.nodeColour), 0u);
  }
  VGraphChannel negative;
  negative.init(-4, 1, channelBlock(4));
  EXPECT_EQ(negative.extraBytes, 0);
  // A type outside the table has no width.
  VGraphChannel odd;
  odd.dataType = 9;
  EXPECT_EQ(odd.dimLen(), 0);
}

TEST_F(ChartTest, TheGridRecordThroughItsPointer) {
  pb::RecordPlacer p = placer();
  const int grid = p.place(pb::graphGridRecord({3, 4, pb::ChartPen{2, 9, 3, 0x1234}, 0x4321}));
  const int ptr = p.place(pb::leWords({grid, 0, static_cast<int32_t>(base_ + 100000)}));
  open(p.out);
  VGrid g;
  EXPECT_EQ(g.init(ptr), grid);
  EXPECT_EQ(g.rows, 3);
  EXPECT_EQ(g.cols, 4);
  EXPECT_EQ(g.pen.style, 2);
  EXPECT_EQ(g.pen.width, 3);
  EXPECT_EQ(static_cast<uint32_t>(g.pen.colour), 0x1234u);
  EXPECT_EQ(static_cast<uint32_t>(g.background), 0x4321u);
  EXPECT_EQ(std::ftell(pfile), ptr + 4);
  // No record, and one past the end of the file: the defaults.
  for (int at : {ptr + 4, ptr + 8}) {
    VGrid none;
    none.init(at);
    EXPECT_EQ(none.rows, 0);
    EXPECT_EQ(none.cols, 0);
    EXPECT_EQ(none.pen.style, 1);
    EXPECT_EQ(none.pen.width, 1);
    EXPECT_EQ(static_cast<uint32_t>(none.pen.colour), 1u);
    EXPECT_EQ(static_cast<uint32_t>(none.background), 0u);
  }
}

// ---- node marks ----

struct NodeCase {
  int type;
  bool centreFilled;  // the mark covers its centre
};

TEST_F(ChartTest, NodeMarksAreStampedCentredAndClippedAtAnEdge) {
  const NodeCase cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {6, false}, {7, true}};
  VMemory sheet(8 * 16, 40, 16);
  fill(sheet, kBack);
  for (const NodeCase& c : cases) {
    SCOPED_TRACE("node type " + std::to_string(c.type));
    VGraphChannel ch;
    ch.style = pb::channelStyle(c.type, 0, 5);
    ch.ex.nodeColour = kNode;
    // Near the upper left corner: the mark's first row and column fall outside.
    VMemory target(12, 10, 16);
    fill(target, kBack);
    VMemory other(4, 4, 16);
    drawObj.curMem = &other;
    ch.drawNode(target, 1, 1);
    EXPECT_EQ(drawObj.curMem, &other);
    VMemory want(12, 10, 16);
    fill(want, kBack);
    overlay(markByRule(c.type, 5, kNode), want, 1 - 2, 1 - 2);
    EXPECT_EQ(differences(target, want), "");
    int marked = 0;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) {
        const uint32_t v = target.getMemPixel(x, y);
        if (x > 3 || y > 3) {
          EXPECT_EQ(v, kBack) << "(" << x << "," << y << ") outside the mark";
        }
        marked += v == kNode ? 1 : 0;
      }
    EXPECT_GT(marked, 0);

    // Whole, at size 9: a mark about its size centred on the point.
    VMemory whole(20, 20, 16);
    fill(whole, kBack);
    ch.style = pb::channelStyle(c.type, 0, 9);
    ch.drawNode(whole, 10, 10);
    EXPECT_EQ(whole.getMemPixel(10, 10) == kNode, c.centreFilled);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (x < 6 || x > 14 || y < 6 || y > 14) {
          EXPECT_EQ(whole.getMemPixel(x, y), kBack);
        }
    VMemory wholeWant(20, 20, 16);
    fill(wholeWant, kBack);
    overlay(markByRule(c.type, 9, kNode), wholeWant, 10 - 4, 10 - 4);
    EXPECT_EQ(differences(whole, wholeWant), "");
    ch.drawNode(sheet, 8 + 16 * (c.type - 1), 10);
    ch.style = pb::channelStyle(c.type, 0, 5);
    ch.drawNode(sheet, 8 + 16 * (c.type - 1), 28);
  }
  dump(sheet, "chart_nodes");
}

TEST_F(ChartTest, TheFilledSquareAndTheCrossCoverTheirPixels) {
  VGraphChannel ch;
  ch.ex.nodeColour = kNode;
  // The square's fill is inset by half the 2-pixel pen: its inner 3 x 3 is solid; nothing lies
  // outside its 5 x 5 box.
  VMemory square(7, 7, 16);
  ch.style = pb::channelStyle(3, 0, 5);
  ch.drawNode(square, 3, 3);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool inBox = x >= 1 && x <= 5 && y >= 1 && y <= 5;
      const bool inner = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      if (!inBox) {
        EXPECT_EQ(square.getMemPixel(x, y), 0u) << x << "," << y;
      }
      if (inner) {
        EXPECT_EQ(square.getMemPixel(x, y), kNode) << x << "," << y;
      }
    }
  VMemory cross(7, 7, 16);
  ch.style = pb::channelStyle(7, 0, 5);
  ch.drawNode(cross, 3, 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cross.getMemPixel(1 + i, 1 + i), kNode);
    EXPECT_EQ(cross.getMemPixel(5 - i, 1 + i), kNode);
  }
}

TEST_F(ChartTest, NoSizeNoTypeOrAnUnknownTypeDrawNoNode) {
  for (uint32_t style : {pb::channelStyle(3, 0, 0), pb::channelStyle(0, 0, 5), pb::channelStyle(8, 0, 5),
                         pb::channelStyle(15, 0, 15)}) {
    SCOPED_TRACE(style);
    VGraphChannel ch;
    ch.style = style;
    ch.ex.nodeColour = kNode;
    VMemory target(12, 12, 16);
    fill(target, kBack);
    ch.drawNode(target, 6, 6);
    VMemory want(12, 12, 16);
    fill(want, kBack);
    EXPECT_EQ(differences(target, want), "");
  }
}

// ---- links ----

TEST_F(ChartTest, LinksDrawTheLineOrFillDownOrLeft) {
  constexpr int kW = 16, kH = 14;
  VMemory blank(kW, kH, 16);
  fill(blank, kBack);
  const VPoint a(3, 5), b(12, 9);
  VMemory sheet(4 * (kW + 4), kH, 16);
  fill(sheet, kBack);
  auto link = [&](int type, VPoint p1, VPoint p2, VPen pen = VPen(1, 1, kInk)) {
    VGraphChannel ch;
    ch.style = pb::channelStyle(0, type, 0);
    ch.pen = pen;
    VMemory target(blank);
    VMemory other(2, 2, 16);
    drawObj.curMem = &other;
    ch.drawLink(target, p1, p2);
    EXPECT_EQ(drawObj.curMem, &other);
    return target;
  };
  auto keep = [&](const VMemory& m, int slot) {
    VMemory copy(m);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) sheet.setMemPixel(slot * (kW + 4) + x, y, copy.getMemPixel(x, y));
  };

  {
    SCOPED_TRACE("line");
    const VMemory got = link(0, a, b, VPen(1, 3, kInk));
    VMemory want(blank);
    VDraw d;
    d.curMem = &want;
    d.pen = VPen(1, 3, kInk);
    d.drawLine(a.x, a.y, b.x, b.y);
    EXPECT_EQ(differences(got, want), "");
    keep(got, 0);
    // A pen of style 0 draws nothing.
    EXPECT_EQ(differences(link(0, a, b, VPen(0, 3, kInk)), blank), "");
  }
  {
    SCOPED_TRACE("fill down");
    const VMemory got = link(1, a, b);
    EXPECT_EQ(differences(got, polygonByRule(blank, {a, b, VPoint(b.x, kH), VPoint(a.x, kH)}, kInk)), "");
    for (int x = a.x; x <= b.x; ++x) EXPECT_EQ(got.getMemPixel(x, kH - 1), kInk) << "bottom row at " << x;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (x < a.x || x > b.x || y < a.y) {
          EXPECT_EQ(got.getMemPixel(x, y), kBack) << x << "," << y;
        }
    keep(got, 1);
    // A level segment fills the rectangle below it.
    const VMemory level = link(1, VPoint(2, 6), VPoint(9, 6));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(level.getMemPixel(x, y) == kInk, x >= 2 && x <= 9 && y >= 6) << x << "," << y;
  }
  {
    SCOPED_TRACE("fill left");
    const VMemory got = link(2, a, b);
    EXPECT_EQ(differences(got, polygonByRule(blank, {a, b, VPoint(0, b.y), VPoint(0, a.y)}, kInk)), "");
    // The same area whichever point comes first.
    EXPECT_EQ(differences(link(2, b, a), got), "");
    for (int y = a.y; y < b.y; ++y) EXPECT_EQ(got.getMemPixel(0, y), kInk) << "left edge at " << y;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (y < a.y || y > b.y || x > b.x) {
          EXPECT_EQ(got.getMemPixel(x, y), kBack) << x << "," << y;
        }
    keep(got, 2);
    // Two points of one height: a 1-pixel line, whatever the pen's width.
    const VMemory level = link(2, VPoint(9, 4), VPoint(2, 4), VPen(1, 4, kInk));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        EXPECT_EQ(level.getMemPixel(x, y) == kInk, x >= 2 && x <= 9 && y == 4) << x << "," << y;
    keep(level, 3);
  }
  EXPECT_EQ(differences(link(3, a, b), blank), "");
  dump(sheet, "chart_links");
}

// ---- the grid ----

TEST_F(ChartTest, TheGridFillsItsBackgroundAndDrawsItsLinesByTheFormula) {
  constexpr int kW = 40, kH = 30;
  constexpr uint32_t kGridBack = 0xFFE0;
  // Without rows or columns only the background is filled, when it has a colour.
  struct Plain {
    const char* name;
    int32_t rows, cols;
    uint32_t background, want;
  };
  for (const Plain& c :
       {Plain{"no rows", 0, 4, kGridBack, kGridBack}, Plain{"no columns", 3, 0, kGridBack, kGridBack},
        Plain{"no columns, no background", 3, 0, 0, kBack}}) {
    SCOPED_TRACE(c.name);
    VGrid g;
    g.rows = c.rows;
    g.cols = c.cols;
    g.background = c.background;
    VMemory m(kW, kH, 16);
    fill(m, kBack);
    g.draw(m);
    VMemory want(kW, kH, 16);
    fill(want, c.want);
    EXPECT_EQ(differences(m, want), "");
  }
  {
    SCOPED_TRACE("3 rows, 4 columns");
    VGrid g;
    g.rows = 3;
    g.cols = 4;
    g.pen = VPen(1, 1, kInk);
    g.background = kGridBack;
    VMemory m(kW, kH, 16);
    VMemory other(2, 2, 16);
    drawObj.curMem = &other;
    g.draw(m);
    EXPECT_EQ(drawObj.curMem, &other);
    // Pen width 1, half width 0: the grid's box starts at (0, 0), is (right - left) - 1 + 2 wide
    // and (bottom - top) - 1 - 2 high; division i at start + (extent x i + i) / count, extent the
    // box's size - 1, and the closing line at the far edge.
    const int bw = (kW - 1) - 1 + 2, bh = (kH - 1) - 1 - 2;
    std::vector<int> ys, xs;
    for (int i = 0; i < 3; ++i) ys.push_back(((bh - 1) * i + i) / 3);
    ys.push_back(bh - 1);
    for (int i = 0; i < 4; ++i) xs.push_back(((bw - 1) * i + i) / 4);
    xs.push_back(bw - 1);
    EXPECT_EQ(ys, (std::vector<int>{0, 8, 17, 25}));
    EXPECT_EQ(xs, (std::vector<int>{0, 10, 20, 30, 39}));
    VMemory want(kW, kH, 16);
    fill(want, kGridBack);
    for (int y : ys)
      for (int x = 0; x < bw; ++x) want.setMemPixel(x, y, kInk);
    for (int x : xs)
      for (int y = 0; y < bh; ++y) want.setMemPixel(x, y, kInk);
    EXPECT_EQ(differences(m, want), "");
    dump(m, "chart_grid");
  }
  {
    SCOPED_TRACE("a broad pen");
    VGrid g;
    g.rows = 2;
    g.cols = 2;
    g.pen = VPen(1, 3, kInk);
    VMemory m(kW, kH, 16);
    g.draw(m);
    VMemory want(kW, kH, 16);
    VDraw d;
    d.curMem = &want;
    d.pen = g.pen;
    drawGrids(d, VRect(1, 1, (kW - 1) - 3 + 2, (kH - 1) - 3 - 2), 2, 2);
    EXPECT_EQ(differences(m, want), "");
  }
}

// A count of the project larger than the box draws what a line on every pixel row and column
// draws, without a line per division.
TEST_F(ChartTest, AGridOfMoreDivisionsThanPixelsLinesEveryPixel) {
  constexpr int kW = 24, kH = 20;
  const int bw = (kW - 1) - 1 + 2, bh = (kH - 1) - 1 - 2;
  for (int32_t n : {bh, bh + 1, 1000, INT32_MAX}) {
    SCOPED_TRACE(n);
    VGrid g;
    g.rows = n;
    g.cols = n == bh ? bw : n;
    g.pen = VPen(1, 1, kInk);
    VMemory m(kW, kH, 16);
    g.draw(m);
    VMemory want(kW, kH, 16);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) want.setMemPixel(x, y, kInk);
    EXPECT_EQ(differences(m, want), "");
  }
}

// A record's pen width beyond what a pen draws lays the box out with the width drawn.
TEST_F(ChartTest, AGridPenWidthBeyondTheStampsLaysOutTheBoxAsDrawn) {
  constexpr int kW = 30, kH = 24;
  struct WidthCase {
    int16_t width;
    int drawn;
  };
  for (const WidthCase c : {WidthCase{-23691, 1}, WidthCase{30115, 8}}) {
    SCOPED_TRACE(c.width);
    VGrid g;
    g.rows = 3;
    g.cols = 1000;
    g.pen = VPen(1, c.width, kInk);
    VMemory m(kW, kH, 16);
    g.draw(m);
    VMemory want(kW, kH, 16);
    VDraw d;
    d.curMem = &want;
    d.pen = VPen(1, c.drawn, kInk);
    const int bw = (kW - 1) - c.drawn + 2, bh = (kH - 1) - c.drawn - 2;
    drawGrids(d, VRect(c.drawn / 2, c.drawn / 2, bw, bh), 3, bw);
    EXPECT_EQ(differences(m, want), "");
  }
}

// A chart as a sampler's component draws it: grid, links and nodes of two channels.
TEST_F(ChartTest, AChartOfTwoChannelsForALook) {
  VMemory m(160, 100, 16);
  VGrid g;
  g.rows = 4;
  g.cols = 8;
  g.pen = VPen(2, 1, 0x8410);
  g.background = 0xFFFF;
  g.draw(m);
  const VPoint pts[2][6] = {{{5, 80}, {35, 60}, {65, 70}, {95, 30}, {125, 40}, {155, 20}},
                            {{5, 50}, {35, 50}, {65, 40}, {95, 55}, {125, 45}, {155, 60}}};
  const uint32_t styles[2] = {pb::channelStyle(1, 1, 7), pb::channelStyle(7, 0, 7)};
  const uint32_t colours[2] = {0xFD20, 0x001F};
  for (int c = 0; c < 2; ++c) {
    VGraphChannel ch;
    ch.style = styles[c];
    ch.pen = VPen(1, 2, colours[c]);
    ch.ex.nodeColour = c == 0 ? 0xF800 : 0x07E0;
    for (int k = 1; k < 6; ++k) {
      ch.drawLink(m, pts[c][k - 1], pts[c][k]);
      ch.drawNode(m, pts[c][k - 1].x, pts[c][k - 1].y);
    }
    ch.drawNode(m, pts[c][5].x, pts[c][5].y);
  }
  // The first channel's area reaches the bottom; its last node sits on its point.
  EXPECT_EQ(m.getMemPixel(100, 99), 0xFD20u);
  EXPECT_EQ(m.getMemPixel(155, 20), 0xF800u);
  EXPECT_EQ(m.getMemPixel(155, 60), 0x07E0u);
  dump(m, "chart_two_channels");
}

}  // namespace
}  // namespace channel_test
