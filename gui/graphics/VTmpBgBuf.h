// Decoded pictures: a picture record of the project (raw, LZW, run-length or GIF data, or the name
// of a BMP, GIF or JPEG file on a disk) decoded once into pixels the panel can draw, shared
// through the picture cache bgBufHash and released from it under memory pressure.
//
// Picture records (little-endian; the picture id is the record's offset in the project file, or
// the icon number of a memory image): 44 bytes that are either an external-file record (tag
// "exfl" at 4) or the start of the internal form: width (16), height (16), bits per pixel (8),
// format (8: 0 raw, 1 LZW, 2 run-length, 3 GIF), alpha (8: 2 = a plane follows), one byte, data
// size (32), the palette when the bits per pixel are below the project depth, the data, and the
// alpha plane. Decoded rows are ((width x bpp + 31) / 32) x 4 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gui/base/VHash.h"
#include "gui/base/VMemCtrl.h"
#include "gui/graphics/VFrmPix.h"
#include "gui/graphics/VGifFile.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VPicSource.h"

// The picture cache (entry 2 of hashFrmArr): key the picture id, value the VTmpBgBuf. Its reaper
// is registered on first use.
VHashFrm* bgBufHash();

// Decoded pictures beyond this many bytes of pixels stay empty.
inline constexpr uint64_t kMaxPictureBytes = 64u << 20;

class VTmpBgBuf : public VKvGui {
 public:
  int32_t refCount = 1;  // 1 while only the cache holds the picture
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t rowBytes = 0;
  uint8_t bpp = 0;  // of the decoded data
  uint8_t zero = 0;
  uint8_t* data = nullptr;  // height x rowBytes, accounted heap
  uint32_t* palette = nullptr;
  const VPicImage* source = nullptr;  // a memory image, or none for the project file
  VImgState frames;                   // two or more frames of an animated GIF
  VGifColorType bgColor;              // background colour of a GIF
  VMemory* alpha = nullptr;           // width x height, 8 bits, flagged as alpha
  uint32_t dataBytes = 0;             // size of data as allocated
  uint32_t paletteCount = 0;          // entries of palette

  VTmpBgBuf() = default;
  // A caller-owned picture decoded from `id` (not cached).
  VTmpBgBuf(unsigned id, const VPicImage* src);
  ~VTmpBgBuf() override;
  VTmpBgBuf(const VTmpBgBuf&) = delete;
  VTmpBgBuf& operator=(const VTmpBgBuf&) = delete;

  // The cached picture of id, or a new one decoded and inserted (count 1); none for id 0.
  static VTmpBgBuf* lookupBgBufHashTab(unsigned id, const VPicImage* src);
  // Inserts this picture under id; 1, or 0 when the cache refused.
  int insert(unsigned id);
  // Decodes the record at id into this object: 1 for an internal picture, the loader's result for
  // an external file, 0 when nothing was read. A picture that fails stays empty.
  int readBgData(unsigned id);

  // The file loaders. loadBmp reads from the start of the file (which stays the caller's);
  // loadGif takes over the stream (kept for the frames of an animation, else closed) and starts
  // the decoder at `offset`; loadJpg opens the file by name.
  int loadBmp(FILE* file);
  int loadGif(VPicStream* stream, uint32_t offset);
  int loadJpg(const char* name);

  // The depth conversions; each may replace the data buffer.
  void convertColorBits4To8(uint8_t*& buf);
  void convertColorBits8To4(uint8_t*& buf);
  void convertColorBits4To16(uint8_t*& buf);
  void convertColorBits8To16(uint8_t*& buf);
  void convertColorBits16To4(uint8_t*& buf);
  void convertColorBits16To8(uint8_t*& buf);
  // The table of the conversions by (working depth, panel depth), entered for depths 4, 8 and 16.
  void convertDepth(int working, int panel);

  // Reads and seeks of the record: from the memory image when a source is set, else from the
  // project file. fread gives the bytes read; fseek gives 0, or -1 for a seek before the start.
  uint32_t fread(void* buf, uint32_t size, uint32_t n);
  int fseek(long offset, int whence);

  // Releases pictures that nothing but the cache references, least recently used first; 1 as soon
  // as the heap is back at its normal level, 0 at the end of the list.
  static int reapBgBuf(VHashFrm* table = nullptr);

  bool hasData() const { return data != nullptr; }
  int frameCount() const { return frames.count; }

 private:
  int readExternal(const uint8_t* record);
  uint8_t* allocData(uint64_t bytes);
  void setData(uint8_t* buf, uint32_t bytes);
  void freeData();
  uint32_t* allocPalette(uint32_t n);
  void freePalette();
  void clear();
  // New data at newBpp, rows of ((width x newBpp + 31) / 32) x 4 bytes cleared first and filled
  // row by row from the old ones; the old buffer is freed.
  void replaceRows(uint8_t*& buf, int newBpp,
                   void (*convertRow)(const uint8_t* src, uint8_t* dst, uint32_t w));

  uint32_t pos_ = 0;  // the read cursor: a file offset, or an offset within the memory image
};

// Grey level of an RGB565 word: (r8 + g8 + b8) / 3 with the display's 565 expansion.
constexpr uint32_t greyOf565(uint32_t c) {
  return (((c >> 8) & 0xF8) + ((c >> 3) & 0xFC) + ((c & 0x1F) << 3)) / 3;
}
// RGB565 word of 8-bit components, 0 (the transparent key) replaced by 0x0001.
constexpr uint32_t opaque565(uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t v = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3);
  return v == 0 ? 1 : v;
}
