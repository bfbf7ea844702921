/*
 * Computes eight 32 x 32 RGB565 icons at compile time and publishes them as picture records. For
 * each point makeIcon asks pixel for a colour, and pixel combines the folder and page shapes with
 * small rectangle tests. The first matching test wins, so whatever lies on top is tested first,
 * and 0 marks a point that no shape covers. The resulting byte arrays back the VPicImage objects,
 * which IconImgs lists by icon number.
 */
#include "gui/graphics/VIconImgs.h"

#include <array>

namespace {

enum class Icon { Folder, DirOut, DirFold, DirUnFold, FolderOpen, PkgFile, RcpFile, HmiInf };

// Five bits of red, six of green, five of blue: 0xFEA0 is red 31, green 53, blue 0.
constexpr uint16_t kFolder = 0xFEA0;  // warm yellow
constexpr uint16_t kFlap = 0xFF6C;    // lighter yellow of an open flap
constexpr uint16_t kEdge = 0x8200;    // brown outline
constexpr uint16_t kPaper = 0xFFFF;   // white page
constexpr uint16_t kInk = 0x2104;     // dark grey lines
constexpr uint16_t kGreen = 0x0580;
constexpr uint16_t kBlue = 0x2B3F;
constexpr uint16_t kRed = 0xC000;

// All four bounds are inclusive, so l = 4, r = 12 spans 9 columns.
constexpr bool in(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }
constexpr bool frame(int x, int y, int l, int t, int r, int b) {
  return in(x, y, l, t, r, b) && (x == l || x == r || y == t || y == b);
}

// The tab (rows 6-10) overlaps the body (from row 9). Both outlines are tested before the fills,
// so (5, 9), inside the tab's fill but on the body's top edge, stays brown.
constexpr uint16_t folder(int x, int y) {
  if (frame(x, y, 3, 6, 13, 10) || frame(x, y, 2, 9, 29, 27)) return kEdge;
  if (in(x, y, 4, 7, 12, 9) || in(x, y, 3, 10, 28, 26)) return kFolder;
  return 0;
}

// A page with a folded top-right corner.
constexpr uint16_t page(int x, int y) {
  if (!in(x, y, 6, 2, 26, 29)) return 0;
  // At (24, 4) 5 > 2 cuts the point away; at (21, 4) 2 == 2 puts it on the diagonal edge. From row
  // 9 down nothing is cut, as x ends at 26.
  if (x - 19 > y - 2) return 0;  // cut corner
  if (x == 6 || y == 29 || x == 26 || y == 2 || x - 19 == y - 2 || (x == 19 && y <= 9) || (y == 9 && x >= 19))
    return kEdge;
  return kPaper;
}

constexpr uint16_t pixel(Icon icon, int x, int y) {
  switch (icon) {
    case Icon::Folder:
      return folder(x, y);
    case Icon::DirOut: {
      // Folder with an arrow pointing up-left out of it.
      const bool shaft = in(x, y, 15, 13, 17, 23);
      // A triangle with its tip at (16, 8), one pixel wider on each side per row, reaching x =
      // 11-21 at row 13, where the shaft begins.
      const bool head = y >= 8 && y <= 13 && x >= 16 - (y - 8) && x <= 16 + (y - 8);
      if (shaft || head) return kGreen;
      return folder(x, y);
    }
    case Icon::DirFold:
    // Both icons share the box and the horizontal bar; only DirFold adds the upright, which turns
    // the minus into a plus.
    case Icon::DirUnFold: {
      if (frame(x, y, 8, 8, 24, 24)) return kInk;
      const bool bar = in(x, y, 11, 15, 21, 17);
      const bool post = icon == Icon::DirFold && in(x, y, 15, 11, 17, 21);
      if (bar || post) return kInk;
      return in(x, y, 9, 9, 23, 23) ? kPaper : 0;
    }
    case Icon::FolderOpen: {
      // The back of the folder and a flap leaning forward over it.
      if (y >= 14 && y <= 27) {
        // Integer division slants the sides: row 14 spans x = 8-30, row 20 spans 6-29 and row 27
        // spans 2-27. Points outside the flap fall through to the plain folder.
        const int lo = 8 - (y - 14) * 6 / 13, hi = 30 - (y - 14) * 3 / 13;
        if (x == lo || x == hi || ((y == 14 || y == 27) && x > lo && x < hi)) return kEdge;
        if (x > lo && x < hi) return kFlap;
      }
      return folder(x, y);
    }
    case Icon::PkgFile: {
      const uint16_t p = page(x, y);
      // Painting only where page gave kPaper keeps the outline and the cut corner intact; the two
      // page icons below rely on the same test.
      if (p == kPaper && in(x, y, 9, 13, 23, 19)) return kBlue;
      return p;
    }
    case Icon::RcpFile: {
      const uint16_t p = page(x, y);
      // Ruled lines at rows 12, 16, 20 and 24, crossed by a column line at x = 15.
      if (p == kPaper && in(x, y, 9, 12, 23, 26) && ((y - 12) % 4 == 0 || x == 15)) return kInk;
      return p;
    }
    case Icon::HmiInf: {
      const uint16_t p = page(x, y);
      if (p != kPaper) return p;
      if (in(x, y, 15, 12, 17, 14) || in(x, y, 15, 17, 17, 25)) return kRed;
      return p;
    }
  }
  return 0;
}

constexpr std::array<uint8_t, kIconRecordSize> makeIcon(Icon icon) {
  // Header bytes not set below stay 0, among them the high bytes of width and height.
  std::array<uint8_t, kIconRecordSize> r{};
  r[0] = 32;  // width
  r[2] = 32;  // height
  r[4] = 16;  // bits per pixel
  r[5] = 0;   // raw
  r[6] = 1;   // no alpha plane
  r[8] = 0x00;
  // 0x0800, low byte first, is 32 x 32 x 2; it must follow any change of the icon size.
  r[9] = 0x08;  // data size 2048
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint16_t v = pixel(icon, x, y);
      // Low byte first, after a 12-byte header: point (1, 0) lands in bytes 14 and 15, point (31,
      // 31) in 2058 and 2059.
      r[12 + (y * 32 + x) * 2] = static_cast<uint8_t>(v);
      r[12 + (y * 32 + x) * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
  return r;
}

constexpr auto kFolderBytes = makeIcon(Icon::Folder);
constexpr auto kDirOutBytes = makeIcon(Icon::DirOut);
constexpr auto kDirFoldBytes = makeIcon(Icon::DirFold);
constexpr auto kDirUnFoldBytes = makeIcon(Icon::DirUnFold);
constexpr auto kFolderOpenBytes = makeIcon(Icon::FolderOpen);
constexpr auto kPkgFileBytes = makeIcon(Icon::PkgFile);
constexpr auto kRcpFileBytes = makeIcon(Icon::RcpFile);
constexpr auto kHmiInfBytes = makeIcon(Icon::HmiInf);

}  // namespace

// The arrays have static storage, so these addresses hold for the whole run, and constinit makes
// the objects usable before any dynamic initialisation.
constinit const VPicImage IconFolderBuf{kFolderBytes.data(), kIconRecordSize};
constinit const VPicImage IconDirOutBuf{kDirOutBytes.data(), kIconRecordSize};
constinit const VPicImage IconDirFoldBuf{kDirFoldBytes.data(), kIconRecordSize};
constinit const VPicImage IconDirUnFoldBuf{kDirUnFoldBytes.data(), kIconRecordSize};
constinit const VPicImage IconFolderOpenBuf{kFolderOpenBytes.data(), kIconRecordSize};
constinit const VPicImage IconPkgFileBuf{kPkgFileBytes.data(), kIconRecordSize};
constinit const VPicImage IconRcpFileBuf{kRcpFileBytes.data(), kIconRecordSize};
constinit const VPicImage IconHmiInfBuf{kHmiInfBytes.data(), kIconRecordSize};

// The position is the icon number, so order matters. Entries 0 and 1 have no picture and must be
// checked for null; 2 and 7 share one folder.
constinit const VPicImage* const IconImgs[kIconCount] = {
    nullptr,         nullptr,           &IconFolderBuf,     &IconDirOutBuf,
    &IconDirFoldBuf, &IconDirUnFoldBuf, &IconFolderOpenBuf, &IconFolderBuf,
    &IconPkgFileBuf, &IconRcpFileBuf,   &IconHmiInfBuf};
