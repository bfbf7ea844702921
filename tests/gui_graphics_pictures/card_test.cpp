// The picture card: a project with a picture of every kind and external files on the SD card of a
// simulated board, decoded through the picture cache and drawn onto the board's frame buffer,
// which is dumped to a PNG file for a person to look at (the dump is also left in the build
// folder as pictures_card.png).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VIconImgs.h"
#include "gui/graphics/VJpegFile.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/pictures.h"

namespace {

using project_builder::Picture;
using project_builder::PictureFormat;

constexpr int kW = 800, kH = 480, kCell = 100;

uint32_t storedValue(const uint8_t* data, int rowBytes, int bpp, int x, int y) {
  const uint8_t* r = data + y * rowBytes;
  switch (bpp) {
    case 1:
      return (r[x / 8] >> (x % 8)) & 1;
    case 4:
      return x % 2 == 0 ? r[x / 2] & 15 : r[x / 2] >> 4;
    case 8:
      return r[x];
    default:
      return r[2 * x] | r[2 * x + 1] << 8;
  }
}

// Draws a decoded picture (or the first frame of an animation) with its top-left at (ox, oy);
// pixels of value 0 are transparent.
void draw(VMemory& screen, const VTmpBgBuf& pic, int ox, int oy) {
  auto put = [&](int x, int y, uint32_t v) {
    if (v != 0) screen.setMemPixel(ox + x, oy + y, VColor(v));
  };
  if (pic.frameCount() >= 2) {
    VGifItem* item = pic.frames.items[0];
    const VFrmPix* px = item->findFrame(pic.frames.decoder);
    if (px == nullptr || px->pixels == nullptr) return;
    for (int y = 0; y < px->height; ++y)
      for (int x = 0; x < px->width; ++x)
        put(item->rect.left + x, item->rect.top + y, storedValue(px->pixels, px->rowBytes(), 16, x, y));
    return;
  }
  if (!pic.hasData()) return;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      uint32_t v = storedValue(pic.data, pic.rowBytes, pic.bpp, x, y);
      if (pic.palette != nullptr && v < pic.paletteCount) v = pic.palette[v];
      put(x, y, v);
    }
}

