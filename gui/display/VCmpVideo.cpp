/*
 * Two camera components. VCmpVideo steers the shared videoCtl: its main register holds channel,
 * brightness, contrast and colour, and a refresh passes on the values that differ from the last
 * ones applied. VCmpUsbVideo opens the video device its register value selects, fetches a frame on
 * each refresh and stretches it into its image. The first only positions a picture rectangle on
 * the screen, while the second draws the pixels itself.
 */
#include "gui/display/VCmpVideo.h"

#include "gui/base/VSysInfo.h"
#include "gui/graphics/bitblt.h"
#include "gui/graphics/grey_threshold.h"
#include "gui/media/VideoCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VComObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

// Element i of the main register's data: unsigned 16-bit with 2-byte elements, else 32-bit.
int element(const uint8_t* data, int elemBytes, int i) {
  if (elemBytes == 2) return byteio::get_u16le(data + 2 * i);
  return static_cast<int>(byteio::get_u32le(data + 4 * i));
}

}  // namespace

// ---- the analogue camera ----

VCmpVideo::VCmpVideo(int recordOffset) : VCmpMessage(recordOffset) {
  readsAtMost(kGroupMain, kMaxBytes);
  // The flag lets the first component built initialise the device; later ones find it cleared and
  // use the same videoCtl.
  if (mustInitVideo) {
    VideoCtrl::initDevice();
    mustInitVideo = false;
  }
  if (videoCtl == nullptr) return;
  videoCtl->updateChannel(0);
  videoCtl->updateDispRect(screenRect());
  channel = 0;
  // The control's present settings are taken over and written to the register, so that a later
  // refresh does not mistake older register contents for a request. The channel, element 0, is not
  // written.
  brightness = videoCtl->brightness();
  contrast = videoCtl->contrast();
  color = videoCtl->color();
  writeSettingsBack();
}

VCmpVideo::~VCmpVideo() {
  // The picture is moved off the screen; the shared control itself stays for other components.
  if (videoCtl != nullptr) videoCtl->updateDispRect(VideoCtrl::kOffScreen);
}

void VCmpVideo::writeSettingsBack() {
  const VCommParts* const main = theReg();
  if (main == nullptr) return;
  // Elements 1-3 by the register's own element step: with 32-bit elements on a word-addressed
  // PLC element 1 lies two addresses on, not one.
  VRegAddr a = main->addr;
  a.count = 1;
  ++a;
  // The count covers brightness, contrast and colour only after the address has been stepped past
  // element 0.
  a.count = 3;
  const int values[3] = {brightness, contrast, color};
  std::vector<uint8_t> data(static_cast<size_t>(getBytes(a)));
  VRegBuf view(a, static_cast<void*>(data.data()), 0);
  for (int i = 0; i < 3; ++i) view.set(i, values[i]);
  sendCommDat(a, data.data(), kWriteCode, VComObj::kChanMain);
}

int VCmpVideo::isRefreshCmp() {
  const VCommParts* const main = theReg();
  if (main == nullptr || videoCtl == nullptr) return 1;
  uint8_t data[kMaxBytes] = {};
  // A register not read yet holds nothing the operator asked for.
  if (readMajorAddressData(data) != 1) return 1;
  const int elemBytes = main->addr.elemBytes;
  const int v[kElements] = {element(data, elemBytes, 0), element(data, elemBytes, 1),
                            element(data, elemBytes, 2), element(data, elemBytes, 3)};
  // Each value is compared with the last one applied, so an unchanged register causes no calls to
  // the control.
  if (v[0] != channel) {
    channel = v[0];
    videoCtl->updateChannel(channel);
  }
  if (v[1] != brightness) {
    brightness = v[1];
    videoCtl->updateBrightness(brightness);
  }
  if (v[2] != contrast) {
    contrast = v[2];
    videoCtl->updateContrast(contrast);
  }
  if (v[3] != color) {
    color = v[3];
    videoCtl->updateColor(color);
  }
  return 1;
}

int VCmpVideo::updateVideoCmp(VideoMode mode) {
  if (videoCtl == nullptr) return 0;
  if (mode == kVideoHidden) {
    videoCtl->updateDispRect(VideoCtrl::kOffScreen);
    return 1;
  }
  if (mode != kVideoShown && mode != kVideoMoved) return 0;
  VRect r = screenRect();
  if (VWinIf* w = ownerWin(); w != nullptr && (r.left < 0 || r.top < 0)) {
    // Pushed back so that the picture starts on the screen; the window keeps its size.
    const int dx = r.left < 0 ? -r.left : 0, dy = r.top < 0 ? -r.top : 0;
    // With r.left at -10 and r.top at 5 the window moves 10 to the right and not down. r was
    // computed before the move, so it is shifted by the same amounts below.
    w->frame = VRect(w->frame.left + dx, w->frame.top + dy, w->frame.width(), w->frame.height());
    w->localRect = VRect(0, 0, w->frame.width(), w->frame.height());
    r = VRect(r.left + dx, r.top + dy, r.width(), r.height());
  }
  videoCtl->updateDispRect(r);
  return 1;
}

