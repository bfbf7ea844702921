/*
 * Pins the bytes of the PC-link frame and of the load request carried in one, by comparing
 * encoders with byte lists written out by hand and then reading the result back. A frame is 5A A5,
 * a 16-bit length with the high byte first that counts the whole frame, a command, data, and the
 * low 8 bits of the sum of the bytes before it. PcLinkFrame::decode handles that envelope;
 * LoadPkgRequest::decode then takes the resulting frame and judges only its command and data. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/fifo_msg.h"
#include "shared/pclink_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Check = PcLinkFrame::Check;

// Taking ints lets a test mix hex and decimal freely; each value is cut to its low 8 bits.
Bytes bytesOf(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

TEST(PcLinkFrame, AnswersHaveTheExactBytes) {
  // 0x5A + 0xA5 + 0x07 + 0x66 + 0x01 = 0x16D
  const auto std_ans = PcLinkFrame::standardAnswer(0x66, 1);
  EXPECT_EQ(Bytes(std_ans.begin(), std_ans.end()), bytesOf({0x5A, 0xA5, 0x00, 0x07, 0x66, 0x01, 0x6D}));
  // 0x5A + 0xA5 + 0x09 + 18 + 0x01 + 0x02 + 1 = 0x11E
  const auto xfer = PcLinkFrame::transferAnswer(18, 0x0102, 1);
  EXPECT_EQ(Bytes(xfer.begin(), xfer.end()), bytesOf({0x5A, 0xA5, 0x00, 0x09, 18, 0x01, 0x02, 0x01, 0x1E}));
  // 0x5A + 0xA5 + 0x0A + 0x20 + 0x03 + 0xE8 + 0x00 + 0x10 = 0x224
  const auto prog = PcLinkFrame::writeProgressAnswer(0x20, 1000, 16);
  // 1000 is 3 * 256 + 232, so it travels as 03 E8, and 16 as 00 10; both numbers go high byte
  // first.
  EXPECT_EQ(Bytes(prog.begin(), prog.end()),
            bytesOf({0x5A, 0xA5, 0x00, 0x0A, 0x20, 0x03, 0xE8, 0x00, 0x10, 0x24}));
  for (const Bytes& b : {Bytes(std_ans.begin(), std_ans.end()), Bytes(xfer.begin(), xfer.end()),
                         Bytes(prog.begin(), prog.end())}) {
    EXPECT_EQ(PcLinkFrame::check(b).check, Check::kComplete);
  }
}

TEST(PcLinkFrame, EncodeAndDecodeRoundTrip) {
  PcLinkFrame f;
  f.command = 37;
  f.data = bytesOf({0x00, 0x10, 0xFF});
  const auto bytes = f.encode();
  ASSERT_TRUE(bytes.has_value());
  // length 9, sum 0x5A + 0xA5 + 0x09 + 0x25 + 0x10 + 0xFF = 0x23C
  EXPECT_EQ(*bytes, bytesOf({0x5A, 0xA5, 0x00, 0x09, 37, 0x00, 0x10, 0xFF, 0x3C}));
  EXPECT_EQ(PcLinkFrame::decode(*bytes), f);

  PcLinkFrame empty;
  empty.command = 1;
  EXPECT_EQ(empty.encode()->size(), PcLinkFrame::kMinSize);

  PcLinkFrame huge;
  // kMinSize is the size of a frame without data, so this much data makes a frame one byte over
  // kMaxSize. Dropping one byte below lands exactly on the limit, which is still allowed.
  huge.data.resize(PcLinkFrame::kMaxSize - PcLinkFrame::kMinSize + 1);
  EXPECT_FALSE(huge.encode().has_value());
  huge.data.pop_back();
  EXPECT_EQ(huge.encode()->size(), PcLinkFrame::kMaxSize);
}

TEST(PcLinkFrame, ChecksRefuseTruncatedOversizedAndWrongSumFrames) {
  const Bytes good = bytesOf({0x5A, 0xA5, 0x00, 0x07, 0x66, 0x01, 0x6D});
  // Changes one byte and leaves the sum as it was. A case that expects kBadLength therefore also
  // shows that the length is judged before the sum.
  auto with = [&](size_t i, uint8_t v) {
    Bytes b = good;
    b[i] = v;
    return b;
  };
  Bytes long_frame(5000, 0);
  long_frame[0] = 0x5A;
  long_frame[1] = 0xA5;
  long_frame[2] = 5000 >> 8;
  long_frame[3] = 5000 & 0xFF;
  // The sum covers the head and the length too, so sealing has to come after they are written.
  // 5000 is 0x1388, stored as 13 88.
  PcLinkFrame::seal(long_frame);
  Bytes two_frames = good;
  for (uint8_t b : good) two_frames.push_back(b);

  // The expected length is the value of the length field, even where that value is refused. It is
  // 0 when the head is wrong or the field has not fully arrived.
  struct Case {
    const char* what;
    Bytes bytes;
    size_t capacity;
    Check check;
    size_t length;
  };
  const Case cases[] = {
      {"whole", good, PcLinkFrame::kMaxSize, Check::kComplete, 7},
      {"next frame behind", two_frames, PcLinkFrame::kMaxSize, Check::kComplete, 7},
      {"empty", {}, PcLinkFrame::kMaxSize, Check::kIncomplete, 0},
      {"head only", bytesOf({0x5A, 0xA5}), PcLinkFrame::kMaxSize, Check::kIncomplete, 0},
      {"truncated", Bytes(good.begin(), good.end() - 1), PcLinkFrame::kMaxSize, Check::kIncomplete, 7},
      {"lone 5A", bytesOf({0x5A, 0x00, 0x00, 0x07}), PcLinkFrame::kMaxSize, Check::kBadHead, 0},
      {"no head", with(0, 0xA5), PcLinkFrame::kMaxSize, Check::kBadHead, 0},
      {"wrong sum", with(6, 0x6E), PcLinkFrame::kMaxSize, Check::kBadSum, 7},
      {"data changed", with(5, 0x02), PcLinkFrame::kMaxSize, Check::kBadSum, 7},
      {"length below 6", with(3, 5), PcLinkFrame::kMaxSize, Check::kBadLength, 5},
      {"length 0", with(3, 0), PcLinkFrame::kMaxSize, Check::kBadLength, 0},
      {"oversized for the serial buffer", long_frame, PcLinkFrame::kSerialBufSize, Check::kBadLength, 5000},
      {"oversized for the FIFO buffer", long_frame, PcLinkFrame::kBufSize, Check::kBadLength, 5000},
      {"long frame that fits", long_frame, PcLinkFrame::kMaxSize, Check::kComplete, 5000},
      {"length beyond the bytes", with(3, 0x40), PcLinkFrame::kMaxSize, Check::kIncomplete, 0x40},
  };
  // The cases fix the order of the checks: head, length against the minimum and the capacity,
  // whether all the bytes are in, then the sum. With length 0x40 and only 7 bytes present the
  // answer is kIncomplete, although the sum would not match either. A frame larger than the
  // capacity is kBadLength even when all its bytes are there, because waiting for more could not
  // help.
  for (const Case& c : cases) {
    const PcLinkFrame::Scan s = PcLinkFrame::check(c.bytes, c.capacity);
    EXPECT_EQ(s.check, c.check) << c.what;
    EXPECT_EQ(s.length, c.length) << c.what;
    EXPECT_EQ(PcLinkFrame::decode(c.bytes, c.capacity).has_value(), c.check == Check::kComplete) << c.what;
  }
}

TEST(PcLinkFrame, SixtyFourByteUsbFrameDecodesWithItsExtraByte) {
  PcLinkFrame f;
  f.command = 9;
  // 58 data bytes and the 6 bytes of framing make exactly 64.
  f.data.assign(58, 0x33);
  Bytes wire = *f.encode();
  ASSERT_EQ(wire.size(), 64u);
  wire.push_back(0xEE);  // the byte that keeps the write off a full 64-byte packet
  // The length field decides where the frame ends, so the 65th byte is neither summed nor counted.
  const auto s = PcLinkFrame::check(wire);
  EXPECT_EQ(s.check, Check::kComplete);
  EXPECT_EQ(s.length, 64u);
  EXPECT_EQ(PcLinkFrame::decode(wire), f);
}

TEST(FifoMsg, LoadRequestHasTheExactBytes) {
  // The data is the project index in two bytes, high byte first, then device, tail and root. Each
  // text is a length byte L, the characters and a NUL, and L counts the NUL: "sda1" has L = 5. The
  // 11 added to the text bytes in the total is 6 for framing, 2 for the index and 3 for the L
  // bytes.
  LoadPkgRequest r;
  r.project = 2;
  r.device = "sda1";
  r.tail = "/p.pkg";
  r.root = "/disk/usb1";
  const auto bytes = r.encode();
  ASSERT_TRUE(bytes.has_value());
  // Length = (5 + 7 + 11) + 11 = 34.
  Bytes want = bytesOf({0x5A, 0xA5, 0x00, 34, 0x66, 0x00, 0x02, 5});
  for (char ch : std::string("sda1")) want.push_back(static_cast<uint8_t>(ch));
  want.push_back(0);
  want.push_back(7);
  for (char ch : std::string("/p.pkg")) want.push_back(static_cast<uint8_t>(ch));
  want.push_back(0);
  want.push_back(11);
  for (char ch : std::string("/disk/usb1")) want.push_back(static_cast<uint8_t>(ch));
  want.push_back(0);
  unsigned sum = 0;
  for (uint8_t b : want) sum += b;
  want.push_back(static_cast<uint8_t>(sum));
  EXPECT_EQ(*bytes, want);

  const auto frame = PcLinkFrame::decode(*bytes, FifoMsg::kBufSize);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(LoadPkgRequest::decode(*frame), r);
}

TEST(FifoMsg, MalformedLoadRequestsAreRefused) {
  LoadPkgRequest r;
  r.project = -1;
  r.device = "";
  r.tail = "a.pkg";
  r.root = "/disk/sd";
  // Project -1 has to come back as -1, so the 16-bit index is read as signed.
  const PcLinkFrame good = *PcLinkFrame::decode(*r.encode());
  ASSERT_EQ(LoadPkgRequest::decode(good), r);  // an empty text is L = 1 and its NUL

  // Edits the data of a frame that has already been decoded, so no sum stands in the way and a
  // refusal can only come from LoadPkgRequest::decode.
  auto edited = [&](auto edit) {
    PcLinkFrame f = good;
    edit(f.data);
    return f;
  };
  // Data: index 0-1, the device's L at 2 and its NUL at 3, the tail's L at 4, its text from 5.
  const size_t tail_l = 4;
  struct Case {
    const char* what;
    PcLinkFrame frame;
  };
  const Case cases[] = {
      {"other command",
       [&] {
         PcLinkFrame f = good;
         f.command = 0x65;
         return f;
       }()},
      {"no texts", edited([](Bytes& d) { d.resize(2); })},
      {"index only half there", edited([](Bytes& d) { d.resize(1); })},
      {"last text cut", edited([](Bytes& d) { d.pop_back(); })},
      {"a byte behind the texts", edited([](Bytes& d) { d.push_back(0); })},
      {"length past the end", edited([&](Bytes& d) { d[tail_l] = 200; })},
      {"length 0", edited([&](Bytes& d) { d[tail_l] = 0; })},
      {"text without its NUL", edited([&](Bytes& d) { d[tail_l + 6] = 'x'; })},
      {"NUL inside a text", edited([&](Bytes& d) { d[tail_l + 2] = 0; })},
  };
  for (const Case& c : cases) EXPECT_FALSE(LoadPkgRequest::decode(c.frame).has_value()) << c.what;

  LoadPkgRequest bad = r;
  // The explicit count of 3 keeps the inner NUL; without it the string would end after "a" and be
  // a valid text.
  bad.tail = std::string("a\0b", 3);
  EXPECT_FALSE(bad.encode().has_value());
  bad.tail = std::string(LoadPkgRequest::kMaxText + 1, 'x');
  EXPECT_FALSE(bad.encode().has_value());
  bad.tail.pop_back();
  EXPECT_TRUE(bad.encode().has_value());
}

TEST(FifoMsg, OnlyModels90To229UseTheFifos) {
  // Both ends of the range count as inside, so the nearest refused models are 89 and 230.
  for (int m : {89, 230, 0, 255}) EXPECT_FALSE(FifoMsg::usedByModel(m)) << m;
  for (int m : {90, 100, 229}) EXPECT_TRUE(FifoMsg::usedByModel(m)) << m;
}

}  // namespace
