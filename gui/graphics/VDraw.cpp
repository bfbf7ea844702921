/*
 * Draws pens, lines and dots into the memory curMem points to, and computes the row tables for
 * circles and ellipses. drawLine() picks a rasteriser by direction, style and width: thin pens
 * plot single pixels, while broad ones fill runs or lay a disc stamp along the path.
 * updatePenPlateMem() must select and colour that stamp before layStamp() copies it. Dashed lines
 * read a 24-bit mask at dashPos, which the object keeps from one line to the next, so that a
 * pattern runs on through joined segments. curPoint likewise links successive lineTo() calls.
 */
#include "gui/graphics/VDraw.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/pixel_io.h"

namespace {

constexpr uint32_t bitTable(int i) { return 1u << i; }

}  // namespace

// ---- tables ---------------------------------------------------------------------------------------

constinit uint32_t VDraw::BitMask[32] = {
    bitTable(0),  bitTable(1),  bitTable(2),  bitTable(3),  bitTable(4),  bitTable(5),  bitTable(6),
    bitTable(7),  bitTable(8),  bitTable(9),  bitTable(10), bitTable(11), bitTable(12), bitTable(13),
    bitTable(14), bitTable(15), bitTable(16), bitTable(17), bitTable(18), bitTable(19), bitTable(20),
    bitTable(21), bitTable(22), bitTable(23), bitTable(24), bitTable(25), bitTable(26), bitTable(27),
    bitTable(28), bitTable(29), bitTable(30), bitTable(31)};

// Indexed by penKind(), which stays within 0-5. The dash walks read bits 0 to 23, one at a time
// and starting again after the last; kind 0 draws nothing and kind 1 is treated as solid without
// reading its mask.
const uint32_t PenStyleMasks[6] = {0x000000, 0xFFFFFF, 0x777777, 0x555555, 0x5D75D7, 0x575757};

// clang-format off
const uint32_t dense1_pat[8] = {0x80808080, 0, 0, 0, 0x08080808, 0, 0, 0};
const uint32_t dense2_pat[8] = {0x80808080, 0, 0x08080808, 0, 0x80808080, 0, 0x08080808, 0};
const uint32_t dense3_pat[8] = {0x88888888, 0, 0x22222222, 0, 0x88888888, 0, 0x22222222, 0};
const uint32_t dense4_pat[8] = {0x88888888, 0x22222222, 0x88888888, 0x22222222,
                                0x88888888, 0x22222222, 0x88888888, 0x22222222};
const uint32_t cross1_pat[8] = {0x88888888, 0x55555555, 0x22222222, 0x55555555,
                                0x88888888, 0x55555555, 0x22222222, 0x55555555};
const uint32_t cross2_pat[8] = {0x15151515, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA,
                                0x51515151, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA};
const uint32_t cross3_pat[8] = {0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA,
                                0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA};
const uint32_t cross4_pat[8] = {0x77777777, 0xAAAAAAAA, 0xDDDDDDDD, 0xAAAAAAAA,
                                0x77777777, 0xAAAAAAAA, 0xDDDDDDDD, 0xAAAAAAAA};
const uint32_t dense8_pat[8] = {0x77777777, 0xDDDDDDDD, 0x77777777, 0xDDDDDDDD,
                                0x77777777, 0xDDDDDDDD, 0x77777777, 0xDDDDDDDD};
const uint32_t dense7_pat[8] = {0x77777777, 0xFFFFFFFF, 0xDDDDDDDD, 0xFFFFFFFF,
                                0x77777777, 0xFFFFFFFF, 0xDDDDDDDD, 0xFFFFFFFF};
const uint32_t dense6_pat[8] = {0x7F7F7F7F, 0xFFFFFFFF, 0xF7F7F7F7, 0xFFFFFFFF,
                                0x7F7F7F7F, 0xFFFFFFFF, 0xF7F7F7F7, 0xFFFFFFFF};
