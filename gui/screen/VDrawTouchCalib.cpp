// The on-screen touch calibration, drawn straight into the frame buffer: while it runs the main
// loop does not copy its screen memory there (GlobHmiStatus bit 1).
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VI2c.h"
#include "gui/base/VSysMsg.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawSec.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"
#include "gui/registers/VInComObj.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VTouch.h"
#include "platform/board.h"

namespace {

constexpr int kCross = 10;
constexpr int kInset = 20;      // crosses stand this far in from the edges
constexpr int kTolerance = 19;  // pixels a verification touch may be off
constexpr useconds_t kWaitUs = 500000;
constexpr int kTextHeight = 16;
constexpr VColor kBlack = 1;  // true black (0 is the transparent key)
constexpr VColor kWhite = 0xFFFF;

// The drawing state of d for one scope, the target the display device's image over the frame
// buffer; all back afterwards.
class FrameTarget {
 public:
  explicit FrameTarget(VDraw& d) : d_(d), pen_(d.pen), brush_(d.brush), mem_(d.curMem) {
    d.pen = VPen(1, 1, kBlack);
    d.brush = VBrush(1, kWhite, kWhite);
    d.curMem = &KvDispDev.image;
  }
  ~FrameTarget() {
    d_.pen = pen_;
    d_.brush = brush_;
    d_.curMem = mem_;
  }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;

  bool ok() const { return KvDispDev.image.data != nullptr && w_ > 2 * kInset && h_ > 2 * kInset; }
  int width() const { return w_; }
  int height() const { return h_; }
  void clear() {
    if (ok()) fillRect(d_, 0, 0, w_, h_, VRect::Zero());
  }
  void cross(VPoint c) {
    if (ok()) d_.drawCrossLine(c, kCross);
  }
  // One line of the 16-pixel bitmap font from (x, y). The glyphs come from the project file, which
  // the main loop reads as well.
  void text(const char* s, int x, int y) {
    // Without a project there is no bitmap font to draw with.
    if (!ok() || pfile == nullptr) return;
    const VFont font(kBlack, 0, kTextHeight);
    const VRect r(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w_ - x),
                  static_cast<int16_t>(kTextHeight));
    std::FILE* f = pfile;
    if (f != nullptr) ::flockfile(f);
    dispOneLineString(d_, reinterpret_cast<const uint8_t*>(s), font, r, static_cast<int>(std::strlen(s)),
                      kTxtWesternOnly);
    if (f != nullptr) ::funlockfile(f);
  }

 private:
  VDraw& d_;
  VPen pen_;
  VBrush brush_;
  VMemory* mem_;
  int w_ = KvDispDev.get_lcd_width(), h_ = KvDispDev.get_lcd_height();
};

void request(int fd, unsigned long req, long value) {
  board::device_ioctl(fd, kTouchDevice, req, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

// The cross at c on a clean screen, a wait for the finger to leave, then the press taken there.
VPoint readAt(FrameTarget& t, int fd, VPoint c, int samples) {
  t.clear();
  t.cross(c);
  ::usleep(kWaitUs);
  return getCalibratePoint(fd, samples);
}

}  // namespace

void VDraw::readyToCalibrateTouch() {
  FrameTarget t(*this);
  t.clear();
  t.cross(VPoint(kInset, kInset));
}

int VDraw::calibrateTouchPoint(int fd) {
  int result = 0;
  const char* message = "TP adjust failed!";
  {
    FrameTarget t(*this);
    const int W = t.width(), H = t.height();
    request(fd, kTpWidth, W);
    request(fd, kTpHeight, H);
    request(fd, kTpLimitsSet, 0);
    // 2-3. The first cross is on the screen already.
    const VPoint p0 = getCalibratePoint(fd, 5);
    const VPoint p1 =
        readAt(t, fd, VPoint(static_cast<int16_t>(W - kInset), static_cast<int16_t>(H - kInset)), 5);
    // The raw values at the screen's edges, for the driver.
    const int span = W - 2 * kInset > 0 ? W - 2 * kInset : 1;
    const int spanY = H - 2 * kInset > 0 ? H - 2 * kInset : 1;
    const int hx = static_cast<int>(static_cast<int64_t>(W) * (p0.x - p1.x) / span) / 2;
    const int hy = static_cast<int>(static_cast<int64_t>(H) * (p0.y - p1.y) / spanY) / 2;
    const int cx = (p0.x + p1.x) / 2, cy = (p0.y + p1.y) / 2;
    const int16_t edges[4] = {static_cast<int16_t>(cx + hx), static_cast<int16_t>(cy + hy),
                              static_cast<int16_t>(cx - hx), static_cast<int16_t>(cy - hy)};
    request(fd, kTpMaxX, edges[0]);
    request(fd, kTpMaxY, edges[1]);
    request(fd, kTpMinX, edges[2]);
    request(fd, kTpMinY, edges[3]);
    request(fd, kTpLimitsSet, 1);
    const VPoint S[3] = {VPoint(static_cast<int16_t>(W - kInset), kInset),
                         VPoint(kInset, static_cast<int16_t>(H - kInset)),
                         VPoint(static_cast<int16_t>(W - kInset), static_cast<int16_t>(H - kInset))};
    VPoint R[3];
    for (int i = 0; i < 3; ++i) R[i] = readAt(t, fd, S[i], 5);
    VMatrix m;
    if (setCalibrationMatrix(S, R, m) != 0) {
      // Five touches must land within the tolerance.
      const VPoint V[5] = {VPoint(static_cast<int16_t>(W / 2), static_cast<int16_t>(H / 2)),
                           VPoint(kInset, kInset), VPoint(static_cast<int16_t>(W - kInset), kInset),
                           VPoint(kInset, static_cast<int16_t>(H - kInset)),
                           VPoint(static_cast<int16_t>(W - kInset), static_cast<int16_t>(H - kInset))};
      char buf[24] = "TP verifying";
      bool passed = true;
      for (const VPoint& v : V) {
        t.clear();
        t.cross(v);
        t.text(buf, W / 2, H / 4);
        std::strcat(buf, ".");
        ::usleep(kWaitUs);
        VPoint q;
        if (calibrateCoord(q, getCalibratePoint(fd, 1), m) == 0 || std::abs(q.x - v.x) > kTolerance ||
            std::abs(q.y - v.y) > kTolerance) {
          passed = false;
          break;
        }
      }
      ::usleep(kWaitUs);
      t.clear();
      // The reader loads the matrix from SRAM, so a calibration SRAM does not hold has failed,
      // and then nothing is stored; the EEPROM copy only serves the next start, so a failed
      // EEPROM write is reported and the new matrix kept.
      if (passed) {
        uint8_t rec[kTouchRecordSize];
        encodeTouchRecord(rec, edges, m);
        passed = VInComObj::writeSRAM(rec, kTouchRecordAt, kTouchRecordSize) == kTouchRecordSize;
        if (passed && VI2cWrite(rec, kTouchRecordAt, kTouchRecordSize) != 1)
          VSysMsg::trigErrorInfo(VSysMsg::kMsgDeviceError);
      }
      if (passed) {
        AppendGlobInfo::gpio_beep(1, 1);
        result = 1;
        message = "TP adjust success!";
      } else {
        AppendGlobInfo::gpio_beep(2, 1);
      }
    }
    t.text(message, W / 2, H / 2);
  }
  ::usleep(kWaitUs);
  request(fd, kTpFlush, 0);
  return result;
}
