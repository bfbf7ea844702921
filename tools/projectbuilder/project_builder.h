// The project-file builder: writes a project file (HMI0.hmi, setup.hmi) from a description in code,
// so that tests and the demo never depend on files made by other software.
//
// build() writes the chain every reader follows: the start area at 0, the segment table, the global
// data directory with the network segment, the port table, the background-object directory, the
// task-bar and settings blocks, the font library directory, the window offset table, the macro
// directory and table, and the map directory with the IP map and the code, EMI and audio maps.
// Tables without a description are written empty (count 0), so every reader finds a table where it
// looks. A record writer of a later subsystem installs itself with setTable(): it appends its
// segments to the layout and returns where its table starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/com_port_record.h"
#include "shared/csv_record.h"
#include "shared/user_record.h"
#include "tools/projectbuilder/file_layout.h"

namespace project_builder {

// An IPv4 address as the project stores it: a 32-bit little-endian value, first octet most
// significant (ipv4(192, 168, 0, 1) == 0xC0A80001).
constexpr uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

// The network segment (16 bytes).
struct NetworkSegment {
  static constexpr size_t kSize = 16;
  uint32_t ip = ipv4(127, 0, 0, 1);    // 0
  uint32_t gateway = 0;                // 4
  uint32_t mask = ipv4(255, 0, 0, 0);  // 8
  uint16_t datahubPort = 4660;         // 12: TCP port of this panel's datahub
  uint8_t serverId = 0;                // 14: this panel's own server id
  uint8_t byte15 = 0;                  // 15
};

// One IP-map row (8 bytes): the communication server of panel `serverId` at ip:port.
struct IpMapRow {
  static constexpr size_t kSize = 8;
  uint8_t serverId = 0;  // 0
  uint8_t byte1 = 0;     // 1
  uint16_t port = 0;     // 2-3
  uint32_t ip = 0;       // 4-7
};

// Byte offsets of the 512-byte settings block that the builder's users set most.
namespace settings {
inline constexpr size_t kSize = 512;
inline constexpr size_t kColorBits = 0;
inline constexpr size_t kScreenSaverMinutes = 4;
inline constexpr size_t kWinCount = 8;
inline constexpr size_t kBaseWinNo = 12;
inline constexpr size_t kFastWinNo = 16;
inline constexpr size_t kComWinNo = 20;
inline constexpr size_t kStartMacro = 26;      // 16-bit
inline constexpr size_t kLanguages = 30;       // 16-bit
inline constexpr size_t kUploadPassword = 32;  // 64-byte stored upload password block
inline constexpr size_t kVertical = 128;
inline constexpr size_t kUserCount = 368;    // 32-bit count of the project's operator accounts
inline constexpr size_t kUserOffsets = 372;  // 32 file offsets of their 48-byte items
inline constexpr size_t kMaxUsers = 32;
inline constexpr size_t kOperLogRecord = 312;   // file offset of the operation log's CSV settings
inline constexpr size_t kOperLogDisk = 316;     // its disk: 1 SD card, 2 USB disk 1, 3 USB disk 2
inline constexpr size_t kPopupOnTop = 25;       // byte: pop-ups of the common window kept on top
inline constexpr size_t kConfirmWinNo = 252;    // 32-bit: the operation-confirm window
inline constexpr size_t kSysInfoTexts = 340;    // 32-bit: file offset of the "sitx" block
inline constexpr size_t kEvtRecords = 120;      // 32-bit: event records of the SRAM ring
inline constexpr size_t kEvtRecipeWords = 124;  // 32-bit: recipe words before the SRAM ring
inline constexpr size_t kEvtMedium = 204;       // 16-bit: the event file store's medium
inline constexpr size_t kEvtOwner = 206;        // byte: its head's owner
inline constexpr size_t kEvtCsvRecord = 208;    // 32-bit: file offset of its CSV settings
}  // namespace settings

inline constexpr size_t kTaskbarSize = 44;
inline constexpr size_t kComPortRecordSize = ComPortRecord::kSize;
inline constexpr size_t kBackgroundDirectoryWords = 7;

// The tables a record writer can take over. Each is reached by one offset of the chain.
enum class Table {
  BackgroundDirectory,  // global data directory word 2: 28 bytes, seven offsets (0 = no list)
  FontLibrary,          // segment table word 1: count, then offsets
  WindowTable,          // segment table word 2: settings winCount offsets
  MacroTable,           // through the macro directory (segment table word 3): count, then offsets
  CodeMap1,             // map directory word 2: count, then 4-byte entries
  EmiMap,               // map directory word 3: count, then 20-byte records
  AudioMap,             // map directory word 4: count, then 16-byte entries
  CodeMap2,             // map directory word 5
};
inline constexpr size_t kTableCount = 8;

// A valid operator account of the project.
inline VUserItem projectUser(const std::string& name, uint32_t password, uint32_t rights,
                             uint32_t minutes = 0) {
  VUserItem u;
  u.flags = VUserItem::kFlagValid;
  u.setName(name);
  u.password = password;
  u.rights = rights;
  u.logoutMinutes = minutes;
  return u;
}

class Project {
 public:
  using TableWriter = std::function<Ref(FileLayout&)>;

