#include "gui/graphics/VImage.h"

#include <algorithm>
#include <cstring>

#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VFrmPix.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "gui/graphics/bitblt.h"

namespace {

int stillReaper(VHashFrm*) { return VImage::reapImgBuf(VHashFrm::kImgBuf); }
int animationReaper(VHashFrm*) { return VImage::reapImgBuf(VHashFrm::kGifBuf); }

uint32_t paddedRowBytes(uint32_t w, uint32_t bpp) { return (w * bpp + 31) / 32 * 4; }

// Pixel x of a 1- or 4-bit row: the least significant bit (even pixel in the low nibble) first.
uint32_t packedPixel(const uint8_t* row, uint32_t x, int bpp) {
  if (bpp == 1) return (row[x / 8] >> (x % 8)) & 1u;
  return x % 2 == 0 ? row[x / 2] & 0x0Fu : row[x / 2] >> 4;
}
void putPackedPixel(uint8_t* row, uint32_t x, int bpp, uint32_t v) {
  if (bpp == 1)
    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (v & 1u) << (x % 8));
  else
    row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 == 0 ? v & 0x0Fu : (v & 0x0Fu) << 4));
}

// Nearest-pixel stretch of a 1- or 4-bit picture into a cleared buffer. The source pixel of target
// (x, y) is ((x w + W / 2) / W, (y h + H / 2) / H); one that lies outside the source leaves the
// target pixel 0.
void stretchPacked(const VTmpBgBuf& pic, uint8_t* dst, uint32_t W, uint32_t H, uint32_t dstRow) {
  const uint32_t w = pic.width, h = pic.height;
  for (uint32_t y = 0; y < H; ++y) {
    const uint32_t sy = (y * h + H / 2) / H;
    if (sy >= h) continue;
    const uint8_t* srow = pic.data + static_cast<size_t>(sy) * pic.rowBytes;
    uint8_t* drow = dst + static_cast<size_t>(y) * dstRow;
    for (uint32_t x = 0; x < W; ++x) {
      const uint32_t sx = (x * w + W / 2) / W;
      if (sx < w) putPackedPixel(drow, x, pic.bpp, packedPixel(srow, sx, pic.bpp));
    }
  }
}

// The table, with its reaper registered on first use.
template <int Table, VMemReaper Reaper>
VHashFrm* cacheTable() {
  static const bool installed = [] {
    VHashFrm::initHashArray();
    VSysHeapRecord::setReaper(Table, Reaper);
    return true;
  }();
  (void)installed;
  return hashFrmArr[Table];
}

VHashFrm* tableOf(int table) {
  if (table == VHashFrm::kImgBuf) return imgBufHash();
  if (table == VHashFrm::kGifBuf) return gifBufHash();
  return nullptr;
}

}  // namespace

VHashFrm* imgBufHash() { return cacheTable<VHashFrm::kImgBuf, stillReaper>(); }
VHashFrm* gifBufHash() { return cacheTable<VHashFrm::kGifBuf, animationReaper>(); }

// --- Life ---

VImage::VImage() : lastTick(timer_info.load(std::memory_order_relaxed)) {}

VImage::VImage(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags) : VImage() {
  init(id, rect, source, flags);
}

VImage::~VImage() { release(); }

void VImage::release() {
  // Leave the cache first: an image deleted by its maker must not stay behind as a dangling entry.
  if (item_ != nullptr) table_->rmItem(item_);
  item_ = nullptr;
  table_ = nullptr;
  if (ownsData_ && data != nullptr) VFreeSysHeap(data, dataBytes_);
  if (ownsPalette_ && palette != nullptr) VFreeSysHeap(palette, paletteCount_ * 4);
  if (savedCanvas != nullptr) VFreeSysHeap(savedCanvas, bufferBytes());
  if (picture != nullptr && picture->refCount > 1) --picture->refCount;
  data = nullptr;
  palette = nullptr;
  savedCanvas = nullptr;
  picture = nullptr;
  ownsData_ = ownsPalette_ = false;
  dataBytes_ = paletteCount_ = 0;
  width = height = rowBytes = 0;
  bpp = 0;
  frameIdx = -1;
}

void VImage::takeReference(VTmpBgBuf* pic) {
  picture = pic;
  ++pic->refCount;
}

int VImage::insertInto(VHashFrm* table, uintptr_t key0, uintptr_t key1) {
  const uintptr_t key[2] = {key0, key1};
  item_ = table != nullptr ? table->insItem(key, 2, this) : nullptr;
  table_ = item_ != nullptr ? table : nullptr;
  return item_ != nullptr ? 1 : 0;
}

