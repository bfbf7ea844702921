/*
 * Turns one frame from the PC link into an action and, for most commands, an answer on the same
 * transport. process_command checks the length against last_field_byte and then switches on the
 * code; the handlers index the frame without bounds checks of their own for those fields, so that
 * check has to come first. Answers are either a bare status through standard or a data frame built
 * by answer and sent by send. ServoState carries the effects onward: main_status, loop time,
 * protocol version and write permissions. Stored settings are copied from eeprom_shadow, patched
 * and handed to update_eeprom as whole blocks. Frame numbers are big-endian, EEPROM numbers
 * little-endian.
 */
#include "servo/pc_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/board.h"
#include "platform/sysclock.h"
#include "servo/board_io.h"
#include "servo/driver_info.h"
#include "servo/file_transfer.h"
#include "servo/i2c.h"
#include "servo/network.h"
#include "servo/package.h"
#include "servo/pc_link.h"
#include "servo/relay.h"
#include "servo/screens.h"
#include "servo/serial.h"
#include "servo/share_mem.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/com_port_record.h"
#include "shared/fifo_msg.h"
#include "shared/pclink_frame.h"
#include "shared/pclink_word.h"
#include "shared/plc_driver.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"

namespace servo {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kOk = PcLinkFrame::kStatusOk;
constexpr uint8_t kFailed = PcLinkFrame::kStatusFailed;
constexpr uint8_t kOutOfRange = PcLinkFrame::kStatusRefused;
constexpr uint8_t kDeleteFailed = PcLinkFrame::kStatusLocked;
// Sent in place of kOk when a handshake offers exactly protocol 2; kNewerProtocol answers anything
// higher.
constexpr uint8_t kProtocol2Accepted = 2;
constexpr uint8_t kNewerProtocol = 4;

constexpr size_t kWordAt = 6;        // the connection word of commands 1, 2, 7, 10, 42, 47
constexpr size_t kDriverWordAt = 8;  // of command 43
// Shared by the three driver answers. Two drivers fill bytes 6 to 13, a single one 6 to 9; the
// remaining bytes before the sum stay zero.
constexpr size_t kDriverInfoAnswer = 23;
constexpr size_t kInfoAnswer = 30;
constexpr size_t kFileInfoAnswer = 22;
// Five head bytes, the 1 in byte 5, room for the longest value (the six MAC bytes at 6 to 11) and
// the sum.
constexpr size_t kNetAnswer = 13;
constexpr size_t kRecipeInfoAnswer = 11;
constexpr int kDefaultMostFiles = 1024;
constexpr uint64_t kEndPauseUs = 500000;
constexpr uint64_t kRecipePieceUs = 20;
constexpr uint16_t kLptInfo[2] = {1, 2};

// Panels that never let a download replace gui and servo until command 65 allows it.
bool keeps_programs(int model) {
  return model == 27 || model == 30 || model == 47 || model == 50 || model == 67 || model == 87;
}

// The frame of one command: byte 4 the code, data from byte 5, the sum last.
struct Frame {
  // A view, not a copy: it is valid only as long as the caller's buffer.
  std::span<const uint8_t> b;
  size_t size() const { return b.size(); }
  // Whether the fields run at least to byte `last` (the sum follows them).
  bool reaches(size_t last) const { return b.size() >= last + 2; }
  // The readers below do not check their offset. The last byte read must already be covered by
  // reaches: u32(5) needs reaches(8), a frame of at least 10 bytes.
  uint8_t u8(size_t at) const { return b[at]; }
  uint16_t u16(size_t at) const { return byteio::get_u16be(b.data() + at); }
  uint32_t u32(size_t at) const { return byteio::get_u32be(b.data() + at); }
  const uint8_t* at(size_t i) const { return b.data() + i; }
};

// An answer frame of n bytes with the head and code set; the sum goes in when it is sent.
std::vector<uint8_t> answer(uint8_t code, size_t n) {
  // Zero filled, so a field that a handler leaves alone goes out as zero.
  std::vector<uint8_t> a(n, 0);
  a[0] = PcLinkFrame::kHead0;
  a[1] = PcLinkFrame::kHead1;
  // The length counts the whole frame, head and sum included.
  byteio::put_u16be(a.data() + PcLinkFrame::kLengthOffset, uint16_t(n));
  a[PcLinkFrame::kCommandOffset] = code;
  return a;
}

bool send(ServoState& st, std::vector<uint8_t>& a, int transport) {
  return send_package(st, a.data(), a.size(), transport);
}

void standard(ServoState& st, uint8_t code, uint8_t status, int transport) {
  cmd_standard_answer(st, code, status, transport);
}

// The protocol byte of a handshake: 2 for anything above 1.
int protocol_of(uint8_t byte) { return byte > 1 ? 2 : 1; }

// Shared by commands 1 and 2 once the word has matched: the main loop gets its new state and the
// busy loop time together.
void enter_connected(ServoState& st, int32_t status, int protocol) {
  st.main_status = status;
  st.loop_usleep_time = kLoopBusyUsec;
  st.protocol_version_id = protocol;
}

// 1 and 2: the connection word first; a wrong one gets {code, 0} and changes nothing.
void handshake(ServoState& st, const Frame& f, int transport, int32_t status) {
  const uint8_t code = f.u8(PcLinkFrame::kCommandOffset);
  if (!pclink_word_matches(f.at(kWordAt))) {
    standard(st, code, kFailed, transport);
    return;
  }
  const uint8_t p = f.u8(5);
  // Protocol byte 0 or 1 gets kOk and sets version 1; 2 gets status 2 and sets version 2; 3 gets
  // status 4 but also sets version 2. The answer goes out before protocol_version_id changes, so
  // sending it still sees the old version.
  standard(st, code, p > 2 ? kNewerProtocol : p == 2 ? kProtocol2Accepted : kOk, transport);
  enter_connected(st, status, protocol_of(p));
  if (code == CMD_ENT_DOWNLOAD) {
    // Set afresh at each accepted download handshake. On the models of keeps_programs, command 65
    // therefore has to follow command 1; sent earlier, its permission is overwritten here.
    const int allowed = keeps_programs(st.model) ? 0 : 1;
    st.IsWriteGui = st.IsWriteServo = allowed;
  }
}

// 7 and 10 take the protocol before the word is compared.
void take_protocol(ServoState& st, uint8_t p) {
  // Any other value keeps the current version, unlike protocol_of, which maps every byte to 1 or
  // 2. Because this runs before the comparison, a command refused for its word has still switched
  // the version.
  if (p == 1 || p == 2) st.protocol_version_id = p;
}

void cmd_send_info(ServoState& st, int transport) {
  auto a = answer(CMD_GET_INFO, kInfoAnswer);
  a[5] = 1;
  a[6] = 2;
  // Copied byte for byte into 7 to 18, and the display version bytes into 19 to 26. Nothing is
  // reordered, so the version that set_version stores little-endian also leaves little-endian
  // here.
  std::copy_n(st.eeprom_shadow.begin(), 12, a.begin() + 7);
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kDisplayBlock + SramMap::kDisplayVersion1, 8,
              a.begin() + 19);
  a[27] = 1;
  a[28] = 1;
  send(st, a, transport);
}

