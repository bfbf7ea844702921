// User macros: plug-ins "./macro_<code>.so" placed with the project. Components and background
// objects ask for a macro by its index in the project's macro table (VMacroCodeNum); one control
// thread takes the requests one at a time, reads the macro's input and output registers into
// memory areas, runs the plug-in's macro_main on a thread of its own with those areas and gui's
// function table (VOperInf), waits for it with the project's time-out (LW 9465) and writes the
// output areas back. A macro that fails or crashes ends with system message 6, one that runs too
// long is cancelled with message 11; the macro's number is noted for both. LB 9118 is set while a
// macro is being prepared and run.
//
// Cancelling: the macro thread is cancelled asynchronously, but cancellation is enabled only while
// control is in the macro's own code; gui code on that thread (loading, the table's functions,
// closing) runs with it disabled, so no cancel can leave a gui lock held. The library is closed
// when the macro thread ends, however it ends (also when a cancel cannot unwind the macro's frames),
// and the control thread releases the areas only after that.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gui/regcomm/VMacroPlugin.h"
#include "shared/vregaddr_codec.h"

class VMacroCodeSeg {
 public:
  static constexpr uint32_t kNoMacro = 0xFFFFFFFFu;
  static constexpr int kSides = 2;  // input, output
  static constexpr int kSideIn = 0;
  static constexpr int kSideOut = 1;
  static constexpr int kEntries = 4;
  // Bytes of one unit of entries 0-3 (entry 0: one byte per bit).
  static constexpr int kUnitBytes[kEntries] = {1, 1, 2, 4};
  // The fixed area of each side and its four parts.
  static constexpr int kBufBytes = 8192;
  static constexpr int kPartOffset[kEntries] = {0, 1024, 2048, 4096};
  // Largest rounded size (in units) of each entry that the fixed parts hold.
  static constexpr int kFixedUnits = 1024;
  // The macro thread's waits, in 10 ms steps.
  static constexpr int kWaitStepMs = 10;
  static constexpr int kStartSteps = 64;   // steps allowed before it runs
  static constexpr int kStepsPerUnit = 8;  // per unit (80 ms) of LW 9465 while it runs

  // One entry of a side: the registers of one unit class.
  class VMacroCodeEntry {
   public:
    uint16_t size = 0;          // the area part, in the entry's units
    int16_t n = 0;              // registers
    VRegAddr* addrs = nullptr;  // n addresses (owned, accounted heap)
    uint8_t cls = 0;            // entry 0-3 (not in the record)

    VMacroCodeEntry() = default;
    VMacroCodeEntry(const VMacroCodeEntry&) = delete;
    VMacroCodeEntry& operator=(const VMacroCodeEntry&) = delete;
    ~VMacroCodeEntry() { clear(); }
    void clear();

    // Reads the entry at pfile's position: size, n, the n addresses (each with
    // setDataTypeBytes(getBytes())). 0 when the record does not hold them (nothing kept).
    int initEntryItem();
    // Bytes the registers take in the area: getBits() of each for entry 0, getBytes() else.
    int64_t areaBytes() const;
    // The entry's registers into / out of its area part. Reads: a register whose data kind has
    // bit 3 is not read (its bytes stay 0); a failed read of a register whose PLC is neither
    // disabled nor masked gives 0. Bits: n bits read packed, then spread into n bytes 0 or 1;
    // written back packed from the bytes that are 1.
    int recvMacroDat(void* area);
    int recvMacroBitDat(void* area);
    int sendMacroDat(const void* area);
    int sendMacroBitDat(void* area);
    // Entry 3: the two 32-bit halves of every 8-byte register (and of every element of 8 bytes)
    // exchanged in place; other entries are left alone.
    void swapDouble2Dwords(void* area) const;
  };

  uint32_t code = kNoMacro;  // number of the library; kNoMacro: no macro
  VMacroCodeEntry entry[kSides][kEntries];

  VMacroCodeSeg();
  VMacroCodeSeg(const VMacroCodeSeg&) = delete;
  VMacroCodeSeg& operator=(const VMacroCodeSeg&) = delete;

  // Reads the macro record at a file offset of pfile. A record that is cut by the end of the file,
  // has a negative count, or whose registers need more bytes than an entry's size x unit, reads as
  // no macro (code kNoMacro, a console line): 0. 1 when read.
  int initMacroCodeSeg(int offset);
  void clear();

  // Sets up both sides' areas (the fixed macro_buf parts when the rounded sizes fit, else one
  // block of the second system heap per side), cleared, and macro_interface. 0 when the heap
  // refuses.
  int attachMacroBuf();
  void detachMacroBuf();
  // Every entry of both sides in (entry 0 bits, 1-3 data, each followed by the 8-byte exchange);
  // 0 at the first failure. The output side out; 0 when a write failed (the others are written).
  int readDataFromInputInterface();
  int writeDataToOutputInterface();

  // The control thread (threadGroup slot 4) and one run's macro thread (slot 8, detached; the
  // argument is the code number).
  static void* ctlMacroThreadFunc(void*);
  static void* exeMacroThreadFunc(void* code);

  // Replaces the macro table with one entry per offset of pfile (0: no macro), as the project
  // loader reads it. When memory is short the table stays empty (system message 0).
  static void initMacroTable(const int32_t* offsets, int count);
  static void freeMacroTable();

  // The areas of the current run (control thread only).
  alignas(8) static uint8_t macro_buf[kSides][kBufBytes];
  static ::macro_interface macro_interface;

 private:
  static uint8_t* heap_buf[kSides];
};

// The macro table of the project.
extern VMacroCodeSeg* pMacroCode;
extern int macro_tab_len;
