// The demo's screen "Shapes" end to end: servo boots the real datahub and gui on a board with the
// demo project, the screen is opened through the MORE key and the screens menu, and every drawing's
// box in the frame buffer equals, pixel for pixel, the drawing made here from the rules with the
// drawing primitives: each shape drawn at its local rectangle into a memory of its size and laid
// over the window's colour where it is not 0, the vector picture's shapes likewise, the picture's
// bands as they stand. The dump and the reference are kept as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VPolygon.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/wait.h"
#include "tools/board/board_tool.h"
#include "tools/demo/demo_more.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace sh = demo::shapes;
using namespace std::chrono_literals;
using test_support::waitFor;

std::vector<VPoint> pointsOf(const project_builder::ShapeDesc& s) {
  std::vector<VPoint> v;
  for (const auto& p : s.points) v.emplace_back(p.x, p.y);
  return v;
}

// One drawing by the rules of its kind, at its local rectangle (0, 0, w, h).
void drawByRules(VDraw& d, const project_builder::ShapeDesc& s) {
  const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
  const VRect local(0, 0, w, h);
  d.pen = VPen(s.penStyle, s.penWidth, s.penColour);
  d.brush = VBrush(s.brushStyle, s.brushFore, s.brushBack);
  namespace pb = project_builder;
  switch (s.kind) {
    case pb::kShapePolyLine: {
      const auto v = pointsOf(s);
      d.drawPolyline(v.data(), static_cast<int>(v.size()), false);
      d.pen.style = 1;
      drawArrows(d, v[v.size() - 2], v.back(), s.arrows & 0xFF);
      drawArrows(d, v[1], v[0], s.arrows >> 8);
      break;
    }
    case pb::kShapeArc:
      d.brush.style = 0;
      drawArcPie(d, local, s.start, s.end, false);
      break;
    case pb::kShapeRect:
      // The radius is at most min(w, h) / 3 - 1 and the pen is narrower.
      drawRoundRect(d, local, std::min<int>(s.radius, std::min(w, h) / 3 - 1));
      break;
    case pb::kShapePolyg: {
      const auto v = pointsOf(s);
      VPolygon poly;
      poly.setPointArr(v.data(), static_cast<int>(v.size()));
      d.fillPolygon(poly, local, 1);
      // The lowest row's run: the demo's polygon has its bottom edge from point 1 to point 2.
      const int lo = std::min(v[1].x, v[2].x), hi = std::max(v[1].x, v[2].x);
      d.fillinLine(lo, v[1].y, hi - lo + 1, local, 1);
      d.drawPolyline(v.data(), static_cast<int>(v.size()), true);
      break;
    }
    case pb::kShapePie:
      drawArcPie(d, local, s.start, s.end, true);
      break;
    case pb::kShapeElips:
      drawEllipse(d, 0, 0, w, h, VRect::Zero(), 0);
      break;
    case pb::kShapeLinearScale:
      drawGrids(d, local, (s.orientation & 1) ? 0 : s.divisions, (s.orientation & 1) ? s.divisions : 0);
      break;
    case pb::kShapeCurveScale:
      // A partial sweep: one tick more than the divisions.
      drawCurveScale(d, local, VArc{s.start, s.end}, s.divisions + 1, s.tickLength, 1, 0, 0, 0, 0);
      break;
    default:
      break;
  }
}

class ShapesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, false, &error))
        << error;
    ASSERT_TRUE(demo_.showsState(demo::kLampPlc0, 0, 20s)) << demo_.console();
    ASSERT_TRUE(demo_.openMoreScreen(sh::kWin, int(sh::kColour), &error)) << error << demo_.console();
    fs::create_directories(SCREEN_DUMP_DIR);
    system_info.colorBits = 16;
    VDraw::initPenTemplate();
  }
  void TearDown() override { demo_.end(); }

  DemoRun demo_;
};