void set_comm_info(ServoState& st, const Frame& f, int transport) {
  const size_t n = f.u8(7);
  // The last record ends at byte 7 + kSize * n, which must lie before the sum. A frame that is too
  // short is dropped with no answer and no change of state. A count of 0 passes and publishes an
  // empty list.
  if (8 + ComPortRecord::kSize * n >= f.size()) return;  // the records must end before the sum
  st.main_status = MAIN_SERVE;
  std::vector<ComPortRecord> records;
  for (size_t i = 0; i < n; ++i)
    records.push_back(
        *ComPortRecord::decode(f.b.subspan(8 + ComPortRecord::kSize * i, ComPortRecord::kSize)));
  const int published = publish_ports(st, f.u16(5), records);
  standard(st, CMD_SET_COMM_INFO, published < 0 ? kFailed : kOk, transport);
}

// The low half goes first, each half big-endian: 0x00020001 becomes 00 01 00 02. It is not the
// byte order of put_u32be.
void put_driver_info(std::vector<uint8_t>& a, size_t at, uint32_t info) {
  byteio::put_u16be(a.data() + at, uint16_t(info & 0xFFFF));
  byteio::put_u16be(a.data() + at + 2, uint16_t(info >> 16));
}

uint32_t driver_info(const std::string& path) {
  // Stays 0 if GetPlcDrvInf writes nothing, since its return value is not looked at.
  uint32_t v = 0;
  GetPlcDrvInf(&v, path);
  return v;
}

void get_plc_driver_info(ServoState& st, uint8_t code, int transport) {
  const char* fmt = code == CMD_GET_PLC_DRIVER_INFO ? kPlcDriverFileFormat : kSimPlcDriverFileFormat;
  auto a = answer(code, kDriverInfoAnswer);
  a[5] = 1;
  // Drivers 0 and 1 land at bytes 6 and 10.
  for (int d = 0; d < 2; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, fmt, d);
    put_driver_info(a, 6 + 4 * size_t(d), driver_info(name));
  }
  send(st, a, transport);
}

// As above for one driver, whose number comes from bytes 5 and 6.
void get_plc_driver_x_info(ServoState& st, const Frame& f, uint8_t code, int transport) {
  const char* fmt = code == CMD_GET_PLC_DRIVER_X_INFO ? kPlcDriverFileFormat : kSimPlcDriverFileFormat;
  char name[32];
  std::snprintf(name, sizeof name, fmt, int(f.u16(5)));
  auto a = answer(code, kDriverInfoAnswer);
  a[5] = 1;
  put_driver_info(a, 6, driver_info(name));
  send(st, a, transport);
}

