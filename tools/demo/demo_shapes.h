// The demo's screen "Shapes", reached through the screens menu: the editor's static drawings, one of
// each kind in a 120 x 80 box. A polyline with arrows at both ends, an arc, a rounded rectangle, a
// filled polygon, a pie, an ellipse, a straight scale, an arc scale, a vector picture and a picture.
// Shared by the demo writer and the tests that compare the screen with the drawing rules.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/screen_shapes.h"
#include "tools/projectbuilder/vectmaps.h"

namespace demo::shapes {

inline constexpr uint16_t kWin = 90;
inline constexpr uint32_t kColour = 0xEF7D;  // light grey: the labels read on it
inline constexpr int kBoxW = 120, kBoxH = 80;
inline constexpr int kColumnX[4] = {40, 200, 360, 520};
inline constexpr int kRowY[3] = {40, 170, 300};  // the top row leaves the BACK key's label free
inline constexpr uint32_t kInk = 0x0841, kBlue = 0x001F, kRed = 0xF800, kGreen = 0x07E0, kYellow = 0xFFE0,
                          kOrange = 0xFD20, kCyan = 0x07FF, kPurple = 0x8010;
// The picture's four upright bands.
inline constexpr uint16_t kBands[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};

// One drawing on the screen: its code and its record's description (rectangle in window coordinates).
struct Drawing {
  int32_t code;
  pb::ShapeDesc shape;  // the shapes and scales; for the vector picture its box
  std::u16string label;
};

inline pb::ShapeDesc box(uint16_t kind, int column, int row, uint32_t pen, int penWidth) {
  const int x = kColumnX[column], y = kRowY[row];
  pb::ShapeDesc s = pb::shapeDesc(kind, x, y, x + kBoxW - 1, y + kBoxH - 1, pen);
  s.penWidth = static_cast<int16_t>(penWidth);
  return s;
}
inline pb::ShapeDesc filled(pb::ShapeDesc s, uint32_t colour) {
  s.brushStyle = 1;
  s.brushFore = s.brushBack = colour;
  return s;
}

// The drawings of the component kinds, in screen order.
inline std::vector<Drawing> drawings() {
  std::vector<Drawing> d;
  pb::ShapeDesc line = box(pb::kShapePolyLine, 0, 0, kBlue, 2);
  line.points = {{8, 60}, {40, 12}, {80, 68}, {112, 20}};
  line.arrows = 0x0202;  // filled heads at both ends
  d.push_back({0x101, line, u"polyline 0x101\rarrows both ends"});
  pb::ShapeDesc arc = box(pb::kShapeArc, 1, 0, kRed, 2);
  arc.start = 30;
  arc.end = 300;
  d.push_back({0x102, arc, u"arc 0x102\r30 to 300 degrees"});
  pb::ShapeDesc rect = filled(box(pb::kShapeRect, 2, 0, kInk, 2), kYellow);
  rect.radius = 12;
  d.push_back({0x103, rect, u"rectangle 0x103\rrounded, radius 12"});
  pb::ShapeDesc polyg = filled(box(pb::kShapePolyg, 0, 1, kInk, 1), kGreen);
  polyg.points = {{60, 6}, {114, 72}, {6, 72}, {30, 40}};
  d.push_back({0x104, polyg, u"polygon 0x104\rfilled"});
  pb::ShapeDesc pie = filled(box(pb::kShapePie, 1, 1, kInk, 1), kOrange);
  pie.start = 0;
  pie.end = 250;
  d.push_back({0x105, pie, u"pie 0x105\r0 to 250 degrees"});
  d.push_back({0x106, filled(box(pb::kShapeElips, 2, 1, kInk, 2), kCyan), u"ellipse 0x106\rfilled"});
  pb::ShapeDesc scale = box(pb::kShapeLinearScale, 3, 1, kInk, 1);
  scale.divisions = 10;
  scale.orientation = 1;
  d.push_back({0x10a, scale, u"straight scale 0x10a\r10 divisions"});
  pb::ShapeDesc curve = box(pb::kShapeCurveScale, 0, 2, kPurple, 1);
  curve.divisions = 9;
  curve.tickLength = 12;
  curve.start = 180;
  curve.end = 360;
  d.push_back({0x10b, curve, u"arc scale 0x10b\r9 divisions"});
  return d;
}

// The vector picture's box and its map's shapes (design size the box's).
inline pb::CmpRect vectmapBox() {
  return {static_cast<int16_t>(kColumnX[1]), static_cast<int16_t>(kRowY[2]),
          static_cast<int16_t>(kColumnX[1] + kBoxW - 1), static_cast<int16_t>(kRowY[2] + kBoxH - 1)};
}
inline std::vector<pb::ShapeDesc> vectmapShapes() {
  pb::ShapeDesc back = pb::shapeDesc(pb::kShapeRect, 0, 0, kBoxW - 1, kBoxH - 1, kInk);
  back.brushStyle = 1;
  back.brushFore = back.brushBack = kCyan;
  pb::ShapeDesc disc = pb::shapeDesc(pb::kShapeElips, 30, 10, 89, 69, kRed);
  disc.penWidth = 3;
  disc.brushStyle = 1;
  disc.brushFore = disc.brushBack = kYellow;
  return {back, disc};
}
inline pb::CmpRect pictureBox() {
  return {static_cast<int16_t>(kColumnX[2]), static_cast<int16_t>(kRowY[2]),
          static_cast<int16_t>(kColumnX[2] + kBoxW - 1), static_cast<int16_t>(kRowY[2] + kBoxH - 1)};
}
// A 16-bit picture of the box's size in four upright bands.
inline pb::Picture bandsPicture() {
  pb::Picture p;
  p.width = kBoxW;
  p.height = kBoxH;
  p.bpp = 16;
  const uint32_t row = pb::pictureRowBytes(kBoxW, 16);
  p.pixels.assign(row * kBoxH, 0);
  for (int y = 0; y < kBoxH; ++y)
    for (int x = 0; x < kBoxW; ++x) {
      const uint16_t c = kBands[x * 4 / kBoxW];
      p.pixels[y * row + 2 * x] = static_cast<uint8_t>(c & 0xFF);
      p.pixels[y * row + 2 * x + 1] = static_cast<uint8_t>(c >> 8);
    }
  return p;
}

inline std::vector<Label> labels() {
  std::vector<Label> out;
  for (const Drawing& d : drawings())
    out.push_back(labelBelow(d.shape.left, d.shape.top, kBoxW, kBoxH, d.label));
  out.push_back(labelBelow(vectmapBox().left, vectmapBox().top, kBoxW, kBoxH, u"vector picture\r0x107"));
  out.push_back(labelBelow(pictureBox().left, pictureBox().top, kBoxW, kBoxH, u"picture 0x108\rfour bands"));
  return out;
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project&, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  for (const Drawing& d : drawings())
    w.components.push_back(placedComponent(d.code, next, records, [&](uint32_t at, uint32_t* end) {
      return pb::shapeCmpRecords(at, d.shape, end);
    }));
  w.components.push_back(placedComponent(0x107, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::vectmapCmpRecords(at, vectmapBox(), kBoxW, kBoxH, vectmapShapes(), end);
  }));
  w.components.push_back(placedComponent(0x108, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::pictureCmpRecords(at, pictureBox(), bandsPicture(), 16, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"SHAPE", u"shapes and pictures", build, labels}; }

}  // namespace demo::shapes
