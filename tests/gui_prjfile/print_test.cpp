// The printer port before a print job: the port opened, a serial printer's line set from the
// project's settings, the printer plug-in loaded; and every failure leaves nothing open or loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/services/VPrintPort.h"
#include "platform/serial_sim.h"
#include "plugins/lpt_sim/lpt_sim.h"
#include "tests/gui_prjfile/prjfile_board.h"
#include "tools/projectbuilder/project_builder.h"

namespace prjfile_test {

// A Linux pseudo-terminal keeps the speeds and the stop bits it is given but always reports 8 data
// bits without parity. The character size and parity are therefore taken from the last settings
// applied to the terminal, which this program records on their way (tcsetattr below).
std::vector<std::pair<dev_t, termios>> appliedTermios;

// Finds the entry by device number, so a descriptor that loadPrintMode opened and preset_ on the
// same terminal give the same settings. Null means nothing was recorded for the device. The
// pointer goes into appliedTermios, so it must not be kept across a record() that adds an entry or
// across a clear().
const termios* applied(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  for (const auto& [dev, t] : appliedTermios) {
    if (dev == st.st_rdev) return &t;
  }
  return nullptr;
}

// Keeps one entry per character device and overwrites it, so the latest settings win whichever
// descriptor they came through.
void record(int fd, const termios& t) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return;
  for (auto& [dev, old] : appliedTermios) {
    if (dev == st.st_rdev) {
      old = t;
      return;
    }
  }
  appliedTermios.emplace_back(st.st_rdev, t);
}

namespace {

std::vector<uint8_t> settings(uint32_t baud, uint8_t data, uint8_t parity, uint8_t stop) {
  std::vector<uint8_t> b(VPrintPortPrm::kSize);
  VPrintPortPrm{baud, data, parity, stop, 0}.encode(b.data());
  return b;
}

struct Line {
  speed_t ispeed, ospeed;
  tcflag_t size;
  bool parity, odd, twoStops;
};
// Speeds and stop bits are read back from the terminal. Size and parity are replaced by the
// recorded ones when there is an entry; without one, parity and odd stay false.
Line lineOf(int fd) {
  termios t{};
  EXPECT_EQ(::tcgetattr(fd, &t), 0);
  Line l{::cfgetispeed(&t), ::cfgetospeed(&t), t.c_cflag & CSIZE, false, false, (t.c_cflag & CSTOPB) != 0};
  if (const termios* a = applied(fd)) {
    l.size = a->c_cflag & CSIZE;
    l.parity = (a->c_cflag & PARENB) != 0;
    l.odd = (a->c_cflag & PARODD) != 0;
  }
  return l;
}

class PrintPortTest : public PrjBoard {
 protected:
  void SetUp() override {
    PrjBoard::SetUp();
    glob_start_area = VStartArea{};
    glob_append_info.clear();
    // The system can give a closed pseudo-terminal's number to a new one, and an entry left from
    // an earlier test would then be taken for the new line's settings.
    appliedTermios.clear();
  }
  void TearDown() override {
    for (int fd : {master_, preset_}) {
      if (fd >= 0) ::close(fd);
    }
    PrjBoard::TearDown();
  }