void get_lpt_driver_info(ServoState& st, int transport) {
  auto a = answer(CMD_GET_LPT_DRIVER_INFO, kDriverInfoAnswer);
  a[5] = 1;
  byteio::put_u16be(a.data() + 6, kLptInfo[0]);
  byteio::put_u16be(a.data() + 8, kLptInfo[1]);
  send(st, a, transport);
}

void get_comm_info(ServoState& st, int transport) {
  // Without a segment, or if the lock below cannot be taken, the PC gets no answer at all.
  if (!st.seg) return;
  uint16_t port = 0;
  std::vector<ComPortRecord> ports;
  {
    // Held only while the port and the records are copied out. Encoding and sending come after the
    // block, so a slow link does not keep the semaphore from others.
    ShareMemLock lock{ShareMemSem(st.semid)};
    if (!lock.held()) {
      console_error("semop");
      return;
    }
    port = st.seg->datahubPort();
    ports = st.seg->ports();
  }
  // The one-byte length holds at most seven records, which is what the segment publishes.
  const size_t n = std::min(ports.size(), ShareMemSeg::kMaxPorts);
  // Nine bytes before the records (head, code, the 1, the port, the count) and the sum after them
  // make the 10.
  auto a = answer(CMD_GET_COMM_INFO, ComPortRecord::kSize * n + 10);
  a[5] = 1;
  byteio::put_u16be(a.data() + 6, port);
  a[8] = uint8_t(n);
  for (size_t i = 0; i < n; ++i)
    ports[i].encode(std::span<uint8_t, ComPortRecord::kSize>(a.data() + 9 + ComPortRecord::kSize * i,
                                                             ComPortRecord::kSize));
  send(st, a, transport);
}

// Once command 11 has set IsSerialCom, ending a session keeps the short loop time; otherwise the
// loop slows to kEndPauseUs.
void end_pause(ServoState& st) { st.loop_usleep_time = st.IsSerialCom ? kLoopBusyUsec : kEndPauseUs; }

// The digits after the prefix up to the first ".": the number, or -1.
int number_after(const std::string& name, size_t prefix_length) {
  // With the prefix "macro_", "macro_12.bin" and "macro_12" both give 12, "macro_00012" gives 12
  // as well, and "macro_.bin", "macro_1a.bin" and "macro_70000.bin" give -1.
  const size_t dot = name.find('.', prefix_length);
  const std::string digits =
      name.substr(prefix_length, dot == std::string::npos ? std::string::npos : dot - prefix_length);
  // Five digits are enough for 65535 and keep the sum below far from overflowing an int; the last
  // line then rejects 65536 to 99999.
  if (digits.empty() || digits.size() > 5) return -1;
  int v = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 0xFFFF ? v : -1;
}

// Collects the names before the caller acts on them, so that deleting files does not disturb a
// running directory scan. A directory that cannot be opened gives an empty list.
std::vector<std::string> directory_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) names.push_back(e.path().filename().string());
  return names;
}

void get_file_info(ServoState& st, const Frame& f, uint8_t code, int transport) {
  const std::string prefix = code == CMD_GET_MACRO_FILE_INFO ? "macro_" : "font_";
  int lowest = 0, most = kDefaultMostFiles;
  // The two optional fields end at byte 8, and the sum makes 10. A shorter frame lists from 0 with
  // the default limit, which get_file_no_info then cuts to kMaxListedFiles.
  if (f.size() >= 10) {
    lowest = f.u16(5);
    most = f.u16(7);
  }
  const std::vector<uint16_t> numbers = get_file_no_info(prefix, lowest, most);
  // Two bytes per number, after the head, code and count, plus the sum: a full list of 1000 makes
  // 2008 bytes.
  auto a = answer(code, 2 * numbers.size() + 8);
  byteio::put_u16be(a.data() + 5, uint16_t(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) byteio::put_u16be(a.data() + 7 + 2 * i, numbers[i]);
  send(st, a, transport);
}

// A plain name of the working directory: no folder part, nothing that climbs.
bool plain_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

void GetFileInfo(ServoState& st, const Frame& f, int transport) {
  // Everything between the code and the sum. The length check guarantees 6 bytes, so the
  // subtraction cannot go below zero; exactly 6 gives an empty name.
  std::string name(reinterpret_cast<const char*>(f.at(5)), f.size() - 6);
  // Cuts at the first NUL; without one, find returns npos and the whole name stays.
  name = name.substr(0, name.find('\0'));
  uint32_t size = 0;
  struct stat s {};
  // A missing file, a refused name and a directory all leave the size at 0, so the PC cannot tell
  // them from an empty file. Sizes beyond 32 bits are reported as 0xFFFFFFFF.
  if (plain_name(name) && ::stat(name.c_str(), &s) == 0 && S_ISREG(s.st_mode))
    size = s.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(s.st_size);
  auto a = answer(CMD_GET_FILE_INFO, kFileInfoAnswer);
  byteio::put_u32be(a.data() + 5, size);
  send(st, a, transport);
}

// A copy for the setters to patch: writing the block back whole keeps the fields that a command
// does not name.
std::array<uint8_t, SramMap::kNetBlockSize> net_block(const ServoState& st) {
  std::array<uint8_t, SramMap::kNetBlockSize> b{};
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kNetBlock, b.size(), b.begin());
  return b;
}

