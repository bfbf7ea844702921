#include "gui/screen/VTouch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/graphics/VDraw.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VBackLight.h"
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/touch_block.h"

// ---- records ----

VTsEvent VTsEvent::decode(const uint8_t* p) {
  return {byteio::get_u16le(p), byteio::get_i16le(p + 2), byteio::get_i16le(p + 4), byteio::get_u16le(p + 6)};
}

void VTsEvent::encode(uint8_t* p) const {
  byteio::put_u16le(p, pressure);
  byteio::put_i16le(p + 2, x);
  byteio::put_i16le(p + 4, y);
  byteio::put_u16le(p + 6, stamp);
}

VMatrix VMatrix::decode(const uint8_t* p) {
  VMatrix m;
  int32_t* f[7] = {&m.A, &m.B, &m.C, &m.D, &m.E, &m.F, &m.Div};
  for (int i = 0; i < 7; ++i) *f[i] = byteio::get_i32le(p + 4 * i);
  return m;
}

void VMatrix::encode(uint8_t* p) const {
  const int32_t f[7] = {A, B, C, D, E, F, Div};
  for (int i = 0; i < 7; ++i) byteio::put_i32le(p + 4 * i, f[i]);
}

// ---- the matrix (one computation with the launcher's calibration) ----

namespace {

TouchMatrix toShared(const VMatrix& m) { return {m.A, m.B, m.C, m.D, m.E, m.F, m.Div}; }

}  // namespace

void encodeTouchRecord(uint8_t* out, const int16_t edges[4], const VMatrix& m) {
  EeTouchBlock b;
  b.maxX = static_cast<uint16_t>(edges[0]);
  b.maxY = static_cast<uint16_t>(edges[1]);
  b.minX = static_cast<uint16_t>(edges[2]);
  b.minY = static_cast<uint16_t>(edges[3]);
  b.matrix = toShared(m);
  b.seal();
  b.encodeRecord(std::span<uint8_t, EeTouchBlock::kRecordSize>(out, EeTouchBlock::kRecordSize));
}

int calibrateCoord(VPoint& out, const VPoint& raw, const VMatrix& m) {
  const std::optional<TouchMatrix::Point> p = toShared(m).map({raw.x, raw.y});
  if (!p) return 0;
  // The cut to 16 bits comes after the mapping: a mapped x of 65,537 is stored as 1.
  out = VPoint(static_cast<int16_t>(p->x), static_cast<int16_t>(p->y));
  return 1;
}

int setCalibrationMatrix(const VPoint* screen, const VPoint* raw, VMatrix& m) {
  const TouchMatrix::Point s[3] = {
      {screen[0].x, screen[0].y}, {screen[1].x, screen[1].y}, {screen[2].x, screen[2].y}};
  const TouchMatrix::Point r[3] = {{raw[0].x, raw[0].y}, {raw[1].x, raw[1].y}, {raw[2].x, raw[2].y}};
  const std::optional<TouchMatrix> t = TouchMatrix::fromPoints(s, r);
  if (!t) {
    // m keeps its old A to F here, yet with Div 0 calibrateCoord refuses every point.
    m.Div = 0;
    return 0;
  }
  m = {t->An, t->Bn, t->Cn, t->Dn, t->En, t->Fn, t->Divider};
  return 1;
}

// ---- the state machine ----

VMatrix VTouch::matrix;
// Instance() builds the state on first use, so this initializer does not depend on the order in
// which statics are built.
VTouch* VTouch::TouchState = &VTouchUp::Instance();

VTouch* VTouch::chgState(VTouch* s) {
  VTouch* const old = TouchState;
  TouchState = s;
  return old;
}

void VTouch::resetStates() {
  VTouchUp& up = VTouchUp::Instance();
  up.ref = VPoint(0, 0);
  up.lastPress = 0;
  up.armed = false;
  VTouchDown::Instance().ref = VPoint(0, 0);
  VTouchMove::Instance().ref = VPoint(0, 0);
  TouchState = &up;
}

bool VTouch::mapped(const VTsEvent& e, VPoint* p) {
  return calibrateCoord(*p, VPoint(e.x, e.y), matrix) != 0;
}

// Sets only position and kind; the record's other fields keep what they held, and the reader uses
// the same records for every event.
void VTouch::put(VMsg* out, int i, int kind, VPoint p) {
  out[i].x = p.x;
  out[i].y = p.y;
  out[i].kind = kind;
}

