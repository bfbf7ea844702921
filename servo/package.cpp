#include "servo/package.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "servo/i2c.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr uint16_t kLeastGuiVersion = 2000;
constexpr int32_t kDataVersionBase = 100;
constexpr int kMaxDriverNumber = 255;
constexpr uint32_t kStartAreaFormat = 8;

}  // namespace

int driver_number(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i == name.size()) return -1;
  long v = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    v = v * 10 + (name[i] - '0');
    if (v > 100000) return -1;
  }
  return int(v);
}

namespace {

bool is_container(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const bool soex =
      ::read(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, "SOEX", 4) == 0;
  ::close(fd);
  return soex;
}

}  // namespace

int CheckGuiVersion(const ServoState& st) {
  const uint16_t gui = byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kGuiVersion);
  return (st.model >= 90 && st.model <= 109 && gui < kLeastGuiVersion) ? 1 : 0;
}

int SetUserDatVersion(ServoState& st) {
  const int fd = OpenHmiFile();
  if (fd < 0) return 0;
  uint8_t word[4] = {};
  const bool ok = ::pread(fd, word, sizeof word, kStartAreaFormat) == ssize_t(sizeof word);
  ::close(fd);
  if (!ok) return 0;
  const uint16_t version = uint16_t(byteio::get_i32le(word) + kDataVersionBase);
  if (byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kProjectDataVersion) == version) return 1;
  std::array<uint8_t, SramMap::kVersionBlockSize> block{};
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kVersionBlock, block.size(), block.begin());
  byteio::put_u16le(block.data() + SramMap::kProjectDataVersion, version);
  console("project data version %u\n", unsigned(version));
  return update_eeprom(st, int(SramMap::kVersionBlock), block.data(), block.size());
}

int ParseExSoFiles(const ServoState&) {
  // std::filesystem reads 64-bit directory entries, which readdir(3) of a 32-bit build may refuse.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("drv_p") && !name.starts_with("sim_drv_p")) continue;
    const int n = driver_number(name);
    if (n < 0 || n > kMaxDriverNumber) continue;
    if (is_container(name)) {
      console("%s: driver container waits for the package loader\n", name.c_str());
      return 0;
    }
  }
  return 1;
}

int NoPackageLoader::LoadPrj(ServoState&, const PackageSource&, int) {
  console("no package loader\n");
  return -3;
}

void NoPackageLoader::closePackage(ServoState&, PackageSource& pkg) { close_package_source(pkg); }

void close_package_source(PackageSource& pkg) {
  if (pkg.kind == PackageSource::Kind::kFile && pkg.fd >= 0) ::close(pkg.fd);
  pkg = PackageSource{};
}

PackageLoader& package_loader(ServoState& st) {
  static NoPackageLoader none;
  return st.loader != nullptr ? *st.loader : none;
}

}  // namespace servo