void set_net(ServoState& st, const Frame& f, int transport) {
  const uint8_t kind = f.u8(5);
  // Kind 1 carries an address in bytes 6 to 9 and a port in 10 and 11, kind 2 six MAC bytes, kind
  // 3 a four-byte mask. last_field_byte covers just the kind, so the rest is checked here.
  if ((kind == 1 || kind == 2) && !f.reaches(11)) return;
  if (kind == 3 && !f.reaches(9)) return;
  auto b = net_block(st);
  if (kind == 1) {
    std::copy_n(f.at(6), 4, b.begin() + SramMap::kNetIp);
    // Changes byte order: port 8000 arrives as 1F 40 and is stored as 40 1F. get_net turns it
    // back.
    byteio::put_u16le(b.data() + SramMap::kNetPcLinkPort, f.u16(10));
  } else if (kind == 2) {
    std::copy_n(f.at(6), 6, b.begin() + SramMap::kNetMac);
  } else if (kind == 3) {
    std::copy_n(f.at(6), 4, b.begin() + SramMap::kNetMask);
  }
  // A kind other than 1 to 3 has changed nothing in b, but it too is passed to update_eeprom and
  // answered.
  const int stored = update_eeprom(st, int(SramMap::kNetBlock), b.data(), b.size());
  write_address_words(net_settings(st));
  standard(st, CMD_SET_NET, stored ? kOk : kFailed, transport);
}

void get_net(ServoState& st, const Frame& f, int transport) {
  const uint8_t kind = f.u8(5);
  const auto b = net_block(st);
  // An unknown kind is answered as well, with its six value bytes zero.
  auto a = answer(CMD_GET_NET, kNetAnswer);
  a[5] = 1;
  if (kind == 1) {
    std::copy_n(b.begin() + SramMap::kNetIp, 4, a.begin() + 6);
    byteio::put_u16be(a.data() + 10, byteio::get_u16le(b.data() + SramMap::kNetPcLinkPort));
  } else if (kind == 2) {
    std::copy_n(b.begin() + SramMap::kNetMac, 6, a.begin() + 6);
  } else if (kind == 3) {
    std::copy_n(b.begin() + SramMap::kNetMask, 4, a.begin() + 6);
  }
  send(st, a, transport);
}

// The recipe range [address, address + n) fits the SRAM behind its first 1024 bytes; 64 bits, so
// that an address near 4 GiB cannot wrap into range.
bool recipe_fits(const ServoState& st, uint32_t address, uint64_t n) {
  // With 32768 bytes of SRAM, address 31000 has room for 744 bytes (31000 + 744 + 1024 = 32768)
  // and 745 are refused. If the SRAM is smaller than the reserved start, not even an empty range
  // fits.
  return uint64_t(address) + n + kRecipeAreaStart <= uint64_t(sram_size(st));
}

void recipe_bar(ServoState& st, uint32_t address) {
  const uint32_t size = sram_size(st);
  // Draws only while gui is not running and the framebuffer is mapped; the zero test also guards
  // the division below.
  if (st.gui_running || size == 0 || !st.fb.mapped()) return;
  // Address 16384 of 32768 gives 50. The product is taken in 64 bits because address * 100 can
  // exceed 32. Callers check recipe_fits first, which keeps the result below 100.
  DrawLoadPrjBar(st, int(uint64_t(address) * 100 / size));
}

void read_recipe(ServoState& st, uint32_t address, uint16_t length, int transport) {
  // Head and code, the 1, four address bytes and the sum make the 11; the data starts at byte 10.
  const size_t total = size_t(length) + 11;
  if (!recipe_fits(st, address, length) || total > PcLinkFrame::kMaxSize) {
    standard(st, CMD_READ_RECIPE, kOutOfRange, transport);
    return;
  }
  recipe_bar(st, address);
  auto a = answer(CMD_READ_RECIPE, total);
  a[5] = 1;
  byteio::put_u32be(a.data() + 6, address);
  // A failed read drops the partly filled answer and sends the bare status instead. Length 0 skips
  // the SRAM and answers with the address alone.
  if (length > 0 && !read_sram(a.data() + 10, kRecipeAreaStart + address, length)) {
    standard(st, CMD_READ_RECIPE, kFailed, transport);
    return;
  }
  // While the protocol version is neither 1 nor 2, a successful read is not answered.
  if (st.protocol_version_id == 1 || st.protocol_version_id == 2)
    send_long_answer(st, a.data(), a.size(), transport, kRecipePieceUs);
}

