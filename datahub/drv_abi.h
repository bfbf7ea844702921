// The driver plug-in interface as the port workers use it. The records (DrvLineCfg, DrvPortInfo,
// DrvRegRequest, DrvDataDesc, DrvBatchEntry) and the entry-point types are those of
// shared/plc_driver.h, which the plug-ins are built against; here are the file names, the serial
// device tables and the set of entry points a worker found in its plug-in.
#pragma once

#include <cstdint>
#include <string>

#include "shared/plc_driver.h"

namespace datahub {

// "./drv_p%d.so" in mode 0, else "./sim_drv_p%d.so", with the device port number (record byte 0)
// and nothing else: the name never comes from outside data.
std::string driver_file_name(int mode, int port);

// Serial device paths by device port number. The second table is used while SRAM word LW 10019
// (byte 550) is 1, which swaps the first two ports.
inline constexpr const char* const ttyp[] = {"/dev/ttyS1",  "/dev/ttyS2",  "/dev/ttyS0", "/dev/ttyXR0",
                                             "/dev/ttyXR1", "/dev/ttyXR2", "/dev/ttyXR3"};
inline constexpr const char* const ttyp_change[] = {"/dev/ttyS2", "/dev/ttyS1", "/dev/ttyS0", "/dev/ttyS4"};
inline constexpr int kDevicePathSize = 16;
// Fills the 16-byte copy of the port's entry; a port beyond the table gets an empty path.
void device_path_copy(int port, bool changed, char (&out)[kDevicePathSize]);

// The entry points of one loaded plug-in; null where the plug-in has none.
struct DriverEntries {
  zq_plc_init_fn init = nullptr;
  zq_plc_init2_fn init2 = nullptr;
  zq_plc_read_fn read = nullptr;
  zq_plc_write_fn write = nullptr;
  zq_plc_slave_main_fn slave_main = nullptr;
  zq_OMRON_plc_read_fn omron_read = nullptr;
  zq_OMRON_plc_register_fn omron_register = nullptr;
  zq_CANOPEN_plc_read_fn canopen_read = nullptr;
};

// The block status of a plug-in result: 0 good (1), 2 no answer (2), anything else failed (3).
inline int result_status(int result) { return drv_result_status(result); }

}  // namespace datahub
