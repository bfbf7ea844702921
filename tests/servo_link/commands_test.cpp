// The command set through the project's own PC-side client against the real servo on a board
// folder. "No answer" is shown by a probe: the link takes one UDP frame per loop turn in order, so
// when the probe's answer comes and nothing came before it, the frame before it was not answered.
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/board.h"
#include "platform/storage.h"
#include "shared/byteio.h"
#include "shared/md5.h"
#include "shared/pclink_frame.h"
#include "shared/pclink_word.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "tests/servo_link/link_fixture.h"

namespace servo_link_test {
namespace {

constexpr std::string_view kWord = kDefaultPcLinkWord;
// The probe has to be a code no tested request uses, because unanswered() tells probe answers from
// other frames by this code alone. Command 65 carries no data and answers status 1.
constexpr uint8_t kProbe = 65;

// Gives the digest in the hex form that the pclink_word_md5 setting holds, so a test can configure
// a word of its own.
std::string md5Hex(std::string_view text) {
  uint8_t d[kMd5DigestSize];
  get_md5_hash(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), d);
  return pclink::hex(d);
}

// The request without its last data byte.
Bytes cut(const Bytes& request) {
  // A frame is five bytes of head, the data and one sum byte, so end() - 2 leaves out the sum and
  // the last data byte. Building the frame anew gives it a matching length and sum; what is tested
  // is then a well-formed frame that is too short for its command, not a damaged one. The request
  // must carry at least one data byte, or the range would end before it begins.
  const Bytes data(request.begin() + PcLinkFrame::kDataOffset, request.end() - 2);
  return pclink::frame(request[PcLinkFrame::kCommandOffset], data);
}

// Starts from the launcher's default record and changes the two fields the port tests look at, so
// that the other fields stay the same on the way out and back.
ComPortRecord record(uint8_t device, uint8_t mode, uint16_t driver) {
  ComPortRecord r = ComPortRecord::launcherDefault(device);
  r.workingMode = mode;
  r.driverNo = driver;
  return r;
}

// Every test gets its own board folder and a freshly started servo, with one UDP client already
// open. Servo is still outside download mode then; tests that need protocol 2 call connect()
// first.
class Commands : public ServoLink {
 protected:
  void SetUp() override {
    makeBoard();
    // A fatal assertion inside a helper returns from that helper alone, so the result is checked
    // after each step. Without this, servo would be started on a half-made board.
    if (HasFatalFailure()) return;
    startServo();
    if (HasFatalFailure()) return;
    client_ = udp(3000);
    ASSERT_TRUE(client_);
  }
  // Puts the panel into download mode (fast loop turns, protocol 2).
  void connect() {
    // Status 2 is the answer to protocol 2. It does not show that the mode has been entered, so
    // the console line is awaited as well.
    ASSERT_EQ(client_->askStatus(pclink::handshakeRequest(1, 2, kWord)), 2);
    ASSERT_TRUE(consoleHas("enter downloading mode", 10s)) << console();
  }
  // True when `request` got no answer: a probe sent behind it is answered and nothing but probe
  // answers (of a repeated probe) came before.
  bool unanswered(const Bytes& request) {
    // The client's list of dropped frames keeps what earlier calls left there. Remembering its
    // size limits the check to frames that came in after this request was posted.
    const size_t before = client_->dropped().size();
    // A request that could not be sent must not count as unanswered. The same holds for a probe
    // without an answer: it gives false, so a servo that has stopped cannot pass as one that
    // ignored the request.
    if (!client_->post(request)) return false;
    const auto probe = client_->ask(pclink::frame(kProbe));
    const auto& dropped = client_->dropped();
    return probe && std::all_of(dropped.begin() + std::ptrdiff_t(before), dropped.end(),
                                [](const Bytes& f) { return f[PcLinkFrame::kCommandOffset] == kProbe; });
  }
  std::optional<uint8_t> status(const Bytes& request) { return client_->askStatus(request); }
  // Turns a missing answer into an empty frame, so callers have to check the size before they
  // index into the result.
  Bytes ask(const Bytes& request) { return client_->ask(request).value_or(Bytes{}); }
  bool exists(const std::string& work_name) const { return fs::exists(board_.workDir() + "/" + work_name); }

