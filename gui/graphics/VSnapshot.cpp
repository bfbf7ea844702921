/*
 * Turns a pixel memory of 8 or 16 bits a pixel into an image file. The three writers first refuse
 * a memory that usable() rejects, then build packed grey or colour pixels, or for BMP the complete
 * file image, in a buffer and hand it on to be written. The BMP writer takes its depth, palette
 * size and offsets from fillBmpSnapshotHeads, so the heads and the pixel rows agree.
 */
#include "gui/graphics/VSnapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/graphics/VGifFile.h"
#include "gui/graphics/VJpegFile.h"
#include "gui/graphics/grey_threshold.h"
#include "gui/graphics/pixel_io.h"
#include "shared/byteio.h"

namespace {

// The memory's pixels as grey bytes, w x h back to back.
std::vector<uint8_t> greyPixels(const VMemory& mem) {
  // Rows are found by rowBytes and not by width, so padding at a row's end does not reach the
  // packed result.
  const size_t w = static_cast<size_t>(mem.width), h = static_cast<size_t>(mem.height);
  std::vector<uint8_t> grey(w * h);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = mem.data + y * static_cast<size_t>(mem.rowBytes);
    if (mem.bitsPerPixel == 16)
      cvtColor16bitToGray(row, grey.data() + y * w, static_cast<int>(w));
    else
      std::copy(row, row + w, grey.begin() + static_cast<std::ptrdiff_t>(y * w));
  }
  return grey;
}

bool usable(const VMemory& mem) {
  return mem.data != nullptr && mem.width > 0 && mem.height > 0 &&
         (mem.bitsPerPixel == 8 || mem.bitsPerPixel == 16);
}

}  // namespace

int fillBmpSnapshotHeads(int width, int height, int bits, int panelBits, VBmpFileHead& fh, VBmpInfoHead& ih,
                         uint32_t palette[256]) {
  // A request for 24 bits on a 16-bit panel becomes 16, so the later code never has to widen
  // pixels.
  if (bits == 0 || bits > panelBits) bits = panelBits;
  fh = VBmpFileHead{};
  ih = VBmpInfoHead{};
  ih.width = width;
  // At least 1, because writeBmpSnapshot divides the image size by this height to get its stride.
  ih.height = height < 1 ? 1 : height;
  ih.bitCount = static_cast<uint16_t>(bits);
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 8 bits are 40 bits, (40 + 31) / 32
  // = 2 words, 8 bytes.
  const uint64_t row =
      (static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  ih.sizeImage = static_cast<uint32_t>(row * static_cast<uint64_t>(ih.height));
  int words = 0;
  if (bits == 16) {
    ih.compression = VBmpInfoHead::kBitFields;
    palette[0] = 0xF800;
    palette[1] = 0x07E0;
    palette[2] = 0x001F;
    words = 3;
  } else if (bits < 16) {
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i | i << 8 | i << 16;
    words = 256;
  }
  // 16 bits give 54 + 12 = 66, the grey table 54 + 1024 = 1078.
  fh.offBits = static_cast<uint32_t>(VBmpFileHead::kSize + VBmpInfoHead::kSize + 4 * words);
  fh.fileSize = fh.offBits + ih.sizeImage;
  return words;
}

int writeBmpSnapshot(const char* name, const VMemory& mem, int bits) {
  if (name == nullptr || !usable(mem)) return 0;
  VBmpFileHead fh;
  VBmpInfoHead ih;
  uint32_t palette[256];
  const int words = fillBmpSnapshotHeads(mem.width, mem.height, bits, mem.bitsPerPixel, fh, ih, palette);
  bits = ih.bitCount;
  // Depths such as 1 or 4 pass the head code unchanged and are refused here, before the file
  // buffer is sized.
  if (bits != 8 && bits != 16) return 0;
  std::vector<uint8_t> file(fh.fileSize);
  fh.encode(file.data());
  ih.encode(file.data() + VBmpFileHead::kSize);
  for (int i = 0; i < words; ++i) byteio::put_u32le(file.data() + 54 + 4 * i, palette[i]);
  const size_t stride = ih.sizeImage / static_cast<uint32_t>(ih.height);
  // Differing depths can only mean 16-bit pixels wanted at 8 bits here, so grey levels are all the
  // conversion needed.
  const std::vector<uint8_t> grey = bits == mem.bitsPerPixel ? std::vector<uint8_t>() : greyPixels(mem);
  const size_t w = static_cast<size_t>(mem.width);
  for (int y = 0; y < mem.height; ++y) {
    // The top row goes last: with 3 rows, y = 0 lands in file row 2. The padding behind each row
    // keeps the zeros the vector was created with.
    uint8_t* dst = file.data() + fh.offBits + static_cast<size_t>(mem.height - 1 - y) * stride;
    if (bits == mem.bitsPerPixel)
      std::copy_n(mem.data + static_cast<size_t>(y) * mem.rowBytes, w * (bits / 8), dst);
    else
      std::copy_n(grey.data() + static_cast<size_t>(y) * w, w, dst);
  }
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  const bool ok = WriteAll(fd, file.data(), file.size());
  // close comes first in the condition so that the descriptor is released even after a failed
  // write; an error from either gives 0.
  return ::close(fd) == 0 && ok ? 1 : 0;
}

int writeGifSnapshot(const char* name, const VMemory& mem) {
  if (!usable(mem)) return 0;
  VGifColorType grey[256];
  // Entry i is grey level i, so a grey byte serves directly as its own palette index.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    grey[i] = VGifColorType{v, v, v, 0};
  }
  const std::vector<uint8_t> pixels = greyPixels(mem);
  return Bmp2Gif(name, pixels.data(), grey, 256, 256, mem.width, mem.height);
}

int writeJpgSnapshot(const char* name, const VMemory& mem) {
  if (!usable(mem)) return 0;
  const size_t w = static_cast<size_t>(mem.width), h = static_cast<size_t>(mem.height);
  std::vector<uint8_t> rgb(w * h * 3);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = mem.data + y * static_cast<size_t>(mem.rowBytes);
    // The output rows have no padding: row y starts at y * w * 3.
    uint8_t* d = rgb.data() + y * w * 3;
    for (size_t x = 0; x < w; ++x, d += 3) {
      if (mem.bitsPerPixel == 16) {
        const uint32_t c = pix::load16(row + 2 * x);
        d[0] = static_cast<uint8_t>(rgb565Hi(c));
        d[1] = static_cast<uint8_t>(rgb565Mid(c));
        d[2] = static_cast<uint8_t>(rgb565Lo(c));
      } else {
        d[0] = d[1] = d[2] = row[x];
      }
    }
  }
  return write_JPEG_file(name, 50, rgb.data(), mem.width, mem.height);
}