VImage* VImage::lookupImgBufHashTab(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags) {
  if (id == 0) return nullptr;
  const uintptr_t still[2] = {id, VSize(rect.width(), rect.height()).packed()};
  if (VHashItem* hit = imgBufHash()->lookUp(still, 2)) return static_cast<VImage*>(hit->data);
  const uintptr_t animated[2] = {id, flags};
  if (VHashItem* hit = gifBufHash()->lookUp(animated, 2)) return static_cast<VImage*>(hit->data);
  auto* img = new VImage;
  if (img == nullptr) return nullptr;
  // An image the cache refused would belong to nobody.
  if (img->init(id, rect, source, flags) == 0) {
    delete img;
    return nullptr;
  }
  return img;
}

int VImage::init(unsigned id, const VRect& rect, const VPicImage* source, unsigned flags) {
  release();
  width = static_cast<uint16_t>(rect.width());
  height = static_cast<uint16_t>(rect.height());
  const uintptr_t sizeKey = VSize(rect.width(), rect.height()).packed();
  VTmpBgBuf* pic = VTmpBgBuf::lookupBgBufHashTab(id, source);
  if (pic == nullptr || (!pic->hasData() && pic->frameCount() < 2))
    return insertInto(imgBufHash(), id, sizeKey);
  if (pic->frameCount() >= 2) {
    width = pic->width;
    height = pic->height;
    // The frames are composed at the depth of their pixels; a panel of another depth (4 bits) gets
    // no canvas, and the image draws nothing there.
    if (system_info.colorBits == VFrmPix::frameDepth()) {
      takeReference(pic);
      initAnimation();
    }
    return insertInto(gifBufHash(), id, flags);
  }
  // A shared picture must outlive the image; a stretched copy needs it only for its alpha plane.
  if (initStill(*pic) || pic->alpha != nullptr) takeReference(pic);
  return insertInto(imgBufHash(), id, sizeKey);
}

bool VImage::initStill(const VTmpBgBuf& pic) {
  bpp = pic.bpp;
  if (width == pic.width && height == pic.height) {
    data = pic.data;
    palette = pic.palette;
    paletteCount_ = pic.palette != nullptr ? pic.paletteCount : 0;
    rowBytes = pic.rowBytes;
    return true;
  }
  const int16_t sw = static_cast<int16_t>(width), sh = static_cast<int16_t>(height);
  const uint32_t row = sw > 0 && sh > 0 ? paddedRowBytes(width, bpp) : 0;
  const uint64_t total = static_cast<uint64_t>(row) * height;
  if (total == 0 || row > 0xFFFF || total > kMaxPictureBytes) return false;
  if (pic.palette != nullptr && bpp <= 8) {
    const uint32_t n = 1u << bpp;
    auto* pal = static_cast<uint32_t*>(VMallocSysHeap(n * 4));
    if (pal == nullptr) return false;
    std::memset(pal, 0, n * 4);
    std::memcpy(pal, pic.palette, std::min(n, pic.paletteCount) * 4);
    palette = pal;
    paletteCount_ = n;
    ownsPalette_ = true;
  }
  auto* buf = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(total)));
  if (buf == nullptr) return false;
  std::memset(buf, 0, static_cast<size_t>(total));
  data = buf;
  dataBytes_ = static_cast<uint32_t>(total);
  ownsData_ = true;
  rowBytes = static_cast<uint16_t>(row);
  if (bpp == 1 || bpp == 4) {
    stretchPacked(pic, buf, width, height, row);
  } else if (bpp == 8 || bpp == 16) {
    VStretchInf info;
    info.srcData = pic.data;
    info.dstData = buf;
    info.srcWidth = pic.width;
    info.srcHeight = pic.height;
    info.dstWidth = width;
    info.dstHeight = height;
    info.srcRowBytes = pic.rowBytes;
    info.dstRowBytes = static_cast<int32_t>(row);
    info.bytesPerPixel = bpp / 8;
    stretching(&info);
  }
  return false;
}

void VImage::initAnimation() {
  bpp = static_cast<uint8_t>(system_info.colorBits);
  const uint32_t row = paddedRowBytes(width, bpp);
  const uint64_t total = static_cast<uint64_t>(row) * height;
  if (total == 0 || row > 0xFFFF || total > kMaxPictureBytes) return;
  auto* buf = static_cast<uint8_t*>(VMallocSysHeap(static_cast<unsigned>(total)));
  if (buf == nullptr) return;
  std::memset(buf, 0, static_cast<size_t>(total));
  data = buf;
  dataBytes_ = static_cast<uint32_t>(total);
  ownsData_ = true;
  rowBytes = static_cast<uint16_t>(row);
}