void write_recipe(ServoState& st, const Frame& f, int transport) {
  const uint32_t address = f.u32(5);
  // What remains after head, code, address and sum. The length check guarantees 10 bytes, so this
  // cannot wrap; 0 touches no SRAM and is answered kOk.
  const size_t count = f.size() - 10;
  if (!recipe_fits(st, address, count)) {
    standard(st, CMD_WRITE_RECIPE, kOutOfRange, transport);
    return;
  }
  recipe_bar(st, address);
  const bool ok = count == 0 || write_sram(f.at(9), kRecipeAreaStart + address, count);
  standard(st, CMD_WRITE_RECIPE, ok ? kOk : kFailed, transport);
}

// Serves the setters as net_block does: a copy of N shadow bytes to patch and store as one block.
template <size_t N>
std::array<uint8_t, N> eeprom_block(const ServoState& st, uint32_t at) {
  std::array<uint8_t, N> b{};
  std::copy_n(st.eeprom_shadow.begin() + at, N, b.begin());
  return b;
}

void set_version(ServoState& st, const Frame& f, int transport) {
  const uint8_t kind = f.u8(5);
  // Starts as success, so a kind outside 1 to 5 stores nothing and is still answered kOk.
  int stored = 1;
  if (kind >= 1 && kind <= 5) {
    if (!f.reaches(9)) return;
    if (kind <= 2) {
      auto b = eeprom_block<SramMap::kDisplayBlockSize>(st, SramMap::kDisplayBlock);
      byteio::put_u32le(b.data() + (kind == 1 ? SramMap::kDisplayVersion1 : SramMap::kDisplayVersion2),
                        f.u32(6));
      stored = update_eeprom(st, int(SramMap::kDisplayBlock), b.data(), b.size());
    } else {
      static constexpr uint32_t kAt[3] = {SramMap::kGuiVersion, SramMap::kDatahubVersion,
                                          SramMap::kServoVersion};
      auto b = eeprom_block<SramMap::kVersionBlockSize>(st, SramMap::kVersionBlock);
      // Kinds 3 to 5 pick offsets 0 to 2 of kAt. These versions have 16 bits, so only the low half
      // of the big-endian field at bytes 6 to 9 counts: 00 00 01 02 is stored as 02 01.
      byteio::put_u16le(b.data() + kAt[kind - 3], f.u16(8));
      stored = update_eeprom(st, int(SramMap::kVersionBlock), b.data(), b.size());
    }
  }
  standard(st, CMD_SET_VERSION, stored ? kOk : kFailed, transport);
}

void get_recipe_info(ServoState& st, int transport) {
  const uint32_t size = sram_size(st);
  auto a = answer(CMD_GET_RECIPE_INFO, kRecipeInfoAnswer);
  a[5] = 1;
  // An SRAM no larger than the reserved start reports 0; the plain unsigned difference would wrap
  // to almost 4 GiB.
  byteio::put_u32be(a.data() + 6, size > kRecipeAreaStart ? size - kRecipeAreaStart : 0);
  send(st, a, transport);
}

void set_display(ServoState& st, const Frame& f, int transport) {
  auto b = eeprom_block<SramMap::kDisplayBlockSize>(st, SramMap::kDisplayBlock);
  const uint16_t option = f.u8(5);
  int stored = 1;
  // An unchanged option is answered kOk without an EEPROM write. The frame carries one byte, the
  // EEPROM field two.
  if (byteio::get_u16le(b.data() + SramMap::kDisplayOption) != option) {
    byteio::put_u16le(b.data() + SramMap::kDisplayOption, option);
    stored = update_eeprom(st, int(SramMap::kDisplayBlock), b.data(), b.size());
  }
  standard(st, CMD_SET_DISPLAY, stored ? kOk : kFailed, transport);
}

void delete_answer(ServoState& st, uint8_t code, const uint8_t* word, int (*del)(), int transport) {
  if (!pclink_word_matches(word)) {
    standard(st, code, kFailed, transport);
    return;
  }
  // del returns the number of files it could not remove, so kDeleteFailed can also mean that some
  // of them are gone.
  standard(st, code, del() == 0 ? kOk : kDeleteFailed, transport);
}

void delete_x_plcdrv(ServoState& st, const Frame& f, int transport) {
  // The word sits two bytes later than in the other commands, as the driver number takes bytes 5
  // and 6.
  if (!pclink_word_matches(f.at(kDriverWordAt))) {
    standard(st, CMD_DEL_PLC_DRIVER, kFailed, transport);
    return;
  }
  standard(st, CMD_DEL_PLC_DRIVER, DelXPlcFiles(f.u16(5)) == 0 ? kOk : kDeleteFailed, transport);
}

