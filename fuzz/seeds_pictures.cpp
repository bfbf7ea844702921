// Seeds of the picture targets: the builder's picture records and LZW writer, GIF streams through
// giflib, greyscale JPEGs through libjpeg, and BMP files with the heads of each bit count.
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "fuzz/seeds.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/projectbuilder/pictures.h"

namespace fuzz::seeds {

namespace {

Bytes ramp(size_t n, int mul) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * mul) / 7);
  return b;
}

void records() {
  using project_builder::Picture;
  using project_builder::PictureFormat;
  int n = 0;
  for (int bpp : {1, 4, 8, 16})
    for (PictureFormat fmt : {PictureFormat::Raw, PictureFormat::Lzw, PictureFormat::RunLength}) {
      Picture p;
      p.width = 9;
      p.height = 5;
      p.bpp = static_cast<uint8_t>(bpp);
      p.format = fmt;
      p.pixels = ramp(project_builder::pictureRowBytes(9, bpp) * 5, 3);
      if (bpp < 16) p.palette.assign(1u << bpp, 0x1234);
      if (n % 3 == 1) p.alphaPlane = ramp(9 * 5, 5);
      // Settings byte: panel depth and project depth (16), normal heap level.
      const uint8_t c = static_cast<uint8_t>(0x80 | ((n % 3) + 3 * 3));
      put("readbgdata", "rec" + std::to_string(n++), cat({Bytes{c}, project_builder::encodePicture(p, 16)}));
    }
  const Bytes gif =
      pictest::makeGif(4, 3, pictest::greyMap(4), 0, {{0, 0, 4, 3, Bytes(12, 1)}, {1, 1, 2, 2, Bytes(4, 2)}});
  Picture g;
  g.width = 4;
  g.height = 3;
  g.bpp = 8;
  g.format = PictureFormat::Gif;
  g.pixels = gif;
  put("readbgdata", "gif", cat({Bytes{0x80 | 2}, project_builder::encodePicture(g, 16)}));
  put("readbgdata", "external", cat({Bytes{0x80}, project_builder::encodeExternalPicture(1, "a.bmp")}));
}

void bmps() {
  int n = 0;
  for (int bc : {1, 4, 8, 24})
    for (bool topDown : {false, true}) {
      std::vector<uint32_t> colours;
      if (bc <= 8)
        for (int i = 0; i < (1 << bc); ++i) colours.push_back(0x010203u * i);
      const int h = 4;
      pictest::BmpSpec s(5, topDown ? -h : h, bc, colours,
                         pictest::bmpRows(5, h, bc, topDown, [](int x, int y) { return x + 3 * y; }));
      const Bytes f = pictest::makeBmp(s);
      // Both panel depths: the target takes the length's parity.
      put("bmp", "bmp" + std::to_string(n++), f);
      put("bmp", "bmp" + std::to_string(n++), cat({f, Bytes{0}}));
    }
}

void gifs() {
  using pictest::GifFrame;
  std::vector<GifFrame> still{{0, 0, 6, 4, ramp(24, 1)}};
  put("gif", "still", cat({Bytes{0x80 | 2}, pictest::makeGif(6, 4, pictest::greyMap(16), 0, still)}));
  std::vector<GifFrame> frames;
  for (int i = 0; i < 3; ++i) {
    GifFrame f{i, 0, 3, 2, Bytes(6, static_cast<uint8_t>(i + 1))};
    f.control = pictest::gifControl(i, 10 * i, i == 1 ? 0 : -1);
    f.commentBefore = i == 1;
    frames.push_back(f);
  }
  // Interlaced, past the screen, with a map of its own (last: giflib forgets a local map that a
  // frame without one follows).
  frames.push_back({2, 1, 5, 5, Bytes(25, 2), true});
  frames.back().localMap = pictest::greyMap(8);
  const Bytes anim = pictest::makeGif(5, 3, pictest::greyMap(4), 0, frames);
  put("gif", "anim_normal", cat({Bytes{0x80 | 1}, anim}));
  put("gif", "anim_pressed", cat({Bytes{2}, anim}));
  put("gif", "nomap", cat({Bytes{0x80}, pictest::makeGif(2, 2, {}, 0, {{0, 0, 2, 2, Bytes(4, 1)}})}));
}

void jpegs() {
  int n = 0;
  for (auto [w, h] : {std::pair{8, 8}, std::pair{17, 5}, std::pair{1, 33}}) {
    const std::string path = tempDir() + "/seed.jpg";
    if (!pictest::writeGreyJpeg(path, w, h, ramp(static_cast<size_t>(w * h), 9))) continue;
    const Bytes f = pictest::readFile(path);
    for (uint8_t depth : {0, 1, 2}) put("jpeg", "grey" + std::to_string(n++), cat({Bytes{depth}, f}));
  }
}

void lzws() {
  int n = 0;
  for (const Bytes& data : {ramp(64, 1), Bytes(300, 7), ramp(5000, 13), Bytes{}}) {
    const Bytes codes = project_builder::lzwEncode(data);
    put("lzw", "codes" + std::to_string(n++), cat({le16(data.size()), le16(codes.size()), codes}));
    // An output one byte short of the data.
    if (!data.empty())
      put("lzw", "codes" + std::to_string(n++), cat({le16(data.size() - 1), le16(codes.size()), codes}));
  }
}

}  // namespace

void pictures() {
  records();
  bmps();
  gifs();
  jpegs();
  lzws();
}

}  // namespace fuzz::seeds
