// The panel reprogrammed end to end: servo boots the real datahub and gui with the demo project; the
// pclink tool downloads a builder project with its own datahub port and start window, and after the
// end datahub answers there and gui shows that window; the project comes back byte for byte, behind
// its own password when it has one. The progress bar is compared with the bar drawn here from its
// rules and dumped to PNG files for a person. The same over the serial port.
#include "platform/board.h"
#include "shared/byteio.h"
#include "shared/pclink_word.h"
#include "shared/regpack.h"
#include "shared/upload_password.h"
#include "shared/vregaddr_codec.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/servo_link/link_fixture.h"
#include "tests/support/png_picture.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/upload_password.h"
#include "tools/projectbuilder/windows.h"

namespace servo_transfer_test {
namespace {

using namespace servo_link_test;

constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kWhite = 0xFFFF;
constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr const char* kSecret = "Secret0001";
// The downloaded project's start window: the whole screen in pure green, which the PNG shows as
// (0, 255, 0).
constexpr uint32_t kStartGreen = 0x07E0;

class Reprogram : public ServoLink {
 protected:
  // The demo project and the programs, and servo serving with both programs running.
  void boot() {
    makeBoard();
    if (HasFatalFailure()) return;
    const uint16_t port = test_support::freeLoopbackPort();
    const auto demo = ProgramRun::run({DEMO_PROJECT, board_.workDir() + "/HMI0.hmi", "--datahub-port",
                                       std::to_string(port), "--ports", "2"});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    for (const char* drv : {"drv_p0.so", "drv_p1.so"}) install(SIM_DRIVER, drv);
    install(DATAHUB_PROGRAM, "datahub");
    install(GUI_PROGRAM, "gui");
    startServo();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return runningAnew(0, 0); }, 20s)) << console();
    ASSERT_EQ(seg_->datahubPort(), port);
  }
  // A builder project with its own datahub port (and a password of its own when given), written
  // where the PC keeps it.
  std::string project(uint16_t datahub_port, const char* password = nullptr) {
    project_builder::Project p;
    p.network.datahubPort = datahub_port;
    for (uint8_t d = 0; d < 2; ++d) p.addPort(ComPortRecord::launcherDefault(d));
    project_builder::setWindows(p, {project_builder::plainWindow(kWidth, kHeight, kStartGreen)});
    // As the configuration software does: the panel's default password when it has none of its own.
    project_builder::setUploadPassword(p, password != nullptr ? password : kDefaultUploadPassword, 11);
    const std::string at = board_.path("pc/project-" + std::to_string(datahub_port) + ".hmi");
    fs::create_directories(board_.path("pc"));
    std::string error;
    EXPECT_TRUE(p.writeFile(at, &error)) << error;
    return at;
  }
  static Bytes bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
  }
  ProgramRun::Result tool(std::vector<std::string> args) {
    std::vector<std::string> argv{PCLINK_PROGRAM, "--udp", "127.0.0.1:" + std::to_string(udp_port_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProgramRun::run(argv);
  }
  bool stopped(pid_t gui, pid_t datahub) const {
    return waitFor([&] { return gone(gui) && gone(datahub); }, 10s);
  }
  // datahub takes a register request on `port` and answers it.
  static bool datahubAnswersOn(uint16_t port) {
    datahub_it::Client c;
    if (!c.connect(port, 10s)) return false;
    VRegAddr a;
    a.devicePort = 0;
    a.station = 1;
    a.addrUnit = 2;
    a.elemBytes = 2;
    a.regType = 3;
    a.address = 100;
    a.count = 1;
    const std::vector<VRegAddr> as{a};
    return c.ask(regpack::encodeRequest(regpack::Request::list(1, as))).has_value();
  }
  std::vector<uint16_t> screen() const { return screenPixels(kWidth, kHeight); }
  void dump(const std::string& name) const { dumpScreen(SCREEN_DUMP_DIR, name); }
  // The bar as the launcher draws it: at (w/16, h/2), w*14/16 by h/8, a black frame, black inside
  // from its left edge up to one point past the fill position of packet p of n, white beyond.
  bool barShows(int p, int n) const {
    const int left = kWidth / 16, top = kHeight / 2, w = kWidth * 14 / 16, h = kHeight / 8;
    const int fill = std::min(left + w - 2, p * (w - 2) / (n - 2) + left) + 1;
    const auto px = screen();
    if (px.size() != size_t(kWidth) * kHeight) return false;
    for (int y = top; y <= top + h; ++y) {
      for (int x = left; x <= left + w; ++x) {
        const bool frame = y == top || y == top + h || x == left || x == left + w;
        const uint16_t want = frame || x <= fill ? kBlack : kWhite;
        if (px[size_t(y) * kWidth + size_t(x)] != want) return false;
      }
    }
    return true;
  }
};

TEST_F(Reprogram, ADownloadedProjectRunsOnItsOwnPortAndComesBackByteForByte) {
  boot();
  if (HasFatalFailure()) return;
  const pid_t gui = guiPid(), datahub = datahubPid();
  auto r = tool({"download"});
  ASSERT_EQ(r.out, "status 2\n") << r.err;
  ASSERT_TRUE(stopped(gui, datahub)) << console();
  ASSERT_TRUE(consoleHas("enter downloading mode", 10s));

  // Half-way through a transfer the bar shows half of it.
  {
    auto c = udp(3000);
    ASSERT_TRUE(c);
    const std::string name = "bar.bin";
    Bytes start(8 + name.size());  // packet 0, 30,000 bytes, 32 packets, the name
    byteio::put_u32be(start.data() + 2, 30000);
    byteio::put_u16be(start.data() + 6, 32);
    std::copy(name.begin(), name.end(), start.begin() + 8);
    ASSERT_EQ(c->askStatus(pclink::frame(16, start)), 1);
    for (uint16_t p = 1; p <= 15; ++p) {
      Bytes d(2 + 1000, 0x5A);
      byteio::put_u16be(d.data(), p);
      ASSERT_TRUE(c->ask(pclink::frame(17, d)));
    }
    EXPECT_TRUE(waitFor([&] { return barShows(15, 32); }, 5s));
    dump("download_progress.png");
    // Left unfinished: the next start drops it.
  }

  // A file of whole datagrams (4,192 data bytes each) and six blocks.
  const Bytes font = [] {
    Bytes b(6 * 16384 + 100);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + (i >> 9));
    return b;
  }();
  writeFile("pc/font_1.ttf", std::string(font.begin(), font.end()));
  r = tool({"download", board_.path("pc/font_1.ttf")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "start 1\nwritten 0/6\nwritten 1/6\nwritten 2/6\nwritten 3/6\nwritten 4/6\nwritten 5/6\n"
            "written 6/6\nend 1\n");
  EXPECT_EQ(readFile("work/font_1.ttf"), font);

  // The project over UDP with the tool.
  const uint16_t port = test_support::freeLoopbackPort();
  const std::string pc_copy = project(port);
  r = tool({"download", pc_copy, "HMI0.hmi"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "start 1\nwritten 0/0\nend 1\n") << "less than a block: the remainder alone";
  EXPECT_EQ(readFile("work/HMI0.hmi"), bytesOf(pc_copy));
  r = tool({"end"});
  EXPECT_EQ(r.out, "status 1\n") << r.err;
  ASSERT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 20s)) << console();
  EXPECT_EQ(seg_->datahubPort(), port);
  EXPECT_TRUE(datahubAnswersOn(port));
  // The new gui shows the downloaded project's start window.
  const std::string png = std::string(SCREEN_DUMP_DIR) + "/after_download.png";
  test_support::Picture shot;
  const auto green = std::array<uint8_t, 3>{0, 255, 0};
  EXPECT_TRUE(waitFor(
      [&] {
        dump("after_download.png");
        return test_support::readPng(png, &shot) && shot.width == kWidth && shot.at(0, 0) == green &&
               shot.at(kWidth / 2, kHeight / 2) == green && shot.at(kWidth - 1, kHeight - 1) == green;
      },
      20s))
      << "the start window's colour";

  // Read back while gui runs.
  const std::string out = board_.path("pc/uploaded.hmi");
  r = tool({"upload", "HMI0.hmi", out});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("name 1\npassword 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(bytesOf(out), bytesOf(pc_copy));
}

TEST_F(Reprogram, AProjectBehindItsOwnPasswordComesOnlyWithIt) {
  boot();
  if (HasFatalFailure()) return;
  const pid_t gui = guiPid(), datahub = datahubPid();
  ASSERT_EQ(tool({"download"}).out, "status 2\n");
  ASSERT_TRUE(stopped(gui, datahub));
  const std::string pc_copy = project(test_support::freeLoopbackPort(), kSecret);
  ASSERT_EQ(tool({"download", pc_copy, "HMI0.hmi"}).exit_code, 0);
  ASSERT_EQ(tool({"end"}).out, "status 1\n");
  ASSERT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 20s)) << console();

  const std::string out = board_.path("pc/uploaded.hmi");
  writeFile("pc/wrong.pw", "Wrong00000\n");
  writeFile("pc/right.pw", std::string(kSecret) + "\n");
  auto r = tool({"upload", "HMI0.hmi", out});  // the panel's default password
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "name 2\npassword 240\n");
  r = tool({"upload", "HMI0.hmi", out, "--password-file", board_.path("pc/wrong.pw")});
  EXPECT_EQ(r.out, "name 2\npassword 240\n");
  EXPECT_FALSE(fs::exists(out));
  r = tool({"upload", "HMI0.hmi", out, "--password-file", board_.path("pc/right.pw")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(bytesOf(out), bytesOf(pc_copy));
  // Neither password shows anywhere.
  for (const std::string& s : {r.out, r.err, console()}) {
    EXPECT_EQ(s.find(kSecret), std::string::npos);
    EXPECT_EQ(s.find("Wrong0"), std::string::npos);
  }
}

TEST_F(Reprogram, TheSameDownloadOverTheSerialPort) {
  boot();
  if (HasFatalFailure()) return;
  const pid_t gui = guiPid(), datahub = datahubPid();
  auto c = serial(3000);
  ASSERT_EQ(c->askStatus(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord)), 2);
  ASSERT_TRUE(stopped(gui, datahub));
  // A project of more than two blocks, so that the write shows its progress; frames of at most
  // 4,096 bytes on this line.
  const uint16_t port = test_support::freeLoopbackPort();
  project_builder::Project p;
  p.network.datahubPort = port;
  for (uint8_t d = 0; d < 2; ++d) p.addPort(ComPortRecord::launcherDefault(d));
  project_builder::setUploadPassword(p);
  Bytes file = p.build().value();
  file.resize(50000, 0x33);  // padding behind the chain, which no reader follows
  const pclink::DownloadResult d = pclink::download(*c, file, "HMI0.hmi");
  EXPECT_TRUE(d.ok()) << console();
  EXPECT_EQ(d.packets, (50000 + 4087) / 4088 + 2);
  EXPECT_EQ(d.progress, (std::vector<std::pair<uint16_t, uint16_t>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
  EXPECT_EQ(readFile("work/HMI0.hmi"), file);
  EXPECT_EQ(c->askStatus(pclink::frame(15)), 1);
  ASSERT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 20s)) << console();
  EXPECT_EQ(seg_->datahubPort(), port);

  // And back over the same line, 1,024 bytes a packet.
  const pclink::UploadResult u = pclink::upload(*c, "HMI0.hmi", kDefaultUploadPassword, false);
  EXPECT_TRUE(u.ok());
  EXPECT_EQ(u.count, (50000 + 1023) / 1024 + 3);
  EXPECT_EQ(u.data, file);
}

