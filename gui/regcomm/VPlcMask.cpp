/*
 * Keeps the mask record as 32 atomic words, so a test by another thread needs no lock, and moves
 * it between its copies. check() takes the working registers into the record and stores them;
 * load() goes from the stored registers through the record to the working ones. The list of silent
 * PLCs is a ring of 32 slots whose cursor steps between occupied ones; it has no atomics, so
 * callers must hold its mutex.
 */
#include "gui/regcomm/VPlcMask.h"

#include <cstring>

#include "gui/registers/VLwObj.h"
#include "shared/byteio.h"

namespace {

constexpr size_t kStationBytes = VPlcMask::kPortMask - VPlcMask::kStationMask0;  // both ports
constexpr size_t kPortBytes = VPlcMask::kPlcIdTable - VPlcMask::kPortMask;
constexpr size_t kPlcIdBytes = VPlcMask::kSize - VPlcMask::kPlcIdTable;

}  // namespace

// ---- VPlcMask ----

int VPlcMask::bit(size_t byteBase, int i) const {
  // The range test keeps an index from reaching into the next part of the record. Index 40 in the
  // port mask (base 64) is word 64 / 4 + 40 / 32 = 17, bit 40 % 32 = 8.
  if (i < 0 || i > 255) return 0;
  const uint32_t w = words_[byteBase / 4 + static_cast<size_t>(i) / 32].load(std::memory_order_acquire);
  return static_cast<int>((w >> (i % 32)) & 1u);
}

int VPlcMask::isMasked(int i) const { return bit(kPortMask, i); }

int VPlcMask::isMasked(const VRegAddr& a) const {
  if (isMasked(a.devicePort)) return 1;
  if (a.devicePort > 1 || !isNativeCommserver(a)) return 0;
  return bit(a.devicePort == 0 ? kStationMask0 : kStationMask1, a.station);
}

int VPlcMask::plcId(int i) const {
  if (i < 0 || i >= kPlcIdEntries) return i;
  // Entry 3 starts at byte 96 + 6 = 102, which lies in word 25 and is shifted down by 8 * 2 = 16;
  // the entry's high byte is masked away.
  const size_t byte = kPlcIdTable + 2 * static_cast<size_t>(i);
  return static_cast<int>((words_[byte / 4].load(std::memory_order_acquire) >> (8 * (byte % 4))) & 0xFFu);
}

void VPlcMask::getBytes(uint8_t* out) const {
  for (int w = 0; w < kWords; ++w) byteio::put_u32le(out + 4 * w, words_[w].load(std::memory_order_acquire));
}

void VPlcMask::setWords(size_t byteOffset, const uint8_t* in, size_t n) {
  for (size_t b = 0; b < n; b += 4)
    words_[(byteOffset + b) / 4].store(byteio::get_u32le(in + b), std::memory_order_release);
}

void VPlcMask::setBytes(const uint8_t* in) { setWords(0, in, kSize); }

void VPlcMask::clear() {
  for (auto& w : words_) w.store(0, std::memory_order_release);
}

bool VPlcMask::sameAs(size_t byteOffset, const uint8_t* in, size_t n) const {
  for (size_t b = 0; b < n; b += 4)
    if (words_[(byteOffset + b) / 4].load(std::memory_order_acquire) != byteio::get_u32le(in + b))
      return false;
  return true;
}

int VPlcMask::store() const {
  uint8_t rec[kSize];
  getBytes(rec);
  VLwObj& lw = VLwObj::Instance();
  // All three writes are tried before any result is looked at, so one failing area does not keep
  // the others from being stored.
  const int a = lw.writePlcMaskStore(rec + kStationMask0);
  const int b = lw.writeHmiMaskStore(rec + kPortMask);
  const int c = lw.writePlcIdStore(rec + kPlcIdTable);
  return a == 1 && b == 1 && c == 1 ? 1 : 0;
}

int VPlcMask::load() {
  VLwObj& lw = VLwObj::Instance();
  int moved = 0;
  uint8_t buf[kStationBytes];
  if (lw.readPlcMaskStore(buf) == 1) {
    setWords(kStationMask0, buf, kStationBytes);
    moved += lw.writePlcMaskOper(buf) == 1;
  }
  if (lw.readHmiMaskStore(buf) == 1) {
    setWords(kPortMask, buf, kPortBytes);
    moved += lw.writeHmiMaskOper(buf) == 1;
  }
  if (lw.readPlcIdStore(buf) == 1) {
    setWords(kPlcIdTable, buf, kPlcIdBytes);
    moved += lw.writePlcIdOper(buf) == 1;
  }
  return moved == 3 ? 1 : 0;
}

int VPlcMask::check() {
  VLwObj& lw = VLwObj::Instance();
  uint8_t stations[kStationBytes];
  uint8_t ports[kPortBytes];
  uint8_t ids[kPlcIdBytes];
  // A failed read must not be taken for a change: it would store garbage over the kept masks.
  if (lw.readPlcMaskOper(stations) != 1 || lw.readHmiMaskOper(ports) != 1 || lw.readPlcIdOper(ids) != 1)
    return 0;
  if (sameAs(kStationMask0, stations, kStationBytes) && sameAs(kPortMask, ports, kPortBytes) &&
      sameAs(kPlcIdTable, ids, kPlcIdBytes))
    return 0;
  setWords(kStationMask0, stations, kStationBytes);
  setWords(kPortMask, ports, kPortBytes);
  setWords(kPlcIdTable, ids, kPlcIdBytes);
  store();
  return 1;
}

void VPlcMask::init() {
  // The zeros must reach the stored registers before load() reads them, or the old masks would
  // come back. load() then clears the working registers too, which check() would otherwise take
  // for a change.
  clear();
  store();
  load();
}

// ---- VNakPlcs ----

namespace {

VPLCInfo keyOf(uint32_t v) {
  return VPLCInfo{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
}

}  // namespace

int VNakPlcs::lookup(const VPLCInfo& key) const {
  const uint32_t k = key.getPLCKeyVal() & kKeyMask;
  for (int i = 0; i < kSlots; ++i)
    if (((occupied_ >> i) & 1u) && (slots_[i] & kKeyMask) == k) return i;
  return -1;
}

int VNakPlcs::add(const VPLCInfo& key) {
  if (lookup(key) >= 0) return 0;
  // The cursor's own slot is skipped. No free slot is lost by that: it is occupied whenever the
  // list has a key, since add() and del() both end in go2Next().
  for (int j = 1; j < kSlots; ++j) {
    const int i = (cursor_ + j) % kSlots;
    if ((occupied_ >> i) & 1u) continue;
    slots_[i] = key.getPLCKeyVal();
    occupied_ |= 1u << i;
    go2Next();
    return 1;
  }
  return 0;
}

int VNakPlcs::del(const VPLCInfo& key) {
  const int i = lookup(key);
  if (i < 0) return 0;
  occupied_ &= ~(1u << i);
  slots_[i] = 0;
  go2Next();
  return 1;
}

void VNakPlcs::go2Next() {
  // The last step, j = 32, comes back to the cursor itself, so a lone key stays current.
  for (int j = 1; j <= kSlots; ++j) {
    const int i = (cursor_ + j) % kSlots;
    if ((occupied_ >> i) & 1u) {
      cursor_ = i;
      return;
    }
  }
}

VPLCInfo VNakPlcs::curItem() const { return keyOf(slots_[cursor_]); }

void VNakPlcs::clear() {
  occupied_ = 0;
  cursor_ = 0;
  for (auto& s : slots_) s = 0;
}
