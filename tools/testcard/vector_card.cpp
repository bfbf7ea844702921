// The vector card: one vector map of the six basic shapes read from a project file of its own,
// drawn at its design size and again after it is laid out for twice that size.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VTempHeap.h"
#include "gui/display/VCmpStatic.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VVecmap.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/testcard.h"

namespace testcard {

namespace pb = project_builder;

namespace {

// Takes shape descriptors through a real project file and back onto the card. vectmapCardShapes
// builds the descriptors, and drawVectmapCard packs them into one record placed at the project's
// chain end, writes the file and opens it as the global pfile. The map is then initialised from
// that same offset, so the writing and reading sides must agree on it.
pb::ShapeDesc shape(uint16_t kind, int l, int t, int r, int b, uint32_t pen = kVecCardPen) {
  return pb::shapeDesc(kind, l, t, r, b, pen);
}

pb::ShapeDesc filled(pb::ShapeDesc s, uint32_t colour) {
  s.brushStyle = 1;
  s.brushFore = colour;
  s.brushBack = colour;
  return s;
}

}  // namespace

std::vector<pb::ShapeDesc> vectmapCardShapes() {
  pb::ShapeDesc line = shape(pb::kShapePolyLine, 1, 1, 32, 23);
  line.points = {{2, 20}, {15, 3}, {29, 20}};
  line.arrows = 0x0202;
  pb::ShapeDesc arc = shape(pb::kShapeArc, 34, 1, 65, 23);
  arc.end = 180;
  pb::ShapeDesc rect = filled(shape(pb::kShapeRect, 1, 26, 32, 48), kVecCardRect);
  rect.radius = 6;
  pb::ShapeDesc polyg = filled(shape(pb::kShapePolyg, 34, 26, 65, 48), kVecCardPolyg);
  // Points count from the corner of the shape's own box: this box starts at x = 34, yet its points
  // run from 2 to 29.
  polyg.points = {{2, 20}, {16, 2}, {29, 20}};
  pb::ShapeDesc pie = filled(shape(pb::kShapePie, 67, 26, 98, 48, kVecCardPiePen), kVecCardPie);
  pie.penWidth = 3;
  pie.end = 270;
  return {line, arc, filled(shape(pb::kShapeElips, 67, 1, 98, 23), kVecCardEllipse), rect, polyg, pie};
}

bool drawVectmapCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16) return false;
  const CardFolder folder("vectorcard");
  if (!folder.made(error)) return false;
  const pb::Project p;
  const auto end = pb::chainEnd(p);
  const std::string hmi = folder.path() + "/vector.hmi";
  if (!end || !pb::writeWithRecords(p, {{*end, pb::vectmapBlock(100, 50, vectmapCardShapes())}}, hmi, error))
    return false;
  pfile = std::fopen(hmi.c_str(), "rb");
  // The heap is created only once the file is open, and drawing needs both.
  const bool ok = pfile != nullptr && tempHeapObj.create(VTempHeap::sizeFor(0)) == 1;
  if (ok) {
    registerShapeMakers();
    VMemory* saved = drawObj.curMem;
    drawObj.curMem = &m;
    // The map's scope ends with this block, so it is destroyed before the temp heap goes and the
    // file is closed.
    VVectmap map;
    map.init(static_cast<int>(*end), VRect(0, 0, 100, 50));
    map.show(kVecCardX, kVecCardY);
    map.modify(VRect(0, 0, 200, 100));
    map.show(kVecCardX, kVecCardY2);
    drawObj.curMem = saved;
  } else if (error) {
    *error = "cannot open " + hmi;
  }
  tempHeapObj.destroy();
  if (pfile != nullptr) std::fclose(pfile);
  // Cleared so that no later code finds a closed file in the global.
  pfile = nullptr;
  return ok;
}

}  // namespace testcard
