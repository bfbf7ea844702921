// Screen geometry: points, sizes and rectangles in signed 16-bit pixel coordinates, and the small
// point functions that windows, components and drawing share.
//
// Header only and free of other project headers, so that any layer (messages, windows, records)
// can hold these values without linking the graphics library. All arithmetic is done in 32-bit
// ints and stored back truncated to 16 bits; records and messages keep the packed 32-bit words.
#pragma once

#include <array>
#include <cstdint>

struct VPoint {
  int16_t x = 0;
  int16_t y = 0;

  constexpr VPoint() = default;
  constexpr VPoint(int px, int py) : x(static_cast<int16_t>(px)), y(static_cast<int16_t>(py)) {}

  // The packed form: x in the low half, y in the high half.
  constexpr uint32_t packed() const {
    return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  }
  static constexpr VPoint fromPacked(uint32_t w) {
    return VPoint(static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16));
  }
  static const VPoint& Zero() {
    static constexpr VPoint zero;
    return zero;
  }

  friend constexpr bool operator==(const VPoint& a, const VPoint& b) { return a.x == b.x && a.y == b.y; }
  friend constexpr bool operator!=(const VPoint& a, const VPoint& b) { return !(a == b); }
};
static_assert(sizeof(VPoint) == 4);

enum ScaleMode : int {
  ScaleExact = 0,  // take the given size
  ScaleFit = 1,    // keep the aspect ratio, stay inside the given size
  ScaleCover = 2,  // keep the aspect ratio, cover the given size
};

struct VSize {
  int16_t width = 0;
  int16_t height = 0;

  constexpr VSize() = default;
  constexpr VSize(int w, int h) : width(static_cast<int16_t>(w)), height(static_cast<int16_t>(h)) {}

  // The packed form: width in the low half, height in the high half.
  constexpr uint32_t packed() const {
    return static_cast<uint16_t>(width) | (static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16);
  }
  static constexpr VSize fromPacked(uint32_t w) {
    return VSize(static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16));
  }
  static const VSize& Zero() {
    static constexpr VSize zero;
    return zero;
  }

  // Mode 0 takes (w, h); the others keep the aspect ratio of the current size. A size with no
  // width or height has no aspect ratio and stays as it is.
  constexpr void scale(int w, int h, ScaleMode mode) {
    if (mode == ScaleExact) {
      *this = VSize(w, h);
      return;
    }
    const int cw = width, ch = height;
    if (cw == 0 || ch == 0) return;
    const int sw = cw * h / ch;
    const bool byHeight = (mode == ScaleFit) ? (sw <= w) : (sw >= w);
    *this = byHeight ? VSize(sw, h) : VSize(w, ch * w / cw);
  }
  constexpr void transpose() {
    const int16_t t = width;
    width = height;
    height = t;
  }

  friend constexpr bool operator==(const VSize& a, const VSize& b) {
    return a.width == b.width && a.height == b.height;
  }
  friend constexpr bool operator!=(const VSize& a, const VSize& b) { return !(a == b); }
};
static_assert(sizeof(VSize) == 4);

