// The text card: the project builder's demo font written as a project file with the GB2312 files
// beside it, loaded as the run time loads fonts, and lines drawn at every bitmap height, in GB2312
// and UTF-16, and centred in a field.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VSpellInfo.h"
#include "shared/byteio.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

constexpr uint32_t kBackground = 0x2104, kWhite = 0xFFFF, kYellow = 0xFFE0, kCyan = 0x07FF, kGreen = 0x07E0;

void fill(VMemory& m, const VRect& r, uint32_t c) {
  const VRect k = r & m.tranToRect(0);
  for (int y = k.top; y <= k.bottom; ++y) m.setMemPixel(k.left, y, c, k.width());
}

void frame(VMemory& m, const VRect& r, uint32_t c) {
  fill(m, VRect(r.left, r.top, r.width(), 1), c);
  fill(m, VRect(r.left, r.bottom, r.width(), 1), c);
  fill(m, VRect(r.left, r.top, 1, r.height()), c);
  fill(m, VRect(r.right, r.top, 1, r.height()), c);
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The demo ideographs as GB2312 bytes (first byte first).
std::vector<uint8_t> gbText() {
  std::vector<uint8_t> out;
  for (const auto& d : project_builder::demoIdeographs()) {
    out.push_back(static_cast<uint8_t>(d.gb2312 & 0xFF));
    out.push_back(static_cast<uint8_t>(d.gb2312 >> 8));
  }
  return out;
}

void line(VDraw& d, const std::vector<uint8_t>& text, int height, VRect r, uint32_t colour, int flags = 0,
          int align = 0, int n = -1) {
  std::vector<uint8_t> t = text;
  t.push_back(0);
  dispOneLineString(d, t.data(), VFont(colour, 0, height, 0, align), r,
                    n < 0 ? static_cast<int>(text.size()) : n, flags);
}

void drawLines(VMemory& m) {
  fill(m, m.tranToRect(0), kBackground);
  VDraw d;
  d.curMem = &m;
  struct Row {
    int height;
    const char* text;
  };
  // Heights 8-72 down the left, 96-144 on the right.
  const Row left[] = {
      {8, "8 px: The quick brown fox jumps over the lazy dog 0123456789"},
      {16, "16 px: Quick brown fox 0123456789"},
      {24, "24 px: Jumps over 12345"},
      {32, "32 px: Lazy dog"},
      {48, "48 px: Text"},
      {64, "64: Abc"},
      {72, "72: Xyz"},
  };
  int y = kTextTop;
  for (const Row& r : left) {
    line(d, bytes(r.text), r.height, VRect(4, y, 556, r.height), kWhite);
    y += r.height + 4;
  }
  const Row right[] = {{96, "Ab"}, {120, "Q"}, {144, "Z"}};
  y = kTextTop;
  for (const Row& r : right) {
    line(d, bytes(r.text), r.height, VRect(kTextRightX, y, 800 - kTextRightX, r.height), kYellow);
    y += r.height + 8;
  }

  // GB2312 text through the glyph files (with the extra gap at 24 pixels) and UTF-16 text through
  // the code tables.
  std::vector<uint8_t> gb16 = bytes("GB2312 16: ");
  const std::vector<uint8_t> gb = gbText();
  gb16.insert(gb16.end(), gb.begin(), gb.end());
  line(d, gb16, 16, VRect(4, kGbY, 556, 16), kCyan, kTxtAddGap);
  std::vector<uint8_t> gb24 = bytes("GB 24: ");
  gb24.insert(gb24.end(), gb.begin(), gb.end());
  line(d, gb24, 24, VRect(4, kGbY + 20, 556, 24), kCyan, kTxtAddGap);
  std::u16string utf = u"UTF-16: ";
  for (const auto& c : project_builder::demoIdeographs()) utf += static_cast<char16_t>(c.unicode);
  dispOneLineUnicodeStr(d, reinterpret_cast<const uint16_t*>(utf.data()), VFont(kGreen, 0, 16),
                        VRect(4, kUtfY, 556, 16), static_cast<int>(utf.size()), 0);
  dispOneLineUnicodeStr(d, reinterpret_cast<const uint16_t*>(utf.data()), VFont(kGreen, 0, 24),
                        VRect(4, kUtfY + 20, 796, 24), static_cast<int>(utf.size()), 1);

  // "CENTRED" in a field of 20 cells, framed.
  const VRect field(kFieldX, kFieldY, 20 * 8, 16);
  frame(m, VRect(field.left - 2, field.top - 2, field.width() + 4, field.height() + 4), kYellow);
  std::vector<uint8_t> centred = bytes("CENTRED");
  centred.resize(20, 0);
  line(d, centred, 16, field, kWhite, 0, 3, 20);
}

}  // namespace

// Writes the fonts and glyph files into dir and opens them as the run time does.
bool openProjectFonts(const std::string& hmi, std::string* error) {
  pfile = std::fopen(hmi.c_str(), "rb");
  if (pfile == nullptr) {
    if (error) *error = "cannot open " + hmi;
    return false;
  }
  uint8_t start[VStartArea::kSize];
  uint8_t entry1[4];
  if (readProjectAt(0, start, sizeof start) != sizeof start) return false;
  glob_start_area.decode(start);
  if (readProjectAt(glob_start_area.segTableOffset() + 4, entry1, 4) != 4 ||
      readStrLibOffset(byteio::get_u32le(entry1)) < 0) {
    if (error) *error = "the font library cannot be read";
    return false;
  }
  VFont::initFontTab();
  return true;
}

bool loadDemoFonts(const std::string& dir, std::string* error) {
  project_builder::Project p;
  project_builder::setFontLibrary(p, project_builder::demoFontLibrary());
  const std::string hmi = dir + "/textcard.hmi";
  if (!p.writeFile(hmi, error)) return false;
  if (!project_builder::writeBytes(dir + "/Gb2Uni.dat", project_builder::demoGb2uniFile()) ||
      !project_builder::writeBytes(dir + "/hzk16", project_builder::demoHzk16File()) ||
      !project_builder::writeBytes(dir + "/hzk24", project_builder::demoHzk24File())) {
    if (error) *error = "cannot write the glyph files";
    return false;
  }
  return openProjectFonts(hmi, error);
}

void unloadDemoFonts() {
  if (hzkSpellInfo.hzk16 != nullptr) std::fclose(hzkSpellInfo.hzk16);
  hzkSpellInfo.hzk16 = nullptr;
  if (pfile != nullptr) std::fclose(pfile);
  pfile = nullptr;
  std::memset(str_lib_offset, 0, sizeof str_lib_offset);
  VFont::initFontTab();
}

bool withDemoFonts(const std::function<void()>& draw, std::string* error) {
  // The files go into a folder of their own in the board's working folder, which is also where
  // the text drawing looks for the glyph files by their relative names.
  const CardFolder folder("textcard");
  if (!folder.made(error)) return false;
  const std::string& dir = folder.path();
  char cwd[4096];
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  bool ok = ::chdir(dir.c_str()) == 0 && loadDemoFonts(dir, error);
  if (ok) draw();
  unloadDemoFonts();
  if (haveCwd && ::chdir(cwd) != 0) ok = false;
  return ok;
}

bool drawTextCard(VMemory& m, std::string* error) {
  if (m.data == nullptr) return false;
  return withDemoFonts(
      [&m] {
        hzkSpellInfo.hzk16 = openHzkFile();
        drawLines(m);
      },
      error);
}

}  // namespace testcard
