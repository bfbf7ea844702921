#include "tools/board/board_tool.h"

#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "platform/mtd_sim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "shared/byteio.h"
#include "shared/panel_models.h"
#include "shared/sram_map.h"
#include "shared/touch_block.h"
#include "tools/board/board_files.h"

namespace fs = std::filesystem;

namespace board_tool {

namespace {

using detail::setError;
using detail::sysError;

static_assert(SramMap::kEepromImageSize == kEepromSize);
static_assert(SramMap::kTouchBlock + SramMap::kTouchBlockSize <= kEepromSize);

constexpr int kMaxFrameSide = 4096;

bool validDepth(int bpp) { return bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

bool makeFolder(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  std::error_code ec;
  if (errno == EEXIST && fs::is_directory(path, ec)) return true;
  setError(error, sysError("cannot make folder", path));
  return false;
}

bool makeFifo(const std::string& path, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) return true;
    // A leftover plain file where a device FIFO belongs (an older board): replace it.
    if (!S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0) {
      setError(error, "not a FIFO and cannot be replaced: " + path);
      return false;
    }
  }
  if (::mkfifo(path.c_str(), 0600) != 0) {
    setError(error, sysError("cannot make FIFO", path));
    return false;
  }
  return true;
}

std::string frameText(int width, int height, int bpp) {
  return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bpp);
}

constexpr const char* kInputFifos[] = {"ads7846", "gpio_keyboard", "mouse", "tty1"};

// 64 MB of memory with 40 MB free: enough for the heap marks of a large screen.
constexpr const char* kMeminfo =
    "MemTotal:          65536 kB\n"
    "MemFree:           40960 kB\n"
    "Buffers:               0 kB\n"
    "Cached:             8192 kB\n";

// No removable disk inserted.
constexpr const char* kPartitions = "major minor  #blocks  name\n\n";

}  // namespace

bool parseFrameSize(const std::string& text, int* width, int* height, int* bpp) {
  int v[3] = {0, 0, 0};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto r = std::from_chars(p, end, v[i]);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
    if (i < 2) {
      if (p == end || *p != 'x') return false;
      ++p;
    }
  }
  if (p != end) return false;
  if (v[0] < 1 || v[0] > kMaxFrameSide || v[1] < 1 || v[1] > kMaxFrameSide || !validDepth(v[2])) return false;
  *width = v[0];
  *height = v[1];
  *bpp = v[2];
  return true;
}

std::array<uint8_t, kEepromSize> eepromImage(int model, int width, int height) {
  BoardSpec cfg;
  cfg.model = model;
  cfg.width = width;
  cfg.height = height;
  return eepromImage(cfg);
}

std::array<uint8_t, kEepromSize> eepromImage(const BoardSpec& cfg) {
  const int model = cfg.model, width = cfg.width, height = cfg.height;
  std::array<uint8_t, kEepromSize> ee{};
  byteio::put_u16le(ee.data() + SramMap::kHardwareId, 1);
  byteio::put_u16le(ee.data() + SramMap::kBoardVersion, 100);
  for (uint32_t at : {SramMap::kGuiVersion, SramMap::kDatahubVersion, SramMap::kServoVersion})
    byteio::put_u16le(ee.data() + at, 2000);
  uint8_t* net = ee.data() + SramMap::kNetBlock;
  const uint8_t ip[4] = {127, 0, 0, 1}, mask[4] = {255, 0, 0, 0};
  std::copy(ip, ip + 4, net + SramMap::kNetIp);
  std::copy(mask, mask + 4, net + SramMap::kNetMask);
  byteio::put_u16le(net + SramMap::kNetDatahubPort, cfg.datahubPort);
  byteio::put_u16le(net + SramMap::kNetPcLinkPort, cfg.pcLinkPort);

  HwInfoBlock::forModel(static_cast<uint8_t>(model))
      .encode(std::span<uint8_t, HwInfoBlock::kSize>(ee.data() + SramMap::kHwInfo, HwInfoBlock::kSize));

  // Identity calibration: raw touch values are screen pixels. The edge values are the raw
  // readings at screen x = 0, y = 0, x = W and y = H; no pressure threshold is stored.
  EeTouchBlock touch;
  touch.minX = static_cast<uint16_t>(width);
  touch.minY = static_cast<uint16_t>(height);
  touch.matrix = TouchMatrix{1, 0, 0, 0, 1, 0, 1};
  touch.seal();
  touch.encode(
      std::span<uint8_t, EeTouchBlock::kSize>(ee.data() + SramMap::kTouchBlock, EeTouchBlock::kSize));
  return ee;
}