int VCmpVideo::zoomCmpRect(const VRect& from, const VRect& to) {
  if (frame.isEmpty() || from.isEmpty()) return 0;
  const int fw = from.width(), fh = from.height();
  // Half the divisor rounds to nearest: a width of 99 going from 800 to 1024 gives 127, where
  // plain division would give 126.
  const int w = (frame.width() * to.width() + fw / 2) / fw;
  const int h = (frame.height() * to.height() + fh / 2) / fh;
  int right = frame.left + w - 1, bottom = frame.top + h - 1;
  // The edges are cut to the last pixel of the new area, then raised to left and top if they fell
  // before them, so the frame keeps at least 1 x 1. Left and top themselves are not scaled.
  if (right > to.width() - 1) right = to.width() - 1;
  if (bottom > to.height() - 1) bottom = to.height() - 1;
  if (right < frame.left) right = frame.left;
  if (bottom < frame.top) bottom = frame.top;
  frame = VRect::fromEdges(frame.left, frame.top, right, bottom);
  localRect = VRect(0, 0, frame.width(), frame.height());
  return 1;
}

// ---- the USB camera ----

VCmpUsbVideo::VCmpUsbVideo(int recordOffset) : VCmpMessage(recordOffset) {
  // A negative descriptor means no open device; closeDev and the refresh both test for it.
  dev.fd = -1;
  initDispCmpInf(recordOffset + kControlAt);
}

VCmpUsbVideo::~VCmpUsbVideo() { closeDev(); }

bool VCmpUsbVideo::openDev(int i) {
  const char* const name = i == 0 ? "/dev/video0" : "/dev/video1";
  return v4l_open(name, &dev, kDepth, kPalette, kFrameWidth, kFrameHeight) == 0;
}

void VCmpUsbVideo::closeDev() {
  if (dev.fd < 0) return;
  v4l_close(&dev);
  // Clearing the image keeps the last frame from staying visible after the camera is closed.
  if (image.width > 0) image.clrMemory();
}

// Register values 1 and 2 select cameras 0 and 1; any other value gives -1, and no device is
// opened.
int VCmpUsbVideo::selectedCamera() const {
  if (lastValue == 1) return 0;
  if (lastValue == 2) return 1;
  return -1;
}

bool VCmpUsbVideo::showFrame() {
  constexpr size_t kPixels = size_t(kFrameWidth) * kFrameHeight;
  const int at = dev.mbuf.offsets[dev.frame_current];
  // A driver's smaller frame memory is never read past its end.
  if (at < 0 || int64_t{dev.mbuf.size} - at < int64_t(kPixels * 2)) return false;
  uint8_t* frameData = get_frame_address(&dev);
  // Without an image there is nothing to draw into, but the frame counts as shown, so the caller
  // does not reopen the device.
  if (image.width <= 0) return true;
  const VRect area(0, 0, localRect.width(), localRect.height());
  const VRect whole(0, 0, kFrameWidth, kFrameHeight);
  if (system_info.colorBits == 8) {
    // The frame is RGB565 whatever the panel: an 8-bit panel shows it in grey.
    grey_.resize(kPixels);
    cvtColor16bitToGray(frameData, grey_.data(), int(kPixels));
    stretchBlt(VMemory(kFrameWidth, kFrameHeight, grey_.data(), 8), image, whole, area);
  } else {
    stretchBlt(VMemory(kFrameWidth, kFrameHeight, frameData, 16), image, whole, area);
  }
  return true;
}

int VCmpUsbVideo::isRefreshCmp() {
  VCmpMessage::isRefreshCmp();
  if (refreshState() == kRefreshChanged) {
    // Both cameras share the one dev, so the old device is closed before another is opened.
    closeDev();
    if (selectedCamera() >= 0) openDev(selectedCamera());
  }
  if (dev.fd < 0) return 1;
  // A failed fetch or a frame memory that is too small restarts the selected camera; this refresh
  // then ends without a redraw, and the next one tries for a frame again.
  if (get_next_frame(&dev) != 0 || !showFrame()) {
    closeDev();
    if (selectedCamera() >= 0) openDev(selectedCamera());
    return 1;
  }
  markRedraw();
  return 1;
}
