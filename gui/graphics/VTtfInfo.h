// The TrueType service that texts draw and measure through. Its word's bit 0 says the fonts are
// set up; until then every request answers 0 and measures 0 x 0. Glyphs are rendered by the
// FreeType glue, which installs its renderer here when it is built in; without one every glyph
// request fails as it does for a font whose face could not be opened.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"

class VTtfInfo {
 public:
  static VTtfInfo& Instance();
  // The set-up thread (thread slot 22, detached): opens the working folder's font_N.ttf faces,
  // then sets LB 9902 and last the ready bit. Defined with the FreeType glue.
  static void* InitTtfs(void*);
  // The set-up's pauses between its steps (usleep); fuzz targets make them none.
  static inline void (*pauseUs)(unsigned us) = nullptr;

  static constexpr uint32_t kReady = 1;

  // Glyph metrics, 15 signed values (26.6 fixed point from the ascender on).
  static constexpr int kMetrics = 15;
  static constexpr int kPitch = 0;
  static constexpr int kBmpWidth = 1;
  static constexpr int kBmpRows = 2;
  static constexpr int kBmpLeft = 3;
  static constexpr int kBmpTop = 4;
  static constexpr int kAscender = 9;
  static constexpr int kDescender = 10;
  static constexpr int kLineHeight = 11;
  static constexpr int kMaxAdvance = 12;
  static constexpr int kAdvanceX = 13;
  static constexpr int kAdvanceY = 14;

  // Render flags: bit 0 oblique, bit 1 bold, kAntiAlias 8-bit coverage instead of one bit a pixel.
  static constexpr int kAntiAlias = 0x10000;
  // Bytes of the scratch block one glyph is rendered into.
  static constexpr int kGlyphScratch = 32768;

  // Renders one glyph: 1 done, 0 on a renderer error, -1 when the font has no face.
  using Renderer = int (*)(int fontNo, unsigned code, int width, int height, int flags, uint8_t* dest,
                           int* metrics);
  static void setRenderer(Renderer r) { renderer_.store(r, std::memory_order_release); }

  bool ready() const { return (word_.load(std::memory_order_acquire) & kReady) != 0; }
  // Set last by the set-up thread, after everything a glyph request reads.
  void setReady(bool on) {
    if (on)
      word_.fetch_or(kReady, std::memory_order_release);
    else
      word_.fetch_and(~kReady, std::memory_order_release);
  }

  // Renders code (0 as a blank) at the font's height with its style bits OR flags; 1 when that
  // succeeded, 0 for a bitmap font, before the fonts are ready, or on failure.
  int loadFontParam(const VFont& font, uint16_t code, void* dest, int* metrics, int flags);
  // Draws one character with its pen at pen; sizes[0] the advance and line height, sizes[1] the
  // ink's right and bottom end. 1 drawn, 0 not.
  int loadOneChar(VMemory& target, const VFont& font, uint16_t code, const VPoint& pen, VSize* sizes);
  // Draws up to n characters with gap pixels between them; (end x, line height).
  VSize loadOneLine(VMemory& target, const VFont& font, const uint16_t* text, int n, int gap, VPoint pen);

 private:
  std::atomic<uint32_t> word_{0};
  inline static std::atomic<Renderer> renderer_{nullptr};
};