// The box's reference: what draw leaves in a cleared memory of w x h, over the window's colour.
void layOver(std::vector<uint16_t>& ref, int x0, int y0, int w, int h,
             const std::function<void(VDraw&)>& draw) {
  VMemory local(w, h + 4, 16);
  local.clrMemory();
  VDraw d;
  d.curMem = &local;
  draw(d);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const VColor c = local.getMemPixel(x, y);
      if (c != 0) ref[static_cast<size_t>((y0 + y) * demo::kScreenW + x0 + x)] = static_cast<uint16_t>(c);
    }
}

TEST_F(ShapesEndToEnd, EveryDrawingEqualsItsRules) {
  std::vector<uint16_t> ref(static_cast<size_t>(demo::kScreenW * demo::kScreenH), sh::kColour);
  struct Box {
    int left, top;
    std::string what;
  };
  std::vector<Box> boxes;
  for (const sh::Drawing& dr : sh::drawings()) {
    layOver(ref, dr.shape.left, dr.shape.top, sh::kBoxW, sh::kBoxH,
            [&](VDraw& d) { drawByRules(d, dr.shape); });
    boxes.push_back({dr.shape.left, dr.shape.top, "code " + std::to_string(dr.code)});
  }
  const auto map = sh::vectmapBox();
  layOver(ref, map.left, map.top, sh::kBoxW, sh::kBoxH, [&](VDraw& d) {
    for (const auto& s : sh::vectmapShapes()) {
      // Each map shape at its own place in the picture (design size = the box: no re-laying).
      const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
      d.pen = VPen(s.penStyle, s.penWidth, s.penColour);
      d.brush = VBrush(s.brushStyle, s.brushFore, s.brushBack);
      if (s.kind == project_builder::kShapeElips)
        drawEllipse(d, s.left, s.top, w, h, VRect::Zero(), 0);
      else  // radius 0, below the pen width: the plain rectangle
        drawRect(d, s.left, s.top, w, h);
    }
  });
  boxes.push_back({map.left, map.top, "vector picture"});
  const auto pic = sh::pictureBox();
  for (int y = 0; y < sh::kBoxH; ++y)
    for (int x = 0; x < sh::kBoxW; ++x)
      ref[static_cast<size_t>((pic.top + y) * demo::kScreenW + pic.left + x)] = sh::kBands[x * 4 / sh::kBoxW];
  boxes.push_back({pic.left, pic.top, "picture"});

  // Every box as the rules draw it; the screen settles once every drawing is on it.
  auto differing = [&](const std::vector<uint16_t>& s, const Box& b) {
    int n = 0;
    for (int y = b.top; y < b.top + sh::kBoxH; ++y)
      for (int x = b.left; x < b.left + sh::kBoxW; ++x) {
        const size_t i = static_cast<size_t>(y * demo::kScreenW + x);
        if (s[i] != ref[i]) ++n;
      }
    return n;
  };
  std::vector<uint16_t> seen;
  waitFor(
      [&] {
        seen = demo_.screen();
        if (seen.empty()) return false;
        for (const Box& b : boxes)
          if (differing(seen, b) != 0) return false;
        return true;
      },
      10s);
  ASSERT_FALSE(seen.empty());
  std::string error;
  EXPECT_TRUE(
      board_tool::dumpFrameBuffer(demo_.board.root(), std::string(SCREEN_DUMP_DIR) + "/shapes.png", &error))
      << error;
  test_support::Picture want;
  want.width = demo::kScreenW;
  want.height = demo::kScreenH;
  for (uint16_t c : ref)
    for (uint8_t v : test_support::rgbOf565(c)) want.rgb.push_back(v);
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/shapes_reference.png", want));
  for (const Box& b : boxes) {
    EXPECT_EQ(differing(seen, b), 0) << b.what << " at " << b.left << ", " << b.top;
    for (int y = b.top, shown = 0; y < b.top + sh::kBoxH && shown < 12; ++y)
      for (int x = b.left; x < b.left + sh::kBoxW && shown < 12; ++x) {
        const size_t i = static_cast<size_t>(y * demo::kScreenW + x);
        if (seen[i] != ref[i]) {
          ++shown;
          ADD_FAILURE() << "(" << x - b.left << ", " << y - b.top << ") shows " << std::hex << seen[i]
                        << " not " << ref[i] << std::dec;
        }
      }
  }
}

}  // namespace
}  // namespace gui_program_test