  Project();

  // Start area. The checksum, when not set, is the byte sum of everything after the start area,
  // so that different projects carry different stamps.
  int32_t formatVersion = 26;
  std::optional<int32_t> checksum;
  std::array<int32_t, 3> unreadStartWords{};  // words 0, 1 and 3

  NetworkSegment network;
  std::vector<std::array<uint8_t, kComPortRecordSize>> ports;  // ComPortRecord bytes, in table order
  std::vector<IpMapRow> ipMap;
  std::array<uint8_t, kTaskbarSize> taskbar{};
  std::array<uint8_t, settings::kSize> settingsBlock{};
  // The project's operator accounts: when there are any, each item becomes a segment and the
  // settings block gets their count and offsets (the block has room for the first 32).
  std::vector<VUserItem> users;
  // The operation log's CSV settings record and disk; without a record the project keeps no log.
  std::optional<CsvSettingsRecord> operLog;
  int32_t operLogDisk = 1;
  // The event file store's CSV settings record (linked at settings byte 208).
  std::optional<CsvSettingsRecord> eventCsv;

  void addPort(const ComPortRecord& rec) { ports.push_back(rec.encode()); }

  // Little-endian fields of the settings block.
  void setSetting32(size_t offset, int32_t value);
  void setSetting16(size_t offset, uint16_t value);

  // Replaces the empty default of a table by a writer's own.
  void setTable(Table table, TableWriter writer);

  // Lays the whole file out; the layout can be inspected before build() (tests do).
  FileLayout layout() const;
  std::optional<std::vector<uint8_t>> build() const;
  // Writes the file under a temporary name and renames it into place.
  bool writeFile(const std::string& path, std::string* error = nullptr) const;

 private:
  std::array<TableWriter, kTableCount> tables_;
};

// The checksum rule of Project::build on a file laid out from `project` and then extended: when the
// project sets no checksum, the start area's stamp becomes the byte sum of everything behind it.
void stampChecksum(const Project& project, std::vector<uint8_t>& file);
// Writes file bytes under a temporary name and renames them into place.
bool writeProjectBytes(const std::vector<uint8_t>& file, const std::string& path,
                       std::string* error = nullptr);

// Encoders of the fixed records, for writers and tests.
std::array<uint8_t, NetworkSegment::kSize> encode(const NetworkSegment& n);
std::array<uint8_t, IpMapRow::kSize> encode(const IpMapRow& r);

// A table of a signed 32-bit count followed by one file offset per target (none: 0).
Ref writeCountedOffsets(FileLayout& f, const std::vector<Ref>& targets);
// The offsets alone, without a count (the window offset table).
Ref writeOffsets(FileLayout& f, const std::vector<Ref>& targets);
// A CSV settings record (44 bytes) as a segment of its own; where it starts.
Ref writeCsvSettings(FileLayout& f, const CsvSettingsRecord& r);
// A table of a signed 32-bit count followed by `count` records laid back to back.
Ref writeCountedRecords(FileLayout& f, int32_t count, std::span<const uint8_t> records);

}  // namespace project_builder
