/*
 * Puts the process-wide picture state into a known condition for one test and builds image files
 * in memory or on disk from plain pixel data. The settings object saves the panel depth, model and
 * picture environment before overwriting them, and empties the caches on both entry and exit, so
 * no picture decoded for one depth is served to a test with another. The GIF and BMP writers
 * return byte vectors for a test to store or embed, while the JPEG writer goes straight to a file.
 * A reader given to the settings is borrowed and has to live as long as pictures are loaded
 * through it.
 */
#include "tests/gui_graphics_pictures/picture_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VFrmPix.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "shared/byteio.h"

namespace pictest {

// The old values are taken in the initializer list, before the body changes them. The destructor
// does not put back the heap marks or the temporary heap, so they outlast the object.
PictureSettings::PictureSettings(int panelDepth, int projectDepth, int model)
    : oldColorBits_(system_info.colorBits), oldModel_(eeHwInfo.modelCode()), oldEnv_(pictureEnv()) {
  system_info.colorBits = panelDepth;
  eeHwInfo.setModelCode(static_cast<uint8_t>(model));
  pictureEnv().projectDepth = projectDepth;
  pictureEnv().project = nullptr;
  if (tempHeapObj.capacity() == 0) tempHeapObj.create(4u << 20);
  // This comes before heapNormal() because dropPictureCaches() ends by restoring the marks it
  // found, which may still be those of an earlier test.
  dropPictureCaches();
  heapNormal();
}

PictureSettings::~PictureSettings() {
  dropPictureCaches();
  system_info.colorBits = oldColorBits_;
  eeHwInfo.setModelCode(oldModel_);
  // Restoring the whole environment also undoes setProject() and any fileName function a test has
  // installed.
  pictureEnv() = oldEnv_;
}

void PictureSettings::setProject(VPicReader* r) { pictureEnv().project = r; }

void heapNormal() { VSysHeapRecord::setMarks(HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2}); }
void heapPressed() { VSysHeapRecord::setMarks(HeapMarks{0, 0}); }

void dropPictureCaches() {
  // With a normal mark of 0 the heap never counts as normal, so the reapers walk their whole list.
  const uint64_t high = VSysHeapRecord::highMark(), norm = VSysHeapRecord::normMark();
  heapPressed();
  VTmpBgBuf::reapBgBuf();
  VFrmPix::reapFrmBuf();
  // Restoring the marks lets a test empty the caches without losing the heap pressure it had set
  // up.
  VSysHeapRecord::setMarks(HeapMarks{high, norm});
}

uint32_t RecordingReader::readAt(uint32_t offset, void* buf, uint32_t n) {
  // The request is logged before the bounds check, so the log holds the length asked for even when
  // fewer bytes, or none, are delivered.
  reads_.emplace_back(offset, n);
  if (offset >= bytes_.size()) return 0;
  // A read over the end is cut short: 4 bytes asked at offset 10 of 12 give 2. The check above
  // keeps this subtraction from wrapping.
  const uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(bytes_.size() - offset));
  std::memcpy(buf, bytes_.data() + offset, k);
  return k;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Write callback for giflib: UserData is the vector handed to EGifOpen, and a count other than n
// would be taken as a write error.
int appendBytes(GifFileType* gif, const GifByteType* buf, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), buf, buf + n);
  return n;
}

ColorMapObject* mapOf(const std::vector<GifColorType>& colours) {
  if (colours.empty()) return nullptr;
  // giflib accepts only power-of-two map sizes, so the map is filled up with black: 5 colours
  // become 8 entries, and a single colour becomes 2.
  int size = 2;
  while (size < static_cast<int>(colours.size())) size <<= 1;
  std::vector<GifColorType> padded(colours);
  padded.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
  return GifMakeMapObject(size, padded.data());
}

}  // namespace

