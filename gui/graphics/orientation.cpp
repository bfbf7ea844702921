#include "gui/graphics/orientation.h"

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/graphics/VMemory.h"

namespace {

// The turns with the screen size and the direction taken once, so block copies do not look them
// up per pixel.
struct Turn {
  int w, h, mode;
  static Turn now() { return {system_info.lcdWidth, system_info.lcdHeight, vertModeOfPanel()}; }
  VPoint toVert(const VPoint& p) const {
    return mode == 0 ? VPoint(p.y, h - 1 - p.x) : VPoint(w - 1 - p.y, p.x);
  }
  VPoint toHorig(const VPoint& p) const {
    return mode == 0 ? VPoint(h - 1 - p.y, p.x) : VPoint(p.y, w - 1 - p.x);
  }
  VPoint flip(const VPoint& p) const { return VPoint(w - 1 - p.x, h - 1 - p.y); }
};

// Pixel by pixel, each memory at its own depth: a source pixel outside src reads 0, a target point
// outside the target is skipped. Only dirty rectangles pass here.
template <typename Map>
void copyThrough(VMemory& dst, const VMemory& src, const VRect& r, Map map) {
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x) {
      const VPoint t = map(VPoint(x, y));
      dst.setMemPixel(t.x, t.y, src.getMemPixel(x, y));
    }
  }
}

}  // namespace

int vertModeOfPanel() { return VertModes[static_cast<unsigned>(panelModel()) & 0xFF]; }

VPoint tranHorigToVertCoord(const VPoint& p) { return Turn::now().toVert(p); }
VPoint tranVertToHorigCoord(const VPoint& p) { return Turn::now().toHorig(p); }
VPoint tran2FlipDisp(const VPoint& p) { return Turn::now().flip(p); }
VPoint tran2VertByRect(const VPoint& p, const VSize& s) { return VPoint(s.height - 1 - p.y, p.x); }

void VMemory::copyBlockMemVerticalMode(const VMemory& src, const VRect& r) {
  const Turn t = Turn::now();
  copyThrough(*this, src, r, [t](const VPoint& p) { return t.toHorig(p); });
}

void VMemory::copyBlockMemFlipMode(const VMemory& src, const VRect& r) {
  const Turn t = Turn::now();
  copyThrough(*this, src, r, [t](const VPoint& p) { return t.flip(p); });
}

void VMemory::verticalRotate(const VMemory& src, const VRect& r) {
  const VSize s(r.width(), r.height());
  copyThrough(*this, src, r, [s](const VPoint& p) { return tran2VertByRect(p, s); });
}
