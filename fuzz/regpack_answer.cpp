// gui's request client against a server's answer: the input names a request as gui sends it (a
// code byte, an address count byte (1-240), the addresses on another panel's server, a 16-bit
// length and the data of a write or the operation of a read-change-write) and the answer that comes
// back over a scripted link (a 16-bit length and its bytes). Codes 3, 4, 6 and 8 read, 5 and 7
// write, 9 and 10 read-change-write; any other code is a block read, through the block
// communication's stored answer and recvBlockCommDat.
// Read buffers are exactly as large as the addresses' data, so a byte taken too many trips the
// address checker.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "shared/sharemem.h"

namespace {

constexpr int kRemoteId = 3;

// Hands the scripted answer to every exchange.
class ScriptLink : public VExComObj {
 public:
  std::span<const uint8_t> answer;
  int dataCom(int, const unsigned char*, int, unsigned char* in, int) override {
    const size_t n = std::min(answer.size(), static_cast<size_t>(kPackBuf));
    std::memcpy(in, answer.data(), n);
    return static_cast<int>(n);
  }
  int getComMethod() override { return kComSocket; }
  int getDescriptor(const VRegAddr& a, int ch) override {
    // A pseudo-descriptor: nothing is ever read from or closed on it.
    if (VIpMapTable::FindObj(a.serverId) == nullptr || !VIpMapTable::validChannel(ch)) return -1;
    return 1000 + ch;
  }
  int restartDescriptor(int) override { return 1; }
};

void loadIpMap() {
  IpMapFileRow row;
  row.serverId = kRemoteId;
  row.port = 1;
  row.ipv4 = 0x7F000001;
  std::vector<uint8_t> b(4 + IpMapFileRow::kSize);
  byteio::put_u32le(b.data(), 1);
  row.encode(b.data() + 4);
  VIpMapTable::loadTable(b);
}

void setUpOnce() {
  static const bool done = [] {
    fuzz::board();
    local_ip_info.ownId = 1;
    VHashFrm::initHashArray();
    fuzz::mapLocalWords();
    VLwObj::mode = 0;
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  fuzz::Input in(data, size);
  const uint8_t code = in.u8();
  const unsigned count = std::clamp<unsigned>(in.u8(), 1, 240);
  std::vector<VRegAddr> addrs;
  for (unsigned i = 0; i < count && in.left() >= VRegAddr::kSize; ++i) {
    VRegAddr a = VRegAddr::decode(in.take(VRegAddr::kSize).data());
    a.serverId = kRemoteId;
    addrs.push_back(a);
  }
  if (addrs.empty()) return 0;
  const auto payload = in.piece();
  ScriptLink link;
  link.answer = in.piece();
  VPLCErrInfo::resetPlcInfos();
  VExComObj::PlcMask.clear();
  loadIpMap();
  timer_info = timer_info.load() + 100;
  const VRegAddr& a = addrs[0];
  const size_t bytes = static_cast<size_t>(std::max(0, getBytes(a)));
  switch (code) {
    case regpack::REG_READ:
    case regpack::REALTIME_READ:
    case regpack::REALTIME_READ_CHECK:
    case regpack::REG_READ_OR_LINK: {
      auto buf = std::make_unique<uint8_t[]>(bytes + 1);
      link.recvCommDat(a, buf.get(), code, VComObj::kChanMain);
      break;
    }
    case regpack::REALTIME_WRITE:
    case regpack::REALTIME_WRITE_CHECK: {
      std::vector<uint8_t> w(payload.begin(), payload.end());
      w.resize(bytes);
      link.sendCommDat(a, w.data(), code, VComObj::kChanMain);
      break;
    }
    case regpack::READ_CHANGE_WRITE:
    case regpack::READ_CHANGE_WRITE_CHECK: {
      VModeSetReg r{};
      r.addr = a;
      fuzz::Input op(payload.data(), payload.size());
      r.op = {static_cast<int32_t>(op.u32()), static_cast<int32_t>(op.u32()), static_cast<int32_t>(op.u32()),
              static_cast<int32_t>(op.u32()), static_cast<int32_t>(op.u32())};
      link.readChangeWriteCommDat(&r, code, VComObj::kChanModeSet);
      break;
    }
    default: {
      // The first call makes the items, the answer is stored as a poll stores it, the second call
      // takes it.
      size_t outBytes = 0;
      for (const VRegAddr& x : addrs) outBytes += 1 + static_cast<size_t>(std::max(0, getBytes(x)));
      auto out = std::make_unique<uint8_t[]>(outBytes + 1);
      const int key = 7;
      link.recvBlockCommDat(addrs.data(), static_cast<unsigned>(addrs.size()), out.get(), key);
      for (int block = 0;; ++block) {
        VComBase* item = VComBase::FindItem(key, block, kRemoteId);
        if (item == nullptr) break;
        item->calSelBuf();
        item->loadRecvBuf(link.answer.data(), static_cast<int>(link.answer.size()));
      }
      link.recvBlockCommDat(addrs.data(), static_cast<unsigned>(addrs.size()), out.get(), key);
      VComBase::FreeAllItems();
    }
  }
  VIpMapTable::freeTable();
  return 0;
}
