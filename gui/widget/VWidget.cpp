/*
 * Supplies the neutral behaviour a widget has until a class overrides it, plus the working parts
 * built on its image: choosing it as drawing target, testing dirty rectangles and writing
 * snapshots. Drawing goes through the global drawObj, so a widget must make its image the target
 * before it paints there. Of the snapshot writers, only the BMP one can patch an existing file;
 * GIF and JPEG hand the image to their writers whole.
 */
#include "gui/widget/VWidget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VSnapshot.h"
#include "gui/graphics/grey_threshold.h"

namespace {

// The depth the image holds; the panel's before the image exists.
int sourceBits(const VMemory& image) {
  // Lets loadBmpInf describe a widget whose image is not allocated yet.
  return image.data != nullptr ? image.bitsPerPixel : system_info.colorBits;
}

// Whether the open file was written for these heads: the geometry, the depth and the pixel offset
// agree and the file holds the whole pixel area.
bool headsMatch(int fd, const VBmpFileHead& fh, const VBmpInfoHead& ih) {
  uint8_t b[VBmpFileHead::kSize + VBmpInfoHead::kSize];
  if (ReadUpToAt(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return false;
  const VBmpFileHead f = VBmpFileHead::decode(b);
  const VBmpInfoHead i = VBmpInfoHead::decode(b + VBmpFileHead::kSize);
  struct stat st {};
  // A truncated file must not be patched, since the rows outside the area would stay missing; the
  // size has to reach offBits + sizeImage.
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(fh.offBits) + static_cast<off_t>(ih.sizeImage))
    return false;
  return f.type == VBmpFileHead::kTypeBM && f.offBits == fh.offBits && i.width == ih.width &&
         i.height == ih.height && i.bitCount == ih.bitCount;
}

}  // namespace

VKvWidget::VKvWidget() = default;

VKvWidget::~VKvWidget() {
  parent = nullptr;
  flags = 0;
  image.freeMem();
}

VKvWidget::FrameInfo VKvWidget::getFrame() const { return FrameInfo{}; }
// Gives the masked bit itself, so a busy widget answers 2, not 1; test for non-zero.
int VKvWidget::isLocking() const { return static_cast<int>(flags & kBusy); }
void VKvWidget::initObjMem() {}
int VKvWidget::doUp() { return 0; }
int VKvWidget::doDown() { return 0; }
int VKvWidget::doNext() { return 0; }
int VKvWidget::doPrev() { return 0; }
int VKvWidget::doExe() { return 0; }
int VKvWidget::doEsc() { return 0; }
int VKvWidget::dealButtonDown() { return 0; }
int VKvWidget::dealButtonUp() { return 0; }
int VKvWidget::dealTouchMov() { return 0; }
int VKvWidget::dealDblClick() { return 0; }
int VKvWidget::browseTo(int, int) { return 0; }
int VKvWidget::browseBy(int, int) { return 0; }
VKvWidget::BrowseInfo VKvWidget::getBrowseInfo() const { return BrowseInfo{}; }
int VKvWidget::stepBrowsH(int) const { return 0; }
int VKvWidget::stepBrowsV(int) const { return 0; }
int VKvWidget::wheel(int) { return 0; }
int VKvWidget::hotRects(VRect*, int) { return 0; }
int VKvWidget::swLibText() { return 0; }
int VKvWidget::collectPrintData(VMemory&, int) { return 0; }
int VKvWidget::offsetPlcAddr(int) { return 0; }
int VKvWidget::canOffsetReg() const { return 1; }
int VKvWidget::doOffsetReg() { return 1; }
int VKvWidget::scaning() { return 0; }
int VKvWidget::update() { return 0; }
int VKvWidget::paint(VKvWidget*) { return 0; }
const VRect* VKvWidget::getDirtyRect(int) { return nullptr; }

int VKvWidget::updateLocaltime(int n) {
  const uint32_t now = timer_info.load(std::memory_order_relaxed);
  // Unsigned subtraction survives a counter wrap: stamp 0xFFFFFFF0 and now 0x10 give 32 ticks.
  if (now - stamp < static_cast<uint32_t>(n)) return 0;
  stamp = now;
  return 1;
}

// drawObj keeps a pointer to this member, not a copy, so drawing lands here until curMem is set
// again.
void VKvWidget::setToCurMem() { drawObj.curMem = &image; }

void VKvWidget::readyToRedraw() {
  image.clrMemory();
  setToCurMem();
}

int VKvWidget::trigExe() { return trigTarget != nullptr ? trigTarget->dealButtonDown() : 0; }

// Asks for rectangles by rising index until null, so an override of getDirtyRect must end its
// sequence with null or this loop never stops.
int VKvWidget::isInDirtyRts(const VRect& r) {
  for (int i = 0;; ++i) {
    const VRect* d = getDirtyRect(i);
    if (d == nullptr) return 0;
    if (d->intersects(r)) return 1;
  }
}

// Sizes come from the frame, whereas save2Bmp takes them from the image itself.
int VKvWidget::loadBmpInf(VBmpFileHead& fh, VBmpInfoHead& ih, uint32_t table[256], int bits) const {
  return fillBmpSnapshotHeads(frame.width(), frame.height(), bits, sourceBits(image), fh, ih, table);
}

int VKvWidget::save2Bmp(const char* name, const VRect& area, int bits) {
  if (name == nullptr || image.data == nullptr || image.width <= 0 || image.height <= 0) return 0;
  const int src = image.bitsPerPixel;
  if (bits == 0 || bits > src) bits = src;
  // Leaves three cases: 8 to 8, 16 to 16, and 16 reduced to 8 grey bits.
  if ((bits != 8 && bits != 16) || (src != 8 && src != 16)) return 0;

  VBmpFileHead fh;
  VBmpInfoHead ih;
  uint32_t table[256];
  fillBmpSnapshotHeads(image.width, image.height, bits, src, fh, ih, table);

  // Opened without O_CREAT, so a missing file fails here and is written whole instead.
  const int fd = ::open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) return writeBmpSnapshot(name, image, bits);
  if (!headsMatch(fd, fh, ih)) {
    // Written for another geometry or depth: the rows would land in the wrong places.
    ::close(fd);
    return writeBmpSnapshot(name, image, bits);
  }

