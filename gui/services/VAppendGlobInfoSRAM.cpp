/*
 * Converts the battery-backed settings form between its fields and its packed bytes, and fills the
 * form from the project settings block. Compile-time checks first tie the offsets to the field
 * sizes and to the SRAM map. read() and write() each go through a local byte buffer and leave the
 * byte layout to decode() and encode(), which must stay mirror images. save() only fills the form
 * in memory; nothing reaches SRAM until write() is called.
 */
#include "gui/services/VAppendGlobInfoSRAM.h"

#include <cstring>
#include <tuple>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VAppendGlobSettings.h"
#include "shared/byteio.h"

// read() and write() pass a bare pointer without a length, so their kSize buffers are the right
// length only while both constants agree.
static_assert(AppendGlobInfoSRAM::kSize == VInComObj::kAppendInfSize);

// Every field ends where the next begins, so the form is the table's 344 bytes exactly.
namespace {
using F = AppendGlobInfoSRAM;
// Counts elements, not bytes, hence the factors below: three passwords of 4 bytes from offset 24
// end at 36, where spare36 starts.
template <typename A>
constexpr size_t lengthOf = std::tuple_size_v<A>;
static_assert(F::kEventNext + 2 == F::kSpare18);
static_assert(F::kSpare18 + lengthOf<decltype(F::spare18)> == F::kGradePasswords);
static_assert(F::kGradePasswords + 4 * lengthOf<decltype(F::gradePasswords)> == F::kSpare36);
static_assert(F::kSpare36 + lengthOf<decltype(F::spare36)> == F::kIpWords);
static_assert(F::kIpWords + 2 * lengthOf<decltype(F::ipWords)> == F::kDownloadPort);
static_assert(F::kDownloadPort + 2 == F::kSpare50);
// The chain skips from the port records to the station masks, and later from extra to spare268;
// the header asserts those two links.
static_assert(F::kSpare50 + lengthOf<decltype(F::spare50)> == F::kPortRecords);
static_assert(F::kStationMasks + lengthOf<decltype(F::stationMasks)> == F::kSpare196);
static_assert(F::kSpare196 + lengthOf<decltype(F::spare196)> == F::kGatewayWords);
static_assert(F::kGatewayWords + 2 * lengthOf<decltype(F::gatewayWords)> == F::kMaskWords);
static_assert(F::kMaskWords + 2 * lengthOf<decltype(F::maskWords)> == F::kExtra);
static_assert(F::kSpare268 + lengthOf<decltype(F::spare268)> == F::kPanelMasks);
static_assert(F::kPanelMasks + lengthOf<decltype(F::panelMasks)> == F::kSize);
// The words other parts reach one by one.
static_assert(SramMap::kAppendInfo + F::kIpWords == SramMap::kIpOctets);
// Two bytes make one LW: form byte 48 is word 24 behind LW 10010, so LW 10034. Moving a field
// without its map entry stops the build here.
static_assert(SramMap::kAppendInfo + F::kDownloadPort == SramMap::kPcLinkPortWord);
static_assert(SramMap::kAppendInfo + F::kPortRecords == SramMap::kPortSettings);
static_assert(SramMap::kAppendInfo + F::kStationMasks == SramMap::kPlcMask);
static_assert(SramMap::kAppendInfo + F::kGatewayWords == SramMap::kGatewayOctets);
static_assert(SramMap::kAppendInfo + F::kMaskWords == SramMap::kNetmaskOctets);
static_assert(SramMap::kAppendInfo + F::kPanelMasks == SramMap::kPanelMask);
static_assert(SramMap::kAppendInfo + F::kSpare18 == SramMap::kComSwapWord);
}  // namespace

namespace {

// N is deduced from the field, so the copied length follows its declaration; the buffer must hold
// off + N bytes.
template <size_t N>
void putBytes(uint8_t* out, size_t off, const std::array<uint8_t, N>& b) {
  std::memcpy(out + off, b.data(), N);
}
template <size_t N>
void getBytes(const uint8_t* in, size_t off, std::array<uint8_t, N>& b) {
  std::memcpy(b.data(), in + off, N);
}
// Words go through byteio one at a time, which keeps them little-endian whatever the byte order of
// the processor.
void putWords(uint8_t* out, size_t off, const std::array<int16_t, 4>& w) {
  for (size_t i = 0; i < w.size(); ++i) byteio::put_i16le(out + off + 2 * i, w[i]);
}
void getWords(const uint8_t* in, size_t off, std::array<int16_t, 4>& w) {
  for (size_t i = 0; i < w.size(); ++i) w[i] = byteio::get_i16le(in + off + 2 * i);
}

}  // namespace

