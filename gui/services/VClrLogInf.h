// Clearing recorded data. At project start the launcher may leave a clear request in LW 9904,
// carried out once while the project is laid out: recipe words in battery SRAM (except the ranges
// that the battery-SRAM history stores keep), extended recipe files, the FRW file, and event and
// sample history on the disks. At run time operators clear the history files of chosen disks
// through ClrDisk, a worker thread.
#pragma once

#include <cstdint>

class VClrLogInf {
 public:
  // Bits of the request.
  enum : uint32_t {
    kClrRw = 1,    // recipe words (RW) in battery SRAM
    kClrEvt = 2,   // ".evt" under "/historystore/", ".csv" under "/event/"
    kClrSamp = 4,  // ".trd" under "/historystore/", ".csv" under "/trend/"
    kClrErw = 8,   // ".erp" under "/exmem/"
    kClrFrw = 16,  // "frw0.frp" in the working directory
  };
  static constexpr int kMaxRanges = 1024;

  // Bits of ClrDisk's disk mask.
  enum : uintptr_t { kDiskSd = 1, kDiskUsb1 = 2, kDiskUsb2 = 4 };

  uint32_t flags = 0;
  int32_t count = 0;
  // Kept word ranges {start, count}, sorted by start, never overlapping.
  int32_t ranges[kMaxRanges][2] = {};

  // The request object, made from the accounted heap when absent; null when memory is short.
  // Start-up only (main thread).
  static VClrLogInf* Instance();

  // Takes the request from LW 9904 and deletes at once what bits 3, 4, 1 and 2 ask for, in that
  // order, on every disk; empties the kept ranges.
  void init();
  int isClrRw() const { return (flags & kClrRw) != 0 ? 1 : 0; }
  int isClrEvt() const { return (flags & kClrEvt) != 0 ? 1 : 0; }
  int isClrSamp() const { return (flags & kClrSamp) != 0 ? 1 : 0; }
  int isClrErw() const { return (flags & kClrErw) != 0 ? 1 : 0; }
  int isClrFrw() const { return (flags & kClrFrw) != 0 ? 1 : 0; }

  // While recipe words are to be cleared: keeps the RW words {start, count} (a store's own range).
  // Every kept range that overlaps it is merged into it, so the list stays sorted and disjoint.
  // 1; 0 when no clearing of recipe words is asked, for a negative start, a count below 1, or a
  // range that would be the 1,025th.
  int add2(int start, int n);
  // 1 when the ranges {start, count} a and b overlap (their span is shorter than both counts).
  static int isCross(const int32_t* a, const int32_t* b);
  // b := the span of a and b.
  static void merge(const int32_t* a, int32_t* b);

  void clrErw();
  void clrFrw();
  void clrEvt();
  void clrSamp();
  // Zeroes every RW word outside the kept ranges.
  void clrRw();
  // Deletes the files whose names contain part in root + folder and its sub-folders (panel paths);
  // a folder that does not exist is skipped.
  static void delFiles(const char* root, const char* folder, const char* part);

  // With bit 0 clears the recipe words outside the kept ranges; then LW 9904 := 0 and the object
  // goes back to the heap (the next Instance makes a new one).
  void finish();

  // The run-time clearing (thread slot 27, started detached): for each disk of the mask (a
  // uintptr_t in the pointer) deletes ".evt" and ".trd" under "/historystore/", ".csv" under
  // "/trend/", "/event/" and "/log/", and ".bmp" under "/scr/"; then raises message 35.
  static void* ClrDisk(void* disks);

  // The project load's two steps, for the load hooks: Instance().init() and .finish().
  static void LoadInit();
  static void LoadFinish();
};
static_assert(sizeof(VClrLogInf) == 8200);
