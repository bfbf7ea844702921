// The serial and USB links to another panel on the board's pseudo-terminals: the panel frame on
// the wire, reassembly of answers, rejected frames, the device set-up and its line settings.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fake_server.h"
#include "gui/base/VGlobInfo.h"
#include "gui/regcomm/VSerialLine.h"
#include "platform/board.h"
#include "shared/checksum.h"
#include "shared/panel_frame.h"
#include "tests/gui_regcomm_client/client_fixture.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
using E = VPLCErrInfo;
using Clock = std::chrono::steady_clock;

constexpr int kPanelId = 5;
constexpr uint32_t kPanelIp = 0xC0A80105;  // 192.168.1.5
constexpr uint16_t kPanelPort = 0x01F6;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame with its sum made right after the bytes were changed.
Bytes resealed(Bytes f) {
  f.back() = getCheckSum(f.data(), static_cast<int>(f.size()) - 1);
  return f;
}

template <typename Link>
class LinkTest : public ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(peer_.start(device()));
    loadRows({ipRow(kPanelId, kPanelPort, kPanelIp)});
  }
  void TearDown() override {
    VIpMapTable::freeTable();
    link().closeDev();
    peer_.stop();
    ClientBoard::TearDown();
  }
  static Link& link() { return Link::Instance(); }
  static std::string device() { return std::is_same_v<Link, VUsbObj> ? "/dev/ttygserial" : "/dev/ttyS0"; }
  static VIpMapTable& row() { return *VIpMapTable::FindObj(kPanelId); }
  int readWord(uint32_t address, uint16_t* v) {
    return link().recvCommDat(plcWord(kPanelId, address), v, regpack::REALTIME_READ, 0);
  }

  SerialPeer peer_;
};

class SerialTest : public LinkTest<VSerialObj> {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(link().handleDev(), 1);
  }
};
class UsbTest : public LinkTest<VUsbObj> {};

// The frame of a 28-byte request, checked byte by byte.
void expectRequestFrame(const Bytes& f, const VRegAddr& a) {
  ASSERT_EQ(f.size(), 40u);
  EXPECT_EQ(f[0], 0x5A);
  EXPECT_EQ(f[1], 0xA5);
  EXPECT_EQ(byteio::get_u16be(f.data() + 2), 40);
  EXPECT_EQ(f[4], 0x55);
  EXPECT_EQ((Bytes{f[5], f[6], f[7], f[8]}), (Bytes{192, 168, 1, 5}));
  EXPECT_EQ((Bytes{f[9], f[10]}), (Bytes{0x01, 0xF6}));
  EXPECT_EQ(Bytes(f.begin() + 11, f.end() - 1),
            regpack::encodeRequest(regpack::Request::single(regpack::REALTIME_READ, a)));
  EXPECT_EQ(f.back(), getCheckSum(f.data(), 39));
}

TEST_F(SerialTest, RequestTravelsInAPanelFrame) {
  peer_.responder.setWord(10, 0x4321);
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 1);
  EXPECT_EQ(v, 0x4321);
  ASSERT_EQ(peer_.frames().size(), 1u);
  expectRequestFrame(peer_.frames()[0], plcWord(kPanelId, 10));
  // Every channel holds its pseudo-descriptor; the device is shared.
  EXPECT_EQ(row().descriptor[0].load(), VSerialObj::kPseudoBase);
  EXPECT_EQ(link().getDescriptor(plcWord(kPanelId, 1), 7), VSerialObj::kPseudoBase + 7);
  EXPECT_EQ(link().getDescriptor(plcWord(9, 1), 0), -1);
  EXPECT_EQ(link().getComMethod(), VExComObj::kComSerial);
}

TEST_F(SerialTest, SplitAnswerAfterNoiseIsReassembled) {
  const Bytes pack = regpack::encodeAnswer(regpack::Answer::dataOf(4, Bytes{0x34, 0x12}));
  const Bytes f = frameOf(pack);
  // Noise with a false start (0x5A 0x5A before the 0xA5), then the frame in three writes.
  const Bytes first = concat({Bytes{0x00, 0x5A, 0x11, 0x5A, 0x5A}, Bytes(f.begin() + 1, f.begin() + 3)});
  peer_.responder.push(
      act::raw({first, Bytes(f.begin() + 3, f.begin() + 12), Bytes(f.begin() + 12, f.end())}, 40));
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 1);
  EXPECT_EQ(v, 0x1234);
}