  const VRect clip = area & VRect(0, 0, image.width, image.height);
  const size_t bytesPerPixel = static_cast<size_t>(bits + 7) / 8;
  // Dividing the pixel area by the height recovers the padded row length: 5 pixels at 8 bits take
  // 8 bytes, not 5.
  const size_t stride = ih.sizeImage / static_cast<uint32_t>(ih.height);
  bool ok = true;
  if (!clip.isEmpty()) {
    const size_t n = static_cast<size_t>(clip.width());
    // One row of grey levels, reused for each line; empty when pixels are written unconverted.
    std::vector<uint8_t> grey(bits == src ? 0 : n);
    for (int y = clip.top; ok && y <= clip.bottom; ++y) {
      const uint8_t* row = image.getCurBufPtr(clip.left, y);
      // BMP rows run bottom-up: in an image 100 high, y = 0 is file row 99. At 16 bits, a left
      // edge of 10 adds 20 bytes.
      const off_t at = static_cast<off_t>(fh.offBits) +
                       static_cast<off_t>(static_cast<size_t>(image.height - 1 - y) * stride) +
                       static_cast<off_t>(static_cast<size_t>(clip.left) * bytesPerPixel);
      if (bits == src) {
        ok = WriteAllAt(fd, row, n * bytesPerPixel, at);
      } else {
        cvtColor16bitToGray(row, grey.data(), static_cast<int>(n));
        ok = WriteAllAt(fd, grey.data(), n, at);
      }
    }
  }
  // close comes first in the condition so the descriptor is released even after a failed write;
  // its own failure also gives 0.
  return ::close(fd) == 0 && ok ? 1 : 0;
}

int VKvWidget::save2Gif(const char* name) const { return writeGifSnapshot(name, image); }

int VKvWidget::save2Jpg(const char* name) const { return writeJpgSnapshot(name, image); }