// Both edges belong to the rectangle; it is empty when left > right or top > bottom.
struct VRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = -1;
  int16_t bottom = -1;

  constexpr VRect() = default;
  // Corner and size: right = x + w - 1, bottom = y + h - 1.
  constexpr VRect(int x, int y, int w, int h)
      : left(static_cast<int16_t>(x)),
        top(static_cast<int16_t>(y)),
        right(static_cast<int16_t>(x + w - 1)),
        bottom(static_cast<int16_t>(y + h - 1)) {}
  constexpr VRect(const VPoint& lt, const VPoint& rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

  static constexpr VRect fromEdges(int l, int t, int r, int b) { return VRect(VPoint(l, t), VPoint(r, b)); }
  static const VRect& Zero() {
    static constexpr VRect zero;
    return zero;
  }

  // The two packed words of records: left and top, then right and bottom, low half first.
  constexpr uint32_t ltWord() const { return VPoint(left, top).packed(); }
  constexpr uint32_t rbWord() const { return VPoint(right, bottom).packed(); }
  static constexpr VRect fromWords(uint32_t lt, uint32_t rb) {
    return VRect(VPoint::fromPacked(lt), VPoint::fromPacked(rb));
  }

  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  constexpr bool isEmpty() const { return left > right || top > bottom; }
  constexpr VPoint topLeft() const { return VPoint(left, top); }

  constexpr bool contains(const VPoint& p, bool strict = false) const {
    if (strict) return left < p.x && p.x < right && top < p.y && p.y < bottom;
    return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
  }
  // Whether s lies inside; the emptiness of s is not looked at.
  constexpr bool contains(const VRect& s, bool strict = false) const {
    if (strict) return s.left > left && s.right < right && s.top > top && s.bottom < bottom;
    return s.left >= left && s.right <= right && s.top >= top && s.bottom <= bottom;
  }

  constexpr VRect intersect(const VRect& s) const {
    return fromEdges(left > s.left ? left : s.left, top > s.top ? top : s.top,
                     right < s.right ? right : s.right, bottom < s.bottom ? bottom : s.bottom);
  }
  constexpr VRect operator&(const VRect& s) const { return intersect(s); }
  constexpr VRect& operator&=(const VRect& s) { return *this = intersect(s); }
  constexpr bool intersects(const VRect& s) const {
    return (left > s.left ? left : s.left) <= (right < s.right ? right : s.right) &&
           (top > s.top ? top : s.top) <= (bottom < s.bottom ? bottom : s.bottom);
  }

  // The smallest rectangle holding both; an empty operand yields the other.
  constexpr VRect unite(const VRect& s) const {
    if (isEmpty()) return s;
    if (s.isEmpty()) return *this;
    return fromEdges(left < s.left ? left : s.left, top < s.top ? top : s.top,
                     right > s.right ? right : s.right, bottom > s.bottom ? bottom : s.bottom);
  }
  constexpr VRect operator|(const VRect& s) const { return unite(s); }
  constexpr VRect& operator|=(const VRect& s) { return *this = unite(s); }

  constexpr VRect operator+(int n) const { return fromEdges(left - n, top - n, right + n, bottom + n); }
  constexpr VRect& operator+=(int n) { return *this = *this + n; }
  constexpr VRect operator-(int n) const { return fromEdges(left + n, top + n, right - n, bottom - n); }
  constexpr VRect& operator-=(int n) { return *this = *this - n; }

  // Meaningful for non-empty rectangles and for Zero() (0).
  constexpr int area() const {
    return static_cast<int>(static_cast<int64_t>(right - left + 1) * (bottom - top + 1));
  }

  // Keeps right - left and bottom - top; divisions truncate toward zero.
  constexpr void moveCenter(const VPoint& c) {
    const int dx = right - left, dy = bottom - top;
    const int l = c.x - dx / 2, t = c.y - dy / 2;
    *this = fromEdges(l, t, l + dx, t + dy);
  }

  // Bit set: bit 0 left half, bit 1 right half, bit 2 upper half, bit 3 lower half, bits 4-7 the
  // quadrant (upper left, lower left, upper right, lower right).
  constexpr int getRegionLocation(const VPoint& p) const {
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    if (p.x < cx) return p.y < cy ? 21 : 41;
    return p.y < cy ? 70 : 138;
  }

  // The four bands of this rectangle around an inner rectangle t: above, left of t, right of t,
  // below. Bands that do not exist come out empty.
  constexpr std::array<VRect, 4> getDifferenceRects(const VRect& t) const {
    return {fromEdges(left, top, right, t.top - 1), fromEdges(left, t.top, t.left - 1, t.bottom),
            fromEdges(t.right + 1, t.top, right, t.bottom), fromEdges(left, t.bottom + 1, right, bottom)};
  }

  friend constexpr bool operator==(const VRect& a, const VRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  friend constexpr bool operator!=(const VRect& a, const VRect& b) { return !(a == b); }
};
static_assert(sizeof(VRect) == 8);

// p relative to a local origin.
constexpr VPoint tranToDestCoord(const VPoint& origin, const VPoint& p) {
  return VPoint(p.x - origin.x, p.y - origin.y);
}

// The area a w x h brush touches when placed at both ends of a stroke segment.
constexpr VRect jointPointsToRect(const VPoint& a, const VPoint& b, int w, int h) {
  return VRect(a.x, a.y, w, h) | VRect(b.x, b.y, w, h);
}

// Bounding rectangle of n points, edges inclusive; the points are expected within +-9999, and
// n = 0 gives the empty (9999, 9999, -9999, -9999).
constexpr VRect CheckPolyPts(const VPoint* pts, int n) {
  int l = 9999, t = 9999, r = -9999, b = -9999;
  for (int i = 0; i < n; ++i) {
    if (pts[i].x < l) l = pts[i].x;
    if (pts[i].x > r) r = pts[i].x;
    if (pts[i].y < t) t = pts[i].y;
    if (pts[i].y > b) b = pts[i].y;
  }
  return VRect::fromEdges(l, t, r, b);
}

// Foot of the perpendicular from p onto the line through a and b. The products are taken in 64 bits
// so that long lines on large screens cannot overflow; a line of one point (a = b) has no direction
// and gives a.
constexpr VPoint calProjection(VPoint a, VPoint b, VPoint p) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  const int64_t d2 = dx * dx + dy * dy;
  if (d2 == 0) return a;
  const int64_t c = int64_t{b.x} * a.y - int64_t{b.y} * a.x;
  const int64_t qx = (dx * (p.x * dx + p.y * dy) - c * dy) / d2;
  const int64_t qy = dx != 0 ? (qx * dy + c) / dx : p.y;
  return VPoint(static_cast<int>(qx), static_cast<int>(qy));
}
