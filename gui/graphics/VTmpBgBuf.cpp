/*
 * Decodes a picture record or an image file into pixel rows and keeps the result in a cache keyed
 * by the picture id. A cache miss runs readBgData, which unpacks the record itself or passes it to
 * a GIF, BMP or JPEG loader; the record is read through the cursor pos_, from memory or the
 * project file. A still picture is built in a fresh buffer, handed to setData and described by
 * width, height, rowBytes and bpp before any depth conversion, because the conversions read those
 * fields. Buffers and palettes are freed with the sizes stored beside them, so pointer and size
 * must change together. Cached pictures leave through reapBgBuf while their refCount is 1.
 */
#include "gui/graphics/VTmpBgBuf.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VBmpHead.h"
#include "gui/graphics/VJpegFile.h"
#include "gui/graphics/VLzw.h"
#include "gui/graphics/pixel_io.h"
#include "shared/byteio.h"

namespace {

// Bounds the frame loop of loadGif, so a stream that keeps delivering frames still ends.
constexpr int kMaxFrames = 4096;
// Each failed open is followed by a pause of 10 ms, so a file that never opens costs about 70 ms.
constexpr int kOpenTries = 7;
constexpr useconds_t kOpenPause = 10000;

int reaper(VHashFrm* table) { return VTmpBgBuf::reapBgBuf(table); }

// Rounds a row up to whole 32-bit words: 33 pixels of 1 bit take (33 + 31) / 32 * 4 = 8 bytes. The
// 64-bit arithmetic lets callers test the result against their limits before narrowing it.
uint64_t paddedRow(uint64_t w, uint64_t bpp) { return (w * bpp + 31) / 32 * 4; }
bool isTableDepth(int d) { return d == 4 || d == 8 || d == 16; }

// Panels whose 8-bit pictures keep their colour numbers on a 16-bit display (a palette of i).
bool keepsColourNumbers(int model) {
  static constexpr int kModels[] = {0x1B, 0x1E, 0x2F, 0x32, 0x43, 0x57};
  return std::find(std::begin(kModels), std::end(kModels), model) != std::end(kModels);
}

// Spreads one 8-bit level over the three colour fields, 0x80 giving 0x8410. The mask is needed
// because palette entries are full 32-bit words from the record and only their low byte counts.
uint32_t grey565(uint32_t g) {
  g &= 0xFF;
  return ((g & 0xF8) << 8) | ((g & 0xFC) << 3) | (g >> 3);
}

// Run-length stream into count bytes at dst, dst + step, ...: a byte with both top bits set
// repeats the next byte (its low six bits) times, any other byte is itself. Stops when the
// count is filled or the stored bytes end; gives the stored bytes used.
uint32_t expandRuns(const uint8_t* in, uint32_t inLen, uint8_t* dst, uint32_t count, uint32_t step) {
  // The bytes C3 41 05 expand to 41 41 41 05. A literal of 0xC0 or above has to be stored as a run
  // of one, C5 as C1 C5.
  uint32_t i = 0, n = 0;
  while (n < count && i < inLen) {
    const uint8_t b = in[i++];
    if ((b & 0xC0) == 0xC0) {
      // A run prefix that is the last stored byte has no value to repeat, so nothing is written
      // for it.
      if (i >= inLen) break;
      const uint8_t v = in[i++];
      // A run reaching past count is cut there, but its value byte is already consumed, so the
      // returned position points at the next code.
      for (uint32_t k = b & 0x3Fu; k > 0 && n < count; --k) dst[static_cast<size_t>(n++) * step] = v;
    } else {
      dst[static_cast<size_t>(n++) * step] = b;
    }
  }
  // The 16-bit decoder uses this position to find where its second plane begins.
  return i;
}

// The visible extent of a frame edge from `at` with `len` in a screen of `screen`.
int visible(int at, int len, int screen) { return std::clamp(std::min(len, screen - at), 0, screen); }

}  // namespace

VHashFrm* bgBufHash() {
  // The static initialiser runs once, on the first call, so the table array is set up and the
  // reaper registered before the table is handed out.
  static const bool installed = [] {
    VHashFrm::initHashArray();
    VSysHeapRecord::setReaper(VHashFrm::kBgBuf, reaper);
    return true;
  }();
  (void)installed;
  return hashFrmArr[VHashFrm::kBgBuf];
}

