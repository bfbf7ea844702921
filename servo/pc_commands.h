// The PC link's command set: process_command interprets one complete frame by its command code
// (byte 4) and answers on the transport it came from. Every handler reads only its own frame: a
// frame shorter than its command's fields is ignored like an unknown code, and unknown codes get no
// answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "servo/servo_state.h"

namespace servo {

enum PcLinkCommand : uint8_t {
  CMD_ENT_DOWNLOAD = 1,
  CMD_ENT_SIMULATION = 2,
  CMD_GET_INFO = 3,
  CMD_SET_COMM_INFO = 4,
  CMD_GET_PLC_DRIVER_INFO = 5,
  CMD_GET_SIM_PLC_DRIVER_INFO = 6,
  CMD_REBOOT = 7,
  CMD_GET_LPT_DRIVER_INFO = 8,
  CMD_GET_COMM_INFO = 9,
  CMD_ENT_SETUP = 10,
  CMD_SERIAL_COM = 11,
  CMD_GET_PLC_DRIVER_X_INFO = 12,
  CMD_GET_SIM_PLC_DRIVER_X_INFO = 13,
  CMD_END = 15,
  CMD_FILE_DOWNLOAD_START = 16,
  CMD_FILE_DOWNLOAD_DATA = 17,
  CMD_FILE_DOWNLOAD_END = 18,
  CMD_FILE_UPLOAD_PASSWORD = 19,
  CMD_FILE_UPLOAD_SIZE = 20,
  CMD_FILE_UPLOAD_PACKET = 21,
  CMD_FILE_UPLOAD_NAME = 23,
  CMD_GET_MACRO_FILE_INFO = 24,
  CMD_GET_FONT_FILE_INFO = 25,
  CMD_GET_FILE_INFO = 26,
  CMD_SET_NET = 32,
  CMD_GET_NET = 33,
  CMD_READ_RECIPE = 37,
  CMD_WRITE_RECIPE = 38,
  CMD_SET_VERSION = 39,
  CMD_GET_RECIPE_INFO = 40,
  CMD_SET_DISPLAY = 41,
  CMD_DEL_ALL_MACRO = 42,
  CMD_DEL_PLC_DRIVER = 43,
  CMD_CLR_LOG = 46,
  CMD_DEL_ALL_TTF = 47,
  CMD_SET_RTC = 48,
  CMD_ALLOW_WRITE_SYS = 65,
  CMD_ENT_DIRECT_COM = 66,
  CMD_EXIT_DIRECT_COM = 67,
  CMD_OLD_PROTOCOL = 68,
  CMD_END_SESSION = 69,
  CMD_TRANS_SIMULATION = 85,
  CMD_LOAD_PKG = 102,
};

// Lists 24 and 25 hold at most this many numbers.
inline constexpr int kMaxListedFiles = 1000;
// The recipe area starts at this SRAM byte.
inline constexpr uint32_t kRecipeAreaStart = 1024;

// "command=%x, status=%d" with the code and the transport, then the command.
void process_command(ServoState& st, std::span<const uint8_t> frame, int transport);

// The battery SRAM size of the hardware block (EEPROM 48).
uint32_t sram_size(const ServoState& st);

// Numbers N of the working directory's files named prefix + N (digits up to the first "."), in
// directory order, none below `lowest`, at most `most` of them (and never more than 1000).
std::vector<uint16_t> get_file_no_info(const std::string& prefix, int lowest, int most);
// Deletes the working directory's files beginning with prefix, printing each name: the number of
// removals that failed.
int DelFiles(const std::string& prefix);
int DelAllMacroFiles();
int DelAllTtfFiles();
// Deletes the driver files ("drv_p", "sim_drv_p") whose first number is n or more.
int DelXPlcFiles(int n);

}  // namespace servo