void set_rtc_time(const Frame& f) {
  std::tm t{};
  // struct tm counts years from 1900 and months from 0, so a month byte of 0 becomes -1 and is
  // caught below.
  t.tm_year = f.u16(5) - 1900;
  t.tm_mon = f.u8(7) - 1;
  t.tm_mday = f.u8(8);
  t.tm_hour = f.u8(9);
  t.tm_min = f.u8(10);
  t.tm_sec = f.u8(11);
  // Leaves it to the C library to decide whether daylight saving applies.
  t.tm_isdst = -1;
  // A time no calendar has is not normalised into another one.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59) {
    console("SET_RTC: no such time\n");
    return;
  }
  // hwclock -w copies the system time into the hardware clock, so it runs only once the system
  // time has been set; otherwise the old time would be saved. The PC gets no answer either way.
  if (board::set_system_time(t) == 0) board::run({"hwclock", "-w"});
}

// Nine bytes from `at`, with the baud rate big-endian in the four bytes at + 2 to at + 5. The
// second record therefore starts at 14 and ends at 22, the limit that last_field_byte gives for
// this command.
ComPortRecord direct_record(const Frame& f, size_t at) {
  ComPortRecord r;
  r.deviceNo = f.u8(at);
  r.workingMode = f.u8(at + 1);
  r.baud = f.u32(at + 2);
  r.dataBits = f.u8(at + 6);
  r.stopBits = f.u8(at + 7);
  r.parity = f.u8(at + 8);
  return r;
}

void enter_direct_com(ServoState& st, const Frame& f, int transport) {
  st.DirectComInfs[0] = direct_record(f, 5);
  st.DirectComInfs[1] = direct_record(f, 14);
  console(" CMD_ENT_DIRECT_COM*****:%d,%d\n", int(st.DirectComInfs[0].deviceNo),
          int(st.DirectComInfs[1].deviceNo));
  st.main_status = MAIN_STRAIGHT;
  st.loop_usleep_time = kLoopBusyUsec;
  standard(st, CMD_ENT_DIRECT_COM, kOk, transport);
}

void exit_direct_com(ServoState& st, int transport) {
  st.main_status = MAIN_LAUNCH;
  // Sent while both descriptors are still open, so an answer that travels over one of them is not
  // cut off by the closing below.
  standard(st, CMD_EXIT_DIRECT_COM, kOk, transport);
  // Setting each to -1 after closing keeps a later exit from closing a number the system has since
  // given to another file.
  for (int* fd : {&st.straight_fd, &st.pc_com_fd}) {
    if (*fd >= 0) board::close_device(*fd);
    *fd = -1;
  }
  // The PC port comes back with the default settings; straight_fd stays closed.
  st.pc_com_fd = OpenComDev(st, DefComInf());
}

// The package file of a load request: the request's disk root must be one of the mount points,
// and the tail stays below it.
int open_package(const LoadPkgRequest& r) {
  if (std::find_if(DirName_UsbLocals.begin(), DirName_UsbLocals.end(),
                   [&](const char* root) { return r.root == root; }) == DirName_UsbLocals.end())
    return -1;
  // Makes the tail relative: "/a/b" becomes "a/b". An empty tail or one of slashes alone names no
  // file and is refused.
  const size_t first = r.tail.find_first_not_of('/');
  if (first == std::string::npos) return -1;
  const auto path = board::join_inside(board::path(r.root), r.tail.substr(first));
  if (!path) return -1;
  // Not blocking on a FIFO; only a regular file is a package.
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat s {};
  // Tests the open descriptor rather than the path, so the file checked is the file that will be
  // read even if the name is changed meanwhile.
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, 0);
  // O_NONBLOCK was wanted for the open alone and is off again by now. The caller owns the
  // descriptor.
  return fd;
}

void load_pkg(ServoState& st, std::span<const uint8_t> bytes, int transport) {
  const auto frame = PcLinkFrame::decode(bytes);
  const auto request = frame ? LoadPkgRequest::decode(*frame) : std::nullopt;
  // Only gui asks for a package, over the FIFO; the other ports belong to the PC.
  const int fd = transport == kLinkFifo && request ? open_package(*request) : -1;
  // Covers a bad frame, a wrong transport and a file that did not open. The current package and
  // main_status stay as they were. Past this point request holds a value, since fd comes from it.
  if (fd < 0) {
    standard(st, CMD_LOAD_PKG, kFailed, transport);
    return;
  }
  // The old source is closed before it is overwritten, or its descriptor would be lost. The new
  // descriptor passes to st.package.
  close_package_source(st.package);
  st.package = PackageSource::file(fd);
  st.HmiNo = request->project;
  st.main_status = MAIN_LDPRJ;
  // Says that the file was opened, not that the package has been loaded; nothing is read from it
  // here.
  standard(st, CMD_LOAD_PKG, kOk, transport);
}

