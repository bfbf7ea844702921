// The TrueType font 1 of the benchmarks that draw text: DejaVuSans copied as "font_1.ttf" into a
// folder of their own, which becomes the working directory, and set up in the TrueType service
// with the temporary heap; all of it undone at the end.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VTtf.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"

class BenchTtfFont {
 public:
  static constexpr int kFontNo = 1;

  // `who` names the program in what it prints when the font cannot be set up (ok() false then).
  explicit BenchTtfFont(const char* who) {
    std::snprintf(dir_, sizeof dir_, "/tmp/%s_XXXXXX", who);
    if (mkdtemp(dir_) == nullptr || chdir(dir_) != 0) return;
    {
      std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
      std::ofstream out("font_1.ttf", std::ios::binary);
      out << in.rdbuf();
      if (!in || !out) {
        std::fprintf(stderr, "%s: DejaVuSans.ttf (fonts-dejavu-core) not found\n", who);
        return;
      }
    }
    if (tempHeapObj.create(VTempHeap::sizeFor(0)) != 1 || VLoadTtf(kFontNo) < 0 || VInitTtf(kFontNo) < 0) {
      std::fprintf(stderr, "%s: FreeType or the font could not be set up\n", who);
      return;
    }
    VTtfInfo::setRenderer(&ttfRenderGlyph);
    VTtfInfo::Instance().setReady(true);
    ok_ = true;
  }
  ~BenchTtfFont() {
    if (ok_) resetTtfs();
    tempHeapObj.destroy();
    std::remove("font_1.ttf");
    if (chdir("/") == 0) rmdir(dir_);
  }
  BenchTtfFont(const BenchTtfFont&) = delete;
  BenchTtfFont& operator=(const BenchTtfFont&) = delete;

  bool ok() const { return ok_; }

 private:
  char dir_[64] = {};
  bool ok_ = false;
};
