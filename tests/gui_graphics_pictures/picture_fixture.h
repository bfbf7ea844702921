// Shared by the picture tests: the panel and project settings a picture is decoded for, a project
// reader over bytes that records what was read, and writers of the GIF, BMP and JPEG files that the
// tests feed in (made here, never taken from elsewhere).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/graphics/VPicSource.h"
#include "tests/support/board_dir.h"

namespace pictest {

// Sets the panel depth, panel model, project depth and project reader for one test and puts back
// what was there. Also gives the temporary heap a block and empties the picture caches.
class PictureSettings {
 public:
  PictureSettings(int panelDepth, int projectDepth, int model = 100);
  ~PictureSettings();
  PictureSettings(const PictureSettings&) = delete;
  PictureSettings& operator=(const PictureSettings&) = delete;

  void setProject(VPicReader* r);

 private:
  int oldColorBits_;
  uint8_t oldModel_;
  VPictureEnv oldEnv_;
};

// Releases every cached picture and frame that nothing else holds.
void dropPictureCaches();
// Heap marks that make the heap count as above / below its normal level.
void heapNormal();
void heapPressed();

// A project file in memory that logs each read.
class RecordingReader : public VPicReader {
 public:
  explicit RecordingReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t readAt(uint32_t offset, void* buf, uint32_t n) override;
  const std::vector<std::pair<uint32_t, uint32_t>>& reads() const { return reads_; }
  void clearLog() { reads_.clear(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<uint32_t, uint32_t>> reads_;
};

// A temporary folder, removed with everything in it.
class TempDir : public test_support::BoardDir {
 public:
  TempDir() : BoardDir("pictures") {}
  std::string file(const std::string& name) const { return path() + "/" + name; }
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// --- GIF files ---

struct GifFrame {
  GifFrame() = default;
  GifFrame(int l, int t, int w, int h, std::vector<uint8_t> px, bool inter = false)
      : left(l), top(t), width(w), height(h), pixels(std::move(px)), interlace(inter) {}

  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width x height indexes
  bool interlace = false;
  std::optional<std::vector<uint8_t>> control;  // the 4 bytes of a graphic control extension
  std::vector<GifColorType> localMap;           // none when empty
  bool commentBefore = false;                   // a comment extension of two sub-blocks first
};

// A GIF stream of the given logical screen; no global map when globalMap is empty.
std::vector<uint8_t> makeGif(int screenW, int screenH, const std::vector<GifColorType>& globalMap,
                             int bgIndex, const std::vector<GifFrame>& frames);
// The 4 control bytes: packed fields (transparent bit, disposal), delay, transparent index.
std::vector<uint8_t> gifControl(int disposal, int delay, int transparentIndex);
// A map of n entries, entry i = (r, g, b)(i) from the function.
std::vector<GifColorType> greyMap(int n);

// --- BMP files ---

struct BmpSpec {
  BmpSpec() = default;
  BmpSpec(int w, int h, int bc, std::vector<uint32_t> table, std::vector<uint8_t> r,
          std::optional<uint32_t> size = std::nullopt)
      : width(w), height(h), bitCount(bc), colours(std::move(table)), rows(std::move(r)), sizeImage(size) {}

  int width = 0;
  int height = 0;  // negative: rows top-down
  int bitCount = 24;
  std::vector<uint32_t> colours;  // 0x00RRGGBB entries of the colour table (bit counts up to 8)
  std::vector<uint8_t> rows;      // the stored rows, file order, each padded to 4 bytes
  std::optional<uint32_t> sizeImage;
};
std::vector<uint8_t> makeBmp(const BmpSpec& s);
// Padded file rows of a picture whose pixel (x, y) (y from the top) has index/value v(x, y):
// indexes for bit counts up to 8, 0x00RRGGBB for 24.
template <class F>
std::vector<uint8_t> bmpRows(int w, int h, int bitCount, bool topDown, F v) {
  const int stride = (bitCount * w + 31) / 32 * 4;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * h);
  for (int r = 0; r < h; ++r) {
    const int y = topDown ? r : h - 1 - r;
    uint8_t* row = out.data() + static_cast<size_t>(r) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = v(x, y);
      switch (bitCount) {
        case 1:
          row[x / 8] |= static_cast<uint8_t>((p & 1) << (7 - x % 8));
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? (p & 15) << 4 : p & 15);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(p);
          break;
        default:
          row[3 * x] = static_cast<uint8_t>(p);
          row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
      }
    }
  }
  return out;
}

// --- JPEG files ---

// A greyscale JPEG (one component) of w x h grey levels.
bool writeGreyJpeg(const std::string& path, int w, int h, const std::vector<uint8_t>& grey);

}  // namespace pictest