bool makeBoard(const std::string& dir, int model, int width, int height, int bpp, std::string* error) {
  return makeBoard(dir, BoardSpec{model, width, height, bpp}, error);
}

bool makeBoard(const std::string& dir, const BoardSpec& cfg, std::string* error) {
  if (dir.empty()) {
    setError(error, "no board folder given");
    return false;
  }
  if (cfg.model < 0 || cfg.model > 255) {
    setError(error, "model code must be 0-255");
    return false;
  }
  if (cfg.width < 1 || cfg.width > kMaxFrameSide || cfg.height < 1 || cfg.height > kMaxFrameSide ||
      !validDepth(cfg.bpp)) {
    setError(error, "frame size must be WxHxBPP with sides 1-4096 and depth 8, 16, 24 or 32");
    return false;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    setError(error, "cannot make board folder " + dir);
    return false;
  }
  const std::string root = fs::path(dir).lexically_normal().string();
  auto at = [&](const std::string& rel) { return root + "/" + rel; };

  for (const char* folder : {"dev", "proc", "media", "disk", "log", "var", "home", "work"}) {
    if (!makeFolder(at(folder), error)) return false;
  }
  if (!powerOn(root, error)) return false;

  const uint32_t sram = panel::sramSize(cfg.model);
  std::ostringstream conf;
  conf << "model=" << cfg.model << "\n"
       << "fb=" << frameText(cfg.width, cfg.height, cfg.bpp) << "\n"
       << "sram=" << sram << "\n"
       << "mtd_erase=" << board::sim::kMtdEraseSize << "\n"
       << "mtd_page=" << board::sim::kMtdPageSize << "\n";
  if (!detail::writeText(at("board.conf"), conf.str(), error)) return false;

  const auto ee = eepromImage(cfg);
  std::vector<uint8_t> ee_bytes(ee.begin(), ee.end());
  if (!detail::writeFile(at("dev/eeprom"), ee_bytes, kEepromSize, 0600, error)) return false;

  // The launcher copies the EEPROM into SRAM bytes 0-255 at boot; a fresh board starts as if it had.
  std::vector<uint8_t> shadow;
  if (sram > 0) shadow.assign(ee.begin(), ee.begin() + std::min<size_t>(SramMap::kEepromImageSize, sram));
  if (!detail::writeFile(at("dev/sram-mmap"), shadow, sram, 0600, error)) return false;

  const size_t fb_bytes = static_cast<size_t>(cfg.width) * cfg.height * (cfg.bpp / 8);
  if (!detail::writeFile(at("dev/fb0"), {}, fb_bytes, 0600, error)) return false;
  // The clock: a plain file, for which the platform layer reads the system clock.
  if (!detail::writeFile(at("dev/rtc"), {}, 0, 0600, error)) return false;
  // The model's video decoder: its driver node, whose requests are recorded in log/ioctl.log, and the
  // register file of the chip the model carries on the I2C bus, cleared as at power-on.
  const bool quad = panel::quadVideoDecoder(cfg.model);
  if (!detail::writeFile(at(quad ? "dev/tw2835" : "dev/5150a"), {}, 0, 0600, error)) return false;
  if (quad && !detail::writeFile(at("dev/i2c-42"), {}, board::sim::kQuadDecoderRegs, 0600, error))
    return false;
  if (!quad && panel::analogVideoChannels(cfg.model) > 0 &&
      !detail::writeFile(at("dev/i2c-5c"), {}, board::sim::kTwoInputDecoderRegs, 0600, error))
    return false;

  // The raw flash partitions, erased: the boot logo (the model's largest logo in whole erase blocks)
  // and the kernel.
  const uint32_t block = board::sim::kMtdEraseSize;
  const uint32_t logo = (panel::maxLogoSize(cfg.model) + block - 1) / block * block;
  if (!detail::writeFile(at("dev/mtd1"), std::vector<uint8_t>(logo, 0xFF), logo, 0600, error)) return false;
  if (!detail::writeFile(at("dev/mtd2"), std::vector<uint8_t>(kKernelFlashSize, 0xFF), kKernelFlashSize, 0600,
                         error))
    return false;

  // Sound: dev/dsp receives the PCM bytes (emptied with each new board), the mixer's requests are
  // recorded. No dev/sound/dsp, so programs take the fall-back device name.
  if (!detail::writeFile(at("dev/dsp"), {}, 0, 0600, error)) return false;
  if (!detail::writeFile(at("dev/mixer"), {}, 0, 0600, error)) return false;

  for (const char* fifo : kInputFifos) {
    if (!makeFifo(at(std::string("dev/") + fifo), error)) return false;
  }

  if (!detail::writeText(at("proc/meminfo"), kMeminfo, error)) return false;
  // The web view's page, which the panel copies into var/ when the view is first switched on.
  if (!detail::writeText(at("home/index.html"), kWebPage, error)) return false;
  if (!detail::writeText(at("proc/partitions"), kPartitions, error)) return false;
  // The GPIO register file with the lines the board drives (battery sense, busy line, start keys).
  if (!board::sim::init_gpio_file(cfg.model, root)) {
    setError(error, "cannot write dev/gpio");
    return false;
  }
  return true;
}