TEST_F(SerialTest, BadFramesCountAsUnanswered) {
  const Bytes pack = regpack::encodeAnswer(regpack::Answer::dataOf(4, Bytes{1, 2}));
  const Bytes good = frameOf(pack);
  Bytes innerN = good;
  innerN[11 + 8] += 1;  // the RegPack's N no longer fits the frame
  Bytes mark = good;
  mark[4] = 0x56;
  Bytes sum = good;
  sum.back() ^= 1;
  Bytes tooLong = good;
  byteio::put_u16be(tooLong.data() + 2, 8193);
  Bytes tooShort = {0x5A, 0xA5, 0x00, 0x16, 0x55, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes frame;
  };
  const Case cases[] = {{"inner length", resealed(innerN)},
                        {"mark byte", resealed(mark)},
                        {"sum", sum},
                        {"L above 8192", tooLong},
                        {"L below 23", resealed(tooShort)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.responder.push(act::raw({c.frame}));
    uint16_t v = 0x7777;
    const auto t0 = Clock::now();
    EXPECT_EQ(readWord(10, &v), 4);
    EXPECT_LT(Clock::now() - t0, 350ms);  // refused when seen, not waited out
    EXPECT_EQ(v, 0x7777);
    EXPECT_EQ(row().descriptor[0].load(), -1);
  }
  EXPECT_EQ(row().commErrors.load(), 5);
  // Leftovers of the bad frames are drained: the next request gets its own answer.
  peer_.responder.setWord(10, 0x0BAD);
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 1);
  EXPECT_EQ(v, 0x0BAD);
}

TEST_F(SerialTest, FortyEmptyReadsEndTheWait) {
  peer_.responder.push(act::none());
  const auto t0 = Clock::now();
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 4);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 2s);
  // recvPack alone: nothing on the line.
  unsigned char in[VExComObj::kPackBuf];
  EXPECT_EQ(link().recvPack(in), 0);
}

TEST_F(SerialTest, WritesAndBigAnswersFitTheFrame) {
  // A write of 2000 words leaves in a frame of 4040 bytes; a data answer of 8000 bytes comes back
  // whole in one frame of 8027 bytes.
  std::vector<uint16_t> words(2000, 0x0202);
  EXPECT_EQ(link().sendCommDat(plcWord(kPanelId, 0, 2000), words.data(), regpack::REALTIME_WRITE, 0), 1);
  ASSERT_TRUE(peer_.waitFrames(1));
  EXPECT_EQ(peer_.frames()[0].size(), 28u + 4000u + 12u);
  std::vector<uint16_t> back(4000);
  EXPECT_EQ(link().recvCommDat(plcWord(kPanelId, 0, 4000), back.data(), regpack::REALTIME_READ, 0), 1);
  EXPECT_EQ(back[1999], 0x0202);
}

