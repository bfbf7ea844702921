// The interface between the programs and the PLC driver plug-ins "./drv_p%d.so" (mode 0) and
// "./sim_drv_p%d.so" (simulation), %d the device port number (port record byte 0). datahub's port
// and CAN workers drive them; servo asks them for their driver information.
//
// The records are what the plug-ins are built against: fields in this order, pointers native. Their
// byte sizes are those of the panel's 32-bit build; only the pointer-free records keep them on every
// build. They live in memory only and are never laid over file or packet bytes.
//
// A plug-in file is loaded once per port: dlopen of two names of one file gives one handle, so each
// port gets its own copy of the file (a copy, not a link).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "shared/com_port_record.h"

// File names, formed with the device port number.
inline constexpr const char kPlcDriverFileFormat[] = "./drv_p%d.so";
inline constexpr const char kSimPlcDriverFileFormat[] = "./sim_drv_p%d.so";

// Line settings for zq_plc_init and zq_plc_init2. Two forms share the layout: the normal one and the
// one of working mode 85, which has no device path and gives the data bits before the parity.
struct DrvLineCfg {
  const char* device = nullptr;  // normal form: 16-byte copy of the port's device path; mode 85: unset
  uint32_t baud = 0;             // port record bytes 4-7
  uint8_t lineA = 0;             // normal form: parity (record byte 3); mode 85: data bits (byte 2)
  uint8_t lineB = 0;             // normal form: data bits (record byte 2); mode 85: parity (byte 3)
  uint8_t stopBits = 0;          // record byte 8
  uint8_t workingMode = 0;       // record byte 1
};

// Passed to every entry point.
struct DrvPortInfo {
  int32_t spiFd = 0;         // CAN ports: the descriptor of "/dev/spi"; other ports: unset
  uint16_t workingMode = 0;  // record byte 1
  uint16_t driverNo = 0;     // record bytes 10-11
  uint32_t setting12 = 0;    // record words at 12, 16 and 20, the plug-in's own settings
  uint32_t setting16 = 0;
  uint32_t setting20 = 0;
};

// What to read or write. Ten bytes of fields; never in an array, so its padding is never seen.
struct DrvRegRequest {
  uint16_t station = 0;
  uint8_t elemSize = 0;  // bytes per element, 0 = bits
  uint8_t regType = 0;
  int32_t address = 0;     // in elements (bits for a bit request)
  int16_t byteOffset = 0;  // address bytes 6-7
};

// The data of a read or write: packed as in a block, bits least significant first, multi-byte
// elements in the plug-in's order. The plug-in fills count elements on a read and takes them on a
// write.
struct DrvDataDesc {
  int32_t count = 0;
  uint8_t* data = nullptr;
};

// One register element of a batch (zq_OMRON_plc_read, zq_OMRON_plc_register, zq_CANOPEN_plc_read).
struct DrvBatchEntry {
  uint16_t station = 0;
  uint8_t elemSize = 0;
  uint8_t regType = 0;
  int32_t address = 0;     // word, byte and double-word areas: area start + element index; bits: area start
  uint16_t count = 0;      // 1 for an element, the bit count for a bit area
  int16_t byteOffset = 0;  // the area's address bytes 6-7
  uint8_t reserved[4] = {};
  uint8_t value[4] = {};  // filled by a read: bits from bit 0, a word in bytes 0-1, a byte in byte 0
};

static_assert(offsetof(DrvLineCfg, baud) == sizeof(const char*));
static_assert(offsetof(DrvLineCfg, lineA) == offsetof(DrvLineCfg, baud) + 4);
static_assert(offsetof(DrvLineCfg, lineB) == offsetof(DrvLineCfg, baud) + 5);
static_assert(offsetof(DrvLineCfg, stopBits) == offsetof(DrvLineCfg, baud) + 6);
static_assert(offsetof(DrvLineCfg, workingMode) == offsetof(DrvLineCfg, baud) + 7);
static_assert(offsetof(DrvPortInfo, workingMode) == 4 && offsetof(DrvPortInfo, driverNo) == 6);
static_assert(offsetof(DrvPortInfo, setting12) == 8 && offsetof(DrvPortInfo, setting16) == 12 &&
              offsetof(DrvPortInfo, setting20) == 16 && sizeof(DrvPortInfo) == 20);
static_assert(offsetof(DrvRegRequest, elemSize) == 2 && offsetof(DrvRegRequest, regType) == 3 &&
              offsetof(DrvRegRequest, address) == 4 && offsetof(DrvRegRequest, byteOffset) == 8);
static_assert(sizeof(DrvRegRequest) == 12);
static_assert(offsetof(DrvDataDesc, data) == alignof(uint8_t*));
static_assert(offsetof(DrvBatchEntry, elemSize) == 2 && offsetof(DrvBatchEntry, regType) == 3 &&
              offsetof(DrvBatchEntry, address) == 4 && offsetof(DrvBatchEntry, count) == 8 &&
              offsetof(DrvBatchEntry, byteOffset) == 10 && offsetof(DrvBatchEntry, reserved) == 12 &&
              offsetof(DrvBatchEntry, value) == 16 && sizeof(DrvBatchEntry) == 20);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DrvLineCfg) == 12);
static_assert(offsetof(DrvDataDesc, data) == 4 && sizeof(DrvDataDesc) == 8);
#endif