  std::unique_ptr<pclink::Client> client_;
};

// Runs through the modes one after another: each handshake is followed by command 15, and the next
// case waits until datahub and gui have been launched again. The status follows the protocol, not
// the mode: 1 gives 1, 2 gives 2 and 3 gives 4.
TEST_F(Commands, HandshakesAnswerByProtocolAndEndRelaunches) {
  struct Case {
    uint8_t code;
    uint8_t protocol;
    uint8_t status;
    const char* mode;
  } cases[] = {
      {1, 1, 1, "enter downloading mode"}, {1, 2, 2, "enter downloading mode"},
      {1, 3, 4, "enter downloading mode"}, {2, 1, 1, "enter simulation mode"},
      {2, 2, 2, "enter simulation mode"},
  };
  for (const Case& c : cases) {
    // The same lines are printed again in later cases, so finding one proves nothing. The counts
    // are taken before the handshake, and the waits below look for a higher number.
    const size_t entered = consoleCount(c.mode), launched = consoleCount("Launch datahub & gui");
    EXPECT_EQ(status(pclink::handshakeRequest(c.code, c.protocol, kWord)), c.status) << int(c.protocol);
    EXPECT_TRUE(waitFor([&] { return consoleCount(c.mode) > entered; }, 10s)) << console();
    EXPECT_EQ(status(pclink::frame(15)), 1);
    EXPECT_TRUE(waitFor([&] { return consoleCount("Launch datahub & gui") > launched; }, 10s)) << console();
  }
  EXPECT_NE(console().find("command=1, status=1"), std::string::npos) << "code and transport are printed";
}

TEST_F(Commands, OnlyTheConnectionWordOfTheSettingIsTaken) {
  const std::string other = "Zz9Qq";
  // SetUp has already started servo, so the setting must take effect from a file written while it
  // runs. From here on the default word is a wrong one.
  writeFile("work/panel.conf", "# the PC link's word\npclink_word_md5=" + md5Hex(other) + "\n");
  writeFile("work/macro_1.so", "m");
  struct Case {
    Bytes request;
    uint8_t code;
  } refused[] = {
      {pclink::handshakeRequest(1, 2, kWord), 1},   {pclink::handshakeRequest(2, 2, kWord), 2},
      {pclink::handshakeRequest(7, 2, kWord), 7},   {pclink::handshakeRequest(10, 2, kWord), 10},
      {pclink::deleteAllRequest(42, kWord), 42},    {pclink::deleteAllRequest(47, kWord), 47},
      {pclink::deleteDriversRequest(0, kWord), 43},
  };
  for (const Case& c : refused) {
    // The refusal is compared as a whole frame: the request's own code with status 0. For
    // handshakes that code is the first argument of handshakeRequest; deleteDriversRequest is
    // answered as 43.
    const auto a = client_->ask(c.request);
    ASSERT_TRUE(a) << int(c.code);
    const auto refusal = PcLinkFrame::standardAnswer(c.code, 0);
    EXPECT_EQ(*a, Bytes(refusal.begin(), refusal.end()));
    // Exactly one answer: the probe behind it finds nothing else.
    EXPECT_TRUE(unanswered(pclink::frame(0xEE))) << int(c.code);
  }
  std::this_thread::sleep_for(1200ms);  // two idle turns: any mode change would show
  for (const char* mode : {"enter downloading mode", "enter simulation mode", "SETUP: lauch gui"})
    EXPECT_EQ(console().find(mode), std::string::npos) << mode;
  // Code 7 with the right word records a reboot, as the end of this test shows, so an empty search
  // here means that the refused one did nothing. The macro file does the same for command 42.
  EXPECT_EQ(text("log/commands.log").find("reboot"), std::string::npos);
  EXPECT_TRUE(exists("macro_1.so"));
  // The configured word must not show up in the console output, not even after refused attempts.
  EXPECT_EQ(console().find(other), std::string::npos);
  // The word of the setting is taken.
  EXPECT_EQ(status(pclink::handshakeRequest(1, 1, other)), 1);
  EXPECT_TRUE(consoleHas("enter downloading mode", 10s)) << console();
  EXPECT_EQ(status(pclink::handshakeRequest(7, 1, other)), 1);
  EXPECT_TRUE(waitFor([&] { return text("log/commands.log").find("reboot") != std::string::npos; }, 5s));
}

TEST_F(Commands, PortsArePublishedWithoutThePcLinkAndCutToSeven) {
  connect();
  const std::vector<ComPortRecord> three{record(0, 0, 1), record(2, ComPortRecord::kModePcLink, 0),
                                         record(1, 1, 7)};
  // The middle record is the PC link's own port. It has to be missing from the published list,
  // while the other two keep their order.
  EXPECT_EQ(status(pclink::setPortsRequest(5000, three)), 1);
  auto ports = pclink::decodePorts(ask(pclink::frame(9)));
  ASSERT_TRUE(ports);
  EXPECT_EQ(ports->datahub_port, 5000);
  EXPECT_EQ(ports->records, (std::vector{three[0], three[2]}));
  // The port number is checked in the shared segment too, since command 9 alone would show only
  // what servo reports about itself.
  EXPECT_EQ(seg_->datahubPort(), 5000);
  EXPECT_TRUE(consoleHas("com1 422 mode", 5s)) << "line drivers switched by the records";

  std::vector<ComPortRecord> nine;
  for (uint8_t i = 0; i < 9; ++i) nine.push_back(record(i, 0, uint16_t(10 + i)));
  EXPECT_EQ(status(pclink::setPortsRequest(5001, nine)), 1);
  ports = pclink::decodePorts(ask(pclink::frame(9)));
  ASSERT_TRUE(ports);
  // Of nine records the first seven stay, numbers 10 to 16, and the request is still answered with
  // 1 instead of being refused.
  EXPECT_EQ(ports->records, std::vector(nine.begin(), nine.begin() + 7));

  // The records must end before the sum: one byte short of two records is no command.
  Bytes short_request = pclink::setPortsRequest(5002, std::vector{nine[0], nine[1]});
  short_request = cut(short_request);
  EXPECT_TRUE(unanswered(short_request));
  ports = pclink::decodePorts(ask(pclink::frame(9)));
  ASSERT_TRUE(ports);
  // The request cut short carried port 5002. Reading 5001 shows that nothing of it was applied,
  // not even the port, which lies before the incomplete record.
  EXPECT_EQ(ports->datahub_port, 5001);
}

TEST_F(Commands, NetworkSettingsGoToTheEepromAndTheAddressWords) {
  EXPECT_EQ(status(pclink::setIpRequest({192, 168, 7, 9}, 4999)), 1);
  EXPECT_EQ(fileBytes("dev/eeprom", 164, 4), (Bytes{192, 168, 7, 9}));
  // Port 4999 is 0x1387 and is stored low byte first, as 0x87 0x13. The answer to command 33
  // further down carries the same port high byte first.
  EXPECT_EQ(fileBytes("dev/eeprom", 178, 2), (Bytes{0x87, 0x13}));
  // LW 10030-10033: fourth octet first; LW 10034 the port.
  EXPECT_EQ(fileBytes("dev/sram-mmap", SramMap::kIpOctets, 10),
            (Bytes{9, 0, 7, 0, 168, 0, 192, 0, 0x87, 0x13}));
  EXPECT_EQ(fileBytes("dev/sram-mmap", SramMap::kNetBlock + 20, 4), (Bytes{192, 168, 7, 9})) << "SRAM copy";
  EXPECT_EQ(status(pclink::setMacRequest({0x02, 0x11, 0x22, 0x33, 0x44, 0x55})), 1);
  EXPECT_EQ(status(pclink::setMaskRequest({255, 255, 0, 0})), 1);
  // Status 1 here only means that the command was taken. The MAC and mask are read from the EEPROM
  // after this request, so a stray write to either would show.
  EXPECT_EQ(status(pclink::frame(32, Bytes{9, 1, 2, 3, 4})), 1) << "an unknown kind changes nothing";
  EXPECT_EQ(fileBytes("dev/eeprom", 144, 6), (Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(fileBytes("dev/eeprom", 172, 4), (Bytes{255, 255, 0, 0}));

  // Command 33 takes the kind to read: 1 for the address, 2 for the MAC, 3 for the mask. The 13
  // bytes are the head of five, the kind, six value bytes and the sum. An address fills the six
  // with four octets and the port, a mask with four octets and two zeros.
  const Bytes ip = ask(pclink::frame(33, Bytes{1}));
  ASSERT_EQ(ip.size(), 13u);
  EXPECT_EQ(Bytes(ip.begin() + 5, ip.begin() + 12), (Bytes{1, 192, 168, 7, 9, 0x13, 0x87}));
  const Bytes mac = ask(pclink::frame(33, Bytes{2}));
  ASSERT_EQ(mac.size(), 13u);
  EXPECT_EQ(Bytes(mac.begin() + 6, mac.begin() + 12), (Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  const Bytes mask = ask(pclink::frame(33, Bytes{3}));
  ASSERT_EQ(mask.size(), 13u);
  EXPECT_EQ(Bytes(mask.begin() + 6, mask.begin() + 12), (Bytes{255, 255, 0, 0, 0, 0}));
}

TEST_F(Commands, RecipeAreaEndsAtTheSramSizeIn64Bits) {
  const Bytes size_answer = ask(pclink::frame(40));
  ASSERT_EQ(size_answer.size(), 11u);
  const uint32_t size = byteio::get_u32be(size_answer.data() + 6);
  const uint32_t sram = byteio::get_u32le(readFile("dev/eeprom").data() + SramMap::kHwSramSize);
  // The recipe area starts 1024 bytes into the SRAM, so its size is the SRAM size less 1024, and
  // recipe offset size - 4 is SRAM offset sram - 4.
  ASSERT_EQ(size, sram - 1024);
  // Reads answer only once the PC said its protocol.
  EXPECT_TRUE(unanswered(pclink::readRecipeRequest(0, 4)));
  connect();

  const Bytes data{0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(status(pclink::writeRecipeRequest(size - 4, data)), 1) << "ends exactly at the SRAM size";
  EXPECT_EQ(fileBytes("dev/sram-mmap", sram - 4, 4), data);
  // Five bytes from size - 4 end at size + 1. Status 240 refuses the whole write, also the four
  // bytes that would still fit; the read below finds the earlier data unchanged.
  EXPECT_EQ(status(pclink::writeRecipeRequest(size - 4, Bytes{1, 2, 3, 4, 5})), 240) << "one byte past";
  // 0xFFFFFC00 plus the 1024 bytes in front of the area is 0x100000000, which is 0 in 32 bits. A
  // bounds check done in 32 bits would let this through and write over the start of the SRAM.
  EXPECT_EQ(status(pclink::writeRecipeRequest(0xFFFFFC00, data)), 240) << "wraps to 0 in 32 bits";
  EXPECT_EQ(fileBytes("dev/sram-mmap", 0, 4), fileBytes("dev/eeprom", 0, 4)) << "nothing written at SRAM 0";

  const Bytes read = ask(pclink::readRecipeRequest(size - 4, 4));
  // The 15 bytes are the head of five, a status, the offset in four bytes, the four data bytes and
  // the sum. That makes 11 bytes besides the data, hence 3011 for the read of 3000 below.
  ASSERT_EQ(read.size(), 15u);
  EXPECT_EQ(read[5], 1);
  EXPECT_EQ(byteio::get_u32be(read.data() + 6), size - 4);
  EXPECT_EQ(Bytes(read.begin() + 10, read.begin() + 14), data);
  EXPECT_EQ(status(pclink::readRecipeRequest(size - 4, 5)), 240);
  EXPECT_EQ(status(pclink::readRecipeRequest(0xFFFFFC00, 4)), 240);
  // A longer read comes whole.
  EXPECT_EQ(status(pclink::writeRecipeRequest(100, Bytes(3000, 0x5A))), 1);
  const Bytes big = ask(pclink::readRecipeRequest(100, 3000));
  ASSERT_EQ(big.size(), 3011u);
  EXPECT_EQ(Bytes(big.begin() + 10, big.end() - 1), Bytes(3000, 0x5A));
}

TEST_F(Commands, FileListsTakeTheirBoundsOrTheDefaultsAndStopAtAThousand) {
  for (const char* name :
       {"macro_3.so", "macro_12.so", "macro_x.so", "macro_.so", "font_5.ttf", "xmacro_4.so"})
    writeFile(std::string("work/") + name, "f");
  // A multiset keeps repeated numbers, so a file listed twice makes the comparison fail. The order
  // of the list is left open.
  auto numbers = [&](const Bytes& request) {
    auto l = pclink::decodeList(ask(request));
    EXPECT_TRUE(l);
    return l ? std::multiset<uint16_t>(l->begin(), l->end()) : std::multiset<uint16_t>{};
  };
  // A 9-byte frame carries no bounds: lowest 0, at most 1024.
  const Bytes nine = pclink::frame(24, Bytes{0, 5, 0});
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(numbers(nine), (std::multiset<uint16_t>{3, 12}));
  // The pair is the lowest number and the largest count, not a range. With 5 and 10, macro_3 falls
  // below the lowest number, while macro_12 is listed although 12 is more than 10.
  EXPECT_EQ(numbers(pclink::listRequest(24, std::pair{uint16_t(5), uint16_t(10)})),
            (std::multiset<uint16_t>{12}));
  EXPECT_EQ(numbers(pclink::listRequest(24, std::pair{uint16_t(0), uint16_t(1)})).size(), 1u);
  EXPECT_EQ(numbers(pclink::listRequest(25, std::nullopt)), (std::multiset<uint16_t>{5}));

  for (int i = 0; i < 1200; ++i) writeFile("work/font_" + std::to_string(1000 + i) + ".ttf", "");
  connect();
  // The 1200 new fonts are numbered 1000 to 2199. A request for 1100 of them and one with the
  // default of 1024 both end at 1000 entries.
  const auto many = numbers(pclink::listRequest(25, std::pair{uint16_t(0), uint16_t(1100)}));
  EXPECT_EQ(many.size(), 1000u);
  // As a set the list still has 1000 members, so no number was repeated to fill it up.
  EXPECT_EQ(std::set<uint16_t>(many.begin(), many.end()).size(), 1000u);
  EXPECT_EQ(numbers(pclink::listRequest(25, std::nullopt)).size(), 1000u);
}

TEST_F(Commands, FileSizesComeOnlyForPlainNamesOfTheWorkingDirectory) {
  writeFile("work/data.bin", std::string(1234, 'd'));
  // This file lies outside the working directory and has 99 bytes. If a name could reach it, the
  // size would come back as 99 and not as 0.
  writeFile("x", std::string(99, 'x'));
  fs::create_directories(board_.workDir() + "/folder");
  auto size = [&](std::string_view name) {
    const Bytes a = ask(pclink::fileSizeRequest(name));
    EXPECT_EQ(a.size(), 22u) << name;
    // The value for a malformed answer differs from 0, since 0 is the expected size of the refused
    // names and would hide the failure.
    return a.size() == 22 ? byteio::get_u32be(a.data() + 5) : 0xFFFFFFFFu;
  };
  EXPECT_EQ(size("data.bin"), 1234u);
  EXPECT_EQ(size("../x"), 0u);
  EXPECT_EQ(size(board_.path("x")), 0u);
  EXPECT_EQ(size("missing"), 0u);
  EXPECT_EQ(size("folder"), 0u);
  EXPECT_EQ(size(""), 0u);
}

TEST_F(Commands, DeletionsRemoveTheirFilesWithTheRightWord) {
  for (const char* name : {"macro_1.so", "macro_2.so", "font_1.ttf", "drv_p1.so", "drv_p3.so",
                           "sim_drv_p7.so", "sim_drv_p2.so", "other.so"})
    writeFile(std::string("work/") + name, "f");
  EXPECT_EQ(status(pclink::deleteAllRequest(42, "wrong")), 0);
  EXPECT_EQ(status(pclink::deleteDriversRequest(3, "wrong")), 0);
  EXPECT_EQ(status(pclink::deleteAllRequest(47, "wrong")), 0);
  EXPECT_TRUE(exists("macro_1.so") && exists("drv_p3.so") && exists("font_1.ttf"));

  EXPECT_EQ(status(pclink::deleteAllRequest(42, kWord)), 1);
  EXPECT_FALSE(exists("macro_1.so") || exists("macro_2.so"));
  // One driver number removes two files: drv_p3.so and the simulation driver four numbers higher,
  // sim_drv_p7.so. The other drivers, sim_drv_p2.so among them, must stay.
  EXPECT_EQ(status(pclink::deleteDriversRequest(3, kWord)), 1);
  EXPECT_FALSE(exists("drv_p3.so") || exists("sim_drv_p7.so"));
  EXPECT_TRUE(exists("drv_p1.so") && exists("sim_drv_p2.so"));
  EXPECT_EQ(status(pclink::deleteAllRequest(47, kWord)), 1);
  EXPECT_FALSE(exists("font_1.ttf"));
  EXPECT_TRUE(exists("other.so"));
  EXPECT_NE(console().find("drv_p3.so\n"), std::string::npos) << "each name removed is printed";
  // A removal that fails is reported.
  fs::create_directories(board_.workDir() + "/macro_9");
  // The folder cannot be removed like a file, and the failure gives 255, which is distinct from
  // the 0 for a wrong word.
  EXPECT_EQ(status(pclink::deleteAllRequest(42, kWord)), 255);
}

TEST_F(Commands, ClockLogWordVersionsAndDisplay) {
  EXPECT_EQ(status(pclink::frame(46, Bytes{0x12, 0x34})), 1);
  // The two data bytes are taken high byte first: 0x12 0x34 becomes the word 0x1234.
  EXPECT_EQ(seg_->lw(sysreg::kLwClearHistory), 0x1234);

  // The clock is set and copied to the hardware clock; no answer.
  EXPECT_TRUE(unanswered(pclink::setClockRequest(2031, 2, 3, 4, 5, 6)));
  // No waiting is needed here: the probe inside unanswered() was answered after the clock request
  // had been handled, so the log is already written. A valid clock and month 13 are both silent,
  // and only this log tells them apart.
  EXPECT_NE(text("log/clock.log").find("2031-02-03 04:05:06"), std::string::npos) << text("log/clock.log");
  EXPECT_NE(text("log/commands.log").find("hwclock -w"), std::string::npos);
  EXPECT_TRUE(unanswered(pclink::setClockRequest(2031, 13, 3, 4, 5, 6)));
  EXPECT_EQ(text("log/clock.log").find("2031-13"), std::string::npos);

  EXPECT_EQ(status(pclink::setVersionRequest(1, 0x01020304)), 1);
  EXPECT_EQ(status(pclink::setVersionRequest(2, 0x0A0B0C0D)), 1);
  EXPECT_EQ(status(pclink::setVersionRequest(4, 2345)), 1);
  // Versions 1 and 2 lie next to each other from offset 200, each low byte first. The number 2345
  // is 0x0929 and goes to offset 6 as 0x29 0x09.
  EXPECT_EQ(fileBytes("dev/eeprom", 200, 8), (Bytes{4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(fileBytes("dev/eeprom", 6, 2), (Bytes{0x29, 0x09}));
  const auto id = pclink::decodeInfo(ask(pclink::frame(3)));
  ASSERT_TRUE(id);
  EXPECT_EQ(Bytes(id->display.begin(), id->display.end()), fileBytes("dev/eeprom", 200, 8));
  EXPECT_EQ(Bytes(id->version.begin(), id->version.end()), fileBytes("dev/eeprom", 0, 12));

  EXPECT_EQ(status(pclink::frame(41, Bytes{7})), 1);
  // One data byte is stored as a 16-bit word, so 7 becomes 7, 0.
  EXPECT_EQ(fileBytes("dev/eeprom", 218, 2), (Bytes{7, 0}));
  EXPECT_EQ(status(pclink::frame(65)), 1);
  EXPECT_EQ(status(pclink::frame(68)), 1);
  EXPECT_EQ(status(pclink::frame(69)), 1);
  EXPECT_EQ(status(pclink::frame(11)), 1);
  const auto lpt = pclink::decodeDrivers(ask(pclink::frame(8)));
  ASSERT_TRUE(lpt);
  EXPECT_EQ((*lpt)[0], 0x00020001u) << "16-bit 1 then 16-bit 2";
}

TEST_F(Commands, SetupNeedsTheWord) {
  EXPECT_EQ(status(pclink::handshakeRequest(10, 2, "wrong")), 0);
  EXPECT_EQ(status(pclink::handshakeRequest(10, 2, kWord)), 1);
  EXPECT_TRUE(consoleHas("SETUP: lauch gui with 1 mode ", 10s)) << console();
}

TEST_F(Commands, PassThroughRelaysBetweenUdpAndASecondTerminal) {
  // The simulated terminal has to exist before the request, because servo opens the device port on
  // entering the mode.
  device_master_ = board::sim::open_serial_pty("/dev/ttyS1");  // device 0
  ASSERT_GE(device_master_, 0);
  ComPortRecord pc = ComPortRecord::launcherDefault(2);
  pc.workingMode = 15;  // the PC is on UDP
  pc.baud = 115200;
  ComPortRecord device = ComPortRecord::launcherDefault(0);
  EXPECT_EQ(status(pclink::directRequest(pc, device)), 1);
  ASSERT_TRUE(consoleHas("enter straight mode", 10s)) << console();
  EXPECT_NE(console().find(" CMD_ENT_DIRECT_COM*****:2,0"), std::string::npos) << console();

  // Device to PC: raw bytes in a datagram. The console line comes before servo opens the device
  // port and flushes its input, so the device repeats its bytes until the PC sees them.
  const Bytes from_device{0x41, 0x42, 0x43};
  Bytes got;
  ASSERT_TRUE(waitFor(
      [&] {
        if (::write(device_master_, from_device.data(), from_device.size()) != 3) return false;
        client_->transport().receive(got, 300);
        return got.size() >= 3;
      },
      10s));
  // Repeated writes may arrive joined in one datagram, for example as 6 or 9 bytes. What counts is
  // that whole groups of three come through unchanged.
  ASSERT_EQ(got.size() % from_device.size(), 0u);
  for (size_t i = 0; i < got.size(); i += from_device.size())
    EXPECT_EQ(Bytes(got.begin() + long(i), got.begin() + long(i + 3)), from_device);
  // PC to device.
  const Bytes from_pc{0x01, 0x02, 0x03, 0x04};
  // Sent through the transport and not as a request, since bytes are relayed here without a frame
  // around them.
  ASSERT_TRUE(client_->transport().send(from_pc));
  Bytes at_device(16);
  ssize_t n = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        pollfd p{device_master_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) return false;
        n = ::read(device_master_, at_device.data(), at_device.size());
        return n > 0;
      },
      10s));
  at_device.resize(size_t(n));
  EXPECT_EQ(at_device, from_pc);

  const size_t launched = consoleCount("Launch datahub & gui");
  // Command 67 is still recognised between relayed bytes; it ends the mode and brings datahub and
  // gui back.
  EXPECT_EQ(status(pclink::frame(67)), 1);
  EXPECT_TRUE(waitFor([&] { return consoleCount("Launch datahub & gui") > launched; }, 10s)) << console();
}

TEST_F(Commands, PackagesOpenOnlyFromTheFifoBelowAMountedMedium) {
  writeFile("media/sda1/pkgs/demo.pkg", "PKG");
  writeFile("secret.pkg", "S");
  fs::create_symlink(board_.path("secret.pkg"), board_.path("media/sda1/pkgs/out.pkg"));
  writeFile("proc/partitions", "major minor  #blocks  name\n   8        1    1000000 sda1\n");
  fs::create_directories(board_.path("disk/usb1"));
  // The medium has to be mounted and listed among the partitions first. Refusals all give status
  // 0, so the successful load at the end, with the same root, shows that they were not caused by a
  // missing mount.
  ASSERT_EQ(board::mount("/dev/sda1", "/disk/usb1", "vfat", 0, ""), 0);
  auto gui = fifo();
  ASSERT_TRUE(gui);
  auto load = [&](pclink::Client& c, const std::string& root, const std::string& tail) {
    return c.askStatus(pclink::loadPackageRequest(2, "sda1", tail, root));
  };
  EXPECT_EQ(load(*gui, "/disk/usb1", "/pkgs/missing.pkg"), 0);
  // The three steps up lead from pkgs to the root of the board, where secret.pkg really exists.
  // The refusal is therefore about the path and not about a missing file.
  EXPECT_EQ(load(*gui, "/disk/usb1", "/pkgs/../../../secret.pkg"), 0);
  EXPECT_EQ(load(*gui, "/disk/usb1", "/pkgs/out.pkg"), 0) << "a link that leaves the medium";
  EXPECT_EQ(load(*gui, "/disk/usb1/pkgs/..", "/pkgs/demo.pkg"), 0) << "the root is one of the mount points";
  EXPECT_EQ(load(*gui, "/disk/usb1", "/pkgs"), 0) << "a folder is no package";
  EXPECT_EQ(load(*client_, "/disk/usb1", "/pkgs/demo.pkg"), 0) << "only gui asks, over the FIFO";
  // Gives servo time for idle turns, so that a refused request that was queued all the same would
  // show its mode line.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(console().find("enter ldprj mode"), std::string::npos) << console();

  EXPECT_EQ(load(*gui, "/disk/usb1", "/pkgs/demo.pkg"), 1);
  EXPECT_TRUE(consoleHas("enter ldprj mode", 10s)) << console();
  // Three bytes hold no project: each load fails, and after three more tries the panel relaunches.
  EXPECT_TRUE(consoleHas("LOAD PKG ERROR!", 20s)) << console();
  EXPECT_EQ(consoleCount("project 2: not in the package"), 4u);
}

// 2,000 junk datagrams in front of a request, as a faulty or hostile host on the network sends
// them: the turn that reads them drops them all and answers the request behind them, where one
// datagram a turn at two turns a second kept the link deaf for minutes.
TEST_F(Commands, JunkDatagramsDoNotHoldUpTheRequestBehindThem) {
  const int junk = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(junk, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(udp_port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const Bytes noise(16, 0xEE);
  for (int i = 0; i < 2000; ++i)
    ::sendto(junk, noise.data(), noise.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(junk);
  // The burst fills the socket's buffer, which drops what comes while it is full: the request is
  // sent again every 250 ms, for 3 s at most (loosely: the next turn is at most 500 ms away).
  auto client = udp(250, 12);
  ASSERT_TRUE(client);
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_TRUE(pclink::decodeInfo(client->ask(pclink::frame(3)).value_or(Bytes{}))) << console();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  std::printf("info answered %.3f s after 2,000 junk datagrams\n", seconds);
  // Shows that junk frames did reach servo and were rejected there; otherwise a quick answer would
  // prove nothing.
  EXPECT_TRUE(consoleHas("UDP PACKAGE ERROR", 1s));
}

TEST_F(Commands, ACommandOneByteShortOfItsFieldsIsIgnored) {
  // Recipe reads stay silent until the PC has given its protocol. Without this step the cut read
  // would go unanswered for that reason and not for its length.
  connect();
  const Bytes full[] = {
      pclink::handshakeRequest(1, 2, kWord),
      pclink::handshakeRequest(2, 2, kWord),
      pclink::handshakeRequest(7, 2, kWord),
      pclink::handshakeRequest(10, 2, kWord),
      pclink::setPortsRequest(4660, {}),
      pclink::frame(12, Bytes{0, 0}),
      pclink::frame(13, Bytes{0, 0}),
      pclink::setIpRequest({10, 0, 0, 1}, 1),
      pclink::setMacRequest({1, 2, 3, 4, 5, 6}),
      pclink::setMaskRequest({255, 0, 0, 0}),
      pclink::frame(33, Bytes{1}),
      pclink::readRecipeRequest(0, 2),
      pclink::writeRecipeRequest(0, {}),
      pclink::setVersionRequest(1, 5),
      pclink::setVersionRequest(3, 5),
      pclink::frame(41, Bytes{1}),
      pclink::deleteAllRequest(42, kWord),
      pclink::deleteDriversRequest(0, kWord),
      pclink::frame(46, Bytes{0, 1}),
      pclink::deleteAllRequest(47, kWord),
      pclink::setClockRequest(2030, 1, 1, 0, 0, 0),
      pclink::directRequest(ComPortRecord::launcherDefault(2), ComPortRecord::launcherDefault(0)),
  };
  writeFile("work/macro_5.so", "m");
  // Silence does not prove that nothing was done, so the effects are checked after the loop: the
  // macro file, the reboot record and the straight mode.
  for (const Bytes& request : full) {
    EXPECT_TRUE(unanswered(cut(request)))
        << "code " << int(request[4]) << ", " << request.size() - 1 << " bytes";
  }
  EXPECT_TRUE(exists("macro_5.so"));
  EXPECT_EQ(text("log/commands.log").find("reboot"), std::string::npos);
  EXPECT_EQ(console().find("straight mode"), std::string::npos);
}

}  // namespace
}  // namespace servo_link_test