TEST_F(SerialTest, PortRecordOfTheLinkOpensTheDevice) {
  link().closeDev();
  ASSERT_FALSE(link().isOpen());
  VComInfo r;
  r.workingMode = 0x20;
  r.slaveFlag = 0;
  r.doSerialLinkHmis();  // not the link's record
  EXPECT_FALSE(link().isOpen());
  r.slaveFlag = 1;
  r.doSerialLinkHmis();
  EXPECT_TRUE(link().isOpen());
  // The line is raw at 115200 baud, 8N1.
  termios t{};
  ASSERT_EQ(tcgetattr(link().deviceFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(fcntl(link().deviceFd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SerialTest, MissingDeviceRaisesMessage20) {
  link().closeDev();
  peer_.stop();
  std::filesystem::remove(board::path("/dev/ttyS0"));
  EXPECT_EQ(link().handleDev(), 0);
  EXPECT_FALSE(link().isOpen());
  EXPECT_EQ(E::isErrorInfo(E::kMsgDeviceError), 1);
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 4);  // nothing can be sent
}

TEST_F(SerialTest, LineSettingsTable) {
  const int fd = link().deviceFd();
  // A pseudo-terminal keeps 8 data bits without a parity bit whatever is asked (and refuses a
  // change that consists of those alone), so of the frame format only the stop bits and the parity
  // sense can be read back here. Each case starts from the other stop bits.
  constexpr int kAny = -1;
  struct Case {
    int data, stop, parity, ok;
    int odd;
    tcflag_t stopBit;
  };
  const Case cases[] = {
      {8, 1, 'N', 1, kAny, 0},        {7, 2, 'e', 1, 0, CSTOPB},    {8, 1, 'O', 1, PARODD, 0},
      {7, 1, 'E', 1, 0, 0},           {8, 2, 's', 1, kAny, CSTOPB}, {8, 1, 'S', 1, kAny, 0},
      {8, 2, 'o', 1, PARODD, CSTOPB}, {8, 2, 'n', 1, kAny, CSTOPB}, {6, 1, 'N', 0, 0, 0},
      {9, 1, 'N', 0, 0, 0},           {8, 1, 'x', 0, 0, 0},         {8, 0, 'N', 0, 0, 0},
      {8, 3, 'N', 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.data) + " " + std::to_string(c.stop) + " " + char(c.parity));
    ASSERT_EQ(set_Parity(fd, 8, c.stop == 2 ? 1 : 2, 'N'), 1);
    termios before{};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    EXPECT_EQ(set_Parity(fd, c.data, c.stop, c.parity), c.ok);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    if (c.ok) {
      if (c.odd != kAny) {
        EXPECT_EQ(t.c_cflag & PARODD, static_cast<tcflag_t>(c.odd));
      }
      EXPECT_EQ(t.c_cflag & CSTOPB, c.stopBit);
      EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
      EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IGNBRK | IGNPAR | IXANY));
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
      EXPECT_EQ(t.c_oflag & OPOST, 0u);
      EXPECT_EQ(t.c_cc[VMIN], 0);
      EXPECT_EQ(t.c_cc[VTIME], 0);
    } else {
      // A refused setting changes nothing.
      EXPECT_EQ(t.c_cflag, before.c_cflag);
      EXPECT_EQ(t.c_iflag, before.c_iflag);
    }
  }
  EXPECT_EQ(set_Parity(-1, 8, 1, 'N'), 0);

  // Rates of the table are set; others change nothing.
  for (int baud : {9600, 300, 38400, 115200}) {
    set_speed(fd, baud);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    const speed_t want = baud == 9600 ? B9600 : baud == 300 ? B300 : baud == 38400 ? B38400 : B115200;
    EXPECT_EQ(cfgetospeed(&t), want) << baud;
    EXPECT_EQ(cfgetispeed(&t), want) << baud;
  }
  set_speed(fd, 57600);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

TEST_F(UsbTest, UsbLinkOpensOnDemandAndFramesLikeTheSerialLine) {
  EXPECT_FALSE(link().devReady());
  peer_.responder.setWord(10, 0x5150);
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 1);
  EXPECT_EQ(v, 0x5150);
  EXPECT_TRUE(link().devReady());
  EXPECT_EQ(row().descriptor[0].load(), VUsbObj::kPseudoBase);
  ASSERT_EQ(peer_.frames().size(), 1u);
  expectRequestFrame(peer_.frames()[0], plcWord(kPanelId, 10));
  EXPECT_EQ(link().getComMethod(), VExComObj::kComUsb);
  EXPECT_EQ(link().handleDev(), 1);

  // A failed exchange: the device is down and message 5 is raised; the next request opens it again.
  peer_.responder.push(act::none());
  EXPECT_EQ(readWord(10, &v), 4);
  EXPECT_FALSE(link().devReady());
  EXPECT_EQ(E::isErrorInfo(E::kMsgSocketCommError), 1);
  EXPECT_EQ(row().descriptor[0].load(), -1);
  EXPECT_EQ(readWord(10, &v), 1);
  EXPECT_TRUE(link().devReady());
}

TEST_F(UsbTest, MissingUsbDeviceCountsFailedAttempts) {
  peer_.stop();
  std::filesystem::remove(board::path("/dev/ttygserial"));
  uint16_t v = 0;
  EXPECT_EQ(readWord(10, &v), 0);
  EXPECT_EQ(readWord(10, &v), 0);
  EXPECT_EQ(row().failedConnects.load(), 2);
  EXPECT_FALSE(link().devReady());
}

}  // namespace
}  // namespace client_test
