// The running text of the scroll lamps: a state's text rendered once into an image of its own, then
// slid through the lamp step by step in one of four directions and repeated behind itself without a
// gap. The lamp decides when a step happens and paints the item over its own face.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"

class VCmpBase;
class VKvWidget;
class VText;

class VScrollItem {
 public:
  static constexpr int kSettingsSize = 4;
  // Directions the text moves in; any other value renders the text and never shows it.
  enum Direction : uint8_t { kRight = 0, kLeft = 1, kDown = 2, kUp = 3 };

  // The settings word at recordOffset of the project file: direction (byte 0), step in pixels
  // (byte 1), period in ticks (bytes 2-3, 0 every scan); all 0 when it cannot be read. The window
  // starts empty, the source point at (0, 0), without image.
  VScrollItem(int recordOffset, const VCmpBase* owner);
  VScrollItem(const VScrollItem&) = delete;
  VScrollItem& operator=(const VScrollItem&) = delete;

  // Renders the text into a new image at the background's depth (an alpha plane when the
  // background is one) and puts the window empty at the edge where the text enters. Nothing for an
  // empty text rectangle; an image the heap refuses, or one wider or higher than a coordinate
  // reaches, leaves the item without one.
  void ready(VText* text, const VMemory& background);
  // One step of `step` pixels: the window grows from the entry edge until it covers the owner,
  // then the source point moves on, wrapping at the image's size.
  void scroll(const VText* text);
  // The window into target where clip (in the coordinates of the owner's rectangle) covers it: the
  // image laid side by side (or one above the other) from the source point on, transparently, or
  // blended in the text's font colour when the image is an alpha plane.
  void scrollDisp(VMemory& target, const VRect& clip, const VText* text) const;

  const VMemory& textImage() const { return image_; }
  // Component-local; empty at the start and for directions outside 0-3.
  VRect window() const { return VRect::fromEdges(win_.left, win_.top, win_.right, win_.bottom); }
  VPoint source() const { return VPoint(srcX_, srcY_); }

  uint8_t direction = 0;
  uint8_t step = 0;
  uint16_t period = 0;

 private:
  // Edges in plain ints: an owner of the widest rectangle reaches 65535.
  struct Edges {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
  };
  // Whether there is something to move: a text with a rectangle, and its image.
  bool holds(const VText* text) const;
  // The block of the image at (sx, sy) to (dx, dy) of target.
  void copy(VMemory& target, int sx, int sy, int dx, int dy, int w, int h) const;

  const VCmpBase* owner_;
  VMemory image_;
  Edges win_;
  int srcX_ = 0, srcY_ = 0;
};

// The owner's part of preparing the item for a state's text t: the text-alpha marker cleared, and
// with a text the owner's text plane made for its font; when the font draws through that plane, it
// is the background the item renders against, else the owner's image is.
void readyScrollText(VCmpBase& owner, VScrollItem& item, VText* t);
// The owner's image over each dirty rectangle of target inside `area` (target coordinates), the
// running text of t (when given) over it. 1.
int paintScrollText(VCmpBase& owner, const VScrollItem& item, VKvWidget* target, const VRect& area,
                    const VText* t);
// The running text of t where it stands, into a page in screen coordinates.
void printScrollText(VCmpBase& owner, const VScrollItem& item, VMemory& page, const VText* t);