// The fields leave no gaps, spares included, so the uninitialised buffer in write() is filled
// completely.
void AppendGlobInfoSRAM::encode(uint8_t* out) const {
  byteio::put_u16le(out + kStartBaseWin, startBaseWin);
  byteio::put_u16le(out + kSaverMinutes, saverMinutes);
  byteio::put_i16le(out + kBeepOption, beepOption);
  byteio::put_u16le(out + kPopupWinFlag, popupWinFlag);
  byteio::put_u16le(out + kCommonWinFlag, commonWinFlag);
  byteio::put_u16le(out + kEventCount, eventCount);
  byteio::put_u16le(out + kClockSource, clockSource);
  byteio::put_u16le(out + kLanguage, language);
  byteio::put_u16le(out + kEventNext, eventNext);
  putBytes(out, kSpare18, spare18);
  for (size_t i = 0; i < gradePasswords.size(); ++i)
    byteio::put_u32le(out + kGradePasswords + 4 * i, gradePasswords[i]);
  putBytes(out, kSpare36, spare36);
  putWords(out, kIpWords, ipWords);
  byteio::put_u16le(out + kDownloadPort, downloadPort);
  putBytes(out, kSpare50, spare50);
  // The records lie back to back: 80 bytes from 52 to 132, so the second starts at 92.
  for (size_t i = 0; i < ports.size(); ++i)
    putBytes(out, kPortRecords + VComInfoSRAM::kSize * i, ports[i].bytes);
  putBytes(out, kStationMasks, stationMasks);
  putBytes(out, kSpare196, spare196);
  putWords(out, kGatewayWords, gatewayWords);
  putWords(out, kMaskWords, maskWords);
  putBytes(out, kExtra, extra);
  putBytes(out, kSpare268, spare268);
  putBytes(out, kPanelMasks, panelMasks);
}

// A field added here needs the same offset and width in encode(), or a read followed by a write
// would alter it.
void AppendGlobInfoSRAM::decode(const uint8_t* in) {
  startBaseWin = byteio::get_u16le(in + kStartBaseWin);
  saverMinutes = byteio::get_u16le(in + kSaverMinutes);
  beepOption = byteio::get_i16le(in + kBeepOption);
  popupWinFlag = byteio::get_u16le(in + kPopupWinFlag);
  commonWinFlag = byteio::get_u16le(in + kCommonWinFlag);
  eventCount = byteio::get_u16le(in + kEventCount);
  clockSource = byteio::get_u16le(in + kClockSource);
  language = byteio::get_u16le(in + kLanguage);
  eventNext = byteio::get_u16le(in + kEventNext);
  getBytes(in, kSpare18, spare18);
  for (size_t i = 0; i < gradePasswords.size(); ++i)
    gradePasswords[i] = byteio::get_u32le(in + kGradePasswords + 4 * i);
  getBytes(in, kSpare36, spare36);
  getWords(in, kIpWords, ipWords);
  downloadPort = byteio::get_u16le(in + kDownloadPort);
  getBytes(in, kSpare50, spare50);
  for (size_t i = 0; i < ports.size(); ++i)
    getBytes(in, kPortRecords + VComInfoSRAM::kSize * i, ports[i].bytes);
  getBytes(in, kStationMasks, stationMasks);
  getBytes(in, kSpare196, spare196);
  getWords(in, kGatewayWords, gatewayWords);
  getWords(in, kMaskWords, maskWords);
  getBytes(in, kExtra, extra);
  getBytes(in, kSpare268, spare268);
  getBytes(in, kPanelMasks, panelMasks);
}

int AppendGlobInfoSRAM::read() {
  uint8_t b[kSize];
  // Decoding starts only after a complete transfer, so a failed one touches just the local buffer.
  if (VInComObj::getSramAppendInf(b) != 1) return 0;
  decode(b);
  return 1;
}

int AppendGlobInfoSRAM::write() const {
  uint8_t b[kSize];
  encode(b);
  return VInComObj::setSramAppendInf(b);
}

void AppendGlobInfoSRAM::save(const AppendGlobInfo& s, const AppendGlobInfoSRAM* previous) {
  AppendGlobInfoSRAM prev;
  if (previous != nullptr) {
    // Copied before *this is cleared below, so previous may point to this very form.
    prev = *previous;
  } else if (prev.read() != 1) {
    prev = AppendGlobInfoSRAM{};
  }
  *this = AppendGlobInfoSRAM{};
  // The form's own offsets share names with the block's: qualify the block's.
  namespace g = glob_field;
  // The block holds 32-bit values here and the form 16-bit ones: only the low half is kept, so
  // 0x00010005 becomes 5.
  startBaseWin = static_cast<uint16_t>(s.u32At(g::kBaseWinNo));
  saverMinutes = static_cast<uint16_t>(s.u32At(g::kSaverMinutes));
  beepOption = static_cast<int16_t>(s.u32At(g::kBeepOption));
  // The two window flags are single bytes in the block, so the upper byte of their words is 0.
  popupWinFlag = s.byteAt(g::kPopupWinFlag);
  commonWinFlag = s.byteAt(g::kCommonWinFlag);
  clockSource = static_cast<uint16_t>(s.u32At(g::kClockSource));
  language = s.u16At(g::kLanguage);
  for (size_t i = 0; i < gradePasswords.size(); ++i) gradePasswords[i] = s.u32At(g::kGradePasswords + 4 * i);
  std::memcpy(extra.data(), s.data() + g::kExtraFirst, kExtraSize);
  for (int port = 0; port < 2; ++port) {
    // The old record goes in first because loadComInf() may leave it standing; in the reverse
    // order it would overwrite what was just loaded.
    ports[size_t(port)] = prev.ports[size_t(port)];
    ports[size_t(port)].loadComInf(port);
  }
  // The addresses come from local_ip_info, not from s. Each is split one byte per word, lowest
  // first: 0x0A0B0C0D gives 13, 12, 11, 10.
  CvtInt2Words4(local_ip_info.ipAddr, ipWords.data());
  CvtInt2Words4(local_ip_info.gateway, gatewayWords.data());
  CvtInt2Words4(local_ip_info.netMask, maskWords.data());
  // Carried over by hand, since the clearing above would otherwise leave the port 0.
  downloadPort = prev.downloadPort;
}