// Results of the data entry points. Every other value is a failure.
inline constexpr int kDrvResultOk = 0;
inline constexpr int kDrvResultNoAnswer = 2;
// Block status of a result: 0 gives 1 (good), 2 gives 2 (no answer), anything else 3 (error).
inline constexpr int drv_result_status(int result) {
  return result == kDrvResultOk ? 1 : result == kDrvResultNoAnswer ? 2 : 3;
}

// The line settings of a port record: the normal form with `device`, or the mode-85 form (no device
// path) when the working mode is 85.
inline DrvLineCfg drv_line_cfg(const ComPortRecord& rec, const char* device) {
  DrvLineCfg c;
  c.baud = rec.baud;
  c.stopBits = rec.stopBits;
  c.workingMode = rec.workingMode;
  if (rec.workingMode == ComPortRecord::kModeFixedLine) {
    c.lineA = rec.dataBits;
    c.lineB = rec.parity;
  } else {
    c.device = device;
    c.lineA = rec.parity;
    c.lineB = rec.dataBits;
  }
  return c;
}
inline bool drv_line_is_fixed(const DrvLineCfg& c) { return c.workingMode == ComPortRecord::kModeFixedLine; }
inline uint8_t drv_line_parity(const DrvLineCfg& c) { return drv_line_is_fixed(c) ? c.lineB : c.lineA; }
inline uint8_t drv_line_data_bits(const DrvLineCfg& c) { return drv_line_is_fixed(c) ? c.lineA : c.lineB; }

inline DrvPortInfo drv_port_info(const ComPortRecord& rec, int32_t spi_fd = 0) {
  DrvPortInfo p;
  p.spiFd = spi_fd;
  p.workingMode = rec.workingMode;
  p.driverNo = rec.driverNo;
  p.setting12 = rec.setting12;
  p.setting16 = rec.setting16;
  p.setting20 = rec.setting20;
  return p;
}

// Entry point names, as dlsym looks them up and the "didn't find ..." messages name them.
inline constexpr const char kZqPlcInit[] = "zq_plc_init";
inline constexpr const char kZqPlcInit2[] = "zq_plc_init2";
inline constexpr const char kZqPlcRead[] = "zq_plc_read";
inline constexpr const char kZqPlcWrite[] = "zq_plc_write";
inline constexpr const char kZqPlcSlaveMain[] = "zq_plc_slave_main";
inline constexpr const char kZqOmronPlcRead[] = "zq_OMRON_plc_read";
inline constexpr const char kZqOmronPlcRegister[] = "zq_OMRON_plc_register";
inline constexpr const char kZqCanopenPlcRead[] = "zq_CANOPEN_plc_read";
inline constexpr const char kZqPlcDriverInfo[] = "zq_plc_driver_info";
// Firmware calls that servo makes of the same files; a driver without them reports version 0.
inline constexpr const char kZqFupGetVersion[] = "zq_fup_getversion";
inline constexpr const char kZqFupMainProcess[] = "zq_fup_mainprocess";

// One type per entry point, with the longest argument list any worker passes. The CAN mutex comes
// last: CAN ports pass the process-wide `spi_mutex`, every other port null, which a plug-in that
// was built with the shorter list never reads.
extern "C" {
// Result ignored. Working mode 85 passes the mode-85 form of the line settings.
typedef int (*zq_plc_init_fn)(DrvLineCfg* line, DrvPortInfo* port, pthread_mutex_t* spi_mutex);
// Right after zq_plc_init, only when the plug-in has it; `record` is a copy of the 32-byte port
// record. Result ignored.
typedef int (*zq_plc_init2_fn)(DrvLineCfg* line, DrvPortInfo* port, uint8_t* record);
// 0 good, 2 no answer, other failure.
typedef int (*zq_plc_read_fn)(DrvRegRequest* req, DrvDataDesc* data, DrvPortInfo* port,
                              pthread_mutex_t* spi_mutex);
typedef int (*zq_plc_write_fn)(DrvRegRequest* req, DrvDataDesc* data, DrvPortInfo* port,
                               pthread_mutex_t* spi_mutex);
// The slave loop of a slave port: the station of record bytes 24-25, the shared local bits LB 0-9999
// (bit n mod 32 of word n div 32) and words LW 0-9999 (little-endian at byte 2n), the id of the
// semaphore that guards them. The CAN worker passes a null last argument as well. Result unused.
typedef int (*zq_plc_slave_main_fn)(int16_t station, uint32_t* local_bit, uint8_t* local_short, int semid,
                                    DrvPortInfo* port, pthread_mutex_t* spi_mutex);
// Batch drivers: 0 good, 2 no answer, other failure.
typedef int (*zq_OMRON_plc_read_fn)(DrvBatchEntry* entries, int count, DrvPortInfo* port);
typedef int (*zq_OMRON_plc_register_fn)(DrvBatchEntry* entries, int count, DrvPortInfo* port);
typedef int (*zq_CANOPEN_plc_read_fn)(DrvBatchEntry* entries, int count, DrvPortInfo* port,
                                      pthread_mutex_t* spi_mutex);
// Fills one 32-bit value of two 16-bit halves (low half first in the reports).
typedef void (*zq_plc_driver_info_fn)(uint32_t* info);
// Firmware calls: the co-processor's firmware version; flashing the firmware files in the working
// directory (0 success).
typedef void (*zq_fup_getversion_fn)(uint32_t* version);
typedef int (*zq_fup_mainprocess_fn)();
}
