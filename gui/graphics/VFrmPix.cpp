/*
 * Turns GIF frames from palette indexes into display pixels and caches them in one hash table
 * keyed by decoder serial and stream offset. A VGifItem tries to cache its frame when it is built;
 * findFrame returns the cached frame or decodes it again from the stream, which is why reapFrmBuf
 * may drop frames to regain memory. VImgState owns the items, the decoder and the stream, and
 * purges the decoder's frames before closing it.
 */
#include "gui/graphics/VFrmPix.h"

#include <climits>
#include <cstring>

#include "gui/base/VSysInfo.h"
#include "gui/base/VTempHeap.h"

namespace {

int reaper(VHashFrm* table) { return VFrmPix::reapFrmBuf(table); }

}  // namespace

uint8_t** takeIndexRows(int w, int h, uint8_t fill) {
  // One block holds h row pointers followed by the cells, so a single freeCell on the result
  // releases everything. With 8-byte pointers, 100 x 50 takes 400 + 5000 bytes.
  const uint64_t bytes = static_cast<uint64_t>(h) * sizeof(uint8_t*) + static_cast<uint64_t>(w) * h;
  if (w <= 0 || h <= 0 || bytes > INT_MAX) return nullptr;
  auto* rows = static_cast<uint8_t**>(tempHeapObj.allocate(static_cast<int>(bytes)));
  if (rows == nullptr) return nullptr;
  uint8_t* cells = reinterpret_cast<uint8_t*>(rows + h);
  std::memset(cells, fill, static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[y] = cells + static_cast<size_t>(y) * static_cast<size_t>(w);
  return rows;
}

VHashFrm* frmBufHash() {
  // The static initialiser runs once, on first use, so the hash array and the reaper are in place
  // before any frame is inserted.
  static const bool installed = [] {
    VHashFrm::initHashArray();
    VSysHeapRecord::setReaper(VHashFrm::kFrmBuf, reaper);
    return true;
  }();
  (void)installed;
  return hashFrmArr[VHashFrm::kFrmBuf];
}

int VFrmPix::frameDepth() { return system_info.colorBits == 16 ? 16 : 8; }

VFrmPix::VFrmPix(VGifDecoder* decoder, uint32_t offset, const VRect& /*rect*/, const VGifExCtrl& control,
                 int w, int h) {
  if (decoder == nullptr || decoder->stream == nullptr || offset == 0) return;
  uint8_t** rows = takeIndexRows(w, h, 0);
  if (rows == nullptr) return;
  VPicStream* s = decoder->stream;
  // The decoder's stream is shared with whoever is reading it, so its position is saved here and
  // put back after the re-read, whether or not that worked.
  const uint32_t back = s->tell();
  if (s->seek(offset)) {
    VGifFrameInfo info;
    if (LoadGif(decoder, rows, h, w, &info) == 0) {
      // The control stored with the item holds, not what the re-read found before the frame.
      const int kw = info.width < w ? info.width : w;
      const int kh = info.height < h ? info.height : h;
      convert(control, rows, kw, kh, info.colours);
    }
  }
  s->seek(back);
  tempHeapObj.freeCell(rows);
}

VFrmPix::~VFrmPix() { freePixels(); }

void VFrmPix::freePixels() {
  // VFreeSysHeap is given the allocated size, so size must change only together with pixels.
  if (pixels != nullptr) VFreeSysHeap(pixels, size);
  pixels = nullptr;
  size = 0;
  width = height = 0;
}

// Pixel value 0 is reserved for transparent. Rows are packed without padding. If the size is
// unusable or memory is refused, pixels stays null and the dimensions stay 0.
void VFrmPix::convert(const VGifExCtrl& control, uint8_t** rows, int w, int h,
                      const ColorMapObject* colours) {
  freePixels();
  if (w <= 0 || h <= 0 || rows == nullptr) return;
  const int depth = frameDepth();
  const int bytesPer = depth / 8;
  const uint32_t rb = static_cast<uint32_t>(w) * static_cast<uint32_t>(bytesPer);
  const uint64_t total = static_cast<uint64_t>(rb) * static_cast<uint64_t>(h);
  if (total > UINT32_MAX) return;
  pixels = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(total)));
  if (pixels == nullptr) return;
  size = static_cast<uint32_t>(total);
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  const bool transparent = control.transparent();
  const uint8_t key = control.transparentIndex();
  const int mapCount = colours != nullptr && colours->Colors != nullptr ? colours->ColorCount : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rows[y];
    uint8_t* dst = pixels + static_cast<size_t>(y) * rb;
    for (int x = 0; x < w; ++x) {
      const uint8_t i = src[x];
      uint32_t v = 0;
      if (!(transparent && i == key)) {
        if (i < mapCount) {
          const GifColorType& c = colours->Colors[i];
          // Red 255, green 128, blue 64 become 0xF800 | 0x0400 | 0x0008 = 0xFC08 at 16 bits, or
          // the grey mean 447 / 3 = 149 at 8 bits.
          v = depth == 16 ? ((c.Red & 0xF8u) << 8) | ((c.Green & 0xFCu) << 3) | (c.Blue >> 3)
                          : (static_cast<uint32_t>(c.Red) + c.Green + c.Blue) / 3;
        }
        // Opaque black, and an index beyond the colour map, must not read as transparent, so they
        // are stored as 1.
        if (v == 0) v = 1;
      }
      dst[x * bytesPer] = static_cast<uint8_t>(v);
      if (bytesPer == 2) dst[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

int VFrmPix::init(VGifDecoder* decoder, uint32_t offset, const VGifExCtrl& control, uint8_t** rows, int w,
                  int h, const ColorMapObject* colours) {
  convert(control, rows, w, h, colours);
  // The frame is inserted even when convert got no pixels. On 0 the table has not taken it and the
  // caller must delete it.
  return insert(decoder, offset);
}

VFrmPix* VFrmPix::lookupFrmBufHashTab(VGifDecoder* decoder, uint32_t offset, const VRect& rect,
                                      const VGifExCtrl& control, int w, int h) {
  if (decoder == nullptr || offset == 0) return nullptr;
  const uintptr_t key[2] = {decoder->serial, offset};
  VHashFrm* table = frmBufHash();
  if (VHashItem* item = table->lookUp(key, 2)) return static_cast<VFrmPix*>(item->data);
  auto* f = new VFrmPix(decoder, offset, rect, control, w, h);
  if (f == nullptr) return nullptr;
  // A frame whose re-read failed is cached too, with null pixels, so users of the result must
  // check pixels. The returned frame belongs to the table, not to the caller.
  if (f->insert(decoder, offset) == 0) {
    delete f;
    return nullptr;
  }
  return f;
}

// The caller owns the copy, which comes from the system heap and holds size bytes.
uint8_t* VFrmPix::copy() const {
  if (pixels == nullptr || size == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(VMallocSysHeap(size));
  if (p != nullptr) std::memcpy(p, pixels, size);
  return p;
}

int VFrmPix::insert(VGifDecoder* decoder, uint32_t offset) {
  if (decoder == nullptr) return 0;
  const uintptr_t key[2] = {decoder->serial, offset};
  return frmBufHash()->insItem(key, 2, this) != nullptr ? 1 : 0;
}

// Drops frames whose refCount is 1 until the heap is back to normal, then returns 1. A result of 0
// means the list ran out first, though some frames may have been freed.
int VFrmPix::reapFrmBuf(VHashFrm* table) {
  if (table == nullptr) table = frmBufHash();
  VListHead* head = table->lruHead();
  if (head->empty()) return 0;
  for (VListHead* l = head->next; l != head;) {
    // The link is read before the item can be removed, since it lives inside that item.
    VListHead* next = l->next;
    VHashItem* item = VHashItem::getLruItem(l);
    auto* f = static_cast<VFrmPix*>(item->data);
    if (f != nullptr && f->refCount == 1) {
      table->rmItem(item);
      delete f;
      if (VSysHeapRecord::isHeapMemNorm()) return 1;
    }
    l = next;
  }
  return 0;
}

void VFrmPix::purge(const VGifDecoder* decoder) {
  // Reads hashFrmArr directly so that purging before any frame was cached does not set up the
  // table.
  if (decoder == nullptr || hashFrmArr[VHashFrm::kFrmBuf] == nullptr) return;
  VHashFrm* table = hashFrmArr[VHashFrm::kFrmBuf];
  VListHead* head = table->lruHead();
  for (VListHead* l = head->next; l != head;) {
    VListHead* next = l->next;
    VHashItem* item = VHashItem::getLruItem(l);
    // Unlike the reaper this ignores refCount: frame pointers obtained for this decoder are
    // invalid afterwards.
    if (item->key == decoder->serial) delete static_cast<VFrmPix*>(table->rmItem(item));
    l = next;
  }
}

VGifItem::VGifItem(const VRect& r, const VGifExCtrl& c, uint8_t** rows, const ColorMapObject* colours,
                   VGifDecoder* decoder, uint32_t off, int visW, int visH)
    : rect(r),
      control(c),
      offset(off),
      visWidth(static_cast<uint16_t>(visW > 0 ? visW : 0)),
      visHeight(static_cast<uint16_t>(visH > 0 ? visH : 0)) {
  // Caching here is optional. When memory is short the item keeps only its offset and size, and
  // findFrame decodes the frame later.
  if (rows == nullptr || decoder == nullptr || !VSysHeapRecord::isHeapMemNorm()) return;
  auto* f = new VFrmPix;
  if (f != nullptr && f->init(decoder, offset, control, rows, visWidth, visHeight, colours) == 0) delete f;
}

VFrmPix* VGifItem::findFrame(VGifDecoder* decoder) const {
  return VFrmPix::lookupFrmBufHashTab(decoder, offset, rect, control, visWidth, visHeight);
}

void VImgState::freeItems() {
  if (items != nullptr) {
    for (int i = 0; i < count; ++i) delete items[i];
    // The byte count is rebuilt from count, which must therefore still match the allocated array.
    VFreeSysHeap(items, static_cast<unsigned>(count) * sizeof(VGifItem*));
  }
  items = nullptr;
  count = 0;
}

int VImgState::set(int n, VGifItem* const* list) {
  // The old items are deleted before list is copied, so list must not contain items this state
  // already owns.
  freeItems();
  if (n <= 0 || list == nullptr) return 0;
  auto* copy = static_cast<VGifItem**>(VMallocSysHeap(static_cast<unsigned>(n) * sizeof(VGifItem*)));
  if (copy == nullptr) {
    // The state takes over the listed items even when it fails, so they are deleted here; the list
    // array itself stays with the caller.
    for (int i = 0; i < n; ++i) delete list[i];
    return 0;
  }
  std::memcpy(copy, list, static_cast<size_t>(n) * sizeof(VGifItem*));
  items = copy;
  count = n;
  return 1;
}

void VImgState::release() {
  freeItems();
  if (decoder != nullptr) {
    // purge reads the decoder's serial, so it has to come before CloseGif. The pointers are
    // cleared afterwards, which makes a second release do nothing.
    VFrmPix::purge(decoder);
    CloseGif(decoder);
  }
  decoder = nullptr;
  delete stream;
  stream = nullptr;
}