void VTouch::end(VMsg* out, int i) {
  out[i].kind = 0;
  out[i].window = -1;
}

namespace {

// A square with its limits included: for d = 15 an offset of (15, 15) is near enough and (16, 0)
// is not.
bool within(VPoint p, VPoint ref, int d) { return std::abs(p.x - ref.x) <= d && std::abs(p.y - ref.y) <= d; }

}  // namespace

VTouchUp& VTouchUp::Instance() {
  static VTouchUp s;
  return s;
}

// A first touch sends nothing yet, as VTouchDown must confirm it. A double click is sent at once
// and goes straight to VTouchMove, so no press message comes between it and its release.
int VTouchUp::exe(const VTsEvent& e, VMsg* out) {
  VPoint p;
  if (e.pressure != VTsEvent::kPenDown || !mapped(e, &p)) return 0;
  VTouch* next;
  // After a press at stamp 100, a touch at 149 can still be a double click, while one at 150
  // starts a new press. Disarming below keeps a third tap from pairing with the second.
  if (armed && static_cast<uint32_t>(e.stamp) - lastPress <= kDblClickTime && within(p, ref, kDblClickDist)) {
    put(out, 0, 4, p);
    end(out, 1);
    next = &VTouchMove::Instance();
    lastPress = 0;
    ref = VPoint(0, 0);
    armed = false;
  } else {
    end(out, 0);
    next = &VTouchDown::Instance();
    lastPress = e.stamp;
    ref = p;
    armed = true;
  }
  next->ref = p;
  chgState(next);
  return 1;
}

VTouchDown& VTouchDown::Instance() {
  static VTouchDown s;
  return s;
}

// Confirms a press by two samples close together. From ref (100, 100) a sample at (140, 100) is 40
// pixels off and becomes the new ref without a message; (145, 102) then sends the press at (140,
// 100). A pen lifted before two samples agree still makes a tap: press and release go out
// together.
int VTouchDown::exe(const VTsEvent& e, VMsg* out) {
  if (e.pressure == VTsEvent::kPenDown) {
    VPoint p;
    if (!mapped(e, &p)) return 0;
    if (within(p, ref, kSteadyDist)) {
      put(out, 0, 1, ref);
      end(out, 1);
      VTouchMove::Instance().ref = p;
      chgState(&VTouchMove::Instance());
    } else {
      end(out, 0);
      ref = p;
    }
    return 1;
  }
  if (e.pressure != VTsEvent::kPenUp) return 0;
  put(out, 0, 1, ref);
  out[1].kind = 2;
  end(out, 2);
  chgState(&VTouchUp::Instance());
  return 1;
}

VTouchMove& VTouchMove::Instance() {
  static VTouchMove s;
  return s;
}

int VTouchMove::exe(const VTsEvent& e, VMsg* out) {
  if (e.pressure == VTsEvent::kPenDown) {
    const int step = VMsg::touchMoveStep.load(std::memory_order_relaxed);
    VPoint p;
    // A step of 0 or less turns move messages off; the release below is still sent.
    if (step <= 0 || !mapped(e, &p)) return 0;
    // ref moves only with a sent message, so slow drift adds up: with a step of 5 from x = 100,
    // 103 is dropped and 105 is sent.
    if (std::abs(p.x - ref.x) < step && std::abs(p.y - ref.y) < step) return 0;
    put(out, 0, 3, p);
    end(out, 1);
    ref = p;
    return 2;
  }
  if (e.pressure != VTsEvent::kPenUp) return 0;
  out[0].kind = 2;
  end(out, 1);
  chgState(&VTouchUp::Instance());
  return 1;
}

// ---- the reader ----

std::atomic<bool> touchRepaintRequest{false};

namespace {

// One driver record: 1, or 0 for a read that did not give 8 bytes.
int readRecord(int fd, VTsEvent* e) {
  uint8_t buf[VTsEvent::kSize];
  ssize_t n;
  do {
    n = board::device_read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof buf)) return 0;
  *e = VTsEvent::decode(buf);
  return 1;
}