std::vector<uint8_t> makeGif(int screenW, int screenH, const std::vector<GifColorType>& globalMap,
                             int bgIndex, const std::vector<GifFrame>& frames) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendBytes, &error);
  if (gif == nullptr) return {};
  // Set before the screen descriptor, which writes the signature; extensions belong to the 89a
  // version.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = mapOf(globalMap);
  EGifPutScreenDesc(gif, screenW, screenH, 8, bgIndex, global);
  // giflib keeps its own copy of the map, so this one is freed at once. Freeing a null map does
  // nothing.
  GifFreeMapObject(global);
  for (const GifFrame& f : frames) {
    if (f.commentBefore) {
      EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE);
      EGifPutExtensionBlock(gif, 5, "hello");
      EGifPutExtensionBlock(gif, 6, "world!");
      EGifPutExtensionTrailer(gif);
    }
    // A graphic control extension applies to the image that follows it, so it goes out before the
    // image descriptor.
    if (f.control) EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, f.control->data());
    ColorMapObject* local = mapOf(f.localMap);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    GifFreeMapObject(local);
    // Rows go out in the stream's order: the interlaced passes, else top to bottom.
    std::vector<int> order;
    if (f.interlace) {
      // Start row and step of the four passes. A height of 5 gives the order 0, 4, 2, 1, 3.
      const int offs[4] = {0, 4, 2, 1}, jumps[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = offs[p]; y < f.height; y += jumps[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // The pixels are given top to bottom even for an interlaced frame and must number width x
      // height. The row is copied because EGifPutLine takes a non-const pointer.
      std::vector<GifPixelType> line(f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * f.width,
                                     f.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * f.width);
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  // Closing appends the trailer through the callback, so it has to happen before out is returned.
  EGifCloseFile(gif, &error);
  return out;
}

std::vector<uint8_t> gifControl(int disposal, int delay, int transparentIndex) {
  // Disposal sits in bits 2 to 4 and the transparent flag in bit 0: disposal 2 with an index gives
  // 9. A negative index clears the flag.
  const uint8_t packed = static_cast<uint8_t>((disposal & 7) << 2 | (transparentIndex >= 0 ? 1 : 0));
  return {packed, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8),
          static_cast<uint8_t>(transparentIndex >= 0 ? transparentIndex : 0)};
}

std::vector<GifColorType> greyMap(int n) {
  std::vector<GifColorType> m;
  for (int i = 0; i < n; ++i) {
    // Levels are spread evenly from 0 to 255: n = 4 gives 0, 85, 170, 255. The inner test avoids
    // dividing by zero for n = 1, which gives black.
    const auto v = static_cast<GifByteType>(i * 255 / (n > 1 ? n - 1 : 1));
    m.push_back(GifColorType{v, v, v});
  }
  return m;
}

std::vector<uint8_t> makeBmp(const BmpSpec& s) {
  const uint32_t tableBytes = static_cast<uint32_t>(s.colours.size()) * 4;
  // 54 is the 14-byte file header plus the 40-byte info header; two colours move the pixels to 62.
  // Header fields not written below stay 0, including the compression.
  const uint32_t offBits = 54 + tableBytes;
  std::vector<uint8_t> b(offBits);
  byteio::put_u16le(b.data(), 0x4D42);
  byteio::put_u32le(b.data() + 2, offBits + static_cast<uint32_t>(s.rows.size()));
  byteio::put_u32le(b.data() + 10, offBits);
  byteio::put_u32le(b.data() + 14, 40);
  byteio::put_i32le(b.data() + 18, s.width);
  byteio::put_i32le(b.data() + 22, s.height);
  byteio::put_u16le(b.data() + 26, 1);
  byteio::put_u16le(b.data() + 28, static_cast<uint16_t>(s.bitCount));
  // A given sizeImage is written as it is, even if it disagrees with the rows that follow.
  byteio::put_u32le(b.data() + 34, s.sizeImage.value_or(static_cast<uint32_t>(s.rows.size())));
  for (size_t i = 0; i < s.colours.size(); ++i) {
    const uint32_t c = s.colours[i];
    b[54 + 4 * i] = static_cast<uint8_t>(c);            // blue
    b[54 + 4 * i + 1] = static_cast<uint8_t>(c >> 8);   // green
    b[54 + 4 * i + 2] = static_cast<uint8_t>(c >> 16);  // red
  }
  b.insert(b.end(), s.rows.begin(), s.rows.end());
  return b;
}

bool writeGreyJpeg(const std::string& path, int w, int h, const std::vector<uint8_t>& grey) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg advances next_scanline itself as rows are written. The grey levels must number w x
    // h, with no row padding.
    JSAMPROW row = const_cast<JSAMPROW>(grey.data() + static_cast<size_t>(c.next_scanline) * w);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // libjpeg leaves the file open, so it is closed here, and a failure to flush the last bytes
  // becomes the result.
  return std::fclose(f) == 0;
}

}  // namespace pictest
