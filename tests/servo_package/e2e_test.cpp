// A package end to end: servo boots the real datahub and gui with the demo project; the pclink tool
// downloads a package of two projects with drivers 0 and 3, two macros, the printer plug-in, two
// fonts and new programs; the screen shows "LOAD PKG OK!" (compared with the text drawn here by the
// launcher's own font), the working directory holds the first project's files with their modes and
// none of the older drivers, macros and fonts, the EEPROM the new versions, and the panel runs anew
// with the new project's datahub port and start screen. The same package from the SD card by gui's
// load request with project 2: refused four times, "LOAD PKG ERROR!" and the working directory byte
// for byte as it was. The run script's demo packed by pclink pack downloads the same way and the
// panel runs anew with it, each file uploading back byte for byte. Each screen is also dumped to a
// PNG file for a person.
#include <sys/stat.h>

#include "platform/board.h"
#include "platform/storage.h"
#include "servo/fb.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/servo_link/link_fixture.h"
#include "tests/support/demo_screen.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/package.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/windows.h"

namespace servo_package_e2e {
namespace {

using namespace servo_link_test;
using project_builder::Package;
using project_builder::PackageProgram;
using project_builder::PackageProject;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
// The first project's start window: the whole screen in pure blue, unlike the demo's start screen.
constexpr uint16_t kStartBlue = 0x001F;

std::map<std::string, std::pair<Bytes, unsigned>> workFiles(const std::string& dir) {
  std::map<std::string, std::pair<Bytes, unsigned>> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    struct stat s {};
    ::stat(e.path().c_str(), &s);
    out[e.path().filename().string()] = {Bytes((std::istreambuf_iterator<char>(in)), {}),
                                         unsigned(s.st_mode & 0777)};
  }
  return out;
}

Bytes fileOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

class PackageE2e : public ServoLink {
 protected:
  void boot() {
    makeBoard();
    if (HasFatalFailure()) return;
    const uint16_t port = test_support::freeLoopbackPort();
    const auto demo = ProgramRun::run({DEMO_PROJECT, board_.workDir() + "/HMI0.hmi", "--datahub-port",
                                       std::to_string(port), "--ports", "2", "--screens-only"});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    for (const char* drv : {"drv_p0.so", "drv_p1.so"}) install(SIM_DRIVER, drv);
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    // What an older project left.
    writeFile("work/drv_p5.so", "old driver");
    writeFile("work/sim_drv_p2.so", "old simulation driver");
    writeFile("work/macro_8.so", "old macro");
    writeFile("work/font_9.ttf", "old font");
    startServo();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return runningAnew(0, 0); }, 20s)) << console();
    expectScreen(test_support::demoStartScreen(), "the demo's start screen", true);
    dumpScreen(SCREEN_DUMP_DIR, "start.png");
  }
  // With `demoBar`, the demo's load lamp (which shows the panel's own load) as the reference has it.
  void expectScreen(const std::vector<uint16_t>& want, const char* what, bool demoBar = false) {
    std::vector<uint16_t> got;
    EXPECT_TRUE(waitFor(
        [&] {
          got = screenPixels(kWidth, kHeight);
          if (demoBar) test_support::loadLampAsIn(got, want);
          return got == want;
        },
        20s))
        << what << ": " << test_support::firstDifference(got, want, kWidth);
  }
  ProgramRun::Result tool(std::vector<std::string> args) {
    std::vector<std::string> argv{PCLINK_PROGRAM, "--udp", "127.0.0.1:" + std::to_string(udp_port_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProgramRun::run(argv);
  }
  // The screen the launcher leaves after a load: white, the result in its 8x8 font.
  bool screenShows(const char* text) const {
    std::vector<uint16_t> want(size_t(kWidth) * kHeight);
    servo::FbHandle h;
    h.map = reinterpret_cast<uint8_t*>(want.data());
    h.width = kWidth;
    h.height = kHeight;
    h.bits_per_pixel = 16;
    h.line_length = kWidth * 2;
    h.map_length = h.smem_len = uint32_t(want.size() * 2);
    servo::clr_screen(h, servo::kWhite);
    servo::draw_str(h, kWidth * 14 / 16 / 2, kHeight / 2 - 20, text, servo::kBlack, servo::kWhite);
    return screenPixels(kWidth, kHeight) == want;
  }
  PackageProject project(uint16_t datahubPort, const std::string& tag, uint16_t startColour) {
    project_builder::Project p;
    p.network.datahubPort = datahubPort;
    for (uint8_t d = 0; d < 2; ++d) p.addPort(ComPortRecord::launcherDefault(d));
    project_builder::setWindows(p, {project_builder::plainWindow(kWidth, kHeight, startColour)});
    PackageProject pp;
    pp.description = tag;
    pp.hmi = p.build().value();
    pp.drivers.push_back({0, 0x25301, fileOf(SIM_DRIVER), fileOf(SIM_DRIVER)});
    pp.drivers.push_back({3, 0x25301, fileOf(SIM_DRIVER), std::nullopt});
    pp.macros.push_back({1, Bytes{'m', '1'}});
    pp.macros.push_back({2, Bytes{'m', '2'}});
    pp.lpt = Bytes{'l', 'p', 't'};
    pp.uncompile = Bytes{'u'};
    pp.fonts.push_back({1, Bytes(100, 0x11)});
    pp.fonts.push_back({4, Bytes(200, 0x44)});
    return pp;
  }
};

TEST_F(PackageE2e, ADownloadedPackageInstallsItsFirstProjectAndALoadRequestOfProject2ChangesNothing) {
  boot();
  if (HasFatalFailure()) return;
  const uint16_t newPort = test_support::freeLoopbackPort();
  Package pkg;
  pkg.projects = {project(newPort, "first", kStartBlue),
                  project(test_support::freeLoopbackPort(), "second", 0xF800)};
  pkg.programs = std::vector<PackageProgram>{{PkgExtRecord::kGui, 2345, fileOf(GUI_PROGRAM)},
                                             {PkgExtRecord::kDatahub, 2346, fileOf(DATAHUB_PROGRAM)},
                                             {PkgExtRecord::kServo, 2347, fileOf(SERVO_PROGRAM)}};
  const auto bytes = pkg.build();
  ASSERT_TRUE(bytes);
  writeFile("pc/line.pkg", std::string(bytes->begin(), bytes->end()));

  const pid_t gui = guiPid(), datahub = datahubPid();
  auto r = tool({"download"});
  ASSERT_EQ(r.out, "status 2\n") << r.err;
  r = tool({"download", board_.path("pc/line.pkg"), "line.pkg"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(consoleHas("LOAD PKG OK!", 30s)) << console();
  EXPECT_TRUE(waitFor([&] { return screenShows("LOAD PKG OK!"); }, 5s));
  dumpScreen(SCREEN_DUMP_DIR, "package_loaded.png");
  ASSERT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 30s)) << console();
  EXPECT_EQ(seg_->datahubPort(), newPort);
  datahub_it::Client c;
  EXPECT_TRUE(c.connect(newPort, 10s)) << "datahub of the new project";
  expectScreen(std::vector<uint16_t>(size_t(kWidth) * kHeight, kStartBlue), "the new project's start screen");
  dumpScreen(SCREEN_DUMP_DIR, "package_project.png");

  const auto w = workFiles(board_.workDir());
  const PackageProject& first = pkg.projects[0];
  auto expect = [&](const std::string& name, const Bytes& content, unsigned mode) {
    const auto it = w.find(name);
    ASSERT_NE(it, w.end()) << name;
    EXPECT_EQ(it->second.first, content) << name;
    EXPECT_EQ(it->second.second, mode) << name;
  };
  expect("HMI0.hmi", first.hmi, 0644);
  expect("drv_p0.so", fileOf(SIM_DRIVER), 0755);
  expect("sim_drv_p0.so", fileOf(SIM_DRIVER), 0755);
  expect("drv_p3.so", fileOf(SIM_DRIVER), 0755);
  expect("macro_1.so", first.macros[0].data, 0755);
  expect("macro_2.so", first.macros[1].data, 0755);
  expect("lpt_drv.so", first.lpt, 0755);
  expect("uncompile", first.uncompile, 0644);
  expect("font_1.ttf", first.fonts[0].data, 0644);
  expect("font_4.ttf", first.fonts[1].data, 0644);
  expect("gui", fileOf(GUI_PROGRAM), 0755);
  expect("datahub", fileOf(DATAHUB_PROGRAM), 0755);
  expect("servo.bak", fileOf(SERVO_PROGRAM), 0755);
  for (const char* old : {"drv_p5.so", "sim_drv_p2.so", "macro_8.so", "font_9.ttf"})
    EXPECT_EQ(w.count(old), 0u) << old;
  for (const auto& [name, f] : w) EXPECT_FALSE(name.starts_with(".pkgload.")) << name;
  const Bytes ee = readFile("dev/eeprom");
  ASSERT_GE(ee.size(), 10u);
  EXPECT_EQ(byteio::get_u16le(ee.data() + SramMap::kGuiVersion), 2345);
  EXPECT_EQ(byteio::get_u16le(ee.data() + SramMap::kDatahubVersion), 2346);
  EXPECT_EQ(byteio::get_u16le(ee.data() + SramMap::kServoVersion), 2347);

  // The same package on the SD card, asked for by gui with a project number it does not have.
  writeFile("proc/partitions", "major minor  #blocks  name\n 179        1    1000000 mmcblk0p1\n");
  writeFile("media/part1/line.pkg", std::string(bytes->begin(), bytes->end()));
  // gui mounts the card it finds (after dropping the mounts it finds at its start).
  ASSERT_TRUE(waitFor([&] { return fs::exists(board_.path("disk/sd/line.pkg")); }, 20s))
      << text("log/mount.log");
  const auto before = workFiles(board_.workDir());
  auto g = fifo();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->askStatus(pclink::loadPackageRequest(2, "mmcblk0p1", "/line.pkg", "/disk/sd")), 1);
  ASSERT_TRUE(consoleHas("LOAD PKG ERROR!", 30s)) << console();
  EXPECT_EQ(consoleCount("project 2: not in the package"), 4u);
  EXPECT_TRUE(waitFor([&] { return screenShows("LOAD PKG ERROR!"); }, 5s));
  dumpScreen(SCREEN_DUMP_DIR, "package_refused.png");
  EXPECT_TRUE(workFiles(board_.workDir()) == before) << "the working directory as it was";
}

