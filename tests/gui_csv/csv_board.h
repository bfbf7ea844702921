// A board with the launcher's segment mapped into VLwObj, a builder project whose operation-log
// record is the CSV settings under test, the SD card and USB disks as folders with their present
// bits, local time fixed to UTC and helpers that read the files back.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VCsvEvent.h"
#include "gui/services/VCsvFile.h"
#include "gui/services/VCsvLog.h"
#include "gui/services/VCsvSamp.h"
#include "shared/byteio.h"
#include "shared/csv_record.h"
#include "tests/gui_settings/settings_board.h"
#include "tests/support/zone_scope.h"

namespace csv_test {

namespace fs = std::filesystem;
namespace pb = project_builder;

inline timeval at(int y, int mo, int d, int h, int mi, int s, int usec = 0) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timeval{::timegm(&t), usec};
}

inline CsvSettingsRecord record(const std::string& name, uint32_t flags = 0, int32_t limit = 0,
                                int32_t bufSize = 0) {
  CsvSettingsRecord r;
  r.flags = flags;
  r.setName(name);
  r.limit = limit;
  r.bufSize = bufSize;
  return r;
}

// UTF-16LE bytes of an ASCII text.
inline std::string u16(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}
inline const std::string kBom = "\xFF\xFE";

// An 8-bit event record: the action number, then the NUL-terminated text.
inline std::vector<uint8_t> event8(uint8_t action, const std::string& text) {
  std::vector<uint8_t> r{action};
  r.insert(r.end(), text.begin(), text.end());
  r.push_back(0);
  return r;
}
// A UTF-16 event record: the action number, then the units.
inline std::vector<uint8_t> event16(uint8_t action, const std::string& text) {
  std::vector<uint8_t> r{action};
  const std::string b = u16(text);
  r.insert(r.end(), b.begin(), b.end());
  return r;
}
inline std::vector<unsigned short> units(const std::string& s) { return {s.begin(), s.end()}; }

// The reader's outputs of one loadItem call.
struct Row {
  int len = -1;
  std::vector<short> stamp = std::vector<short>(7, -1);
  std::vector<char> text = std::vector<char>(kCsvTextBytes, 'x');
  std::string text8() const { return std::string(text.data()); }
  std::string text16() const {
    std::string s;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      const uint16_t u = byteio::get_u16le(reinterpret_cast<const uint8_t*>(text.data()) + i);
      if (u == 0) break;
      s.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    }
    return s;
  }
};

class CsvBoard : public settings_test::SettingsBoard {
 protected:
  void SetUp() override {
    SettingsBoard::SetUp();
    if (HasFatalFailure()) return;
    timer_info.store(1000);
    for (int d = 1; d <= 3; ++d) mount(d);
  }
  void TearDown() override {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    timer_info.store(0);
    SettingsBoard::TearDown();
  }

  static std::string diskRel(int disk) {
    return std::string(DirName_UsbLocals[static_cast<size_t>(disk - 1)]).substr(1);
  }
  // The disk's folders and its present bit.
  void mount(int disk) {
    for (const char* sub : DirName_UsbSubs) fs::create_directories(path(diskRel(disk) + sub));
    setLb(sysreg::kLbSdPresent + disk - 1, true);
  }
  void unmount(int disk) { setLb(sysreg::kLbSdPresent + disk - 1, false); }

  std::string path(const std::string& rel) const { return board_.path(rel); }
  bool exists(const std::string& rel) const { return fs::exists(path(rel)); }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void put(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary | std::ios::trunc) << bytes;
  }

  // Builds and opens a project (format `format`) whose operation-log record is r on `disk`: the
  // file offset of the record.
  int useRecord(const CsvSettingsRecord& r, int format = 26, int disk = 1) {
    pb::Project p = project();
    p.formatVersion = format;
    p.operLog = r;
    p.operLogDisk = disk;
    loadProject(p);
    if (HasFatalFailure()) return 0;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    EXPECT_NE(pfile, nullptr);
    return glob_append_info.i32At(pb::settings::kOperLogRecord);
  }
  template <class W>
  std::unique_ptr<W> make(const CsvSettingsRecord& r, int format = 26, int disk = 1) {
    const int offset = useRecord(r, format, disk);
    return std::make_unique<W>(offset, disk);
  }

  static Row read(VCsvFile& f, unsigned row, int file = 0, int mode = 0, const timeval* when = nullptr) {
    Row r;
    r.len = f.loadItem(when, r.stamp.data(), r.text.data(), row, file, mode);
    return r;
  }

  test_support::ZoneScope zone_{"UTC"};
};

// Seconds, minutes, hours, day, month, year, milliseconds.
inline std::vector<short> stamp(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return {static_cast<short>(s),  static_cast<short>(mi), static_cast<short>(h), static_cast<short>(d),
          static_cast<short>(mo), static_cast<short>(y),  static_cast<short>(ms)};
}

}  // namespace csv_test