// --- Queries ---

int VImage::nFrms() const {
  if (picture == nullptr) return 1;
  return picture->frameCount() >= 2 ? picture->frameCount() : 1;
}

VMemory* VImage::alphaMem() const { return picture != nullptr ? picture->alpha : nullptr; }

bool VImage::isAnimated() const { return data != nullptr && nFrms() >= 2; }

VMemory VImage::asMemory() const {
  VMemory m(width, height, data, bpp);
  m.rowBytes = rowBytes;
  return m;
}

// --- Animation ---

int VImage::resetIdx() {
  if (frameIdx == -1) return 0;
  frameIdx = -1;
  if (isAnimated()) std::memset(data, 0, bufferBytes());
  return 1;
}

void VImage::storeBkData() {
  if (data == nullptr) return;
  if (savedCanvas == nullptr) {
    savedCanvas = static_cast<uint8_t*>(VMallocSysHeap(bufferBytes()));
    if (savedCanvas == nullptr) return;
  }
  std::memcpy(savedCanvas, data, bufferBytes());
}

void VImage::loadBkData() {
  if (savedCanvas != nullptr && data != nullptr) std::memcpy(data, savedCanvas, bufferBytes());
}

int VImage::sw2Next() {
  if (!isAnimated()) return 0;
  const VImgState& st = picture->frames;
  const int n = st.count;
  VMemory canvas = asMemory();
  const VGifItem* previous = frameIdx >= 0 && frameIdx < n ? st.items[frameIdx] : nullptr;
  frameIdx = (frameIdx + 1) % n;
  if (frameIdx < 0) frameIdx = 0;
  const VGifItem* next = st.items[frameIdx];
  if (previous != nullptr && previous->handType() == 3) {
    loadBkData();
  } else {
    // The previous frame is disposed of before the canvas is kept for a disposal-3 frame: what
    // that frame restores is the canvas it was drawn on, without the frame before it where that
    // one was to be removed.
    if (previous != nullptr) previous->prehandling(canvas, picture->bgColor);
    if (next->handType() == 3) storeBkData();
  }
  next->load(canvas, st.decoder);
  return 1;
}

int VImage::delays() const {
  if (!isAnimated()) return -1;
  if (frameIdx < 0 || frameIdx >= picture->frames.count) return 0;
  const int d = (picture->frames.items[frameIdx]->control.delay() * 10 + 50) / 100;
  return d > 1 ? d : 1;
}

int VImage::checkFrame() {
  if (!isAnimated()) return -1;
  const uint32_t now = timer_info.load(std::memory_order_relaxed);
  // Unsigned difference: the counter may wrap.
  if (now - lastTick < static_cast<uint32_t>(delays())) return frameIdx;
  lastTick = now;
  sw2Next();
  return frameIdx;
}

int VImage::loadOneFrame(VMemory& target, const VRect& rect) const {
  stretchBlt(asMemory(), target, VRect(0, 0, width, height), rect);
  return 1;
}

// --- Cache ---

int VImage::reapImgBuf(int table) {
  VHashFrm* t = tableOf(table);
  if (t == nullptr) return 0;
  VListHead* head = t->lruHead();
  if (head->empty()) return 0;
  for (VListHead* l = head->next; l != head;) {
    VListHead* next = l->next;
    auto* img = static_cast<VImage*>(VHashItem::getLruItem(l)->data);
    if (img != nullptr && img->refCount == 1) {
      delete img;  // takes its item out of the table
      if (VSysHeapRecord::isHeapMemNorm()) return 1;
    }
    l = next;
  }
  return 0;
}

// --- Frames of an animation ---

int VGifItem::prehandling(VMemory& canvas, const VGifColorType& /*background*/) const {
  const int disposal = handType();
  // Disposal 2 goes back to transparent, not to the GIF background colour. The canvas is cleared
  // directly rather than through drawObj, so the drawing object's brush and target stay the caller's.
  if (disposal == 2) canvas.clrMemRect(VRect(rect.left, rect.top, visWidth, visHeight));
  return disposal;
}

int VGifItem::load(VMemory& canvas, VGifDecoder* decoder) const {
  const VFrmPix* px = findFrame(decoder);
  if (px == nullptr || px->pixels == nullptr) return 0;
  const VMemory frame(px->width, px->height, px->pixels, VFrmPix::frameDepth());
  bitBlt(frame, canvas, VPoint(0, 0), VPoint(rect.left, rect.top), px->width, px->height,
         control.transparent() ? RopTransparent : RopCopy, nullptr);
  return 1;
}