// The fields each fixed-size command needs: the last byte they reach.
size_t last_field_byte(uint8_t code) {
  // A new command whose handler reads fields needs a case here, since the default admits a frame
  // of 6 bytes. For example, 10 asks for 12 bytes: 0 to 10 and the sum.
  switch (code) {
    case CMD_ENT_DOWNLOAD:
    case CMD_ENT_SIMULATION:
    case CMD_REBOOT:
    case CMD_ENT_SETUP:
    case CMD_DEL_ALL_MACRO:
    case CMD_DEL_ALL_TTF:
    case CMD_READ_RECIPE:
      return 10;
    case CMD_SET_COMM_INFO:
      return 7;
    case CMD_GET_PLC_DRIVER_X_INFO:
    case CMD_GET_SIM_PLC_DRIVER_X_INFO:
    case CMD_CLR_LOG:
      return 6;
    case CMD_SET_NET:
    case CMD_GET_NET:
    case CMD_SET_VERSION:
    case CMD_SET_DISPLAY:
      // Covers the first field alone; set_net and set_version ask for more once they know the
      // kind.
      return 5;
    case CMD_WRITE_RECIPE:
      return 8;
    case CMD_DEL_PLC_DRIVER:
      return 12;
    case CMD_SET_RTC:
      return 11;
    case CMD_FILE_DOWNLOAD_START:
      return 12;  // the name may be empty
    case CMD_FILE_DOWNLOAD_DATA:
    case CMD_FILE_UPLOAD_SIZE:
    case CMD_FILE_UPLOAD_PACKET:
      return 6;
    case CMD_FILE_DOWNLOAD_END:
      return 10;
    case CMD_FILE_UPLOAD_PASSWORD:
      return 16;
    case CMD_ENT_DIRECT_COM:
      return 22;
    case CMD_TRANS_SIMULATION:
      return 10;
    default:
      return 4;  // the code alone
  }
}

}  // namespace

uint32_t sram_size(const ServoState& st) {
  return byteio::get_u32le(st.eeprom_shadow.data() + SramMap::kHwSramSize);
}

std::vector<uint16_t> get_file_no_info(const std::string& prefix, int lowest, int most) {
  std::vector<uint16_t> out;
  // The limit cuts in directory order, not by number, so a shortened list need not hold the lowest
  // numbers. A limit of 0 gives an empty list.
  most = std::min(most, kMaxListedFiles);
  for (const std::string& name : directory_names()) {
    if (int(out.size()) >= most) break;
    if (!name.starts_with(prefix)) continue;
    const int n = number_after(name, prefix.size());
    if (n < 0 || n < lowest) continue;
    // number_after gives at most 65535, so the cast loses nothing. Files that differ only after
    // the dot, such as "font_3.a" and "font_3.b", list 3 twice.
    out.push_back(uint16_t(n));
  }
  return out;
}

int DelFiles(const std::string& prefix) {
  int failed = 0;
  for (const std::string& name : directory_names()) {
    // The prefix alone decides: "font_x" is deleted although get_file_no_info would not list it. A
    // failed removal is counted and the loop goes on.
    if (!name.starts_with(prefix)) continue;
    console("%s\n", name.c_str());
    if (::unlink(name.c_str()) != 0) ++failed;
  }
  return failed;
}

int DelAllMacroFiles() { return DelFiles("macro_"); }
int DelAllTtfFiles() { return DelFiles("font_"); }

int DelXPlcFiles(int n) {
  int failed = 0;
  for (const std::string& name : directory_names()) {
    if (!name.starts_with("drv_p") && !name.starts_with("sim_drv_p")) continue;
    const int number = driver_number(name);
    // Names without a readable number are kept. With n = 2, driver 1 stays while 2 and above go; n
    // = 0 removes every numbered driver file.
    if (number < 0 || number < n) continue;
    console("%s\n", name.c_str());
    if (::unlink(name.c_str()) != 0) ++failed;
  }
  return failed;
}

