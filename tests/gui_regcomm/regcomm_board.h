// A board with the launcher's segment and semaphore, mapped into VLwObj as gui's start-up does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "tests/support/launcher_fixture.h"

namespace regcomm_test {

inline constexpr int kOwnId = 3;
inline constexpr int kOtherId = 9;

// State such as local_ip_info, eeHwInfo and the VPLCErrInfo and VLwObj statics outlives a single
// test, so SetUp puts it back to a known start before each one.
class RegcommBoard : public test_support::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-built board.
    if (HasFatalFailure()) return;
    local_ip_info = VLocalIPInfo{};
    local_ip_info.ownId = kOwnId;
    glob_com_info.clear();
    eeHwInfo = HwInfoBlock{};
    ASSERT_EQ(VInComObj::loadEeHwInfo(), 1);
    lw().setSignal(new VSignal(board_.semid()));
    ASSERT_EQ(lw().mapShareMem(board_.seg().bytes().data()), 1);
    VPLCErrInfo::errorInfoCode[0] = 0;
    VPLCErrInfo::errorInfoCode[1] = 0;
    VLwObj::GlobLwStatus = 0;
    MemWordInf r;
    // Posts left over from an earlier test are dropped here, so that drainPosts returns just what
    // the current test caused.
    while (memWdInfList.take(&r)) {
    }
  }
  void TearDown() override {
    lw().mapShareMem(nullptr);  // the segment goes with the board
    LauncherFixture::TearDown();
  }

  static VLwObj& lw() { return VLwObj::Instance(); }

  std::string sramPath() const { return board_.path("dev/sram-mmap"); }
  // Returns fewer than n bytes when the range passes the end of the device: with 32768 bytes,
  // offset 32764 and n 10 give 4.
  std::vector<uint8_t> sramBytes(size_t off, size_t n) const {
    std::ifstream in(sramPath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(off));
    std::vector<uint8_t> b(n);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    b.resize(static_cast<size_t>(in.gcount()));
    return b;
  }
  // Opening with in and out together neither truncates nor creates the file. The bytes bypass
  // VInComObj, so a change to the guarded settings leaves their check word stale.
  void putSram(size_t off, const std::vector<uint8_t>& b) const {
    std::fstream f(sramPath(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(off));
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A log that doesn't exist gives an empty list, the same as an empty log.
  std::vector<std::string> logLines(const std::string& name) const {
    std::ifstream in(board_.path("log/" + name));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Raw segment bytes of the LW and LB areas.
  uint8_t* lwArea() { return board_.seg().bytes().data() + ShareMemSeg::kLwOffset; }
  uint8_t* lbArea() { return board_.seg().bytes().data() + ShareMemSeg::kLbOffset; }
};

inline VRegAddr regAddr(uint8_t type, uint8_t elem, uint32_t address, int16_t count, int server = kOwnId) {
  VRegAddr a;
  a.serverId = static_cast<uint8_t>(server);
  a.regType = type;
  a.elemBytes = elem;
  a.addrUnit = elem;
  a.address = address;
  a.count = count;
  return a;
}

// Taking empties the list, so a second call returns only later posts.
inline std::vector<MemWordInf> drainPosts() {
  std::vector<MemWordInf> out;
  MemWordInf r;
  while (memWdInfList.take(&r)) out.push_back(r);
  return out;
}

}  // namespace regcomm_test
