// A board with the shared segment mapped, this panel's server id 1, the PLC records made, an empty
// PLC mask and IP map, and helpers to load IP-map rows and name registers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/base/VHash.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VSerialObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace client_test {

inline constexpr int kNativeId = 1;
inline constexpr int kRemoteId = 3;
inline constexpr uint32_t kLoopback = 0x7F000001;

// The bytes of an IP segment: the count, then the rows.
inline std::vector<uint8_t> ipSegment(const std::vector<IpMapFileRow>& rows) {
  std::vector<uint8_t> b(4 + rows.size() * IpMapFileRow::kSize);
  byteio::put_u32le(b.data(), static_cast<uint32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i].encode(b.data() + 4 + i * IpMapFileRow::kSize);
  return b;
}

inline IpMapFileRow ipRow(int id, uint16_t port, uint32_t ipv4 = kLoopback) {
  IpMapFileRow r;
  r.serverId = static_cast<uint8_t>(id);
  r.port = port;
  r.ipv4 = ipv4;
  return r;
}

// A word register of a PLC type on a server.
inline VRegAddr plcWord(int server, uint32_t address, int16_t count = 1, int port = 2, int station = 1) {
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(server);
  a.devicePort = static_cast<uint8_t>(port);
  a.station = static_cast<uint8_t>(station);
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = address;
  a.count = count;
  return a;
}

inline uint16_t le16(const uint8_t* p) { return byteio::get_u16le(p); }

class ClientBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    local_ip_info.ownId = kNativeId;
    VHashFrm::initHashArray();
    VPLCErrInfo::resetPlcInfos();
    VPLCErrInfo::maskCtrl[0] = 0;
    VPLCErrInfo::maskCtrl[1] = 0;
    VExComObj::PlcMask.clear();
    VLwObj::mode = 0;
    // Ticks only grow, also across the tests of one process.
    timer_info = timer_info.load() + 10000;
  }
  void TearDown() override {
    VIpMapTable::freeTable();
    VSerialObj::Instance().closeDev();
    VUsbObj::Instance().closeDev();
    VPLCErrInfo::errorInfoCode[0] = 0;
    VExComObj::PlcMask.clear();
    RegcommBoard::TearDown();
  }

  static void loadRows(const std::vector<IpMapFileRow>& rows) {
    ASSERT_EQ(VIpMapTable::loadTable(ipSegment(rows)), 1);
  }
  static VPLCErrInfo* record(const VRegAddr& a) { return VPLCErrInfo::seekPlcInfo(a); }
  // Sets bit i of the 256-bit area at byte offset `area` of the PLC mask.
  static void maskBit(size_t area, int i) {
    uint8_t b[VPlcMask::kSize];
    VExComObj::PlcMask.getBytes(b);
    b[area + static_cast<size_t>(i) / 8] |= static_cast<uint8_t>(1u << (i % 8));
    VExComObj::PlcMask.setBytes(b);
  }
};

}  // namespace client_test