const uint32_t dense5_pat[8] = {0x7F7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                0xF7F7F7F7, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
const uint32_t rightdiag1_pat[8] = {0x11111111, 0x22222222, 0x44444444, 0x88888888,
                                    0x11111111, 0x22222222, 0x44444444, 0x88888888};
const uint32_t leftdiag1_pat[8] = {0x88888888, 0x44444444, 0x22222222, 0x11111111,
                                   0x88888888, 0x44444444, 0x22222222, 0x11111111};
const uint32_t rightdiag2_pat[8] = {0x66666666, 0xCCCCCCCC, 0x99999999, 0x33333333,
                                    0x66666666, 0xCCCCCCCC, 0x99999999, 0x33333333};
const uint32_t leftdiag2_pat[8] = {0x99999999, 0xCCCCCCCC, 0x66666666, 0x33333333,
                                   0x99999999, 0xCCCCCCCC, 0x66666666, 0x33333333};
const uint32_t rightdiag3_pat[8] = {0x38383838, 0x70707070, 0xE0E0E0E0, 0xC1C1C1C1,
                                    0x83838383, 0x07070707, 0x0E0E0E0E, 0x1C1C1C1C};
const uint32_t leftdiag3_pat[8] = {0x70707070, 0x38383838, 0x1C1C1C1C, 0x0E0E0E0E,
                                   0x07070707, 0x83838383, 0xC1C1C1C1, 0xE0E0E0E0};
const uint32_t vert1_pat[8] = {0x11111111, 0x11111111, 0x11111111, 0x11111111,
                               0x11111111, 0x11111111, 0x11111111, 0x11111111};
const uint32_t horiz1_pat[8] = {0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF};
const uint32_t vert2_pat[8] = {0x55555555, 0x55555555, 0x55555555, 0x55555555,
                               0x55555555, 0x55555555, 0x55555555, 0x55555555};
const uint32_t horiz2_pat[8] = {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF};
const uint32_t vert3_pat[8] = {0x33333333, 0x33333333, 0x33333333, 0x33333333,
                               0x33333333, 0x33333333, 0x33333333, 0x33333333};
const uint32_t horiz3_pat[8] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
const uint32_t skewblock1_pat[8] = {0x20202020, 0x10101010, 0x08080808, 0x04040404,
                                    0x06060606, 0x09090909, 0x90909090, 0x60606060};
const uint32_t vertblock1_pat[8] = {0xFFFFFFFF, 0x80808080, 0x80808080, 0x80808080,
                                    0xFFFFFFFF, 0x08080808, 0x08080808, 0x08080808};

// Indexed by the low five bits of the brush style. Entries 0, 1 and 28 to 31 have no pattern, so a
// user of getBrushPatCell() must be ready for null.
const uint32_t* const pat_tbl[32] = {
    nullptr,        nullptr,        dense1_pat,     dense2_pat,     dense3_pat,     dense4_pat,
    cross1_pat,     cross2_pat,     cross3_pat,     cross4_pat,     dense8_pat,     dense7_pat,
    dense6_pat,     dense5_pat,     rightdiag1_pat, leftdiag1_pat,  rightdiag2_pat, leftdiag2_pat,
    rightdiag3_pat, leftdiag3_pat,  vert1_pat,      horiz1_pat,     vert2_pat,      horiz2_pat,
    vert3_pat,      horiz3_pat,     skewblock1_pat, vertblock1_pat, nullptr,        nullptr,
    nullptr,        nullptr};
// clang-format on

namespace {

// Centred disc runs of the stamps of widths 2-8, top row first.
constexpr uint8_t kDiscRuns[9][8] = {
    {},
    {},
    {2, 2},
    {3, 3, 3},
    {2, 4, 4, 2},
    {3, 5, 5, 5, 3},
    {2, 4, 6, 6, 4, 2},
    {3, 5, 7, 7, 7, 5, 3},
    {2, 6, 6, 8, 8, 6, 6, 2},
};

// The stamps' pixels: n x n x 4 bytes for stamp size n, room for 32 bits a pixel. The 1 x 1 stamp
// of thin pens is never painted, so it shares the 2 x 2 stamp's buffer.
alignas(4) uint8_t penTemBuf2[16];
alignas(4) uint8_t penTemBuf3[36];
alignas(4) uint8_t penTemBuf4[64];
alignas(4) uint8_t penTemBuf5[100];
alignas(4) uint8_t penTemBuf6[144];
alignas(4) uint8_t penTemBuf7[196];
alignas(4) uint8_t penTemBuf8[256];
uint8_t* const kStampBufs[8] = {penTemBuf2, penTemBuf2, penTemBuf3, penTemBuf4,
                                penTemBuf5, penTemBuf6, penTemBuf7, penTemBuf8};

}  // namespace

// The stamps before the drawing object, so that it finds them built.
VDraw::VPenTemplate VDraw::PenTemplate;
VDraw drawObj;

// ---- the object -----------------------------------------------------------------------------------

VDraw::VDraw() {
  for (int i = 0; i < 32; ++i) BitMask[i] = 1u << i;
}

void VDraw::VPenTemplate::initPenTemplate() {
  // The depth is read at the time of the call; a later change of colorBits reaches these stamps
  // only when this runs again.
  const int bpp = system_info.colorBits;
  const int depth = bpp >= 1 && bpp <= 32 ? bpp : 0;
  for (int i = 0; i < kStamps; ++i) {
    stamps[i].setMemPtr(kStampBufs[i]);
    stamps[i].setMemParam(i + 1, i + 1, depth);
    stamps[i].clrMemory();
    colours[i] = 0;
  }
}

// Gives this set stamps in memory of its own, for a depth that may differ from the screen's. A
// depth outside 1-32 is turned down before anything is changed.
bool VDraw::VPenTemplate::initOwnPenTemplate(int depth) {
  if (depth < 1 || depth > 32) return false;
  // Stamp i holds (i + 1)^2 pixels of up to 4 bytes; the first two share a 2 x 2 buffer size.
  size_t at[kStamps + 1] = {};
  for (int i = 0; i < kStamps; ++i) {
    const size_t side = static_cast<size_t>(std::max(i + 1, 2));
    // Offsets run on from stamp to stamp: 0, 16, 32, 68 and so on, up to a total of 828 bytes.
    // Four bytes a pixel suffice for every depth accepted above.
    at[i + 1] = at[i] + side * side * 4;
  }
  // The nothrow form reports a lack of memory as null, which becomes false here instead of an
  // exception.
  own_.reset(new (std::nothrow) uint8_t[at[kStamps]]);
  if (own_ == nullptr) return false;
  for (int i = 0; i < kStamps; ++i) {
    stamps[i].setMemPtr(own_.get() + at[i]);
    stamps[i].setMemParam(i + 1, i + 1, depth);
    stamps[i].clrMemory();
    colours[i] = 0;
  }
  return true;
}

void VDraw::initPenTemplate() { PenTemplate.initPenTemplate(); }

void VDraw::copyToFrmbuf(int x, int y, int bits, int count) {
  VMemory* m = curMem;
  uint8_t* p = m != nullptr ? m->getCurBufPtr(x, y) : nullptr;
  if (p == nullptr) return;
  // bits holds 32 pixels and a shift by 32 or more is undefined, hence the first limit. The second
  // stops at the right edge: x = 630 in a memory 640 wide leaves 10 pixels.
  if (count > 32) count = 32;
  if (count > m->width - x) count = m->width - x;
  const uint32_t b = static_cast<uint32_t>(bits);
  const uint32_t back = brush.back, fore = brush.fore;
  if (m->bitsPerPixel == 16) {
    // The lowest bit belongs to the leftmost pixel. A set bit takes the brush's back colour and a
    // clear one its fore colour; depths other than 16 and 8 bits draw nothing.
    for (int k = 0; k < count; ++k, p += 2) pix::store16(p, ((b >> k) & 1) ? back : fore);
  } else if (m->bitsPerPixel == 8) {
    for (int k = 0; k < count; ++k) p[k] = static_cast<uint8_t>(((b >> k) & 1) ? back : fore);
  }
}

void VTransparentDraw::copyToFrmbuf(int x, int y, int bits, int count) {
  VMemory* m = curMem;
  uint8_t* p = m != nullptr ? m->getCurBufPtr(x, y) : nullptr;
  if (p == nullptr) return;
  if (count > 32) count = 32;
  if (count > m->width - x) count = m->width - x;
  const uint32_t b = static_cast<uint32_t>(bits);
  const uint32_t back = brush.back, fore = brush.fore;
  if (m->bitsPerPixel == 16) {
    for (int k = 0; k < count; ++k, p += 2) {
      const uint32_t c = ((b >> k) & 1) ? back : fore;
      // The test is on the colour chosen, not on the bit, so either brush colour lets the picture
      // below show through when it is 0.
      if (c != 0) pix::store16(p, c);
    }
  } else if (m->bitsPerPixel == 8) {
    for (int k = 0; k < count; ++k) {
      const uint32_t c = ((b >> k) & 1) ? back : fore;
      if (c != 0) p[k] = static_cast<uint8_t>(c);
    }
  }
}

// ---- pens and stamps ------------------------------------------------------------------------------

// Project records and user macros can carry styles 6-15; there are only six masks, and a line
// that the operator asked for should still show, so they draw solid.
int VDraw::penKind() const {
  const int s = pen.style & 15;
  return s > 5 ? 1 : s;
}

// Widths beyond the eight stamps draw with the widest one; zero and negative widths draw thin, so
// a visible pen always leaves its one-pixel line, along an axis as on a slope.
int VDraw::penWidth() const {
  const int w = pen.width;
  return w < 1 ? 1 : (w > 8 ? 8 : w);
}

// penKind() has already folded the styles without a mask into 1, so the index cannot leave the
// table.
uint32_t VDraw::getPenStyleMask() const { return PenStyleMasks[penKind()]; }

const uint32_t* VDraw::getBrushPatCell() const { return pat_tbl[brush.style & 31]; }

void VDraw::updatePenPlateMem() {
  const int w = penWidth();
  // A thin pen uses no stamp, and penPlate keeps whatever it pointed to before.
  if (w <= 1) return;
  const int i = w - 1;
  penPlate = &stampSet->stamps[i];
  const uint32_t colour = pen.colour;
  // The stamp still has this colour from an earlier line, so painting is skipped; penPlate was set
  // above and is valid either way.
  if (stampSet->colours[i] == colour) return;
  stampSet->colours[i] = colour;
  // setMemPixel() has to write into the stamp, so the stamp is made the target for the loop and
  // the caller's memory is put back afterwards.
  VMemory* const saved = curMem;
  curMem = penPlate;
  for (int row = 0; row < w; ++row) {
    const int run = kDiscRuns[w][row];
    // Each run is centred in its row: for w = 4 the first row has a run of 2 that starts at column
    // 1, and the second a run of 4 at column 0.
    curMem->setMemPixel((w - run) / 2, row, colour, run);
  }
  curMem = saved;
}

// The stamp is placed only where some of it can land, so coordinates far outside the memory never
// reach the 16-bit points of bitBlt.
void VDraw::layStamp(int x, int y) {
  if (penPlate == nullptr || curMem == nullptr) return;
  const int w = penPlate->width;
  // At x = -w the stamp's last column is -1, just outside; at -w + 1 one column still shows.
  if (x <= -w || y <= -w || x >= curMem->width || y >= curMem->height) return;
  bitBlt(*penPlate, *curMem, VPoint(0, 0), VPoint(x, y), w, w, RopTransparent, nullptr);
}

void VDraw::runAt(int x, int y, int n, VColor c) {
  if (y < 0 || curMem == nullptr) return;
  if (x < 0) {
    // Cuts off the part left of column 0: x = -3 with n = 10 leaves 7 pixels from column 0. The
    // right and bottom limits are not tested here.
    n += x;
    x = 0;
  }
  if (n > 0) curMem->setMemPixel(x, y, c, n);
}

void VDraw::plot(int x, int y) {
  // Negative positions are dropped here, before setMemPixel() sees them; the right and bottom
  // limits are not tested.
  if (x >= 0 && y >= 0 && curMem != nullptr) curMem->setMemPixel(x, y, pen.colour);
}

// ---- dash walks -----------------------------------------------------------------------------------

// Thin walk: each point tests the mask bit at dashPos and advances it, except the last point of the
// segment, which shares its position with the first point of the next one.
struct VDraw::ThinWalk {
  VDraw& d;
  uint32_t mask;
  explicit ThinWalk(VDraw& draw) : d(draw), mask(draw.getPenStyleMask()) {}
  void visit(int x, int y, bool last) {
    // Taken as unsigned, the position gives a remainder of 0 to 23 even if dashPos is negative,
    // and the increment below may wrap round without undefined behaviour.
    if ((mask & BitMask[static_cast<unsigned>(d.dashPos) % 24u]) != 0) d.plot(x, y);
    if (!last) d.dashPos = static_cast<int>(static_cast<unsigned>(d.dashPos) + 1u);
  }
};

// Broad walk: one mask bit covers w consecutive stamp positions; a set bit followed by a clear one
// gives one stamp (a dot as wide as the pen), consecutive set bits join into a stroke.
struct VDraw::BroadWalk {
  VDraw& d;
  uint32_t mask;
  int w;
  int countdown = 0;
  bool follow = false;
  BroadWalk(VDraw& draw, int width) : d(draw), mask(draw.getPenStyleMask()), w(width) {}
  bool bit() const { return (mask & BitMask[static_cast<unsigned>(d.dashPos) % 24u]) != 0; }
  void visit(int x, int y, bool last) {
    // The mask is consulted once in w visits: with w = 3 at visits 0, 3 and 6. The visits between
    // only repeat the decision held in follow.
    if (countdown == 0) {
      const bool t = bit();
      if (!last) d.dashPos = static_cast<int>(static_cast<unsigned>(d.dashPos) + 1u);
      if (t) {
        d.layStamp(x, y);
        // dashPos has already moved on, so this looks at the next bit. If it is set too, the w - 1
        // visits between are stamped as well and close the gap.
        follow = bit();
      } else {
        follow = false;
      }
      countdown = w;
    } else if (follow) {
      d.layStamp(x, y);
    }
    --countdown;
  }
};

namespace {

// The Bresenham walk from (x1, y1) to (x2, y2) in the order given, both ends visited; ties and
// single points step along x. The error terms are 64-bit so that any int coordinates are safe.
template <typename Visit>
void bresenham(int x1, int y1, int x2, int y2, Visit&& visit) {
  const int sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
  const int sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
  const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
  const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
  int x = x1, y = y1;
  if (dx >= dy) {
    // From (0, 0) to (4, 2) e starts at 0 and the walk visits (0, 0), (1, 1), (2, 1), (3, 2) and
    // (4, 2). When both ends are the same point, the first visit is also the last.
    int64_t e = 2 * dy - dx;
    for (;;) {
      const bool last = x == x2;
      visit(x, y, last);
      if (last) break;
      if (e >= 0) {
        y += sy;
        e += 2 * (dy - dx);
      } else {
        e += 2 * dy;
      }
      x += sx;
    }
  } else {
    int64_t e = 2 * dx - dy;
    for (;;) {
      const bool last = y == y2;
      visit(x, y, last);
      if (last) break;
      if (e >= 0) {
        x += sx;
        e += 2 * (dx - dy);
      } else {
        e += 2 * dx;
      }
      y += sy;
    }
  }
}

}  // namespace

// ---- rasterisers ----------------------------------------------------------------------------------

// The dashed form of an axis line: the points from `from` to `to` along the axis (left to right or
// downwards) at `across` on the other axis, thin or as stamps centred on the thin line.
void VDraw::dashAxisLine(int from, int to, int across, bool horizontal) {
  const int w = penWidth(), hw = w / 2;
  auto walkWith = [&](auto& walk, int off) {
    // from must not exceed to, since only k == to ends the loop. Leaving before the increment
    // keeps k from overflowing when to is the largest int.
    for (int k = from;; ++k) {
      if (horizontal)
        walk.visit(k - off, across - off, k == to);
      else
        walk.visit(across - off, k - off, k == to);
      if (k == to) break;
    }
  };
  if (w <= 1) {
    ThinWalk walk(*this);
    walkWith(walk, 0);
    return;
  }
  updatePenPlateMem();
  BroadWalk walk(*this, w);
  walkWith(walk, hw);
}

void VDraw::drawHorizontalLine(int x1, int x2, int y) {
  if (curMem == nullptr) return;
  // Sorting the ends means that a dashed horizontal line is walked from left to right whichever
  // way the caller gave it.
  const int xs = x1 < x2 ? x1 : x2, xe = x1 < x2 ? x2 : x1;
  if (penKind() != 1) {
    dashAxisLine(xs, xe, y, true);
    return;
  }
  const int w = penWidth(), hw = w / 2;
  // The length of a line between extreme coordinates does not fit an int, so it is computed in 64
  // bits and capped before runAt() takes it.
  const int64_t len = static_cast<int64_t>(xe) - xs + 1;
  const int n = len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(len);
  // A solid line is w full rows, which is quicker than stamping every point: for w = 4 they are y
  // - 2 to y + 1.
  for (int r = 0; r < w; ++r) runAt(xs, y - hw + r, n, pen.colour);
  // From width 3 on, a stamp centred on either end rounds off the square ends of the rows.
  if (w > 2) {
    updatePenPlateMem();
    layStamp(xs - hw, y - hw);
    layStamp(xe - hw, y - hw);
  }
}

void VDraw::drawVerticalLine(int x, int y1, int y2) {
  if (curMem == nullptr) return;
  const int ys = y1 < y2 ? y1 : y2, ye = y1 < y2 ? y2 : y1;
  if (penKind() != 1) {
    dashAxisLine(ys, ye, x, false);
    return;
  }
  const int w = penWidth(), hw = w / 2;
  if (w > 0) {
    // Rows beyond the memory hold nothing to draw.
    const int from = ys < 0 ? 0 : ys, to = ye < curMem->height ? ye : curMem->height - 1;
    // Goes row by row, with the pen's width as the run, so runAt() also trims a line that overlaps
    // the left edge.
    for (int y = from; y <= to; ++y) runAt(x - hw, y, w, pen.colour);
  }
  if (w > 2) {
    updatePenPlateMem();
    layStamp(x - hw, ys - hw);
    layStamp(x - hw, ye - hw);
  }
}

void VDraw::drawMongSolidLine(int x1, int y1, int x2, int y2) {
  if (curMem == nullptr) return;
  bresenham(x1, y1, x2, y2, [this](int x, int y, bool) { plot(x, y); });
}

void VDraw::drawMongDashLine(int x1, int y1, int x2, int y2) {
  if (curMem == nullptr) return;
  // The walk holds a reference to this object and moves its dashPos, so the next line goes on
  // where this pattern stopped.
  ThinWalk walk(*this);
  bresenham(x1, y1, x2, y2, [&walk](int x, int y, bool last) { walk.visit(x, y, last); });
}

void VDraw::drawBroadSolidLine(int x1, int y1, int x2, int y2) {
  if (curMem == nullptr) return;
  updatePenPlateMem();
  const int hw = penWidth() / 2;
  // Both ends are moved up and left by half the width, so that the bresenham() points are the
  // stamps' top left corners and the line stays centred.
  bresenham(x1 - hw, y1 - hw, x2 - hw, y2 - hw, [this](int x, int y, bool) { layStamp(x, y); });
}

void VDraw::drawBroadDashLine(int x1, int y1, int x2, int y2) {
  if (curMem == nullptr) return;
  updatePenPlateMem();
  const int w = penWidth(), hw = w / 2;
  BroadWalk walk(*this, w < 2 ? 2 : w);
  bresenham(x1 - hw, y1 - hw, x2 - hw, y2 - hw, [&walk](int x, int y, bool last) { walk.visit(x, y, last); });
}

void VDraw::scanCircle(int* out, int r) {
  if (out == nullptr || r < 1) return;
  // out needs r + 1 entries. The walk covers one eighth of the circle and fills the table from
  // both ends: hi upwards with x, lo downwards with y whenever x steps. For r = 3 the table
  // becomes 3, 2, 2, 0.
  out[r] = 0;
  int x = r, y = 0, d = 1 - r, dE = 3, dSE = 5 - 2 * r;
  int lo = r - 1, hi = 0;
  while (x > y) {
    ++y;
    if (d < 0) {
      d += dE;
      dSE += 2;
      dE += 2;
    } else {
      --x;
      d += dSE;
      if (lo >= 0) out[lo--] = y;
      dSE += 4;
      dE += 2;
    }
    // Where the two halves meet, this write comes after the one through lo and wins.
    if (hi < r) out[hi++] = x;
  }
}

void VDraw::scanEllipse(int* out, int a, int b) {
  if (out == nullptr || a < 1 || b < 1) return;
  const int64_t a2 = static_cast<int64_t>(a) * a, b2 = static_cast<int64_t>(b) * b;
  int64_t x = 0, y = b;
  // out needs b + 2 entries: 0 to b for the rows and one more for a row number. With a = 4 and b =
  // 2 the rows 0 to 2 become 4, 3 and 0, and out[3] becomes 1.
  out[b] = 0;
  int64_t next = b - 1;
  int64_t d1 = b2 - a2 * b + (a2 >> 2);
  // The flat part near the top: x advances on every turn and y only now and then, so a row is
  // written once, at the first x that reaches it.
  while (b2 * (x + 1) < (a2 * (2 * y - 1)) / 2) {
    if (d1 >= 0) {
      d1 += b2 * (2 * x + 3) + a2 * (2 - 2 * y);
      --y;
    } else {
      d1 += b2 * (2 * x + 3);
    }
    ++x;
    if (y == next) {
      out[y] = static_cast<int>(x);
      next = y - 1;
    }
  }
  // The last row written by the flat part, or b if it reached no new one; the steep part fills the
  // rows below this.
  out[b + 1] = static_cast<int>(next + 1);
  const double fx = static_cast<double>(2 * x + 1);
  // Computed in doubles because the product of the squares can pass 64 bits: with a = b = 60000 it
  // is about 1.3e19.
  int64_t d2 = static_cast<int64_t>(static_cast<double>(b2) * fx * fx * 0.25 +
                                    static_cast<double>(a2) * static_cast<double>((y - 1) * (y - 1)) -
                                    static_cast<double>(a2) * static_cast<double>(b2));
  // The steep part: y falls by one on every turn, so each remaining row down to 0 gets its entry,
  // whether or not x moved.
  while (y > 0) {
    if (d2 < 0) {
      d2 += b2 * (2 * x + 2) + a2 * (3 - 2 * y);
      ++x;
    } else {
      d2 += a2 * (3 - 2 * y);
    }
    --y;
    out[y] = static_cast<int>(x);
  }
}

void VDraw::circlePoints(int px, int py, int cx, int cy, int n) {
  if (curMem == nullptr || n <= 0) return;
  const VColor c = pen.colour;
  runAt(cx + px, cy + py, n, c);
  // The left runs are mirrored, so they end at cx - px instead of starting there: with cx = 100,
  // px = 10 and n = 3 the right run is 110 to 112 and the left one 88 to 90.
  runAt(cx - px - n + 1, cy + py, n, c);
  runAt(cx - px - n + 1, cy - py, n, c);
  runAt(cx + px, cy - py, n, c);
}

void VDraw::circlePointsBroadPen(int px, int py, int cx, int cy) {
  // No half width is taken off here, so the sums give the top left corners of the four stamps, not
  // their centres.
  layStamp(cx + px, cy + py);
  layStamp(cx - px, cy + py);
  layStamp(cx - px, cy - py);
  layStamp(cx + px, cy - py);
}

// ---- points and lines -----------------------------------------------------------------------------

void VDraw::lineTo(int x, int y) {
  drawLine(curPoint.x, curPoint.y, x, y);
  // The point moves even when the pen style draws nothing, so a later lineTo() starts from the
  // right place.
  curPoint = VPoint(x, y);
}

void VDraw::drawLine(int x1, int y1, int x2, int y2) {
  const int kind = penKind();
  if (kind == 0) return;
  // A single point also goes this way and is drawn as a vertical line one row long. Sloping dashed
  // lines, unlike those along an axis, are walked in the order the caller gave.
  if (x1 == x2) {
    drawVerticalLine(x1, y1, y2);
  } else if (y1 == y2) {
    drawHorizontalLine(x1, x2, y2);
  } else if (kind == 1) {
    if (pen.width <= 1)
      drawMongSolidLine(x1, y1, x2, y2);
    else
      drawBroadSolidLine(x1, y1, x2, y2);
  } else {
    if (pen.width <= 1)
      drawMongDashLine(x1, y1, x2, y2);
    else
      drawBroadDashLine(x1, y1, x2, y2);
  }
}

void VDraw::drawPolyline(const VPoint* pts, int n, bool closed) {
  // Returning here leaves curPoint and dashPos as they were.
  if (penKind() == 0 || pts == nullptr || n <= 0) return;
  // Every polyline begins at the same place in the mask, so redrawing it gives the same dashes.
  // Between its segments the position runs on, which carries the pattern round the corners.
  dashPos = 1;
  curPoint = pts[0];
  for (int i = 1; i < n; ++i) {
    drawLine(curPoint.x, curPoint.y, pts[i].x, pts[i].y);
    curPoint = pts[i];
  }
  // With a single point the loop above draws nothing, and only a closed outline leaves a mark,
  // from the point to itself.
  if (closed) {
    drawLine(curPoint.x, curPoint.y, pts[0].x, pts[0].y);
    curPoint = pts[0];
  }
}

void VDraw::drawCrossLine(const VPoint& c, int s) {
  // Each arm reaches s pixels from the centre: with s = 3 and a thin solid pen both lines are 7
  // pixels long and cross at c.
  drawLine(c.x, c.y - s, c.x, c.y + s);
  drawLine(c.x - s, c.y, c.x + s, c.y);
}

// A thin pen has no stamp to copy: its dot is the one pixel.
void VDraw::drawDot(int x, int y) {
  // The pen style is not consulted, so a dot appears even with a style that draws no lines.
  if (pen.width <= 1) {
    plot(x, y);
    return;
  }
  updatePenPlateMem();
  // The stamp's top left corner goes to (x, y), since nothing is taken off for the pen's width.
  layStamp(x, y);
}