// source must be set before the decode, which chooses between memory image and project file by it.
// The result is dropped; hasData and frameCount show whether there is a picture.
VTmpBgBuf::VTmpBgBuf(unsigned id, const VPicImage* src) : source(src) { readBgData(id); }

VTmpBgBuf::~VTmpBgBuf() { clear(); }

// Leaves refCount, source and pos_ alone: readBgData clears first and then still reads from the
// same source.
void VTmpBgBuf::clear() {
  freePalette();
  freeData();
  delete alpha;
  alpha = nullptr;
  frames.release();
  width = height = rowBytes = 0;
  bpp = 0;
}

// Gives null for zero bytes and for more than kMaxPictureBytes, which also keeps the cast to
// unsigned exact. The clearing matters: rows cut short by their input stay 0, and the packing to 4
// bits ORs nibbles into the new buffer.
uint8_t* VTmpBgBuf::allocData(uint64_t bytes) {
  if (bytes == 0 || bytes > kMaxPictureBytes) return nullptr;
  auto* p = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(bytes)));
  if (p != nullptr) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

// Takes ownership of buf and frees the old buffer first, so buf must not be the current data.
// bytes must be the allocated size, as it is passed back when the buffer is freed.
void VTmpBgBuf::setData(uint8_t* buf, uint32_t bytes) {
  freeData();
  data = buf;
  dataBytes = buf != nullptr ? bytes : 0;
}

void VTmpBgBuf::freeData() {
  if (data != nullptr) VFreeSysHeap(data, dataBytes);
  data = nullptr;
  dataBytes = 0;
}

// The old palette goes before the new one is requested, so a failed allocation leaves the picture
// without a palette and with a count of 0.
uint32_t* VTmpBgBuf::allocPalette(uint32_t n) {
  freePalette();
  auto* p = static_cast<uint32_t*>(VMallocSysHeap(n * 4));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, n * 4);
  palette = p;
  paletteCount = n;
  return p;
}

void VTmpBgBuf::freePalette() {
  if (palette != nullptr) VFreeSysHeap(palette, paletteCount * 4);
  palette = nullptr;
  paletteCount = 0;
}

// --- Record access ---

uint32_t VTmpBgBuf::fread(void* buf, uint32_t size, uint32_t n) {
  // The product is formed in 64 bits, so a large size times n is refused instead of wrapping to a
  // small read.
  const uint64_t want = static_cast<uint64_t>(size) * n;
  if (want == 0 || want > UINT32_MAX) return 0;
  uint32_t got = 0;
  if (source != nullptr) {
    // A cursor at or behind the end of the image reads nothing; without this test the subtraction
    // below would wrap.
    if (source->data == nullptr || pos_ >= source->size) return 0;
    got = static_cast<uint32_t>(std::min<uint64_t>(want, source->size - pos_));
    std::memcpy(buf, source->data + pos_, got);
  } else {
    VPicReader* project = pictureEnv().project;
    // A project read whose end passes 32 bits is refused whole, while a read from a memory image
    // is clipped to the bytes left.
    if (project == nullptr || pos_ + want > UINT32_MAX) return 0;
    got = project->readAt(pos_, buf, static_cast<uint32_t>(want));
  }
  // Moves by the bytes delivered, not by those requested.
  pos_ += got;
  return got;
}

int VTmpBgBuf::fseek(long offset, int whence) {
  // A relative seek may land behind the end of the source; only positions below 0 or above 32 bits
  // are refused.
  if (whence == SEEK_CUR) {
    const int64_t p = static_cast<int64_t>(pos_) + offset;
    if (p < 0 || p > UINT32_MAX) return -1;
    pos_ = static_cast<uint32_t>(p);
    return 0;
  }
  // A memory image moves only by relative seeks.
  if (source != nullptr) return 0;
  if (whence != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > UINT32_MAX) return -1;
  pos_ = static_cast<uint32_t>(offset);
  return 0;
}

// --- The cache ---

VTmpBgBuf* VTmpBgBuf::lookupBgBufHashTab(unsigned id, const VPicImage* src) {
  if (id == 0) return nullptr;
  VHashFrm* table = bgBufHash();
  // The id alone is the key: a hit ignores src and leaves refCount as it is.
  if (VHashItem* item = table->lookUp(id)) return static_cast<VTmpBgBuf*>(item->data);
  auto* pic = new VTmpBgBuf;
  if (pic == nullptr) return nullptr;
  pic->source = src;
  // The result is not tested, so a picture that fails to decode is cached empty and later lookups
  // do not repeat the attempt. It enters the table only after decoding, so a reaper run during the
  // decode cannot meet it.
  pic->readBgData(id);
  if (pic->insert(id) == 0) {
    delete pic;
    return nullptr;
  }
  return pic;
}

