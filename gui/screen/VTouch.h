// The touch reader: one thread reads the resistive touch controller's driver, averages its samples,
// maps them to screen pixels through the stored calibration and turns the pen stream into press,
// move, release and double-click messages for the main loop (touchMsgList). The same thread runs
// the on-screen calibration when an operator asks for it (GlobHmiStatus bit 1).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gui/base/VMsg.h"
#include "gui/base/VRect.h"
#include "shared/touch_block.h"

// One driver record (8 bytes, little-endian) and the event a pass hands to the state machine.
struct VTsEvent {
  static constexpr size_t kSize = 8;
  static constexpr uint16_t kPenDown = 1;
  static constexpr uint16_t kPenUp = 0;
  uint16_t pressure = 0;  // pen state: 1 a pen-down sample, others passed on unchanged
  int16_t x = 0;          // raw controller units
  int16_t y = 0;
  uint16_t stamp = 0;  // driver clock units

  static VTsEvent decode(const uint8_t* p);
  void encode(uint8_t* p) const;
};

// Raw to screen: ((A x + B y + C) / Div, (D x + E y + F) / Div). 28 bytes where it is stored.
struct VMatrix {
  static constexpr size_t kSize = 28;
  int32_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, Div = 0;

  static VMatrix decode(const uint8_t* p);
  void encode(uint8_t* p) const;
  bool operator==(const VMatrix&) const = default;
};

// The 40-byte calibration record at EEPROM and SRAM bytes 96-135 (the head of the launcher's
// touch block, whose bytes 40-43 gui leaves alone).
inline constexpr int kTouchRecordAt = 96;
inline constexpr int kTouchRecordSize = static_cast<int>(EeTouchBlock::kRecordSize);
inline constexpr int kTouchMatrixAt = kTouchRecordAt + 8;  // SRAM 104-131
// The record {edge values, matrix, sum of bytes 0-35}.
void encodeTouchRecord(uint8_t* out, const int16_t edges[4], const VMatrix& m);

// The screen point of a raw point: 1, or 0 (out unchanged) when the matrix maps nothing (Div 0,
// or a result outside 32 bits). Products and sums in 64 bits; results stored as signed 16-bit.
int calibrateCoord(VPoint& out, const VPoint& raw, const VMatrix& m);
// The matrix from three screen points and the raw points measured there: 1, or 0 with m.Div = 0
// (the other members unchanged) when the raw points are collinear or a coefficient passes 32 bits.
int setCalibrationMatrix(const VPoint* screen, const VPoint* raw, VMatrix& m);

// The state machine of the pen stream. exe fills the output records (at most two messages, then a
// record of kind 0, target -1) and answers how many driver records to average for the next event
// (1 or 2), or 0 when nothing happened.
class VTouch {
 public:
  virtual int exe(const VTsEvent& event, VMsg* out) = 0;
  // Makes s the current state; the previous one.
  static VTouch* chgState(VTouch* s);
  // The state machine back to its start: every state's reference cleared, VTouchUp current.
  static void resetStates();

  static VMatrix matrix;      // in use; only the reader thread touches it
  static VTouch* TouchState;  // current state

 protected:
  VTouch() = default;
  ~VTouch() = default;
  // The event through the matrix: false when it maps nothing (the event is dropped).
  static bool mapped(const VTsEvent& e, VPoint* p);
  static void put(VMsg* out, int i, int kind, VPoint p);
  static void end(VMsg* out, int i);

 public:
  VPoint ref;
};

class VTouchUp final : public VTouch {
 public:
  static constexpr uint32_t kDblClickTime = 49;  // stamp units from the previous press start
  static constexpr int kDblClickDist = 15;       // pixels from it
  static VTouchUp& Instance();
  int exe(const VTsEvent& event, VMsg* out) override;

  uint32_t lastPress = 0;  // stamp of the last press start
  // Whether lastPress and ref hold a press that a double click may follow: after start-up and
  // after a double click they hold (0, 0, 0), which must not pair with a first touch near (0, 0).
  bool armed = false;
};

class VTouchDown final : public VTouch {
 public:
  static constexpr int kSteadyDist = 31;  // two samples this close make a press
  static VTouchDown& Instance();
  int exe(const VTsEvent& event, VMsg* out) override;
};

class VTouchMove final : public VTouch {
 public:
  static VTouchMove& Instance();
  int exe(const VTsEvent& event, VMsg* out) override;
};

// Touch driver requests.
enum TouchRequest : unsigned long {
  kTpMaxX = 3,
  kTpMaxY = 4,
  kTpWidth = 5,
  kTpHeight = 6,
  kTpMinX = 10,
  kTpMinY = 11,
  kTpLimitsSet = 13,
  kTpFlush = 14,
  kTpReleased = 18,
  kTpMoved = 19,
};
inline constexpr char kTouchDevice[] = "/dev/ads7846";
inline constexpr int kTouchOutRecords = 8;

// One pass of the reader: up to n driver records (a short read counts as an attempt and adds
// nothing); a record of another pen state ends the pass and is the event unchanged; otherwise the
// event is the average of the pen-down samples read, stamped with the last one. 1 with an event,
// 0 when no read of the pass succeeded (no event: never a pen-down at raw (0, 0)).
int readDataFromTouchDriver(int fd, VTsEvent* event, int n);
// The averaged raw point of one press (at most maxSamples pen-down samples, ended by the first
// other record after one), with beep signal 1. Reads until a press has been summed.
VPoint getCalibratePoint(int fd, int maxSamples);

// The records of one event posted in order (up to the first of kind 0) and the driver told of
// moves and releases. Exposed for the reader's tests.
void touchStep(int fd, const VTsEvent& event, VMsg* records, int* n);

// The calibration as the reader runs it when GlobHmiStatus bit 1 is set: again 500 ms after each
// failure, with the first screen drawn anew, until it succeeds; then the new matrix is loaded, the
// bit cleared and the whole screen repaint asked for.
void runTouchCalibration(int fd);
// Thread slot 10.
void* touchThreadFunc(void*);
// A whole-screen repaint asked for by the reader after a calibration; the main loop takes it.
extern std::atomic<bool> touchRepaintRequest;
// Loads VTouch::matrix from SRAM 104-131: 1, or 0 (system message 0, matrix unchanged).
int loadTouchMatrix();
