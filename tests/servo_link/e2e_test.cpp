// The panel end to end: servo boots the real datahub and gui with the demo project, and the pclink
// tool and client talk to it over UDP, the serial port and the USB device link. The frame buffer is
// compared with the demo's start screen and the download screen drawn from the rules, and dumped
// to PNG files for a person.
#include "platform/board.h"
#include "servo/fb.h"
#include "shared/pclink_word.h"
#include "tests/servo_link/link_fixture.h"
#include "tests/support/demo_screen.h"
#include "tools/board/board_tool.h"

namespace servo_link_test {
namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;

// The launcher's mode screen: white, one line of 8x8 glyphs at (width/16 + 8, height/2 - 20), each
// glyph's row byte shown from bit 7 in its second column on.
std::vector<uint16_t> modeScreen(int width, int height, std::string_view line) {
  std::vector<uint16_t> px(size_t(width) * size_t(height), kWhite);
  const int x0 = width / 16, y0 = height / 2 - 20;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto& glyph = servo::fontdata_8x8[uint8_t(line[i])];
    const int gx = x0 + 8 * int(i + 1);
    for (int r = 0; r < 8; ++r)
      for (int c = 1; c < 8; ++c)
        if ((glyph[size_t(r)] >> (8 - c)) & 1) px[size_t(y0 + r) * size_t(width) + size_t(gx + c)] = kBlack;
  }
  return px;
}

class EndToEnd : public ServoLink {
 protected:
  ProgramRun::Result tool(std::vector<std::string> args) {
    std::vector<std::string> argv{PCLINK_PROGRAM, "--udp", "127.0.0.1:" + std::to_string(udp_port_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProgramRun::run(argv);
  }
  static std::string value(const std::string& out, const std::string& key) {
    const size_t at = out.find(key + " ");
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 1;
    return out.substr(begin, out.find('\n', begin) - begin);
  }
  std::vector<uint16_t> frame() const { return screenPixels(kWidth, kHeight); }
  void dump(const std::string& name) const { dumpScreen(SCREEN_DUMP_DIR, name); }
  // A handshake stops both programs and shows the download screen; the end brings them back.
  void handshakeAndEnd(pclink::Client& c, const char* over) {
    const pid_t gui = guiPid(), datahub = datahubPid();
    ASSERT_EQ(c.askStatus(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord)), 2) << over;
    EXPECT_TRUE(waitFor([&] { return gone(gui) && gone(datahub); }, 10s)) << over << "\n" << console();
    EXPECT_TRUE(waitFor([&] { return frame() == download_; }, 10s)) << over;
    ASSERT_EQ(c.askStatus(pclink::frame(15)), 1) << over;
    EXPECT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 20s)) << over << "\n" << console();
  }
  void expectIdentity(const std::optional<pclink::Identity>& id, const char* over) const {
    ASSERT_TRUE(id) << over;
    EXPECT_EQ(Bytes(id->version.begin(), id->version.end()), fileBytes("dev/eeprom", 0, 12)) << over;
    EXPECT_EQ(Bytes(id->display.begin(), id->display.end()), fileBytes("dev/eeprom", 200, 8)) << over;
  }

  // The new gui paints the demo's start screen.
  void expectStartScreen(const char* when) {
    std::vector<uint16_t> got;
    EXPECT_TRUE(waitFor(
        [&] {
          got = frame();
          test_support::loadLampAsIn(got, start_);  // the lamp shows the panel's own load
          return got == start_;
        },
        20s))
        << when << ": " << test_support::firstDifference(got, start_, kWidth);
  }

  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;
  std::vector<uint16_t> download_ = modeScreen(kWidth, kHeight, "DOWNLOAD/SIM MODE");
  std::vector<uint16_t> start_ = test_support::demoStartScreen();
};

TEST_F(EndToEnd, ThePanelAnswersThePcOverUdpSerialAndUsb) {
  makeBoard();
  const uint16_t datahub_port = test_support::freeLoopbackPort();
  const auto demo = ProgramRun::run({DEMO_PROJECT, board_.workDir() + "/HMI0.hmi", "--datahub-port",
                                     std::to_string(datahub_port), "--ports", "2", "--screens-only"});
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  for (const char* drv : {"drv_p0.so", "drv_p1.so"}) install(SIM_DRIVER, drv);
  install(DATAHUB_PROGRAM, "datahub");
  install(GUI_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(waitFor([&] { return runningAnew(0, 0); }, 20s)) << console();
  expectStartScreen("boot");
  dump("start.png");
  EXPECT_EQ(seg_->datahubPort(), datahub_port) << "the demo project is published";

  // The identity of the EEPROM.
  auto r = tool({"info"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(value(r.out, "eeprom-0-11"), pclink::hex(fileBytes("dev/eeprom", 0, 12))) << r.out;
  EXPECT_EQ(value(r.out, "eeprom-200-207"), pclink::hex(fileBytes("dev/eeprom", 200, 8))) << r.out;
  EXPECT_EQ(value(r.out, "gui"), "2000") << r.out;

  // A wrong connection word changes nothing: gui keeps running with its pid.
  const pid_t gui = guiPid(), datahub = datahubPid();
  writeFile("wrong.word", "Wr0ng\n");
  r = tool({"--word-file", board_.path("wrong.word"), "download"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "status 0\n");
  EXPECT_EQ((r.out + r.err + console()).find("Wr0ng"), std::string::npos) << "the word is never shown";
  std::this_thread::sleep_for(1200ms);
  EXPECT_FALSE(gone(gui));
  EXPECT_EQ(guiPid(), gui);
  EXPECT_EQ(console().find("enter downloading mode"), std::string::npos);

  // The handshake stops gui and datahub and shows the download screen.
  writeFile("right.word", std::string(kDefaultPcLinkWord) + "\n");
  r = tool({"--word-file", board_.path("right.word"), "download"});
  EXPECT_EQ(r.out, "status 2\n") << r.err;
  EXPECT_TRUE(waitFor([&] { return gone(gui) && gone(datahub); }, 10s)) << console();
  EXPECT_TRUE(waitFor([&] { return guiPid() == 0 && datahubPid() == 0; }, 5s)) << "slots cleared";
  EXPECT_TRUE(waitFor([&] { return frame() == download_; }, 10s));
  dump("download.png");

  // The end brings both back with new pids.
  r = tool({"end"});
  EXPECT_EQ(r.out, "status 1\n") << r.err;
  EXPECT_TRUE(waitFor([&] { return runningAnew(gui, datahub); }, 20s)) << console();
  expectStartScreen("after the end");
  dump("after_end.png");

  // The same over the serial port and the USB device link, once servo has the link open.
  ASSERT_TRUE(waitFor(
      [&] { return text("log/ioctl.log").find("/dev/ttygserial 0x7f01") != std::string::npos; }, 10s));
  std::vector<std::pair<std::unique_ptr<pclink::Client>, const char*>> links;
  links.emplace_back(serial(), "serial");
  links.emplace_back(usb(), "usb");
  for (auto& [client, over] : links) {
    expectIdentity(pclink::decodeInfo(client->ask(pclink::frame(3)).value_or(Bytes{})), over);
    handshakeAndEnd(*client, over);
  }

  // The reboot is recorded, not done.
  r = tool({"reboot"});
  EXPECT_EQ(r.out, "status 1\n") << r.err;
  EXPECT_TRUE(waitFor([&] { return text("log/commands.log").find("reboot\n") != std::string::npos; }, 5s));
}

}  // namespace
}  // namespace servo_link_test
