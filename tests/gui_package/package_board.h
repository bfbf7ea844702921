// A board of a model with 128 KiB of SRAM, USB disk 1 mounted at /disk/usb1 (medium sda1), and in
// work/ the files of a project as the package writer gathers them: a builder HMI0.hmi, the
// simulated PLC driver as drv_p0.so, sim_drv_p0.so and drv_p3.so, macro_1.so, lpt_drv.so,
// uncompile, font_1.ttf with libfreetype.so, and the three program files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gui/services/VPrjCpy.h"
#include "gui/services/VPrjRcpCpy.h"
#include "tests/gui_storage/storage_board.h"
#include "tools/projectbuilder/project_builder.h"

namespace package_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline constexpr int kModel = 110;  // 131,072 bytes of SRAM, FIFOs to the launcher
inline constexpr uint8_t kSramHead[10] = {0x11, 0x22, 0, 0, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};

inline uint32_t le32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0xFFFFFFFFu;
}
inline uint16_t le16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0xFFFF;
}
inline Bytes slice(const Bytes& b, size_t at, size_t n) {
  return at <= b.size() && n <= b.size() - at
             ? Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n))
             : Bytes{};
}
inline Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
  return b;
}

class PackageBoard : public storage_test::StorageBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = kModel;
    return o;
  }
  void SetUp() override {
    StorageBoard::SetUp();
    if (HasFatalFailure()) return;
    FileCpyObj.init();
    VFolderShare::CurrentUsbDir[0] = '\0';
    partitions(storage_test::kUsb1);
    medium("sda1");
    ASSERT_EQ(UsbDev.checkBlkStore(), 1);
    ASSERT_TRUE(exists("disk/usb1"));
    putSram(0, Bytes(kSramHead, kSramHead + sizeof kSramHead));
  }
  void TearDown() override {
    // No worker of a test may outlive its board.
    for (int i = 0; i < 500 && FileCpyObj.isStart(); ++i) ::usleep(10000);
    StorageBoard::TearDown();
  }

  void putBytes(const std::string& rel, const Bytes& b) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static Bytes readWhole(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return {};
    Bytes b(static_cast<size_t>(size));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    return b;
  }
  Bytes bytesOf(const std::string& rel) const { return readWhole(at(rel)); }
  // A plug-in's bytes, read once: the instrumented ones are megabytes.
  static const Bytes& fileOf(const char* plugin) {
    static std::map<std::string, Bytes> cache;
    auto it = cache.find(plugin);
    if (it == cache.end()) it = cache.emplace(plugin, readWhole(plugin)).first;
    return it->second;
  }
  // A fresh copy (a new file, never one rewritten under a library that may still be mapped).
  void install(const char* plugin, const std::string& rel) const {
    fs::remove(at(rel));
    fs::copy_file(plugin, at(rel));
  }
  // The project's files in work/; the sizes differ so that a mix-up shows.
  void workFiles(size_t hmiSize = 0) {
    Bytes hmi = project_builder::Project().build().value_or(Bytes{});
    ASSERT_FALSE(hmi.empty());
    if (hmiSize > hmi.size()) hmi.resize(hmiSize, 0x5A);
    putBytes("work/HMI0.hmi", hmi);
    for (const char* name : {"drv_p0.so", "sim_drv_p0.so", "drv_p3.so"})
      putBytes(std::string("work/") + name, fileOf(SIM_PLC_DRIVER));
    putBytes("work/macro_1.so", fileOf(MACRO_SIM));
    putBytes("work/lpt_drv.so", fileOf(LPT_SIM_PLUGIN));
    putBytes("work/uncompile", pattern(333, 1));
    putBytes("work/font_1.ttf", pattern(4444, 2));
    putBytes("work/libfreetype.so", pattern(555, 3));
    putBytes("work/gui", pattern(1001, 4));
    putBytes("work/datahub", pattern(1002, 5));
    putBytes("work/servo", pattern(1003, 6));
  }
  // The files in the folder of USB disk 1 (its standard folders left out).
  std::vector<std::string> usb1Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(at("media/sda1")))
      if (!e.is_directory()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The local-word texts of the browser (32 words each).
  void browserTexts(const std::string& folder, const std::string& file) {
    char dir[64] = {}, name[64] = {};
    std::memcpy(dir, folder.data(), std::min<size_t>(folder.size(), 64));
    std::memcpy(name, file.data(), std::min<size_t>(file.size(), 64));
    ASSERT_GT(lw().writeCurUsbDir(dir), 0);
    ASSERT_GT(lw().writeCurUsbFile(name), 0);
  }
  void request(int command, int project = 0) {
    const int16_t c = int16_t(command), p = int16_t(project);
    lw().writeLwDat(sysreg::kLwBrowserFunction, &c);
    lw().writeLwDat(sysreg::kLwPackageProject, &p);
  }
  bool waitEnd(int ms = 10000) {
    for (int i = 0; i < ms / 5 && !FileCpyObj.isEnd(); ++i) ::usleep(5000);
    return FileCpyObj.isEnd();
  }
};

}  // namespace package_test