// A download cut while its file is written (servo killed at the first write-progress answer, as a
// power cut would) keeps the old project; the next start removes what the cut left, and the old
// project runs.
TEST_F(Reprogram, ADownloadCutAtItsFirstWriteProgressLeavesNothingAfterTheNextStart) {
  boot();
  if (HasFatalFailure()) return;
  const uint16_t demo_port = seg_->datahubPort();
  const Bytes old = readFile("work/HMI0.hmi");
  const pid_t gui = guiPid(), datahub = datahubPid();
  auto c = udp(3000);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->askStatus(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord)), 2);
  ASSERT_TRUE(stopped(gui, datahub)) << console();
  // 8 MiB, 512 blocks to write: the write is still going when the first block's answer is here.
  Bytes file(size_t(8) << 20);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 13 + (i >> 11));
  constexpr size_t kPiece = 4000;
  const uint16_t count = uint16_t((file.size() + kPiece - 1) / kPiece + 2);
  const std::string name = "HMI0.hmi";
  Bytes start(8 + name.size());
  byteio::put_u32be(start.data() + 2, uint32_t(file.size()));
  byteio::put_u16be(start.data() + 6, count);
  std::copy(name.begin(), name.end(), start.begin() + 8);
  ASSERT_EQ(c->askStatus(pclink::frame(16, start)), 1);
  uint32_t sum = 0;
  for (uint8_t b : file) sum += b;
  for (uint16_t p = 1; p + 1 < count; ++p) {
    const size_t at = size_t(p - 1) * kPiece, n = std::min(kPiece, file.size() - at);
    Bytes d(2 + n);
    byteio::put_u16be(d.data(), p);
    std::copy_n(file.begin() + std::ptrdiff_t(at), n, d.begin() + 2);
    ASSERT_TRUE(c->ask(pclink::frame(17, d))) << p;
  }
  Bytes end(6);
  byteio::put_u16be(end.data(), uint16_t(count - 1));
  byteio::put_u32be(end.data() + 2, sum);
  ASSERT_TRUE(c->post(pclink::frame(18, end)));
  // {18, 2} writing started comes first, then the first block's {31, 512, 0}.
  bool progress = false;
  for (int i = 0; i < 4 && !progress; ++i) {
    const auto a = c->await(10000);
    progress = a && a->size() > 4 && (*a)[4] == 31;
  }
  ASSERT_TRUE(progress) << console();
  board_.stopProgram(servo_, SIGKILL);
  auto temporaries = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(board_.workDir()))
      if (e.path().filename().string().starts_with(".download.")) out.push_back(e.path().filename().string());
    return out;
  };
  ASSERT_EQ(temporaries().size(), 1u) << "the cut left its file";
  EXPECT_EQ(readFile("work/HMI0.hmi"), old) << "the old project stays";

  // The next start: the segment of the killed servo goes, a new one comes.
  seg_.reset();
  att_.reset();
  ::shmctl(shmid_, IPC_RMID, nullptr);
  ::semctl(semid_, 0, IPC_RMID);
  shmid_ = semid_ = -1;
  startServo();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(temporaries().empty()) << console();
  EXPECT_EQ(consoleCount("left by a cut transfer, removed"), 1u) << console();
  EXPECT_EQ(readFile("work/HMI0.hmi"), old);
  ASSERT_TRUE(waitFor([&] { return runningAnew(0, 0); }, 20s)) << console();
  EXPECT_TRUE(datahubAnswersOn(demo_port));
}

}  // namespace
}  // namespace servo_transfer_test