// The run script's demo as a user downloads it: its project, drivers, macro and font packed by
// pclink pack, downloaded after the handshake; the panel installs it and runs anew with it (its
// datahub on the project's port, its base screen shown), and each file uploads back byte for byte.
TEST_F(PackageE2e, TheDemoPackedByPclinkDownloadsAndThePanelRunsAnewWithIt) {
  boot();
  if (HasFatalFailure()) return;
  const uint16_t newPort = test_support::freeLoopbackPort();
  fs::create_directories(board_.path("pc"));
  const std::string pc = board_.path("pc/");
  const auto demo = ProgramRun::run(
      {DEMO_PROJECT, pc + "HMI0.hmi", "--datahub-port", std::to_string(newPort), "--ports", "2"});
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  std::vector<std::string> files{pc + "HMI0.hmi"};
  auto copy = [&](const std::string& from, const std::string& name) {
    fs::copy_file(from, pc + name, fs::copy_options::overwrite_existing);
    files.push_back(pc + name);
  };
  for (const char* name : {"drv_p0.so", "sim_drv_p0.so", "drv_p1.so", "sim_drv_p1.so"})
    copy(SIM_DRIVER, name);
  copy(MACRO_SIM, "macro_7.so");
  if (fs::exists(DEMO_FONT)) copy(DEMO_FONT, "font_1.ttf");
  std::vector<std::string> pack{PCLINK_PROGRAM, "pack", pc + "demo.pkg"};
  pack.insert(pack.end(), files.begin(), files.end());
  const auto packed = ProgramRun::run(pack);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  EXPECT_EQ(packed.out.rfind("package " + pc + "demo.pkg: ", 0), 0u) << packed.out;

  const pid_t gui = guiPid(), datahub = datahubPid();
  ASSERT_EQ(tool({"download"}).out, "status 2\n");
  const auto r = tool({"download", pc + "demo.pkg"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(consoleHas("LOAD PKG OK!", 30s)) << console();
  ASSERT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 30s)) << console();
  EXPECT_EQ(seg_->datahubPort(), newPort);
  datahub_it::Client c;
  EXPECT_TRUE(c.connect(newPort, 10s)) << "datahub of the downloaded project";
  // The demo's base screen: its first lamp shows PLC bit 0 off.
  const auto lampCorner = [&] {
    const auto s = screenPixels(kWidth, kHeight);
    const int x = demo::kLampPlc0.x + demo::kCmpW - 3, y = demo::kLampPlc0.y + demo::kCmpH - 3;
    return s.empty() ? 0 : s[size_t(y * kWidth + x)];
  };
  EXPECT_TRUE(waitFor([&] { return lampCorner() == demo::kOffColour; }, 20s)) << console();
  dumpScreen(SCREEN_DUMP_DIR, "demo_package.png");

  for (const std::string& f : files) {
    const std::string name = fs::path(f).filename().string();
    const std::string back = pc + "uploaded." + name;
    const auto up = tool({"upload", name, back});
    EXPECT_EQ(up.exit_code, 0) << name << "\n" << up.out << up.err;
    EXPECT_TRUE(fileOf(back) == fileOf(f)) << name << " uploads as it was packed";
  }
}

}  // namespace
}  // namespace servo_package_e2e