int VTmpBgBuf::insert(unsigned id) { return bgBufHash()->insItem(id, this) != nullptr ? 1 : 0; }

int VTmpBgBuf::reapBgBuf(VHashFrm* table) {
  if (table == nullptr) table = bgBufHash();
  VListHead* head = table->lruHead();
  if (head->empty()) return 0;
  for (VListHead* l = head->next; l != head;) {
    // Taken before the item can be removed, since removal takes the current link out of the list.
    VListHead* next = l->next;
    VHashItem* item = VHashItem::getLruItem(l);
    auto* pic = static_cast<VTmpBgBuf*>(item->data);
    // A higher count means someone besides the cache still uses the picture, so it is passed over
    // and stays in the table.
    if (pic != nullptr && pic->refCount == 1) {
      // The item leaves the table before the picture is deleted, so the table never points at a
      // freed object.
      table->rmItem(item);
      delete pic;
      // Tested only after a deletion: a call frees at least one unreferenced picture, if there is
      // one, even when the heap is already at its normal level.
      if (VSysHeapRecord::isHeapMemNorm()) return 1;
    }
    l = next;
  }
  return 0;
}

// --- Records ---

int VTmpBgBuf::readBgData(unsigned id) {
  clear();
  VPictureEnv& env = pictureEnv();
  if (source == nullptr && env.project == nullptr) return 0;
  // The id is the record's file offset (a memory image starts at its own byte 0); taken as it is,
  // since a long of 32 bits cannot carry every offset.
  pos_ = source == nullptr ? id : 0;
  // The probe for an external record consumes up to 44 bytes, so the start is kept for rereading
  // them as an internal record. A source shorter than that simply fails the probe and goes on as
  // internal.
  const uint32_t start = pos_;
  uint8_t head[kExFileInfSize];
  if (fread(head, 1, kExFileInfSize) == kExFileInfSize && isExFileInf(head)) return readExternal(head);
  pos_ = start;

  uint8_t rec[12];
  // Read in two steps, so a record with zero width or height ends before its remaining fields are
  // needed.
  if (fread(rec, 1, 4) != 4) return 0;
  const uint32_t w = byteio::get_u16le(rec), h = byteio::get_u16le(rec + 2);
  if (w == 0 || h == 0) return 0;
  if (fread(rec + 4, 1, 8) != 8) return 0;
  const int bits = rec[4], format = rec[5], alphaFlag = rec[6];
  const uint32_t size = byteio::get_u32le(rec + 8);
  if (format > 3) return 0;

  // Handled before the depth check and the palette: the GIF stream starts right behind the 12 head
  // bytes, and the record's bits value plays no part. loadGif owns the stream from here on.
  if (format == 3) {
    VPicStream* s = nullptr;
    if (source != nullptr)
      s = new VMemPicStream(source->data + pos_, std::min(size, source->size - pos_));
    else
      s = new VRangePicStream(env.project, pos_, size);
    return loadGif(s, 0);
  }

  if (bits != 1 && bits != 4 && bits != 8 && bits != 16) return 0;
  // A picture deeper than the project keeps its own depth, and then no palette is stored in the
  // record.
  const int working = std::max(env.projectDepth, bits);
  const uint64_t row = paddedRow(w, static_cast<uint64_t>(bits));
  const uint64_t total = row * h;
  // rowBytes is a 16-bit field. At 16 bits per pixel 32766 pixels still fit with 65532 bytes,
  // while 32767 would need 65536.
  if (row > 0xFFFF || total > kMaxPictureBytes) return 0;

  if (bits < working) {
    const uint32_t n = 1u << bits;
    uint32_t* pal = allocPalette(n);
    if (pal == nullptr) return 0;
    // Only a 1-bit picture gets here. Its palette field is 4 bytes instead of two 32-bit entries;
    // a first byte of 0x5C gives colour 0 the value 0xC and colour 1 the value 5.
    if (working == 4) {
      // Packed: the two colours of a 1-bit picture in the nibbles of the first byte.
      uint8_t b[4] = {};
      fread(b, 1, 4);
      pal[0] = b[0] & 0x0F;
      pal[1] = b[0] >> 4;
    } else {
      std::vector<uint8_t> entries(static_cast<size_t>(n) * 4);
      fread(entries.data(), 4, n);
      for (uint32_t i = 0; i < n; ++i) pal[i] = byteio::get_u32le(entries.data() + 4 * i);
    }
  }

  // The decoded data is exactly height x row bytes whatever the record stores: a short block
  // leaves 0 behind it, a longer one is not read beyond what the rows take.
  uint8_t* out = allocData(total);
  if (out == nullptr) return 0;
  // Kept because the reads below may take fewer bytes than the record states, while the alpha
  // plane is found from the stated size.
  const uint32_t dataStart = pos_;
  uint8_t* stored = nullptr;
  uint32_t storedSize = 0, storedGot = 0;
  if (format == 0) {
    fread(out, 1, static_cast<uint32_t>(std::min<uint64_t>(size, total)));
  } else {
    // A valid compressed stream is never much longer than twice its expansion.
    storedSize = static_cast<uint32_t>(std::min<uint64_t>(size, 2 * total + 4096));
    if (storedSize > 0) stored = static_cast<uint8_t*>(VMallocSysHeap(storedSize));
    if (stored != nullptr) storedGot = fread(stored, 1, storedSize);
  }
  // With 120 bytes of rows and a stated size of 200, only 120 are read but the alpha plane still
  // starts at dataStart + 200. The sum is 64-bit so that an end beyond 32 bits is noticed below.
  const uint64_t afterData = static_cast<uint64_t>(dataStart) + size;

  if (alphaFlag == 2 && afterData <= UINT32_MAX && static_cast<uint64_t>(w) * h <= kMaxPictureBytes) {
    pos_ = static_cast<uint32_t>(afterData);
    if (alpha == nullptr) alpha = new VMemory(static_cast<int>(w), static_cast<int>(h), 8);
    if (alpha != nullptr) {
      alpha->setAalpha();
      // The plane is read as w x h bytes in one piece; unlike the pixel rows it has no padding in
      // the record.
      if (alpha->data != nullptr) fread(alpha->data, w, h);
    }
  }

  if (format == 1) {
    VLzw lzw;
    lzw.LZW_Decode(stored, storedGot, out, static_cast<uint32_t>(total));
  } else if (format == 2 && stored != nullptr) {
    if (bits == 16) {
      // Two planes: the high bytes of the pixel words first (odd addresses), then the low bytes.
      const uint32_t plane = static_cast<uint32_t>(total / 2);
      // The word 0x1234 has 0x12 in the first plane, stored at the odd address, and 0x34 in the
      // second. Each plane also covers the row padding, and the second starts at the stored byte
      // where the first stopped.
      const uint32_t used = expandRuns(stored, storedGot, out + 1, plane, 2);
      expandRuns(stored + used, storedGot - used, out, plane, 2);
    } else {
      expandRuns(stored, storedGot, out, static_cast<uint32_t>(total), 1);
    }
  }
  if (stored != nullptr) VFreeSysHeap(stored, storedSize);

  // From here the picture counts as decoded. The fields are filled before convertDepth, which
  // works from bpp, width and rowBytes and may replace data and palette.
  setData(out, static_cast<uint32_t>(total));
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  rowBytes = static_cast<uint16_t>(row);
  bpp = static_cast<uint8_t>(bits);
  convertDepth(working, system_info.colorBits);
  return 1;
}