  // The plug-in file in the working directory, under a new inode each time.
  static void installPlugin(const char* built) {
    // The copy is finished under another name and then renamed over lpt_drv.so, so a file that is
    // still mapped from an earlier load is replaced and not written into.
    const std::string tmp = at("work/lpt_drv.so.tmp");
    std::filesystem::copy_file(built, tmp, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(tmp, at("work/lpt_drv.so"));
  }
  static bool pluginLoaded() {
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
    // That handle counts as one more reference, so it has to be closed again or the check itself
    // would keep the plug-in loaded.
    void* h = ::dlopen(kPrinterPlugin, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
  }
  // A pseudo-terminal behind dev/ttyS<n>, its line preset to 19200 baud, 7 data bits, odd parity,
  // 2 stop bits.
  void serialPort(int n) {
    master_ = board::sim::open_serial_pty("/dev/ttyS" + std::to_string(n));
    ASSERT_GE(master_, 0);
    preset_ = board::open_device("/dev/ttyS" + std::to_string(n), O_RDWR | O_NOCTTY);
    ASSERT_GE(preset_, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(preset_, &t), 0);
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    // CSIZE is a field of several bits and must be cleared first: on Linux, CS7 or-ed onto CS8
    // still reads as CS8.
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | PARODD | CSTOPB;
    // This call passes through the recorder too, so the preset becomes the terminal's entry, and
    // lineOf reports 7 bits and odd parity until other settings are applied.
    ASSERT_EQ(::tcsetattr(preset_, TCSANOW, &t), 0);
  }
  static void expectPreset(int fd) {
    const Line l = lineOf(fd);
    EXPECT_EQ(l.ospeed, speed_t(B19200));
    EXPECT_EQ(l.size, tcflag_t(CS7));
    EXPECT_TRUE(l.parity && l.odd && l.twoStops);
  }
  // The project's settings as the project load leaves them: start area and settings block read
  // from a builder file by their pointers.
  static void loadProject(int32_t version, const std::vector<uint8_t>& prm) {
    project_builder::Project p;
    p.formatVersion = version;
    std::copy(prm.begin(), prm.end(), p.settingsBlock.begin() + VPrintPortPrm::kSettingsAt);
    ASSERT_TRUE(p.writeFile(at("work/HMI0.hmi")));
    // The file stays open in the global pfile after this returns. The caller closes it and sets it
    // to null before loading another project, or PrjBoard::TearDown closes it.
    pfile = std::fopen(at("work/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    uint8_t start[VStartArea::kSize];
    ASSERT_EQ(std::fread(start, 1, sizeof start, pfile), sizeof start);
    glob_start_area.decode(start);
    uint8_t globalDir[20];
    // The return value, not the bytes read into globalDir, leads on to the settings block, whose
    // offset is 16 more. It must therefore be positive before it is used.
    const int glob = LoadFromHmiFile(static_cast<int>(glob_start_area.segTableOffset()), globalDir, 20);
    ASSERT_GT(glob, 0);
    uint8_t block[AppendGlobInfo::kSize];
    ASSERT_GT(LoadFromHmiFile(glob + 16, block, sizeof block), 0);
    glob_append_info.load(block);
  }

  int master_ = -1, preset_ = -1;
};

TEST_F(PrintPortTest, UsbPrinterOpensWithoutSetUpAndThePluginPrintsToIt) {
  installPlugin(LPT_SIM_PLUGIN);
  put(at("dev/usblp0"), "");
  // Settings that a plain file could not take: the USB port must not try them.
  const auto prm = settings(9600, 8, 2, 1);
  TmpPrintInfo info;
  ASSERT_EQ(loadPrintMode(&info, 3, prm.data()), 1);
  ASSERT_GE(info.fd, 0);
  ASSERT_NE(info.handle, nullptr);
  // The block's functions belong to the plug-in, so they are called before releasePrintMode, after
  // which the plug-in is no longer loaded.
  auto* block = reinterpret_cast<lpt_sim::DriverBlock*>(info.pDrvInfo);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->id, lpt_sim::kPrinterId);
  EXPECT_EQ(block->wDivisor, lpt_sim::kDivisor);
  char text[] = "hello";
  void* data[1] = {text};
  EXPECT_EQ(block->feed(info.fd), 1);
  EXPECT_EQ(block->print(info.fd, 0, 0, 0, 0, 2, data), 1);
  releasePrintMode(&info);
  EXPECT_EQ(info.fd, -1);
  EXPECT_EQ(info.handle, nullptr);
  EXPECT_FALSE(pluginLoaded());
  // The head's numbers are kind 2, width 0, height 0 and 5 bytes: the text goes out without its
  // terminating zero.
  EXPECT_EQ(slurp(at("dev/usblp0")),
            std::string(lpt_sim::kFeedLine) + lpt_sim::kPrintHead + " 2 0 0 5\nhello");
}

TEST_F(PrintPortTest, SerialPrinterGetsTheProjectsLine) {
  installPlugin(LPT_SIM_PLUGIN);
  serialPort(1);
  // No settings are passed to loadPrintMode below, so they have to come from the loaded project.
  // Each value differs from the preset: 9600 against 19200 baud, 8 bits against 7, parity 2 (even)
  // against odd, one stop bit against two.
  loadProject(26, settings(9600, 8, 2, 1));
  TmpPrintInfo info;
  ASSERT_EQ(loadPrintMode(&info, 1), 1);
  const Line l = lineOf(info.fd);
  EXPECT_EQ(l.ispeed, speed_t(B9600));
  EXPECT_EQ(l.ospeed, speed_t(B9600));
  EXPECT_EQ(l.size, tcflag_t(CS8));
  EXPECT_TRUE(l.parity);
  EXPECT_FALSE(l.odd);
  EXPECT_FALSE(l.twoStops);
  releasePrintMode(&info);
}

TEST_F(PrintPortTest, RateOutsideTheTableKeepsTheSpeedAndSetsTheFormat) {
  installPlugin(LPT_SIM_PLUGIN);
  serialPort(2);
  // A rate of 57600 is no failure: the load still gives 1 and the preset 19200 stays, while 8
  // bits, no parity and one stop bit replace the preset format.
  const auto prm = settings(57600, 8, 0, 1);
  TmpPrintInfo info;
  ASSERT_EQ(loadPrintMode(&info, 2, prm.data()), 1);
  const Line l = lineOf(info.fd);
  EXPECT_EQ(l.ospeed, speed_t(B19200));
  EXPECT_EQ(l.size, tcflag_t(CS8));
  EXPECT_FALSE(l.parity);
  EXPECT_FALSE(l.twoStops);
  releasePrintMode(&info);
}

TEST_F(PrintPortTest, SettingsExistFromFormatVersion23) {
  installPlugin(LPT_SIM_PLUGIN);
  serialPort(0);
  // Version 22 has to come first. The terminal is preset only once, before the loop, and the run
  // with version 23 changes its line.
  for (int32_t version : {22, 23}) {
    loadProject(version, settings(9600, 8, 2, 1));
    TmpPrintInfo info;
    ASSERT_EQ(loadPrintMode(&info, 4), 1) << version;
    if (version == 22) {
      expectPreset(info.fd);
    } else {
      EXPECT_EQ(lineOf(info.fd).ospeed, speed_t(B9600));
    }
    releasePrintMode(&info);
    std::fclose(pfile);
    pfile = nullptr;
  }
}

TEST_F(PrintPortTest, FailuresLeaveNothingOpenOrLoaded) {
  // Port 1 gets a working terminal and port 3 a file, so the cases on them can fail only by their
  // settings or their plug-in. Port 0 has no device file here.
  serialPort(1);
  put(at("dev/usblp0"), "");
  struct Case {
    const char* what;
    int port;
    std::vector<uint8_t> prm;
    const char* plugin;  // null: none in the working directory
  } cases[] = {
      {"port -1", -1, {}, LPT_SIM_PLUGIN},
      {"port 5", 5, {}, LPT_SIM_PLUGIN},
      {"parity 3", 1, settings(9600, 8, 3, 1), LPT_SIM_PLUGIN},
      {"9 data bits", 1, settings(9600, 9, 0, 1), LPT_SIM_PLUGIN},
      {"3 stop bits", 1, settings(9600, 8, 0, 3), LPT_SIM_PLUGIN},
      {"no device", 0, {}, LPT_SIM_PLUGIN},
      {"no plug-in", 3, {}, nullptr},
      {"no getPrinterInfo", 3, {}, LPT_NOSYM_PLUGIN},
  };
  for (const Case& c : cases) {
    // Takes away the previous case's plug-in; otherwise the case with a null plugin would still
    // find one.
    std::filesystem::remove(at("work/lpt_drv.so"));
    if (c.plugin) installPlugin(c.plugin);
    // Counted after the plug-in is installed and right before the call. The descriptor that
    // openFds uses to list the folder is in both counts, so it cancels out.
    const int fds = openFds();
    TmpPrintInfo info;
    EXPECT_EQ(loadPrintMode(&info, c.port, c.prm.empty() ? nullptr : c.prm.data()), 0) << c.what;
    EXPECT_EQ(openFds(), fds) << c.what;
    EXPECT_EQ(info.fd, -1) << c.what;
    EXPECT_EQ(info.handle, nullptr) << c.what;
    EXPECT_EQ(info.pDrvInfo, nullptr) << c.what;
    EXPECT_FALSE(pluginLoaded()) << c.what;
  }
}

TEST_F(PrintPortTest, PluginWritesBitMatricesAsGiven) {
  installPlugin(LPT_SIM_PLUGIN);
  put(at("dev/lp0"), "");
  TmpPrintInfo info;
  ASSERT_EQ(loadPrintMode(&info, 0, nullptr), 1);
  auto* block = reinterpret_cast<lpt_sim::DriverBlock*>(info.pDrvInfo);
  // 10 x 2 dots: rows of 2 bytes.
  uint8_t mono[4] = {0x80, 0x40, 0x01, 0xC0};
  uint8_t c[4] = {1, 2, 3, 4}, m[4] = {5, 6, 7, 8}, y[4] = {9, 10, 11, 12};
  void* one[1] = {mono};
  void* three[3] = {c, m, y};
  EXPECT_EQ(block->print(info.fd, 0, 0, 10, 2, 0, one), 1);
  EXPECT_EQ(block->print(info.fd, 0, 0, 10, 2, 1, three), 1);
  // From here on each call is refused: an unknown kind, a missing second plane, a negative width,
  // and a size of about 5.8e17 bytes that no 32-bit count can hold.
  EXPECT_EQ(block->print(info.fd, 0, 0, 10, 2, 7, one), 0);
  void* none[3] = {c, nullptr, y};
  EXPECT_EQ(block->print(info.fd, 0, 0, 10, 2, 1, none), 0);
  EXPECT_EQ(block->print(info.fd, 0, 0, -1, 2, 0, one), 0);
  EXPECT_EQ(block->print(info.fd, 0, 0, INT32_MAX, INT32_MAX, 0, one), 0);
  releasePrintMode(&info);
  const std::string head = lpt_sim::kPrintHead;
  // Only the two accepted jobs are in the file, so a refused call writes not even its head. 10
  // dots take 2 bytes a row, 2 rows make 4 bytes, and three planes make 12, written one after the
  // other.
  EXPECT_EQ(slurp(at("dev/lp0")), head + " 0 10 2 4\n" + std::string(mono, mono + 4) + head + " 1 10 2 12\n" +
                                      std::string(c, c + 4) + std::string(m, m + 4) + std::string(y, y + 4));
}

}  // namespace
}  // namespace prjfile_test

// The recorder: every tcsetattr of this program passes here first.
extern "C" int tcsetattr(int fd, int action, const termios* t) {
  using Real = int (*)(int, int, const termios*);
  // RTLD_NEXT finds the definition after this program's own, the C library's; a plain call by name
  // would come back here without end.
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "tcsetattr"));
  const int rc = real(fd, action, t);
  // Settings the terminal refused are not recorded, so the entry stays at the last ones that took
  // effect.
  if (rc == 0 && t != nullptr) prjfile_test::record(fd, *t);
  return rc;
}
