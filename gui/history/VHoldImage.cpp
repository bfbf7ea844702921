/*
 * Turns the trend control block, sample times and event counters into little-endian bytes and
 * back, and works out image sizes and the place of the event ring in battery SRAM. Each encoder
 * and its decoder share fixed offsets, so a change to one needs the same change in the other.
 * Decoding checks nothing: a stored control block can be used only after fitsShapeOf has compared
 * it with the project's. Only enterLoad touches live state, namely the clear request, the recipe
 * words and the LW counters.
 */
#include "gui/history/VHoldImage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/services/VClrLogInf.h"
#include "shared/byteio.h"

void VTrendCtrlInfo::encode(uint8_t* out) const {
  byteio::put_u32le(out, capacity);
  byteio::put_u32le(out + 4, held);
  byteio::put_u32le(out + 8, sampleSize);
  byteio::put_u32le(out + 12, nextSlot);
  byteio::put_u32le(out + 16, channels);
  byteio::put_u16le(out + 20, valuesPerChannel);
  byteio::put_u16le(out + 22, 0);
}

VTrendCtrlInfo VTrendCtrlInfo::decode(const uint8_t* in) {
  VTrendCtrlInfo c;
  c.capacity = byteio::get_u32le(in);
  c.held = byteio::get_u32le(in + 4);
  c.sampleSize = byteio::get_u32le(in + 8);
  c.nextSlot = byteio::get_u32le(in + 12);
  c.channels = byteio::get_u32le(in + 16);
  c.valuesPerChannel = byteio::get_u16le(in + 20);
  return c;
}

// held may equal capacity (a full ring) but nextSlot may not: with capacity 100 the slots are 0 to
// 99. A capacity of 0 therefore never fits.
bool VTrendCtrlInfo::fitsShapeOf(const VTrendCtrlInfo& project) const {
  return capacity == project.capacity && sampleSize == project.sampleSize && channels == project.channels &&
         valuesPerChannel == project.valuesPerChannel && held <= capacity && nextSlot < capacity;
}

void VSampTime::encode(const timeval& t, uint8_t* out) {
  byteio::put_u32le(out, static_cast<uint32_t>(t.tv_sec));
  byteio::put_u32le(out + 4, static_cast<uint32_t>(t.tv_usec));
}

timeval VSampTime::decode(const uint8_t* in) {
  timeval t{};
  t.tv_sec = static_cast<time_t>(byteio::get_u32le(in));
  t.tv_usec = static_cast<suseconds_t>(byteio::get_u32le(in + 4));
  return t;
}

// With 100 slots of 4-byte samples this gives (4 + 8) x 100 + 40 = 1240 bytes.
uint64_t TrendHoldImage::size(const VTrendCtrlInfo& c) {
  return (uint64_t{c.sampleSize} + VSampTime::kSize) * c.capacity + kTimesAt;
}

void TrendHoldImage::encodeFront(const VFileStoreHead& h, const VTrendCtrlInfo& c, uint8_t* out) {
  h.encode(out + kHeadAt);
  c.encode(out + kCtrlAt);
}

void TrendHoldImage::decodeFront(const uint8_t* in, VFileStoreHead* h, VTrendCtrlInfo* c) {
  if (h != nullptr) *h = VFileStoreHead::decode(in + kHeadAt);
  if (c != nullptr) *c = VTrendCtrlInfo::decode(in + kCtrlAt);
}

bool TrendHoldImage::liesInSram(uint32_t word, const VTrendCtrlInfo& c, int64_t sramSize) {
  // The sign is tested first, because the cast would turn a negative size into a huge one.
  return sramSize > 0 && sramAddr(word) + size(c) <= static_cast<uint64_t>(sramSize);
}

void EventHoldImage::Ctrl::encode(uint8_t* out) const {
  byteio::put_u32le(out, count);
  byteio::put_u32le(out + 4, next);
}

EventHoldImage::Ctrl EventHoldImage::Ctrl::decode(const uint8_t* in) {
  return Ctrl{byteio::get_u32le(in), byteio::get_u32le(in + 4)};
}

// An SRAM of 4096 bytes with r = 512 leaves 2048 bytes, so 64 records even when 100 are
// configured.
int32_t SramEventRing::capacity(int64_t sramSize, int64_t r, int64_t configured) {
  const int64_t room = sramSize - 2 * r - 1024;
  if (room <= 0 || configured <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>({room / kRecordSize, configured, INT32_MAX}));
}

int32_t SramEventRing::enterLoad(int64_t r, int64_t configured) {
  const int32_t c = capacity(VInComObj::sramSize(), r, configured);
  VClrLogInf* req = VClrLogInf::Instance();
  // Both calls below take int, so a range beyond INT32_MAX is neither cleared nor registered.
  if (c <= 0 || req == nullptr || r < 0 || r + words(c) > INT32_MAX) return c;
  if (req->isClrEvt()) {
    VRwObj::clrRw(static_cast<int>(r), static_cast<int>(words(c)));
    VLwObj& lw = VLwObj::Instance();
    if (lw.readLwDat(kCountLw) > 0) {
      const uint8_t zero[2] = {0, 0};
      lw.writeLwDat(kCountLw, zero);
      lw.writeLwDat(kNextLw, zero);
    }
  }
  // Reached with or without the clear above.
  req->add2(static_cast<int>(r), static_cast<int>(words(c)));
  return c;
}

std::string holdFolderOf(int medium) {
  if (medium < 1 || medium > static_cast<int>(DirName_UsbLocals.size())) return {};
  return std::string(DirName_UsbLocals[static_cast<size_t>(medium - 1)]) + DirName_UsbSubs[kSubHistoryStore];
}
