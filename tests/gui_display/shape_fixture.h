// What the shape and vector-map tests share: records written by the project builder at chosen
// offsets of a project file that is opened as the run time opens it, the shape makers registered,
// and 16-bit canvases that drawObj draws into.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/display/VCmpStatic.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VVecmap.h"
#include "tests/gui_graphics_draw/draw_fixture.h"
#include "tests/support/board_dir.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace shapes_test {

namespace pb = project_builder;
using drawtest::Pixels;
using drawtest::setPixels;

constexpr uint32_t kInk = 0xF800, kPaint = 0x07E0;

inline pb::ShapeDesc shape(uint16_t kind, int l, int t, int r, int b) {
  return pb::shapeDesc(kind, l, t, r, b, kInk);
}

inline pb::ShapeDesc withPen(pb::ShapeDesc s, int style, int width) {
  s.penStyle = static_cast<uint8_t>(style);
  s.penWidth = static_cast<int16_t>(width);
  return s;
}

inline pb::ShapeDesc withBrush(pb::ShapeDesc s, uint32_t style, uint32_t fore = kPaint) {
  s.brushStyle = style;
  s.brushFore = fore;
  s.brushBack = 0xFFFF;
  return s;
}

inline pb::ShapeDesc withPoints(pb::ShapeDesc s, std::vector<pb::ShapePoint> pts) {
  s.points = std::move(pts);
  return s;
}

class ShapeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    registerShapeMakers();
    const auto end = pb::chainEnd(project_);
    ASSERT_TRUE(end.has_value());
    base_ = static_cast<int>((*end + 3) & ~3u) + 128;
    useCanvas(64, 48);
  }
  void TearDown() override {
    closeProject();
    drawObj.curMem = nullptr;
  }

  static void closeProject() {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
  }

  // Writes the records (offsets from base()) into the project file and opens it as pfile; the file
  // ends with the last record.
  void open(const std::vector<pb::RawRecord>& records) {
    closeProject();
    std::vector<pb::RawRecord> placed = records;
    for (pb::RawRecord& r : placed) r.offset += static_cast<uint32_t>(base_);
    const std::string path = dir_ + "/HMI0.hmi";
    std::string error;
    ASSERT_TRUE(pb::writeWithRecords(project_, placed, path, &error)) << error;
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
  }
  // One shape record at base(); its file offset.
  int openShape(const pb::ShapeDesc& s) {
    open({{0, pb::shapeRecord(s)}});
    return base_;
  }
  // A map and its shapes at base(); its file offset.
  int openMap(uint16_t w, uint16_t h, const std::vector<pb::ShapeDesc>& shapes) {
    const std::vector<uint8_t> block = pb::vectmapBlock(w, h, shapes);
    EXPECT_FALSE(block.empty());
    open({{0, block}});
    return base_;
  }

  void useCanvas(int w, int h) {
    canvas.init(w, h, 16, 0);
    drawObj.curMem = &canvas;
  }
  Pixels drawn() const { return setPixels(canvas); }

  // A reference drawn from the rules with a drawing object of the test's own into a canvas of the
  // same size.
  template <class F>
  VMemory reference(const VPen& pen, const VBrush& brush, F&& draw) const {
    VMemory m(canvas.width, canvas.height, 16);
    m.clrMemory();
    VDraw d;
    d.curMem = &m;
    d.pen = pen;
    d.brush = brush;
    draw(d);
    return m;
  }
  static bool samePixels(const VMemory& a, const VMemory& b) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.getMemPixel(x, y) != b.getMemPixel(x, y)) return false;
    return true;
  }

  int base() const { return base_; }

  pb::Project project_;
  VMemory canvas;
  test_support::BoardDir folder_{"w2shape"};
  std::string dir_;
  int base_ = 0;
};

}  // namespace shapes_test