int VTmpBgBuf::readExternal(const uint8_t* record) {
  VPictureEnv& env = pictureEnv();
  char name[512];
  if (env.fileName == nullptr || env.fileName(record, name, sizeof name) == 0) return 0;
  FILE* file = nullptr;
  for (int i = 0; i < kOpenTries && file == nullptr; ++i) {
    file = std::fopen(name, "rb");
    if (file == nullptr) ::usleep(kOpenPause);
  }
  if (file == nullptr) return 0;
  // The kind is decided by the first bytes of the file, not by its name.
  uint8_t head[16] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
    // loadBmp seeks back to the start itself, so the bytes read for the test do no harm; closing
    // stays here.
    const int r = loadBmp(file);
    std::fclose(file);
    return r;
  }
  if (got >= 3 && std::memcmp(head, "GIF", 3) == 0) {
    auto* s = new VFilePicStream(file);
    if (s == nullptr) {
      std::fclose(file);
      return 0;
    }
    // The stream has taken the file over, so there is no fclose on this path; loadGif seeks to
    // offset 0 and so undoes the test read.
    return loadGif(s, 0);
  }
  // In a JPEG the tag follows the 2-byte start marker, a 2-byte segment marker and a 2-byte
  // length, hence offset 6. The file is closed because loadJpg opens it again by name.
  if (got >= 10 && (std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "Exif", 4) == 0)) {
    std::fclose(file);
    return loadJpg(name);
  }
  std::fclose(file);
  return 0;
}

