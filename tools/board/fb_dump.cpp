/*
 * Turns the raw frame buffer file of a board folder into an RGB PNG. dumpFrameBuffer takes the
 * geometry from board.conf, reads just enough of dev/fb0 for one frame, widens each pixel to three
 * bytes and passes row pointers to writePng, which drives libpng. Frames of 8 bits take their
 * colours from loadPalette. A PNG that cannot be finished is deleted again.
 */
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/board/board_files.h"
#include "tools/board/board_tool.h"

namespace board_tool {

namespace {

using detail::setError;

struct Rgb {
  uint8_t r, g, b;
};

// 256 palette entries: those the cmap file gives, grey levels for the rest.
std::array<Rgb, 256> loadPalette(const std::string& path) {
  std::array<Rgb, 256> pal{};
  // The grey ramp goes in first, so a missing or short palette file leaves it in place for the
  // entries not covered.
  for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  auto bytes = detail::readFile(path, 3 * 256);
  if (!bytes) return pal;
  // Only whole triplets count: a file of 10 bytes sets entries 0 to 2 and its last byte is
  // ignored.
  for (size_t i = 0; i + 3 <= bytes->size(); i += 3)
    pal[i / 3] = {(*bytes)[i], (*bytes)[i + 1], (*bytes)[i + 2]};
  return pal;
}

// Plain C state only between setjmp and a possible longjmp.
bool writePng(FILE* f, int width, int height, png_bytepp rows) {
  // Without error callbacks libpng uses its default handler, which ends in a longjmp to the point
  // set below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Reached a second time, with a nonzero value, when a libpng call below fails. Both structs are
  // freed here; the file stays the caller's to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool dumpFrameBuffer(const std::string& dir, const std::string& png_path, std::string* error) {
  const std::string root = std::filesystem::path(dir).lexically_normal().string();
  auto conf = detail::readConf(root + "/board.conf");
  int width = 0, height = 0, bpp = 0;
  if (!conf.count("fb") || !parseFrameSize(conf["fb"], &width, &height, &bpp)) {
    setError(error, "no frame size (fb=WxHxBPP) in " + root + "/board.conf");
    return false;
  }
  const size_t bytes_pp = static_cast<size_t>(bpp / 8);
  const size_t row_bytes = static_cast<size_t>(width) * bytes_pp;
  // With fb_start set the frame begins at that address's page offset in the file.
  size_t page_offset = 0;
  // Base 0 accepts hex and decimal. For 0x1234800 the low 12 bits are 0x800, so the frame starts
  // 2048 bytes into the file.
  if (conf.count("fb_start")) page_offset = std::strtoul(conf["fb_start"].c_str(), nullptr, 0) & 0xFFF;
  const size_t need = page_offset + row_bytes * static_cast<size_t>(height);
  auto fb = detail::readFile(root + "/dev/fb0", need);
  if (!fb || fb->size() < need) {
    setError(error, root + "/dev/fb0 is missing or smaller than the " + conf["fb"] + " frame");
    return false;
  }
  std::array<Rgb, 256> pal{};
  if (bpp == 8) pal = loadPalette(root + "/dev/fb0.cmap");

  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    const uint8_t* px = fb->data() + page_offset + i * bytes_pp;
    uint8_t* out = rgb.data() + i * 3;
    switch (bpp) {
      case 8:
        out[0] = pal[px[0]].r;
        out[1] = pal[px[0]].g;
        out[2] = pal[px[0]].b;
        break;
      case 16: {
        const unsigned v = px[0] | (px[1] << 8);
        const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // The top bits are repeated at the bottom so that full scale stays full: 31 gives 248 | 7
        // = 255, where a plain shift would stop at 248.
        out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        break;
      }
      default:  // 24 and 32 bits: B, G, R (, X) bytes
        out[0] = px[2];
        out[1] = px[1];
        out[2] = px[0];
        break;
    }
  }
  // The rows point into rgb, which must stay alive and unresized until writePng returns.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(y) * width * 3;

  FILE* f = std::fopen(png_path.c_str(), "wb");
  if (!f) {
    setError(error, detail::sysError("cannot create", png_path));
    return false;
  }
  bool ok = writePng(f, width, height, rows.data());
  // Buffered data may reach the disk only at this point, so a failed close counts as a failed
  // write.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(png_path.c_str());
    setError(error, "cannot write PNG " + png_path);
  }
  return ok;
}

}  // namespace board_tool