void process_command(ServoState& st, std::span<const uint8_t> bytes, int transport) {
  // Has to come before the command byte is read.
  if (bytes.size() < PcLinkFrame::kMinSize) return;
  const Frame f{bytes};
  const uint8_t code = f.u8(PcLinkFrame::kCommandOffset);
  console_held("command=%x, status=%d\n", unsigned(code), transport);
  // A short frame has been logged by now but is otherwise ignored, with no answer.
  if (!f.reaches(last_field_byte(code))) return;
  switch (code) {
    case CMD_ENT_DOWNLOAD:
      handshake(st, f, transport, MAIN_DOWNLOAD);
      break;
    case CMD_ENT_SIMULATION:
      handshake(st, f, transport, MAIN_SIMULATION);
      break;
    case CMD_GET_INFO:
      cmd_send_info(st, transport);
      break;
    case CMD_SET_COMM_INFO:
      set_comm_info(st, f, transport);
      break;
    case CMD_GET_PLC_DRIVER_INFO:
    case CMD_GET_SIM_PLC_DRIVER_INFO:
      get_plc_driver_info(st, code, transport);
      break;
    case CMD_REBOOT:
      take_protocol(st, f.u8(5));
      if (!pclink_word_matches(f.at(kWordAt))) {
        standard(st, code, kFailed, transport);
        break;
      }
      // Answered first, because the reboot may end this process before anything more can be sent.
      standard(st, code, kOk, transport);
      board::run({"reboot"});
      break;
    case CMD_GET_LPT_DRIVER_INFO:
      get_lpt_driver_info(st, transport);
      break;
    case CMD_GET_COMM_INFO:
      get_comm_info(st, transport);
      break;
    case CMD_ENT_SETUP:
      take_protocol(st, f.u8(5));
      if (!pclink_word_matches(f.at(kWordAt))) {
        standard(st, code, kFailed, transport);
        break;
      }
      standard(st, code, kOk, transport);
      st.main_status = MAIN_SETUP;
      break;
    case CMD_SERIAL_COM:
      standard(st, code, kOk, transport);
      st.loop_usleep_time = kLoopBusyUsec;
      st.IsSerialCom = 1;
      st.HostSlaveMode = 0;
      break;
    case CMD_GET_PLC_DRIVER_X_INFO:
    case CMD_GET_SIM_PLC_DRIVER_X_INFO:
      get_plc_driver_x_info(st, f, code, transport);
      break;
    case CMD_END:
      // Ends a transfer left halfway as well: its buffers are released before the main loop is
      // sent back to MAIN_LAUNCH.
      free_transfer_buffers(st);
      standard(st, code, kOk, transport);
      st.main_status = MAIN_LAUNCH;
      end_pause(st);
      break;
    case CMD_FILE_DOWNLOAD_START:
    case CMD_FILE_DOWNLOAD_DATA:
    case CMD_FILE_DOWNLOAD_END:
      // Gets the raw bytes instead of the Frame view, as do file_upload, load_pkg and
      // trans_simulation.
      file_download(st, bytes, transport);
      break;
    case CMD_FILE_UPLOAD_PASSWORD:
    case CMD_FILE_UPLOAD_SIZE:
    case CMD_FILE_UPLOAD_PACKET:
    case CMD_FILE_UPLOAD_NAME:
      file_upload(st, bytes, transport);
      break;
    case CMD_GET_MACRO_FILE_INFO:
    case CMD_GET_FONT_FILE_INFO:
      get_file_info(st, f, code, transport);
      break;
    case CMD_GET_FILE_INFO:
      GetFileInfo(st, f, transport);
      break;
    case CMD_SET_NET:
      set_net(st, f, transport);
      break;
    case CMD_GET_NET:
      get_net(st, f, transport);
      break;
    case CMD_READ_RECIPE:
      read_recipe(st, f.u32(5), f.u16(9), transport);
      break;
    case CMD_WRITE_RECIPE:
      write_recipe(st, f, transport);
      break;
    case CMD_SET_VERSION:
      set_version(st, f, transport);
      break;
    case CMD_GET_RECIPE_INFO:
      get_recipe_info(st, transport);
      break;
    case CMD_SET_DISPLAY:
      set_display(st, f, transport);
      break;
    case CMD_DEL_ALL_MACRO:
      delete_answer(st, code, f.at(kWordAt), DelAllMacroFiles, transport);
      break;
    case CMD_DEL_PLC_DRIVER:
      delete_x_plcdrv(st, f, transport);
      break;
    case CMD_CLR_LOG:
      SetLW(st, sysreg::kLwClearHistory, f.u16(5));
      standard(st, code, kOk, transport);
      break;
    case CMD_DEL_ALL_TTF:
      delete_answer(st, code, f.at(kWordAt), DelAllTtfFiles, transport);
      break;
    case CMD_SET_RTC:
      set_rtc_time(f);
      break;
    case CMD_ALLOW_WRITE_SYS:
      // Lasts until the next accepted command 1, which sets both flags again from the model.
      st.IsWriteGui = st.IsWriteServo = 1;
      standard(st, code, kOk, transport);
      break;
    case CMD_ENT_DIRECT_COM:
      enter_direct_com(st, f, transport);
      break;
    case CMD_EXIT_DIRECT_COM:
      exit_direct_com(st, transport);
      break;
    case CMD_OLD_PROTOCOL:
      st.loop_usleep_time = kLoopBusyUsec;
      // Selects version 1 without a handshake and leaves main_status alone.
      st.protocol_version_id = 1;
      standard(st, code, kOk, transport);
      break;
    case CMD_END_SESSION:
      // Like CMD_END, but main_status stays, so the main loop keeps its current state.
      free_transfer_buffers(st);
      standard(st, code, kOk, transport);
      end_pause(st);
      break;
    case CMD_LOAD_PKG:
      load_pkg(st, bytes, transport);
      break;
    case CMD_TRANS_SIMULATION:
      trans_simulation(st, bytes, transport);
      break;
    default:
      break;
  }
}

}  // namespace servo