// --- File loaders ---

int VTmpBgBuf::loadBmp(FILE* file) {
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  uint8_t hd[VBmpFileHead::kSize + VBmpInfoHead::kSize];
  if (std::fread(hd, 1, sizeof hd, file) != sizeof hd) return 0;
  const VBmpFileHead fh = VBmpFileHead::decode(hd);
  const VBmpInfoHead ih = VBmpInfoHead::decode(hd + VBmpFileHead::kSize);
  // Larger info heads are accepted; their extra bytes are skipped because the colour table is
  // located by ih.size.
  if (fh.type != VBmpFileHead::kTypeBM || ih.size < VBmpInfoHead::kSize) return 0;
  // Limits both sides to 16 bits and keeps the negation of a top-down height within range.
  if (ih.width <= 0 || ih.width > 65535 || ih.height == 0 || ih.height < -65535 || ih.height > 65535)
    return 0;
  // Run-length and embedded bitmaps are not decoded.
  if (ih.compression != VBmpInfoHead::kRgb && ih.compression != VBmpInfoHead::kBitFields) return 0;
  const uint32_t w = static_cast<uint32_t>(ih.width);
  const bool topDown = ih.height < 0;
  const uint32_t h = static_cast<uint32_t>(topDown ? -ih.height : ih.height);
  const int bc = ih.bitCount;

  // Decoded at 16 bits with 16-bit rows; other panel depths take the depth table below.
  const uint64_t row = paddedRow(w, 16);
  const uint64_t total = row * h;
  if (row > 0xFFFF || total > kMaxPictureBytes) return 0;

  uint32_t colours[256];
  // Colours the file does not supply become 0x0001, not 0, which is the transparent key.
  std::fill(std::begin(colours), std::end(colours), 1u);
  uint64_t pixelsAt = VBmpFileHead::kSize + static_cast<uint64_t>(ih.size);
  if (bc >= 1 && bc <= 8) {
    const uint32_t n = 1u << bc;
    // A clrUsed of 0, or one not below the full table, means all 2^bc entries.
    const uint32_t used = ih.clrUsed > 0 && ih.clrUsed < n ? ih.clrUsed : n;
    uint8_t table[256 * 4] = {};
    if (pixelsAt <= LONG_MAX && std::fseek(file, static_cast<long>(pixelsAt), SEEK_SET) == 0) {
      const size_t got = std::fread(table, 4, used, file);
      for (size_t i = 0; i < got; ++i)
        colours[i] = opaque565(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    }
    pixelsAt += 4u * used;
  }
  // The stated pixel offset counts only if it does not fall inside the heads or colour table. With
  // the usual 14 + 40 head bytes and 256 colours, pixels start at 1078 or later.
  if (fh.offBits >= pixelsAt) pixelsAt = fh.offBits;

  uint8_t* out = allocData(total);
  if (out == nullptr) return 0;
  if (bc == 1 || bc == 4 || bc == 8 || bc == 24) {
    const uint64_t minRow = paddedRow(w, static_cast<uint64_t>(bc));
    // sizeImage may be 0 for uncompressed data; the stride is then the padded minimum, 16 bytes
    // for 5 pixels of 24 bits. A larger stated stride is followed, but only minRow bytes of each
    // row are read.
    const uint64_t stated = ih.sizeImage / h;
    const uint64_t srcRow = std::max(stated, minRow);
    std::vector<uint8_t> line(static_cast<size_t>(minRow));
    for (uint32_t r = 0; r < h; ++r) {
      const uint64_t at = pixelsAt + static_cast<uint64_t>(r) * srcRow;
      if (at > LONG_MAX || std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) break;
      const size_t got = std::fread(line.data(), 1, line.size(), file);
      if (got == 0) break;  // the rows a short file lacks stay 0
      // Only pixels whose bits all arrived are converted: 10 bytes of a 24-bit row give 80 / 24 =
      // 3 pixels.
      const uint32_t avail =
          static_cast<uint32_t>(std::min<uint64_t>(w, got * 8 / static_cast<unsigned>(bc)));
      // The rows are stored bottom first unless the height is negative: of 3 rows, file row 0
      // becomes output row 2.
      uint8_t* dst = out + static_cast<size_t>(topDown ? r : h - 1 - r) * static_cast<size_t>(row);
      const uint8_t* s = line.data();
      for (uint32_t x = 0; x < avail; ++x) {
        uint32_t v = 0;
        switch (bc) {
          case 1:
            v = colours[(s[x / 8] >> (7 - x % 8)) & 1];
            break;
          case 4:
            // The even pixel is in the high nibble here, the reverse of the packing done by
            // convertColorBits8To4.
            v = colours[x % 2 == 0 ? s[x / 2] >> 4 : s[x / 2] & 0x0F];
            break;
          case 8:
            v = colours[s[x]];
            break;
          default:
            v = opaque565(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
            break;
        }
        // v is never 0, so a 0 in the output marks only pixels the file did not deliver.
        pix::store16(dst + 2 * x, v);
      }
    }
  }
  setData(out, static_cast<uint32_t>(total));
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  rowBytes = static_cast<uint16_t>(row);
  bpp = 16;
  convertDepth(16, system_info.colorBits);
  return 1;
}

int VTmpBgBuf::loadJpg(const char* name) {
  int jw = 0, jh = 0;
  uint8_t* rgb = read_JPEG_file(name, &jw, &jh);
  if (rgb == nullptr) return 0;
  // A size of 0 or less from the reader makes row or total 0, which leads to the shared exit that
  // frees rgb.
  const uint64_t row = jw > 0 ? paddedRow(static_cast<uint64_t>(jw), 16) : 0;
  const uint64_t total = jh > 0 ? row * static_cast<uint64_t>(jh) : 0;
  uint8_t* out = row > 0 && row <= 0xFFFF && jh <= 65535 ? allocData(total) : nullptr;
  if (out == nullptr) {
    VFreeSysHeap2(rgb);
    return 0;
  }
  for (int y = 0; y < jh; ++y) {
    // The reader's rows are packed at 3 bytes per pixel in the order red, green, blue, while the
    // output rows are padded.
    const uint8_t* s = rgb + static_cast<size_t>(y) * static_cast<size_t>(jw) * 3;
    uint8_t* d = out + static_cast<size_t>(y) * static_cast<size_t>(row);
    for (int x = 0; x < jw; ++x, s += 3) pix::store16(d + 2 * x, opaque565(s[0], s[1], s[2]));
  }
  VFreeSysHeap2(rgb);
  setData(out, static_cast<uint32_t>(total));
  width = static_cast<uint16_t>(jw);
  height = static_cast<uint16_t>(jh);
  rowBytes = static_cast<uint16_t>(row);
  bpp = 16;
  convertDepth(16, system_info.colorBits);
  return 1;
}

int VTmpBgBuf::loadGif(VPicStream* stream, uint32_t offset) {
  if (stream == nullptr) return 0;
  frames.release();
  // Stored before anything can fail, so frames.release() on the error paths disposes of the
  // stream, and below of the decoder too.
  frames.stream = stream;
  if (!stream->seek(offset)) {
    frames.release();
    return 0;
  }
  VGifScreen screen;
  VGifDecoder* decoder = InitGif(stream, &screen);
  if (decoder == nullptr) {
    frames.release();
    return 0;
  }
  frames.decoder = decoder;
  bgColor = VGifColorType{static_cast<uint8_t>(screen.red), static_cast<uint8_t>(screen.green),
                          static_cast<uint8_t>(screen.blue), 0};
  const int depth = VFrmPix::frameDepth();
  const int w = screen.width, h = screen.height;
  // Rounded to whole bytes only, not to 32-bit words as in the other loaders: 101 pixels of 8 bits
  // take 101 bytes.
  const int rb = (w * depth + 7) / 8;
  // Rectangles of the screen are 16-bit; a canvas that cannot be had leaves the picture empty.
  uint8_t** rows = w > 0 && h > 0 && w <= 32767 && h <= 32767 && rb <= 0xFFFF
                       ? takeIndexRows(w, h, static_cast<uint8_t>(screen.bgIndex))
                       : nullptr;
  if (rows == nullptr) {
    frames.release();
    return 0;
  }
  std::vector<VGifItem*> list;
  while (list.size() < static_cast<size_t>(kMaxFrames)) {
    VGifFrameInfo info;
    // The same canvas rows serve all the frames in turn, so they can be freed only after the loop.
    // Any nonzero result, end or error, keeps the frames found so far.
    if (LoadGif(decoder, rows, h, w, &info) != 0) break;
    auto* item = new VGifItem(VRect(info.left, info.top, info.width, info.height), info.control, rows,
                              info.colours, decoder, info.offset, visible(info.left, info.width, w),
                              visible(info.top, info.height, h));
    if (item == nullptr) break;
    list.push_back(item);
  }
  tempHeapObj.freeCell(rows);

  // An animation leaves data null: the frames stay with the stream and decoder in frames, and only
  // the screen's measures are set here.
  if (list.size() >= 2) {
    if (frames.set(static_cast<int>(list.size()), list.data()) == 0) {
      frames.release();
      return 0;
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    rowBytes = static_cast<uint16_t>(rb);
    bpp = static_cast<uint8_t>(depth);
    return 1;
  }
  if (list.size() == 1) {
    // A still picture: the frame placed in a picture of the screen's size; the stream is not
    // read again.
    VGifItem* item = list[0];
    const VFrmPix* px = item->findFrame(decoder);
    const uint64_t total = static_cast<uint64_t>(rb) * static_cast<uint64_t>(h);
    uint8_t* out = px != nullptr && px->pixels != nullptr ? allocData(total) : nullptr;
    if (out != nullptr) {
      const int bytesPer = depth / 8;
      const int left = item->rect.left, top = item->rect.top;
      const int fw = std::min<int>(px->width, w - left), fh = std::min<int>(px->height, h - top);
      for (int y = 0; y < fh; ++y)
        std::memcpy(out + static_cast<size_t>(top + y) * rb + static_cast<size_t>(left) * bytesPer,
                    px->pixels + static_cast<size_t>(y) * px->rowBytes(), static_cast<size_t>(fw) * bytesPer);
    }
    // px was obtained from the item, so the item goes only after its pixels are copied, and the
    // decoder only after the item.
    delete item;
    frames.release();
    // A result of 1 does not promise pixels: here, as for a stream with no frames at all, the
    // picture stays without data.
    if (out == nullptr) return 1;
    setData(out, static_cast<uint32_t>(total));
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    rowBytes = static_cast<uint16_t>(rb);
    bpp = static_cast<uint8_t>(depth);
    // Frames are grey bytes on a 4-bit panel; the still picture takes that panel's depth.
    if (system_info.colorBits == 4) convertColorBits8To4(data);
    return 1;
  }
  frames.release();
  return 1;
}

// --- Depth conversions ---

void VTmpBgBuf::replaceRows(uint8_t*& buf, int newBpp,
                            void (*convertRow)(const uint8_t*, uint8_t*, uint32_t)) {
  // Works only on the picture's own buffer; any other pointer is left untouched.
  if (buf != data || data == nullptr) return;
  const uint64_t row = paddedRow(width, static_cast<uint64_t>(newBpp));
  uint8_t* out = allocData(row * height);
  // On failure nothing has changed yet, so the picture stays consistent at its old depth.
  if (out == nullptr) return;
  for (uint32_t y = 0; y < height; ++y)
    convertRow(data + static_cast<size_t>(y) * rowBytes, out + static_cast<size_t>(y) * row, width);
  setData(out, static_cast<uint32_t>(row * height));
  // buf may be a separate variable holding the old address, which setData has just freed. bpp and
  // rowBytes follow last, as the loop above still needed the old row length.
  buf = data;
  bpp = static_cast<uint8_t>(newBpp);
  rowBytes = static_cast<uint16_t>(row);
}

void VTmpBgBuf::convertDepth(int working, int panel) {
  // Depths outside 4, 8 and 16 must stop here, because the table index is depth / 8, giving 0, 1
  // and 2.
  if (!isTableDepth(working) || !isTableDepth(panel) || working == panel) return;
  using Conversion = void (VTmpBgBuf::*)(uint8_t*&);
  static constexpr Conversion kTable[3][3] = {
      {nullptr, &VTmpBgBuf::convertColorBits4To8, &VTmpBgBuf::convertColorBits4To16},
      {&VTmpBgBuf::convertColorBits8To4, nullptr, &VTmpBgBuf::convertColorBits8To16},
      {&VTmpBgBuf::convertColorBits16To4, &VTmpBgBuf::convertColorBits16To8, nullptr}};
  // Working depth picks the row, panel depth the column. Working depth can exceed the picture's
  // bpp, so the conversions test bpp to choose between changing palette entries and changing
  // pixels.
  const Conversion c = kTable[working / 8][panel / 8];
  if (c != nullptr) (this->*c)(data);
}

void VTmpBgBuf::convertColorBits4To8(uint8_t*& /*buf*/) {
  // Palette levels are scaled from 4 to 8 bits, 0xF becoming 0xF0; the pixels are not touched. A
  // 4-bit picture keeps its nibbles too and gains a palette with the same scale.
  if (bpp == 1 && palette != nullptr && paletteCount >= 2) {
    palette[0] *= 16;
    palette[1] *= 16;
  } else if (bpp == 4) {
    uint32_t* pal = allocPalette(16);
    if (pal != nullptr)
      for (uint32_t i = 0; i < 16; ++i) pal[i] = i * 16;
  }
}

void VTmpBgBuf::convertColorBits8To4(uint8_t*& buf) {
  if (bpp == 1 && palette != nullptr && paletteCount >= 2) {
    palette[0] >>= 4;
    palette[1] >>= 4;
  } else if (bpp == 4) {
    freePalette();
  } else if (bpp == 8) {
    // Every value keeps its top four bits; the even pixel goes into the low nibble.
    replaceRows(buf, 4, [](const uint8_t* s, uint8_t* d, uint32_t w) {
      // The pixels 0x5A and 0xC3 share the byte 0xC5. The OR relies on the cleared buffer from
      // allocData.
      for (uint32_t x = 0; x < w; ++x) d[x / 2] |= x % 2 == 0 ? s[x] >> 4 : s[x] & 0xF0;
    });
  }
}

void VTmpBgBuf::convertColorBits4To16(uint8_t*& /*buf*/) {}

void VTmpBgBuf::convertColorBits16To4(uint8_t*& /*buf*/) {}

void VTmpBgBuf::convertColorBits8To16(uint8_t*& /*buf*/) {
  // On these models palettes of 1-bit and 4-bit pictures stay as read, and an 8-bit picture gets a
  // palette that maps each value to itself.
  if (keepsColourNumbers(panelModel())) {
    if (bpp == 8) {
      uint32_t* pal = allocPalette(256);
      if (pal != nullptr)
        for (uint32_t i = 0; i < 256; ++i) pal[i] = i;
    }
    return;
  }
  if ((bpp == 1 || bpp == 4) && palette != nullptr) {
    for (uint32_t i = 0; i < paletteCount; ++i) palette[i] = grey565(palette[i]);
  } else if (bpp == 8) {
    // The pixels stay single bytes; only the new palette holds 16-bit colours.
    uint32_t* pal = allocPalette(256);
    if (pal != nullptr)
      for (uint32_t i = 0; i < 256; ++i) pal[i] = grey565(i);
  }
}

void VTmpBgBuf::convertColorBits16To8(uint8_t*& buf) {
  if ((bpp == 1 || bpp == 4) && palette != nullptr) {
    // Colour words become grey levels: 0xF800 gives 248 / 3 = 82, and 0xFFFF gives 748 / 3 = 249.
    for (uint32_t i = 0; i < paletteCount; ++i) palette[i] = greyOf565(palette[i] & 0xFFFF);
  } else if (bpp == 8 && palette != nullptr) {
    for (uint32_t i = 0; i < paletteCount; ++i) palette[i] = greyOf565(palette[i] & 0xFFFF);
    // The palette already holds grey levels at this point, so each byte is replaced by its level
    // and the palette can then go. The count test ensures that any byte value has an entry.
    if (data != nullptr && paletteCount >= 256)
      for (uint32_t i = 0; i < dataBytes; ++i) data[i] = static_cast<uint8_t>(palette[data[i]]);
    freePalette();
  } else if (bpp == 16) {
    replaceRows(buf, 8, [](const uint8_t* s, uint8_t* d, uint32_t w) {
      for (uint32_t x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(greyOf565(pix::load16(s + 2 * x)));
    });
  }
}