bool powerOn(const std::string& dir, std::string* error) {
  const fs::path var = fs::path(dir).lexically_normal() / "var";
  std::error_code ec;
  // Only the board's own folder is emptied, never one that a link leads to.
  if (fs::is_symlink(var, ec)) {
    setError(error, var.string() + " is a link, not the board's folder");
    return false;
  }
  for (const auto& e : fs::directory_iterator(var, ec)) {
    std::error_code gone;
    fs::remove_all(e.path(), gone);
    if (gone) {
      setError(error, "cannot empty " + var.string() + ": " + gone.message());
      return false;
    }
  }
  if (ec) {
    setError(error, "cannot empty " + var.string() + ": " + ec.message());
    return false;
  }
  return true;
}

std::string describeBoard(const std::string& dir) {
  const std::string root = fs::path(dir).lexically_normal().string();
  auto conf = detail::readConf(root + "/board.conf");
  std::ostringstream out;
  out << "board folder " << root << "\n";
  out << "  model " << (conf.count("model") ? conf["model"] : "?") << ", frame buffer "
      << (conf.count("fb") ? conf["fb"] : "?") << ", SRAM " << (conf.count("sram") ? conf["sram"] : "?")
      << " bytes\n";
  std::error_code ec;
  auto size_of = [&](const std::string& rel) {
    auto n = fs::file_size(root + "/" + rel, ec);
    return ec ? std::string("missing") : std::to_string(n) + " bytes";
  };
  out << "  dev/sram-mmap " << size_of("dev/sram-mmap") << ", dev/eeprom " << size_of("dev/eeprom")
      << ", dev/fb0 " << size_of("dev/fb0") << ", dev/dsp " << size_of("dev/dsp") << "\n";
  out << "  dev/mtd1 (logo) " << size_of("dev/mtd1") << ", dev/mtd2 (kernel) " << size_of("dev/mtd2") << "\n";
  out << "  input FIFOs:";
  for (const char* fifo : kInputFifos) {
    std::string p = root + "/dev/" + fifo;
    out << " dev/" << fifo << (fs::is_fifo(p, ec) ? "" : " (missing)");
  }
  out << "\n  proc/meminfo, proc/partitions; media/, disk/, log/, var/, home/index.html, work/ (working "
         "directory)\n";
  return out.str();
}

}  // namespace board_tool
