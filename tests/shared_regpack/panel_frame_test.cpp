/*
 * Checks the frame that carries a RegPack together with a server's address and port. Twelve bytes
 * surround the pack: 5A A5, a length, the mark 55, the address and port, and a closing sum; the
 * numbers go high byte first. For a stream, findStart locates a possible frame and check tells
 * whether it is unfinished, complete or bad, while decode takes exactly one whole frame. Most
 * cases start from the two hex strings below, the bare request and the same request framed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes_util.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/panel_frame.h"
#include "shared/regpack.h"

namespace {

using regpack::FrameFault;
using regpack::FrameStatus;

// REALTIME_READ of LW 100 on panel 1: the 28-byte request.
const char* kRead = "01 00 00 00 00 00 00 00 12 00 04 01 00 00 02 02 FF 00 00 64 00 00 00 01 00 00 00 6D";
// The same request framed for server 192.168.1.10 port 8080.
const char* kFrame =
    "5A A5 00 28 55 C0 A8 01 0A 1F 90 "
    "01 00 00 00 00 00 00 00 12 00 04 01 00 00 02 02 FF 00 00 64 00 00 00 01 00 00 00 6D 8B";
// The first part of the address is in the top byte, so writing the number high byte first gives C0
// A8 01 0A.
constexpr uint32_t kIp = 0xC0A8010A;

TEST(PanelFrame, RequestTravelsInAFortyByteFrame) {
  const auto pack = hexBytes(kRead);
  const auto want = hexBytes(kFrame);
  ASSERT_EQ(pack.size(), 28u);
  ASSERT_EQ(want.size(), 40u);
  EXPECT_EQ(panel_frame::encode(pack, kIp, 8080), want);
  auto f = panel_frame::decode(want);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->ipv4, kIp);
  EXPECT_EQ(f->port, 8080);
  EXPECT_EQ(std::vector<uint8_t>(f->pack.begin(), f->pack.end()), pack);

  // No IP-map row: address and port 0.
  auto bare = panel_frame::encode(pack, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(bare.begin() + 4, bare.begin() + 11), hexBytes("55 00 00 00 00 00 00"));

  // One byte short of the 40 needed: the form that fills a caller's buffer then reports 0.
  uint8_t small[39];
  EXPECT_EQ(panel_frame::encode(pack, kIp, 8080, small), 0u);
  EXPECT_TRUE(panel_frame::encode(std::span(pack).first(10), kIp, 8080).empty());  // not a RegPack
}

TEST(PanelFrame, ReaderGathersAcrossReads) {
  const auto frame = hexBytes(kFrame);
  // Covers each cut from 0 to 39 bytes; an unfinished frame, even an empty one, must not count as
  // bad.
  for (size_t n = 0; n < frame.size(); ++n)
    EXPECT_EQ(panel_frame::check(std::span(frame).first(n)).status, FrameStatus::NeedMore) << n;
  // The start of a next frame follows. The size stays 40, which tells a reader how many bytes to
  // take off its buffer.
  std::vector<uint8_t> stream = frame;
  stream.insert(stream.end(), {0x5A, 0xA5, 0x00});
  auto fc = panel_frame::check(stream);
  EXPECT_EQ(fc.status, FrameStatus::Complete);
  EXPECT_EQ(fc.size, 40u);
}

TEST(PanelFrame, StartIsFoundBehindNoise) {
  struct Case {
    const char* bytes;
    size_t start;
  } cases[] = {
      {"5A A5 00", 0}, {"00 13 5A A5", 2}, {"5A 5A A5", 1},       {"5A 00 5A", 2}, {"11 22 33", 3},
      {"", 0},         {"A5 5A", 1},       {"5A 01 A5 5A A5", 3},
  };
  // The result is the first 5A A5, or else a 5A at the very end, since its A5 may still be on the
  // way, or else the full length, meaning that nothing is worth keeping. In "5A 00 5A" the first
  // 5A is ruled out by the 00, so the answer is 2.
  for (const Case& c : cases) EXPECT_EQ(panel_frame::findStart(hexBytes(c.bytes)), c.start) << c.bytes;
}

// Recomputes the last byte over the ones before it, so that a damaged frame has a correct sum and
// must be refused for another reason. The frame must not be empty.
std::vector<uint8_t> resealed(std::vector<uint8_t> f) {
  f.back() = getCheckSum(f.data(), static_cast<int>(f.size() - 1));
  return f;
}

TEST(PanelFrame, BadFramesAreRefused) {
  const auto good = hexBytes(kFrame);
  // Resealing is left out where the sum is the fault under test, and for the oversized length,
  // which is refused before the sum matters.
  auto with = [&](auto change, bool reseal) {
    auto f = good;
    change(f);
    return reseal ? resealed(f) : f;
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> frame;
    FrameFault fault;
  } cases[] = {
      {"wrong sum", with([](auto& f) { f[39] ^= 1; }, false), FrameFault::Sum},
      {"RegPack byte changed", with([](auto& f) { f[20] ^= 1; }, false), FrameFault::Sum},
      {"wrong first sync", with([](auto& f) { f[0] = 0x5B; }, true), FrameFault::Length},
      {"wrong second sync", with([](auto& f) { f[1] = 0xA4; }, true), FrameFault::Length},
      {"wrong mark", with([](auto& f) { f[4] = 0x56; }, true), FrameFault::Length},
      {"length below the smallest RegPack", with([](auto& f) { f[3] = 22; }, true), FrameFault::Length},
      {"length beyond a link read",
       with(
           [](auto& f) {
             f[2] = 0x20;
             f[3] = 0x01;
           },
           false),
       FrameFault::Length},
      {"inner N disagrees", with([](auto& f) { f[19] = 0x13; }, true), FrameFault::Length},
  };
  // FrameFault::Length also stands for a wrong sync or mark byte. A length of 22 leaves 22 - 12 =
  // 10 bytes for the RegPack, which is too few. Byte 19 is byte 8 of the RegPack, its own count N,
  // so raising it from 0x12 to 0x13 makes the inner size disagree with the outer one.
  for (const Case& c : cases) {
    auto fc = panel_frame::check(c.frame);
    EXPECT_EQ(fc.status, FrameStatus::Bad) << c.name;
    EXPECT_EQ(fc.fault, c.fault) << c.name;
    EXPECT_FALSE(panel_frame::decode(c.frame).has_value()) << c.name;
  }
  // Refused as soon as the bytes that betray it are in, without waiting for L bytes.
  EXPECT_EQ(panel_frame::check(hexBytes("5A")).status, FrameStatus::NeedMore);
  // Waiting on a false start would hold up the real frame behind it, so each field is judged once
  // it is in: the sync after two bytes, the length after four, the mark after five.
  EXPECT_EQ(panel_frame::check(hexBytes("5A 00")).status, FrameStatus::Bad);
  EXPECT_EQ(panel_frame::check(hexBytes("5A A5 FF FF")).status, FrameStatus::Bad);
  EXPECT_EQ(panel_frame::check(hexBytes("5A A5 00 28 00")).status, FrameStatus::Bad);
  // decode wants the frame alone.
  auto longer = good;
  longer.push_back(0);
  // Here decode is stricter than check, which accepts further bytes behind a complete frame.
  EXPECT_FALSE(panel_frame::decode(longer).has_value());
  EXPECT_FALSE(panel_frame::decode(std::span(good).first(39)).has_value());
}

TEST(PanelFrame, AnswerRoundTrip) {
  // A block-read answer as it comes back over the serial line.
  const std::vector<uint8_t> value = {0x01, 0x00};
  auto pack = regpack::encodeAnswer(
      regpack::Answer::blockRead({regpack::SubAnswer::withData(value), regpack::SubAnswer::withStatus(4)}));
  auto frame = panel_frame::encode(pack, kIp, 8080);
  ASSERT_EQ(frame.size(), pack.size() + 12);
  // The length field counts the whole frame, including itself and the sum, and not just the
  // RegPack.
  EXPECT_EQ(byteio::get_u16be(frame.data() + 2), frame.size());
  auto f = panel_frame::decode(frame);
  ASSERT_TRUE(f.has_value());
  auto a = regpack::decodeAnswer(f->pack);
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->subs.size(), 2u);
  EXPECT_EQ(a->subs[1].status, 4);
}

}  // namespace
