// A board for the package loader and the container check: the launcher's state on it with pauses
// that return at once, and the working directory as a map of names to contents and modes, so a test
// can say that a refused load left it exactly as it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "servo/package.h"
#include "tests/servo/servo_fixture.h"

namespace servo_package_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct WorkFile {
  std::string content;
  unsigned mode = 0;
  bool operator==(const WorkFile&) const = default;
};
using WorkDir = std::map<std::string, WorkFile>;
inline void PrintTo(const WorkFile& f, std::ostream* os) {
  *os << "{\"" << (f.content.size() > 40 ? f.content.substr(0, 40) + "..." : f.content) << "\", 0" << std::oct
      << f.mode << std::dec << "}";
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class PackageBoard : public servo_test::ServoBoard {
 protected:
  void SetUp() override {
    ServoBoard::SetUp();
    quiet();
  }
  void remakeQuiet(int model) {
    remake(model);
    quiet();
  }
  void quiet() {
    slept_us_ = 0;
    second_pauses_ = 0;
    // The EEPROM's writes settle through the same sleep, 100 ms at a time.
    st_.ops.sleep_us = [this](uint64_t us) {
      slept_us_ += us;
      if (us >= 1000000) ++second_pauses_;
    };
  }

  WorkDir work() const {
    WorkDir out;
    for (const auto& e : fs::directory_iterator(board_.workDir())) {
      struct stat s {};
      ::stat(e.path().c_str(), &s);
      out[e.path().filename().string()] = {readFile(e.path().string()), unsigned(s.st_mode & 07777)};
    }
    return out;
  }
  void put(const std::string& name, const std::string& content, unsigned mode = 0644) const {
    const std::string p = board_.workDir() + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(p, fs::perms(mode));
  }
  bool has(const std::string& name) const { return fs::exists(board_.workDir() + "/" + name); }
  std::string content(const std::string& name) const { return readFile(board_.workDir() + "/" + name); }
  uint16_t eepromWord(uint32_t at) const { return byteio::get_u16le(st_.eeprom_shadow.data() + at); }

  uint64_t slept_us_ = 0;
  int second_pauses_ = 0;  // pauses of a second or more
};

}  // namespace servo_package_test