// The value itself travels in the pointer argument; it is not an address.
void request(int fd, unsigned long req, long value) {
  board::device_ioctl(fd, kTouchDevice, req, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

}  // namespace

int readDataFromTouchDriver(int fd, VTsEvent* event, int n) {
  int32_t sx = 0, sy = 0;
  int got = 0;
  VTsEvent last;
  for (int i = 0; i < n; ++i) {
    VTsEvent e;
    if (!readRecord(fd, &e)) continue;
    // A lifted pen drops the samples summed so far, so the release is not held back by the
    // averaging.
    if (e.pressure != VTsEvent::kPenDown) {
      *event = e;
      return 1;
    }
    sx += e.x;
    sy += e.y;
    last = e;
    ++got;
  }
  if (got == 0) return 0;
  // Only the samples read count: a failed read must not pull the point towards (0, 0).
  *event = {VTsEvent::kPenDown, static_cast<int16_t>(sx / got), static_cast<int16_t>(sy / got), last.stamp};
  return 1;
}

// maxSamples must be at least 1: with 0 the count stays 0 and the loop never returns. Samples
// beyond the limit are read but not summed, until the pen is lifted.
VPoint getCalibratePoint(int fd, int maxSamples) {
  request(fd, kTpFlush, 0);
  int count = 0;
  int32_t sx = 0, sy = 0;
  int failed = 0;
  for (;;) {
    VTsEvent e;
    if (!readDataFromTouchDriver(fd, &e, 1)) {
      // A device that fails every read: no busy loop.
      if (++failed > 16) ::usleep(10000);
      continue;
    }
    failed = 0;
    if (e.pressure == VTsEvent::kPenDown) {
      if (count < maxSamples) {
        sx += e.x;
        sy += e.y;
        ++count;
      }
      continue;
    }
    // A pen-up before the first sample ends no press measured here, so the wait goes on.
    if (count == 0) continue;
    AppendGlobInfo::gpio_beep(1, 1);
    return VPoint(static_cast<int16_t>(sx / count), static_cast<int16_t>(sy / count));
  }
}

int loadTouchMatrix() {
  uint8_t buf[VMatrix::kSize];
  if (VInComObj::readSRAM(buf, kTouchMatrixAt, static_cast<int>(sizeof buf)) !=
      static_cast<int>(sizeof buf)) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgSystemError);
    return 0;
  }
  VTouch::matrix = VMatrix::decode(buf);
  return 1;
}

void touchStep(int fd, const VTsEvent& event, VMsg* records, int* n) {
  const int r = VTouch::TouchState->exe(event, records);
  for (int i = 0; i < kTouchOutRecords && records[i].kind != 0; ++i) {
    if (records[i].kind == 3) request(fd, kTpMoved, 0);
    if (records[i].kind == 2) request(fd, kTpReleased, 0);
  }
  // An event without effect leaves *n alone, so during a drag the reader goes on averaging two
  // records.
  if (r <= 0) return;
  for (int i = 0; i < kTouchOutRecords && records[i].kind != 0; ++i) touchMsgList.post(records[i]);
  *n = r;
}

void runTouchCalibration(int fd) {
  VDraw d;
  while (d.calibrateTouchPoint(fd) != 1) {
    ::usleep(500000);
    d.readyToCalibrateTouch();
  }
  loadTouchMatrix();
  // Cleared even if the load above failed; the former matrix then stays in use.
  GlobHmiStatus.fetch_and(~kHmiStatusCalibrating);
  touchRepaintRequest.store(true, std::memory_order_release);
}

void* touchThreadFunc(void*) {
  VMsg records[kTouchOutRecords];
  loadTouchMatrix();
  const int fd = board::open_device(kTouchDevice, O_RDONLY);
  if (fd < 0) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgDeviceError);
    return nullptr;
  }
  VTouch::chgState(&VTouchUp::Instance());
  int n = 1;
  request(fd, kTpReleased, 0);
  int failed = 0;
  for (;;) {
    VTsEvent e;
    if (!readDataFromTouchDriver(fd, &e, n)) {
      if (++failed > 16) ::usleep(10000);
      continue;
    }
    failed = 0;
    // Looked at only after a successful read, so a requested calibration starts with the next pen
    // event, which is itself dropped.
    if (GlobHmiStatus.load() & kHmiStatusCalibrating) {
      runTouchCalibration(fd);
      continue;
    }
    touchStep(fd, e, records, &n);
  }
}
