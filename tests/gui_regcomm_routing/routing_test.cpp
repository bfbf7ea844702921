// Which object serves an address, the block read of the panel's own spaces and the macros' access
// to them.
#include <string>

#include "gui/regcomm/VSerialObj.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VOffLineObj.h"
#include "gui/registers/VRwObj.h"
#include "platform/serial_sim.h"
#include "routing_fixture.h"

namespace routing_test {
namespace {

struct RouteCase {
  std::string what;
  uint8_t type;
  int server;
  uint32_t address;
  int mode;
  bool serialOpen;
  VComObj* want;
};

VRegAddr typed(uint8_t type, int server, uint32_t address) {
  VRegAddr a = plcWord(server, address);
  a.regType = type;
  if (type == kRegTypeLb || type == kRegTypeLwb) a.elemBytes = 0;
  return a;
}

class Routing : public RoutingBoard {
 protected:
  void TearDown() override {
    VSerialObj::Instance().closeDev();
    if (master_ >= 0) ::close(master_);
    RoutingBoard::TearDown();
  }
  void openSerial() {
    if (VSerialObj::Instance().isOpen()) return;
    master_ = board::sim::open_serial_pty("/dev/ttyS0");
    ASSERT_GE(master_, 0);
    ASSERT_EQ(VSerialObj::Instance().handleDev(), 1);
  }
  int master_ = -1;
};

TEST_F(Routing, TypesServerIdsAndLinkModes) {
  VComObj* lw = &VLwObj::Instance();
  VComObj* sock = &VSocketObj::Instance();
  VComObj* ser = &VSerialObj::Instance();
  const std::vector<RouteCase> cases = {
      // The recipe files are this panel's whatever server the address names, in every mode.
      {"ERW 246 remote", 246, kRemoteId, 5, 0, false, &VErwObj::Instance()},
      {"ERW 248 remote, offline", 248, kRemoteId, 5, 16, false, &VErwObj::Instance()},
      {"ERWI 243 remote", 243, kRemoteId, 5, 0, false, &VErwiObj::Instance()},
      {"ERWI 245 serial mode", 245, kRemoteId, 5, 50, false, &VErwiObj::Instance()},
      {"FRW 241 remote", 241, kRemoteId, 5, 0, false, &VFrwObj::Instance()},
      {"FRW 242 USB mode", 242, kRemoteId, 5, 51, false, &VFrwObj::Instance()},
      {"FRWI 239 remote", 239, kRemoteId, 5, 0, false, &VFrwiObj::Instance()},
      {"FRWI 240 native", 240, kNativeId, 5, 0, false, &VFrwiObj::Instance()},
      // Another panel's system registers are this panel's own; below them they go over the link.
      {"LW 9100 remote", 255, kRemoteId, 9100, 0, false, lw},
      {"LW 9100 remote, serial open", 255, kRemoteId, 9100, 0, true, lw},
      {"LW 100 remote", 255, kRemoteId, 100, 0, false, sock},
      {"LW 100 remote, serial open", 255, kRemoteId, 100, 0, true, ser},
      {"LW 100 native", 255, kNativeId, 100, 0, true, lw},
      {"LB 8999 remote", 254, kRemoteId, 8999, 0, false, sock},
      {"LB 9000 remote", 254, kRemoteId, 9000, 0, false, lw},
      {"LWB 143999 remote", 249, kRemoteId, 143999, 0, false, sock},
      {"LWB 144000 remote", 249, kRemoteId, 144000, 0, false, lw},
      // PLC registers: the link by mode; the serial link only for another panel.
      {"PLC native", 3, kNativeId, 100, 0, false, sock},
      {"PLC native, serial open", 3, kNativeId, 100, 0, true, sock},
      {"PLC remote, serial open", 3, kRemoteId, 100, 0, true, ser},
      {"PLC offline", 3, kNativeId, 100, 16, false, &VOffLineObj::Instance()},
      {"LW 100 remote offline", 255, kRemoteId, 100, 16, false, &VOffLineObj::Instance()},
      {"LW 9100 remote offline", 255, kRemoteId, 9100, 16, false, lw},
      {"PLC serial mode", 3, kNativeId, 100, 50, false, ser},
      {"PLC USB mode", 3, kNativeId, 100, 51, false, &VUsbObj::Instance()},
      {"PLC host-name mode", 3, kRemoteId, 100, 32, false, sock},
      // The recipe words and the types without a space of their own.
      {"RW 252", 252, kNativeId, 0, 0, false, &VRwObj::Instance()},
      {"RW 253 native", 253, kNativeId, 0, 0, false, &VRwObj::Instance()},
      // Another panel's recipe words have no native range: over the link.
      {"RW 253 remote", 253, kRemoteId, 0, 0, false, sock},
      {"RWI 250 remote", 250, kRemoteId, 0, 0, false, sock},
      {"RWI 250", 250, kNativeId, 0, 0, false, &VRwiObj::Instance()},
      {"RWI 251", 251, kNativeId, 0, 0, false, &VRwiObj::Instance()},
      {"232", 232, kNativeId, 0, 0, false, &VRwiObj::Instance()},
      {"238", 238, kNativeId, 0, 0, false, &VRwiObj::Instance()},
      {"238 remote", 238, kRemoteId, 0, 0, false, sock},
  };
  for (bool serial : {false, true}) {
    if (serial) {
      openSerial();
      if (HasFatalFailure()) return;
    }
    for (const RouteCase& c : cases) {
      if (c.serialOpen != serial) continue;
      VLwObj::mode = c.mode;
      EXPECT_EQ(VComObj::TheComObj(typed(c.type, c.server, c.address)), c.want) << c.what;
    }
  }
}

// The block loop of the own spaces asks each address's own server; what a server refuses leaves a
// cleared record with result 0.
TEST_F(Routing, OwnSpacesBlockReadAsksEachServer) {
  byteio::put_u16le(lwArea() + 2 * 100, 0x1234);
  byteio::put_u16le(lwArea() + 2 * 101, 0x5678);
  lbArea()[0] = 0x05;  // LB 0 and LB 2
  const VRegAddr rw = typed(252, kNativeId, 0);
  const std::vector<VRegAddr> list = {
      ownLwAddr(100, 2),     rw, ownLbAddr(0, 3), ownLwAddr(10300, 1),  // beyond the local words: refused
      plcWord(kNativeId, 7),  // a PLC register: the link refuses a block code on a single read
  };
  std::vector<uint8_t> out(recordBytes(list), 0xEE);
  EXPECT_EQ(VLwObj::Instance().recvBlockCommDat(list.data(), list.size(), out.data(), 99), 1);
  // The recipe word as its own server gives it.
  uint8_t direct[2] = {0, 0};
  const int rwResult = VRwObj::Instance().recvCommDat(rw, direct, regpack::BLOCK_READ, 0);
  if (rwResult != 1) direct[0] = direct[1] = 0;
  const std::vector<uint8_t> want = {1,
                                     0x34,
                                     0x12,
                                     0x78,
                                     0x56,  // LW 100-101
                                     static_cast<uint8_t>(rwResult),
                                     direct[0],
                                     direct[1],
                                     1,
                                     0x05,  // LB 0-2
                                     0,
                                     0,
                                     0,  // LW 10300
                                     0,
                                     0,
                                     0};
  EXPECT_EQ(out, want);
  EXPECT_EQ(VComBase::ItemCount(), 0);
  EXPECT_EQ(VLwObj::Instance().recvBlockCommDat(list.data(), 0, out.data(), 0), 1);
}

TEST_F(Routing, MacroLocalAccess) {
  const uint16_t w[2] = {0x1111, 0x2222};
  EXPECT_EQ(VInComObj::LocalWrite(kRegTypeLw, 2, 200, 2, w, 0), 1);
  EXPECT_EQ(le16(lwArea() + 400), 0x1111);
  EXPECT_EQ(le16(lwArea() + 402), 0x2222);
  uint16_t r[2] = {0, 0};
  EXPECT_EQ(VInComObj::LocalRead(kRegTypeLw, 2, 200, 2, r, 0), 1);
  EXPECT_EQ(r[1], 0x2222);
  // Bit 0 of the flags: BCD.
  EXPECT_EQ(VInComObj::LocalRead(kRegTypeLw, 2, 200, 2, r, 1), 1);
  EXPECT_EQ(r[0], 1111);
  EXPECT_EQ(r[1], 2222);
  const uint8_t bits = 0x03;
  EXPECT_EQ(VInComObj::LocalWrite(kRegTypeLb, 0, 16, 2, &bits, 0), 1);
  EXPECT_EQ(lbArea()[2], 0x03);

  // What would go to a server is refused: channel 8 is no connection.
  loadRows({client_test::ipRow(kNativeId, 1)});
  EXPECT_EQ(VInComObj::LocalRead(3, 2, 0, 1, r, 0), 0);
  EXPECT_EQ(VInComObj::LocalWrite(3, 2, 0, 1, w, 0), 0);
  // Arguments outside their fields.
  EXPECT_EQ(VInComObj::LocalRead(256, 2, 0, 1, r, 0), 0);
  EXPECT_EQ(VInComObj::LocalRead(kRegTypeLw, 300, 0, 1, r, 0), 0);
  EXPECT_EQ(VInComObj::LocalRead(kRegTypeLw, 2, 0, 40000, r, 0), 0);
  EXPECT_EQ(VInComObj::LocalRead(kRegTypeLw, 2, 0, 1, nullptr, 0), 0);
}

}  // namespace
}  // namespace routing_test