TEST(PictureCard, EveryKindOnTheBoardsFrameBuffer) {
  pictest::TempDir tmp;
  const std::string board = tmp.file("board");
  // The platform layer takes its root once, on first use.
  ASSERT_EQ(::setenv("PANEL_ROOT", board.c_str(), 1), 0);
  std::string error;
  ASSERT_TRUE(board_tool::makeBoard(board, 100, kW, kH, 16, &error)) << error;
  pictest::PictureSettings s(16, 16);
  system_info.lcdWidth = kW;
  system_info.lcdHeight = kH;

  // The SD card: a medium folder that disk/sd links to, as mounting does.
  std::filesystem::create_directories(board + "/media/sd/pics");
  std::filesystem::remove_all(board + "/disk/sd");
  std::filesystem::create_directory_symlink(board + "/media/sd", board + "/disk/sd");
  const std::string sd = board + "/media/sd";
  {
    pictest::BmpSpec bmp(80, 60, 24, {}, pictest::bmpRows(80, 60, 24, false, [](int x, int y) {
                           return static_cast<uint32_t>((x * 3) << 16 | (y * 4) << 8 | 0x40);
                         }));
    ASSERT_TRUE(pictest::writeFile(sd + "/photo.bmp", pictest::makeBmp(bmp)));
    std::vector<uint8_t> rgb(80 * 60 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 2] = 230;  // blue
    ASSERT_EQ(write_JPEG_file((sd + "/photo.jpg").c_str(), 90, rgb.data(), 80, 60), 1);
    std::vector<uint8_t> idx(60 * 40);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(1 + (i / 60) % 3);
    std::vector<GifColorType> map = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ASSERT_TRUE(
        pictest::writeFile(sd + "/pics/still.gif", pictest::makeGif(60, 40, map, 0, {{0, 0, 60, 40, idx}})));
    ASSERT_TRUE(pictest::writeFile(sd + "/pics/anim.gif",
                                   pictest::makeGif(60, 40, map, 0,
                                                    {{0, 0, 60, 40, std::vector<uint8_t>(2400, 2)},
                                                     {10, 10, 20, 20, std::vector<uint8_t>(400, 1)}})));
  }

  // The project: raw, LZW, run-length and GIF data, palettes, an alpha plane, external records.
  std::vector<std::vector<uint8_t>> records;
  {
    Picture raw;
    raw.width = 80;
    raw.height = 60;
    raw.bpp = 16;
    raw.pixels.resize(project_builder::pictureRowBytes(80, 16) * 60);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const uint32_t c = packRgb565(x * 3, y * 4, 255 - x * 3);
        raw.pixels[y * 160 + 2 * x] = static_cast<uint8_t>(c);
        raw.pixels[y * 160 + 2 * x + 1] = static_cast<uint8_t>(c >> 8);
      }
    records.push_back(project_builder::encodePicture(raw, 16));
    Picture lzw = raw;
    lzw.format = PictureFormat::Lzw;
    records.push_back(project_builder::encodePicture(lzw, 16));
    Picture rle;
    rle.width = 64;
    rle.height = 64;
    rle.bpp = 4;
    rle.format = PictureFormat::RunLength;
    rle.palette = {0, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0xFFFF};
    rle.pixels.resize(project_builder::pictureRowBytes(64, 4) * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t v = static_cast<uint8_t>(1 + (x / 16 + y / 16) % 5);
        rle.pixels[y * 32 + x / 2] |= x % 2 == 0 ? v : static_cast<uint8_t>(v << 4);
      }
    records.push_back(project_builder::encodePicture(rle, 16));
    Picture bits;
    bits.width = 64;
    bits.height = 64;
    bits.bpp = 1;
    bits.palette = {0, 0xFFE0};  // 0 stays transparent
    bits.pixels.resize(project_builder::pictureRowBytes(64, 1) * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 900) bits.pixels[y * 8 + x / 8] |= 1 << (x % 8);
    bits.alphaPlane.assign(64 * 64, 200);
    records.push_back(project_builder::encodePicture(bits, 16));
    Picture gif;
    gif.width = 60;
    gif.height = 40;
    gif.format = PictureFormat::Gif;
    gif.pixels = pictest::readFile(sd + "/pics/still.gif");
    records.push_back(project_builder::encodePicture(gif, 16));
    records.push_back(project_builder::encodeExternalPicture(1, "photo.bmp"));
    records.push_back(project_builder::encodeExternalPicture(1, "photo.jpg"));
    records.push_back(project_builder::encodeExternalPicture(1, "pics/still.gif"));
    records.push_back(project_builder::encodeExternalPicture(1, "pics/anim.gif"));
    records.push_back(project_builder::encodeExternalPicture(1, "../../board.conf"));  // refused
  }
  std::vector<uint32_t> ids;
  const std::string hmi = board + "/work/HMI0.hmi";
  ASSERT_TRUE(project_builder::writeWithPictures(project_builder::Project(), records, hmi, &ids, &error))
      << error;
  const int fd = ::open(hmi.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  VFdPicReader reader(fd);
  s.setProject(&reader);

  VMemory screen(kW, kH, 16);
  screen.setMemPixel(0, 0, VColor(0x2104), kW);
  for (int y = 0; y < kH; ++y) screen.setMemPixel(0, y, VColor(0x2104), kW);
  std::vector<const VTmpBgBuf*> pics;
  for (uint32_t id : ids) pics.push_back(VTmpBgBuf::lookupBgBufHashTab(id, nullptr));
  for (size_t i = 0; i < pics.size(); ++i) {
    ASSERT_NE(pics[i], nullptr) << i;
    draw(screen, *pics[i], 10 + static_cast<int>(i % 7) * kCell, 10 + static_cast<int>(i / 7) * kCell);
  }
  for (int i = 2; i < kIconCount; ++i)
    draw(screen, *VTmpBgBuf::lookupBgBufHashTab(static_cast<unsigned>(i), IconImgs[i]), 10 + (i - 2) * 50,
         330);
  ::close(fd);

  // Every picture is there, in its own colours.
  auto at = [&](size_t i, int x, int y) {
    return static_cast<uint32_t>(screen.getMemPixel(10 + static_cast<int>(i % 7) * kCell + x,
                                                    10 + static_cast<int>(i / 7) * kCell + y));
  };
  EXPECT_EQ(at(0, 5, 7), packRgb565(15, 28, 240));  // raw
  EXPECT_EQ(at(1, 5, 7), packRgb565(15, 28, 240));  // LZW
  EXPECT_EQ(at(2, 1, 1), 0xF800u);                  // run-length, 4 bits with a palette
  EXPECT_EQ(at(2, 20, 1), 0x07E0u);
  EXPECT_EQ(at(3, 32, 32), 0xFFE0u);  // 1 bit
  EXPECT_EQ(at(3, 1, 1), 0x2104u);    // outside the disc: transparent
  EXPECT_NE(pics[3]->alpha, nullptr);
  EXPECT_EQ(at(4, 0, 0), 0xF800u);                // GIF in the project
  EXPECT_EQ(at(5, 2, 0), opaque565(6, 0, 0x40));  // BMP top row
  EXPECT_EQ(at(6, 40, 30) & 0x1F, 0x1Cu);         // JPEG, blue
  EXPECT_EQ(at(7, 0, 10), 0x07E0u);               // external GIF
  EXPECT_EQ(pics[8]->frameCount(), 2);            // animation, frame 0
  EXPECT_EQ(at(8, 15, 15), 0x07E0u);
  EXPECT_FALSE(pics[9]->hasData());  // the name that left the disk root
  EXPECT_EQ(at(9, 5, 5), 0x2104u);

  // The frame buffer and its dump.
  {
    std::ofstream fb(board + "/dev/fb0", std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(fb);
    fb.write(reinterpret_cast<const char*>(screen.data), static_cast<std::streamsize>(kW * kH * 2));
  }
  const std::string png = board + "/card.png";
  ASSERT_TRUE(board_tool::dumpFrameBuffer(board, png, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  std::error_code ec;
  std::filesystem::copy_file(png, PICTURE_CARD_PNG, std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace
