/*
 * Decides from each server row's descriptors, keep-alive ticks and error counters when a
 * connection is probed, when it is forgotten and when a system message is up. loadTable builds the
 * rows and publishes them through pIpMapTab and map_tab_len, which the whole-table functions scan.
 * DetectConnect and KeepAliveWait work from the same connTime and period, so a thread that sleeps
 * for the returned wait wakes when a probe is due. The table pointer and length are plain
 * variables, so loading and freeing must not overlap with scans on other threads.
 */
#include "gui/regcomm/VIpMapTable.h"

#include <memory>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VExComObj.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/regcomm/VSocketObj.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

VIpMapTable* pIpMapTab = nullptr;
int map_tab_len = 0;

namespace {

std::unique_ptr<VIpMapTable[]> g_rows;
thread_local VIpMapTable* t_current = nullptr;

uint32_t now() { return timer_info.load(std::memory_order_acquire); }

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

IpMapFileRow IpMapFileRow::decode(const uint8_t* p) {
  IpMapFileRow r;
  r.serverId = p[0];
  r.reserved = p[1];
  r.port = byteio::get_u16le(p + 2);
  r.ipv4 = byteio::get_u32le(p + 4);
  return r;
}

void IpMapFileRow::encode(uint8_t* out) const {
  out[0] = serverId;
  out[1] = reserved;
  byteio::put_u16le(out + 2, port);
  byteio::put_u32le(out + 4, ipv4);
}

void VIpMapTable::initConnects(int channel) {
  if (!validChannel(channel)) return;
  descriptor[channel].store(-1, std::memory_order_release);
  countdown[channel].store(0, kRelaxed);
  connTime[channel].store(now(), kRelaxed);
}

void VIpMapTable::initial() {
  for (int ch = 0; ch < kChannels; ++ch) initConnects(ch);
  failedConnects.store(0, kRelaxed);
  commErrors.store(0, kRelaxed);
  firstErrTick.store(0, kRelaxed);
}

void VIpMapTable::incCommErrors() {
  commErrors.fetch_add(1, std::memory_order_acq_rel);
  uint32_t none = 0;
  // The exchange succeeds only while the tick is 0, so later errors leave the time of the first
  // one in place.
  firstErrTick.compare_exchange_strong(none, now(), std::memory_order_acq_rel);
}

void VIpMapTable::clrCommErrors() {
  commErrors.store(0, std::memory_order_release);
  firstErrTick.store(0, std::memory_order_release);
}

int VIpMapTable::isSocketCommErrOverflow() const {
  const int32_t errors = commErrors.load(std::memory_order_acquire);
  if (errors > 40) return 1;
  const uint32_t first = firstErrTick.load(std::memory_order_acquire);
  // Eleven errors with the first at tick 500 give 0 at tick 600 and 1 from tick 601. The unsigned
  // difference stays right when the tick counter wraps.
  return first != 0 && now() - first > 100 && errors > 10 ? 1 : 0;
}

int VIpMapTable::checkConnect(int channel) {
  if (!validChannel(channel)) return 0;
  const uint32_t t = now();
  if (t - connTime[channel].load(kRelaxed) <= serverId + kKeepAliveTicks) return 0;
  connTime[channel].store(t, kRelaxed);
  return 1;
}

void VIpMapTable::probeAddress(uint8_t* out16) const {
  VRegAddr a;
  a.serverId = serverId;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = 0;
  a.count = 1;
  a.encode(out16);
}

int VIpMapTable::pollConnect(int channel) {
  // Only socket connections are probed: the panel links' pseudo-descriptors have no server socket.
  if (!validChannel(channel) || descriptor[channel].load(std::memory_order_acquire) < 0) return 0;
  // checkConnect restarts the period before the probe goes out, so a probe that fails is not
  // repeated until the next period.
  if (!checkConnect(channel)) return 0;
  uint8_t raw[VRegAddr::kSize];
  probeAddress(raw);
  VSocketObj::Instance().sendCommDat(VRegAddr::decode(raw), nullptr, regpack::REALTIME_WRITE_CHECK, channel);
  return 1;
}

int VIpMapTable::channelOf(int fd) const {
  // -1 marks idle channels, so a search for it would match the first one. Other negative numbers
  // are let through because pseudo-descriptors are looked up too.
  if (fd == -1) return -1;
  for (int ch = 0; ch < kChannels; ++ch)
    if (descriptor[ch].load(std::memory_order_acquire) == fd) return ch;
  return -1;
}

int VIpMapTable::loadTable(std::span<const uint8_t> segment) {
  freeTable();
  if (segment.size() < 4) return 0;
  const int32_t count = byteio::get_i32le(segment.data());
  // The length check above keeps size() - 4 from wrapping, and the 64-bit product keeps a huge
  // count from slipping through. A count of 2 needs 16 bytes after the count, so 20 in all pass
  // and 19 are refused.
  if (count < 0 || static_cast<uint64_t>(count) * IpMapFileRow::kSize > segment.size() - 4) return 0;
  if (count == 0) return 1;
  g_rows.reset(new VIpMapTable[static_cast<size_t>(count)]);
  for (int32_t i = 0; i < count; ++i) {
    const IpMapFileRow f =
        IpMapFileRow::decode(segment.data() + 4 + static_cast<size_t>(i) * IpMapFileRow::kSize);
    VIpMapTable& r = g_rows[static_cast<size_t>(i)];
    r.serverId = f.serverId;
    r.reserved = f.reserved;
    r.port = f.port;
    r.ipv4 = f.ipv4;
    // A new row's descriptors are 0, which would count as connected; initial sets them to -1.
    r.initial();
  }
  pIpMapTab = g_rows.get();
  map_tab_len = count;
  return 1;
}

void VIpMapTable::freeTable() {
  for (int i = 0; i < map_tab_len; ++i)
    for (int ch = 0; ch < kChannels; ++ch) {
      // Swapping in -1 before closing means that a lookup no longer finds the descriptor once its
      // number is free for reuse.
      const int fd = pIpMapTab[i].descriptor[ch].exchange(-1, std::memory_order_acq_rel);
      VExComObj::closeSocket(fd);
    }
  pIpMapTab = nullptr;
  map_tab_len = 0;
  g_rows.reset();
}

void VIpMapTable::updateLocalIpAddr() {
  if (VIpMapTable* r = FindObj(ownServerId())) r->ipv4 = local_ip_info.ipAddr;
}

VIpMapTable* VIpMapTable::FindObj(int id) {
  for (int i = 0; i < map_tab_len; ++i)
    if (pIpMapTab[i].serverId == id) return &pIpMapTab[i];
  return nullptr;
}

VIpMapTable* VIpMapTable::findDescriptor(int fd, int* channel) {
  if (fd == -1) return nullptr;
  VIpMapTable* cur = t_current;
  if (cur != nullptr) {
    if (const int ch = cur->channelOf(fd); ch >= 0) {
      if (channel) *channel = ch;
      return cur;
    }
  }
  for (int i = 0; i < map_tab_len; ++i)
    if (const int ch = pIpMapTab[i].channelOf(fd); ch >= 0) {
      if (channel) *channel = ch;
      return &pIpMapTab[i];
    }
  return nullptr;
}

int VIpMapTable::dropDescriptor(int fd) {
  int ch = -1;
  VIpMapTable* row = findDescriptor(fd, &ch);
  if (row == nullptr) return 0;
  // ch is set whenever a row is returned. The descriptor is only forgotten here, not closed.
  row->initConnects(ch);
  row->incCommErrors();
  return 1;
}

void VIpMapTable::DetectConnect(int channel) {
  for (int i = 0; i < map_tab_len; ++i) pIpMapTab[i].pollConnect(channel);
}

std::chrono::milliseconds VIpMapTable::KeepAliveWait(int channel) {
  if (!validChannel(channel)) return std::chrono::milliseconds(-1);
  const uint32_t t = now();
  int64_t ticks = -1;
  for (int i = 0; i < map_tab_len; ++i) {
    const VIpMapTable& r = pIpMapTab[i];
    if (r.descriptor[channel].load(std::memory_order_acquire) < 0) continue;
    const uint32_t since = t - r.connTime[channel].load(kRelaxed);
    const uint32_t period = r.serverId + kKeepAliveTicks;
    // The extra tick matches the strict comparison in checkConnect: for server 3 the period is
    // 4803, so after 4800 ticks the wait is 4 and the probe is due at 4804.
    const int64_t left = since > period ? 0 : static_cast<int64_t>(period - since) + 1;
    if (ticks < 0 || left < ticks) ticks = left;
  }
  if (ticks < 0) return std::chrono::milliseconds(-1);
  return std::chrono::milliseconds(ticks * kTickMs);
}

void VIpMapTable::examSocketInfo() {
  // Gathered over all rows before judging, so that a healthy row cannot clear a message another
  // row still causes.
  bool failed = false;
  bool overflow = false;
  for (int i = 0; i < map_tab_len; ++i) {
    if (pIpMapTab[i].failedConnects.load(std::memory_order_acquire) > kMaxFailedConnects) failed = true;
    if (pIpMapTab[i].isSocketCommErrOverflow()) overflow = true;
  }
  if (failed)
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgSocketConnectError);
  else
    VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgSocketConnectError);
  if (overflow)
    VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kMsgSocketCommError);
  else
    VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgSocketCommError);
}

// Keeping the earlier row lets these objects nest on a thread; they must end in reverse order of
// creation.
VIpMapTable::CurrentRow::CurrentRow(VIpMapTable* row) : prev_(t_current) { t_current = row; }
VIpMapTable::CurrentRow::~CurrentRow() { t_current = prev_; }
