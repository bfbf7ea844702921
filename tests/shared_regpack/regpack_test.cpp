/*
 * Pins the byte layout of regpack frames by holding hand-written bytes against what the codec
 * writes and reads back. A frame is ten head bytes, the last two being N in little-endian order,
 * then N body bytes: a code, its fields and a sum byte. Good cases are encoded, compared byte for
 * byte and decoded again. Bad ones are mostly a good frame that mutate() damages and, where a
 * layout rule is to refuse it, seals again. Block reads add a table of offsets through which each
 * address finds its sub-answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytes_util.h"
#include "shared/byteio.h"
#include "shared/regpack.h"
#include "shared/vregaddr_codec.h"

using namespace regpack;

namespace {

// LW 100 of panel 1, one word.
VRegAddr lw100() {
  // Fields not set here keep their defaults, which encode as zero bytes: devicePort, station,
  // byteOffset, dataKind and flags in kLw100.
  VRegAddr a;
  a.serverId = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 255;
  a.address = 100;
  a.count = 1;
  return a;
}
// These sixteen bytes add up to 361, which is 0x69 in the low byte. A frame with this address and
// nothing more than its code therefore ends in 0x69 plus the code: 0x69 + 0x04 = 0x6D for the
// read, 0x69 + 0x07 = 0x70 for the write check.
const char* kLw100 = "01 00 00 02 02 FF 00 00 64 00 00 00 01 00 00 00";

// Every field set, negative where signed.
VRegAddr oddAddr() {
  VRegAddr a;
  a.serverId = 3;
  a.devicePort = 1;
  a.station = 5;
  a.addrUnit = 1;
  a.elemBytes = 4;
  a.regType = 7;
  a.byteOffset = -2;
  a.address = 0x12345678;
  a.count = -10;
  a.dataKind = 0x21;
  a.flags = 0x80;
  return a;
}
// Wider fields are little-endian and signed ones two's complement: byteOffset -2 is FE FF, address
// 0x12345678 is 78 56 34 12 and count -10 is F6 FF. The four address bytes all differ, so a wrong
// byte order cannot pass unseen.
const char* kOdd = "03 01 05 01 04 07 FE FF 78 56 34 12 F6 FF 21 80";

TEST(VRegAddrCodec, ExactBytesBothWays) {
  struct Case {
    VRegAddr addr;
    const char* bytes;
  } cases[] = {
      {lw100(), kLw100}, {oddAddr(), kOdd}, {VRegAddr{}, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}};
  for (const Case& c : cases) {
    auto want = hexBytes(c.bytes);
    // Encoding and decoding are each held against the written bytes, not just against each other,
    // so the same mistake in both directions cannot cancel out.
    auto got = c.addr.toBytes();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want) << c.bytes;
    auto back = VRegAddr::fromBytes(want);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.addr) << c.bytes;
  }
  // Fifteen bytes, one short of an address: the decoder has to give nothing back, not a partly
  // filled address.
  EXPECT_FALSE(VRegAddr::fromBytes(hexBytes("01 00 00 02 02 FF 00 00 64 00 00 00 01 00 00")).has_value());
}

// ---------------------------------------------------------------- requests

TEST(RegPackRequest, EncodesToTheLayoutAndBack) {
  const std::vector<uint8_t> data = {0x11, 0x22};
  // Travels as five 32-bit little-endian values, 20 bytes: -1 is FF FF FF FF and 10000 is 10 27 00
  // 00. N is then 1 code + 16 address + 20 + 1 sum = 38, or 0x26.
  const RcwOp op{1, -1, 10, 10000, 1};
  const VRegAddr two[] = {lw100(), oddAddr()};
  // List requests carry a count byte after the code, single ones do not. For two addresses N is 1
  // + 1 + 32 + 1 = 35, or 0x23. An empty list is still a valid request of code, count 0 and sum.
  struct Case {
    std::string name;
    Request req;
    std::string bytes;
  } cases[] = {
      {"read", Request::single(REALTIME_READ, lw100()),
       std::string("01 00 00 00 00 00 00 00 12 00 04 ") + kLw100 + " 6D"},
      {"write check", Request::single(REALTIME_WRITE_CHECK, lw100()),
       std::string("01 00 00 00 00 00 00 00 12 00 07 ") + kLw100 + " 70"},
      {"write", Request::write(lw100(), data),
       std::string("01 00 00 00 00 00 00 00 14 00 05 ") + kLw100 + " 11 22 A1"},
      {"read-change-write", Request::rcw(READ_CHANGE_WRITE, lw100(), op),
       std::string("01 00 00 00 00 00 00 00 26 00 09 ") + kLw100 +
           " 01 00 00 00 FF FF FF FF 0A 00 00 00 10 27 00 00 01 00 00 00 B1"},
      {"register two", Request::list(REG_REGISTER, two),
       std::string("01 00 00 00 00 00 00 00 23 00 01 02 ") + kLw100 + " " + kOdd + " 28"},
      {"empty block read", Request::list(BLOCK_READ, {}), "01 00 00 00 00 00 00 00 03 00 13 00 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto want = hexBytes(c.bytes);
    // The size includes the ten head bytes, so a caller can use it to make a buffer that
    // encodeRequest will fill exactly.
    EXPECT_EQ(requestSize(c.req), want.size());
    EXPECT_EQ(encodeRequest(c.req), want);
    auto back = decodeRequest(want);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->code, c.req.code);
    EXPECT_EQ(back->addrs, c.req.addrs);
    EXPECT_EQ(std::vector<uint8_t>(back->data.begin(), back->data.end()),
              std::vector<uint8_t>(c.req.data.begin(), c.req.data.end()));
    EXPECT_EQ(back->op, c.req.op);
  }
}

TEST(RegPackRequest, KnownSizes) {
  std::vector<VRegAddr> addrs(240, lw100());
  // Different addresses make a repeated, dropped or swapped list entry visible in the comparison
  // after decoding.
  for (size_t i = 0; i < addrs.size(); ++i) addrs[i].address = static_cast<uint32_t>(i);
  auto frame = encodeRequest(Request::list(BLOCK_READ, addrs));
  // 10 head + 1 code + 1 count + 240 * 16 + 1 sum = 3853 bytes. N leaves out the head, hence 3843
  // below.
  ASSERT_EQ(frame.size(), 3853u);
  EXPECT_EQ(byteio::get_u16le(frame.data() + 8), 3843);
  EXPECT_EQ(frame[11], 240);
  auto back = decodeRequest(frame);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->addrs, addrs);

  // 255 is the highest count that one byte can carry: 10 + 1 + 1 + 255 * 16 + 1 = 4093 bytes.
  std::vector<VRegAddr> most(255, lw100());
  EXPECT_EQ(encodeRequest(Request::list(REG_REGISTER, most)).size(), 4093u);  // fits datahub's 4096
  EXPECT_EQ(encodeRequest(Request::single(REALTIME_READ_CHECK, lw100())).size(), 28u);
  EXPECT_EQ(encodeRequest(Request::rcw(READ_CHANGE_WRITE_CHECK, lw100(), {})).size(), 48u);
}

TEST(RegPackRequest, MalformedRequestsAreNotEncoded) {
  const std::vector<uint8_t> data = {1, 2};
  const VRegAddr two[] = {lw100(), lw100()};
  std::vector<VRegAddr> tooMany(256, lw100());
  // A refused request has size 0 and gives no bytes at all, so a caller can test for either. The
  // last case has 256 addresses, one more than the count byte can express.
  const Request bad[] = {
      Request::single(0, lw100()),                       // no such code
      Request::single(11, lw100()),                      //
      Request{REALTIME_READ, {two[0], two[1]}, {}, {}},  // two addresses on a single code
      Request{REALTIME_READ, {}, {}, {}},                // none
      Request{REALTIME_READ, {lw100()}, data, {}},       // data on a read
      Request::list(BLOCK_READ, tooMany),
  };
  for (const Request& r : bad) {
    EXPECT_EQ(requestSize(r), 0u);
    EXPECT_TRUE(encodeRequest(r).empty());
  }
  // The overload that writes into a caller's buffer reports a lack of room as 0, the same result
  // as for a malformed request. The read needs 28 bytes, so 27 must fail and 28 must do.
  uint8_t small[27];
  EXPECT_EQ(encodeRequest(Request::single(REALTIME_READ, lw100()), small), 0u);
  uint8_t exact[28];
  EXPECT_EQ(encodeRequest(Request::single(REALTIME_READ, lw100()), exact), 28u);
}

// Applies a change to a good frame, optionally re-sealing its sum so that the layout check and
// not the sum refuses it.
std::vector<uint8_t> mutate(std::vector<uint8_t> f, const std::function<void(std::vector<uint8_t>&)>& change,
                            bool reseal) {
  // The order matters: the change may alter the length, N is then set from the new length, and the
  // sum comes last because sealFrame refuses a frame whose N does not match its size. Frames of
  // ten bytes or fewer have no body to seal and are left as they are.
  change(f);
  if (reseal && f.size() > 10) {
    byteio::put_u16le(f.data() + 8, static_cast<uint16_t>(f.size() - 10));
    sealFrame(f);
  }
  return f;
}

TEST(RegPackRequest, BadFramesAreRefused) {
  const auto read = encodeRequest(Request::single(REALTIME_READ, lw100()));
  const VRegAddr two[] = {lw100(), lw100()};
  const auto list = encodeRequest(Request::list(REG_REGISTER, two));
  const auto rcw = encodeRequest(Request::rcw(READ_CHANGE_WRITE, lw100(), {}));
  // Cases with false keep the old N and sum, so those are what gives them away. Cases with true
  // have both renewed and must fail on layout alone: a count of 3, for example, asks for 48
  // address bytes where the list holds 32.
  struct Case {
    std::string name;
    std::vector<uint8_t> frame;
  } cases[] = {
      {"truncated", mutate(
                        read, [](auto& f) { f.pop_back(); }, false)},
      {"trailing byte", mutate(
                            read, [](auto& f) { f.push_back(0); }, false)},
      {"wrong sum", mutate(
                        read, [](auto& f) { f.back() ^= 1; }, false)},
      {"body byte changed", mutate(
                                read, [](auto& f) { f[20] ^= 0x40; }, false)},
      {"N says more", mutate(
                          read, [](auto& f) { f[8] = 19; }, false)},
      {"N zero", mutate(
                     read, [](auto& f) { f[8] = 0; }, false)},
      {"unknown code", mutate(
                           read, [](auto& f) { f[10] = 11; }, true)},
      {"read with an extra byte", mutate(
                                      read, [](auto& f) { f.insert(f.end() - 1, 0); }, true)},
      {"list count too high", mutate(
                                  list, [](auto& f) { f[11] = 3; }, true)},
      {"list count too low", mutate(
                                 list, [](auto& f) { f[11] = 1; }, true)},
      {"list without its count", hexBytes("01 00 00 00 00 00 00 00 02 00 01 01")},
      {"read-change-write short", mutate(
                                      rcw, [](auto& f) { f.erase(f.end() - 5, f.end() - 1); }, true)},
      {"write without a whole address", mutate(
                                            read,
                                            [](auto& f) {
                                              // Code 5 is a write. Dropping two bytes in front of
                                              // the sum leaves 14 of the 16 address bytes, which
                                              // must not be taken for a write with little data.
                                              f[10] = 5;
                                              f.erase(f.end() - 3, f.end() - 1);
                                            },
                                            true)},
      {"head only", hexBytes("01 00 00 00 00 00 00 00 00 00")},
      {"nothing", {}},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeRequest(c.frame).has_value()) << c.name;
}

// ---------------------------------------------------------------- frame check

TEST(RegPackFrame, GathersUntilItsOwnLengthIsThere) {
  const auto frame = encodeRequest(Request::single(REALTIME_READ, lw100()));
  // Below ten bytes N itself is not there yet. From ten on it says 18, so 28 bytes are needed, and
  // a prefix of 27 must still ask for more and not be called bad.
  for (size_t n = 0; n < frame.size(); ++n) {
    FrameCheck fc = checkFrame(std::span(frame).first(n));
    EXPECT_EQ(fc.status, FrameStatus::NeedMore) << n;
  }
  std::vector<uint8_t> stream = frame;
  const auto next = encodeRequest(Request::single(REALTIME_READ_CHECK, lw100()));
  stream.insert(stream.end(), next.begin(), next.begin() + 5);  // the start of the next frame
  // Bytes behind the first frame are no fault here: size tells the reader how much to consume, and
  // the five left over are the start of another frame. The decoders are stricter and refuse a
  // trailing byte.
  FrameCheck fc = checkFrame(stream);
  EXPECT_EQ(fc.status, FrameStatus::Complete);
  EXPECT_EQ(fc.size, 28u);
  EXPECT_EQ(fc.declared, 18);
  EXPECT_EQ(checkFrame(std::span(stream).subspan(fc.size)).status, FrameStatus::NeedMore);
}

TEST(RegPackFrame, BadLengthOrSum) {
  // N = 1: only the sum byte, which must then be 0.
  EXPECT_EQ(checkFrame(hexBytes("01 00 00 00 00 00 00 00 01 00 00")).status, FrameStatus::Complete);
  // With no bytes in front of it the computed sum is 0, so a sum byte of 5 is a sum fault while
  // the length is accepted.
  FrameCheck one = checkFrame(hexBytes("01 00 00 00 00 00 00 00 01 00 05"));
  EXPECT_EQ(one.status, FrameStatus::Bad);
  EXPECT_EQ(one.fault, FrameFault::Sum);

  // N counts the sum byte, so 0 can never be right and is refused from the ten head bytes alone.
  FrameCheck zero = checkFrame(hexBytes("01 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(zero.status, FrameStatus::Bad);
  EXPECT_EQ(zero.fault, FrameFault::Length);

  // Oversized: refused as soon as N is known, without waiting for the bytes.
  FrameCheck big = checkFrame(hexBytes("01 00 00 00 00 00 00 00 F7 0F"), kServerBuf);  // 10 + 4087 > 4096
  EXPECT_EQ(big.status, FrameStatus::Bad);
  EXPECT_EQ(big.fault, FrameFault::Length);
  // 0x0FF6 is 4086, and 10 + 4086 is exactly the limit of 4096: still allowed, so the check waits
  // for the body.
  EXPECT_EQ(checkFrame(hexBytes("01 00 00 00 00 00 00 00 F6 0F"), kServerBuf).status, FrameStatus::NeedMore);
  EXPECT_EQ(checkFrame(hexBytes("01 00 00 00 00 00 00 00 FF FF")).status, FrameStatus::Bad);

  auto frame = encodeRequest(Request::single(REALTIME_READ, lw100()));
  // Only the sum byte is altered. The check then reports the sum it computed beside the one it
  // received, and still gives the declared length.
  frame.back() = 0x6C;
  FrameCheck sum = checkFrame(frame);
  EXPECT_EQ(sum.status, FrameStatus::Bad);
  EXPECT_EQ(sum.fault, FrameFault::Sum);
  EXPECT_EQ(sum.computedSum, 0x6D);
  EXPECT_EQ(sum.receivedSum, 0x6C);
  EXPECT_EQ(sum.declared, 18);
}

TEST(RegPackFrame, SealRenewsTheSum) {
  auto frame = encodeRequest(Request::list(BLOCK_READ, std::vector<VRegAddr>(3, lw100())));
  // The code is part of the sum. Going from 0x13 to 0x01 lowers the total by 18, so the old sum
  // byte no longer fits until the frame is sealed again.
  frame[10] = REG_REGISTER;  // the block thread logs in with the same list
  EXPECT_EQ(checkFrame(frame).status, FrameStatus::Bad);
  ASSERT_TRUE(sealFrame(frame));
  EXPECT_EQ(checkFrame(frame).status, FrameStatus::Complete);
  frame.push_back(0);
  // sealFrame renews the sum but does not correct N. Code that changes a frame's length has to
  // write N first, as mutate() does.
  EXPECT_FALSE(sealFrame(frame));  // N no longer matches the bytes
  std::vector<uint8_t> tiny(5);
  EXPECT_FALSE(sealFrame(tiny));
}

// ---------------------------------------------------------------- answers

TEST(RegPackAnswer, ShortRecordsHaveTheirExactBytes) {
  // The constant payloads datahub answers with (after the head and N).
  struct Case {
    const char* name;
    const char* payload;
  } cases[] = {
      {"register_ok", "01 01 02"},
      {"unregister_ok", "02 01 03"},
      {"com_read_err_01", "03 00 01 04"},
      {"com_read_err_04", "03 00 04 07"},
      {"realtime_read_err_01", "04 00 01 05"},
      {"realtime_read_err_03", "04 00 03 07"},
      {"com_realtime_read_err_01", "08 00 01 09"},
      {"write_err_01", "05 00 01 06"},
      {"write_success", "05 01 00 06"},
      {"realtime_readcheck_err_02", "06 00 02 08"},
      {"writecheck_err_03", "07 00 03 0A"},
      {"writecheck_success", "07 01 00 08"},
      {"realtime_rw_err_01", "09 00 01 0A"},
      {"realtime_rw_check_err_03", "0A 00 03 0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = hexBytes(c.payload);
    std::vector<uint8_t> want = hexBytes("01 00 00 00 00 00 00 00");
    // The payload as listed already includes its sum byte, so its size is N. At 3 or 4 bytes the
    // high byte of N is zero.
    want.push_back(static_cast<uint8_t>(p.size()));
    want.push_back(0);
    want.insert(want.end(), p.begin(), p.end());
    // Three bytes are code, result and sum; four have a status before the sum. The expected form
    // follows from that length alone.
    const Answer a = p.size() == 3 ? Answer::ack(p[0]) : Answer::statusOf(p[0], p[1], p[2]);
    EXPECT_EQ(encodeAnswer(a), want);
    auto back = decodeAnswer(want);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->form, p.size() == 3 ? AnswerForm::Ack : AnswerForm::Status);
    EXPECT_EQ(back->code, p[0]);
    EXPECT_EQ(back->result, p[1]);
    // In a three-byte payload p[2] is the sum, not a status, so status is compared for the longer
    // form only.
    if (p.size() == 4) {
      EXPECT_EQ(back->status, p[2]);
    }
  }
}

TEST(RegPackAnswer, DataAndReadChangeWrite) {
  const std::vector<uint8_t> value = {0x34, 0x12};
  // Behind the code and result 1 come a 16-bit data length and the data. Everything but the data
  // takes 10 + 1 + 1 + 2 + 1 = 15 bytes. The sum is 06 + 01 + 02 + 34 + 12 = 0x4F.
  const auto data = hexBytes("01 00 00 00 00 00 00 00 07 00 06 01 02 00 34 12 4F");
  EXPECT_EQ(encodeAnswer(Answer::dataOf(REALTIME_READ_CHECK, value)), data);
  EXPECT_EQ(data.size(), value.size() + 15);
  auto d = decodeAnswer(data);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->form, AnswerForm::Data);
  EXPECT_EQ(d->code, REALTIME_READ_CHECK);
  EXPECT_EQ(d->result, 1);
  EXPECT_EQ(std::vector<uint8_t>(d->data.begin(), d->data.end()), value);

  // A data answer may be empty: the length field is still sent as 0, which makes N = 5.
  const auto empty = hexBytes("01 00 00 00 00 00 00 00 05 00 04 01 00 00 05");
  EXPECT_EQ(encodeAnswer(Answer::dataOf(REALTIME_READ, {})), empty);
  ASSERT_TRUE(decodeAnswer(empty).has_value());
  EXPECT_TRUE(decodeAnswer(empty)->data.empty());

  // This has the same length as a status answer, so the decoder must go by code and result: 09
  // with result 1 is a finished read-change-write, while 0A with result 0 below is a status.
  const auto rcw = hexBytes("01 00 00 00 00 00 00 00 04 00 09 01 02 0C");
  EXPECT_EQ(encodeAnswer(Answer::rcwOf(READ_CHANGE_WRITE, 2)), rcw);
  auto r = decodeAnswer(rcw);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->form, AnswerForm::ReadChangeWrite);
  EXPECT_EQ(r->status, 2);
  // A read-change-write code that was not done is a status answer.
  auto s = decodeAnswer(hexBytes("01 00 00 00 00 00 00 00 04 00 0A 00 02 0C"));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->form, AnswerForm::Status);

  // Caller buffer: exact fit and one byte short.
  uint8_t buf[17];
  EXPECT_EQ(encodeAnswer(Answer::dataOf(REALTIME_READ_CHECK, value), buf), 17u);
  EXPECT_EQ(encodeAnswer(Answer::dataOf(REALTIME_READ_CHECK, value), std::span(buf).first(16)), 0u);
}

TEST(RegPackAnswer, BadAnswersAreRefused) {
  const auto data = hexBytes("01 00 00 00 00 00 00 00 07 00 06 01 02 00 34 12 4F");
  // The data length at bytes 12 and 13 has to match N exactly. Claiming 3 runs past the two data
  // bytes and claiming 1 leaves a byte over; both are refused even with a correct sum.
  struct Case {
    std::string name;
    std::vector<uint8_t> frame;
  } cases[] = {
      {"truncated", mutate(
                        data, [](auto& f) { f.pop_back(); }, false)},
      {"wrong sum", mutate(
                        data, [](auto& f) { f.back() = 0; }, false)},
      {"data length beyond N", mutate(
                                   data, [](auto& f) { f[12] = 3; }, true)},
      {"data length short of N", mutate(
                                     data, [](auto& f) { f[12] = 1; }, true)},
      {"data length huge", mutate(
                               data, [](auto& f) { f[13] = 0xFF; }, true)},
      {"trailing byte", mutate(
                            data, [](auto& f) { f.push_back(0); }, false)},
      {"N of 2", hexBytes("01 00 00 00 00 00 00 00 02 00 04 04")},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeAnswer(c.frame).has_value()) << c.name;
}

// ---------------------------------------------------------------- block read

// Four addresses: data AA BB, status 2, no sub-answer (types served nowhere), and a Modbus bit
// block whose length field is the bit count 20 while it carries two words.
const char* kBlock =
    "01 00 00 00 00 00 00 00 19 00 13 04 0A 00 0F 00 00 00 11 00 01 02 00 AA BB 00 02 01 14 00 01 02 03 04 "
    "CA";

TEST(RegPackBlockRead, FreshAddressesAnswerNotReadYet) {
  // Offsets count from the code byte at frame position 10. Code, count and two table entries take
  // 2 + 2 * 2 = 6 bytes, so the first sub-answer is at 6 and, a status being two bytes, the second
  // at 8.
  const auto want = hexBytes("01 00 00 00 00 00 00 00 0B 00 13 02 06 00 08 00 00 01 00 01 25");
  EXPECT_EQ(encodeAnswer(Answer::blockRead({SubAnswer::withStatus(1), SubAnswer::withStatus(1)})), want);
  auto a = decodeAnswer(want);
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->subs.size(), 2u);
  EXPECT_EQ(a->subs[0].offset, 6);
  EXPECT_EQ(a->subs[1].offset, 8);
  for (const auto& s : a->subs) {
    EXPECT_EQ(s.kind, SubAnswer::Kind::Status);
    EXPECT_EQ(s.status, 1);
  }
}

TEST(RegPackBlockRead, MixedSubAnswersEncodeAndDecode) {
  const std::vector<uint8_t> value = {0xAA, 0xBB};
  const std::vector<uint8_t> words = {0x01, 0x02, 0x03, 0x04};
  const auto want = hexBytes(kBlock);
  EXPECT_EQ(encodeAnswer(Answer::blockRead({SubAnswer::withData(value), SubAnswer::withStatus(2),
                                            SubAnswer::none(), SubAnswer::withBits(20, words)})),
            want);

  // The same bytes built address by address into a caller buffer.
  std::vector<uint8_t> buf(kServerBuf);
  // Addresses are added in rising order and may be skipped. Address 2 is never added, so its table
  // entry stays 0, which the decoder reads as no sub-answer.
  BlockReadBuilder b(buf, 4);
  EXPECT_TRUE(b.addData(0, value));
  EXPECT_TRUE(b.addStatus(1, 2));
  EXPECT_TRUE(b.add(3, SubAnswer::withBits(20, words)));
  // finish() returns the length of the whole frame, head included. The rest of the buffer is not
  // part of the answer.
  const size_t n = b.finish();
  ASSERT_EQ(n, want.size());
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n)), want);

  auto a = decodeAnswer(want);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->form, AnswerForm::BlockRead);
  ASSERT_EQ(a->subs.size(), 4u);
  EXPECT_EQ(a->subs[0].kind, SubAnswer::Kind::Data);
  EXPECT_EQ(a->subs[0].length, 2);
  EXPECT_EQ(std::vector<uint8_t>(a->subs[0].data.begin(), a->subs[0].data.end()), value);
  EXPECT_EQ(a->subs[1].kind, SubAnswer::Kind::Status);
  EXPECT_EQ(a->subs[1].status, 2);
  EXPECT_EQ(a->subs[2].kind, SubAnswer::Kind::None);
  EXPECT_EQ(a->subs[2].offset, 0);
  EXPECT_EQ(a->subs[3].kind, SubAnswer::Kind::Data);
  EXPECT_EQ(a->subs[3].length, 20);  // the bit count, kept as given
  // The length field says 20 but four bytes follow, so the data size has to come from where the
  // sub-answer ends, not from that field.
  EXPECT_EQ(std::vector<uint8_t>(a->subs[3].data.begin(), a->subs[3].data.end()), words);
}

TEST(RegPackBlockRead, SubAnswersEndAtTheNextOffsetNotAtTheirLength) {
  // A data length field that claims more than the offsets leave: the data are what lies up to the
  // next sub-answer, nothing is read beyond it.
  auto f = mutate(
      hexBytes(kBlock),
      [](auto& f) {
        // Byte 20 is the sub-answer's tag, 21 and 22 its length. Its data begin at offset 13 and
        // the next sub-answer at 15, which leaves two bytes whatever the length says.
        f[20 + 1] = 0xFF;
        f[20 + 2] = 0xFF;
      },
      true);
  auto a = decodeAnswer(f);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->subs[0].length, 0xFFFF);
  EXPECT_EQ(a->subs[0].data.size(), 2u);
  EXPECT_EQ(a->subs[1].status, 2);
}

TEST(RegPackBlockRead, BadLayoutsAreRefused) {
  const auto good = hexBytes(kBlock);
  // Byte positions in kBlock: offsets at 12, 14, 16, 18; sub-answers at 20, 25, 27; sum at 34.
  struct Case {
    std::string name;
    std::vector<uint8_t> frame;
  } cases[] = {
      {"truncated", mutate(
                        good, [](auto& f) { f.pop_back(); }, false)},
      {"wrong sum", mutate(
                        good, [](auto& f) { f.back() ^= 0x80; }, false)},
      {"first offset inside the table", mutate(
                                            good, [](auto& f) { f[12] = 8; }, true)},
      {"first offset past the table", mutate(
                                          good, [](auto& f) { f[12] = 0x0B; }, true)},
      {"offsets fall", mutate(
                           good, [](auto& f) { f[14] = 9; }, true)},
      {"offsets equal", mutate(
                            good, [](auto& f) { f[18] = 0x0F; }, true)},
      {"offset at the sum", mutate(
                                good, [](auto& f) { f[18] = 0x18; }, true)},
      {"offset past the end", mutate(
                                  good, [](auto& f) { f[19] = 0x01; }, true)},
      {"status sub-answer of 3 bytes", mutate(
                                           good, [](auto& f) { f[18] = 0x12; }, true)},
      {"status sub-answer of 1 byte",
       mutate(
           hexBytes("01 00 00 00 00 00 00 00 0B 00 13 02 06 00 08 00 00 01 00 01 25"),
           [](auto& f) { f[14] = 7; }, true)},
      {"unknown tag", mutate(
                          good, [](auto& f) { f[25] = 2; }, true)},
      {"data sub-answer without its length",
       mutate(
           good,
           [](auto& f) {
             // Three bytes are about to go, so the later offsets move down with them, 15 to 12 and
             // 17 to 14. That leaves the missing length half as the only thing wrong.
             f[14] = 0x0C;
             f[18] = 0x0E;
             f.erase(f.begin() + 22, f.begin() + 25);  // sub 0 is now "01 02" and sub 1 follows
           },
           true)},
      {"count larger than the table", mutate(
                                          good, [](auto& f) { f[11] = 20; }, true)},
      {"frame longer than N", mutate(
                                  good, [](auto& f) { f.insert(f.end() - 1, 0); }, false)},
      {"no sub-answers but bytes", hexBytes("01 00 00 00 00 00 00 00 06 00 13 01 00 00 00 14")},
      {"empty body", hexBytes("01 00 00 00 00 00 00 00 02 00 13 13")},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeAnswer(c.frame).has_value()) << c.name;
  // A block read in which no address got a sub-answer.
  auto none = decodeAnswer(hexBytes("01 00 00 00 00 00 00 00 05 00 13 01 00 00 14"));
  // With its only offset zero, the sum must follow the table directly. The same table with one
  // more byte in front of the sum is refused above.
  ASSERT_TRUE(none.has_value());
  ASSERT_EQ(none->subs.size(), 1u);
  EXPECT_EQ(none->subs[0].kind, SubAnswer::Kind::None);
}

TEST(RegPackBlockRead, BuilderKeepsOrderAndRoom) {
  std::vector<uint8_t> buf(kServerBuf);
  {
    BlockReadBuilder b(buf, 3);
    EXPECT_TRUE(b.addStatus(1, 1));
    // A refused add spoils the whole answer: finish() gives 0 even though address 1 had been
    // accepted, so a caller that ignores the result of an add cannot send a partial frame.
    EXPECT_FALSE(b.addStatus(0, 1));  // out of order
    EXPECT_EQ(b.finish(), 0u);
  }
  {
    BlockReadBuilder b(buf, 2);
    EXPECT_FALSE(b.addStatus(2, 1));  // no such address
    EXPECT_EQ(b.finish(), 0u);
  }
  {
    // 4,096 bytes hold head, table and sum (19 bytes for n = 3) and 4,077 bytes of sub-answers.
    std::vector<uint8_t> big(4077 - 3);
    // A data sub-answer spends three bytes on tag and length, so 4,074 data bytes take 4,077, and
    // 19 + 4,077 is exactly 4,096. One byte more must be refused.
    BlockReadBuilder fits(buf, 3);
    EXPECT_TRUE(fits.addData(0, big));
    EXPECT_EQ(fits.finish(), kServerBuf);
    std::vector<uint8_t> bigger(big.size() + 1);
    BlockReadBuilder full(buf, 3);
    EXPECT_FALSE(full.addData(0, bigger));
    EXPECT_EQ(full.finish(), 0u);
  }
  std::vector<uint8_t> tiny(10);
  // Even with no addresses, head, count and sum need 10 + 2 + 1 = 13 bytes, so ten are too few.
  BlockReadBuilder none(tiny, 0);
  EXPECT_EQ(none.finish(), 0u);
  // 255 addresses at most in one answer.
  EXPECT_TRUE(encodeAnswer(Answer::blockRead(std::vector<SubAnswer>(256, SubAnswer::withStatus(1)))).empty());
  // Each address costs two table bytes and a two-byte status, which gives 1,033 bytes. It is the
  // one-byte count that stops 256 addresses, not the room.
  EXPECT_EQ(encodeAnswer(Answer::blockRead(std::vector<SubAnswer>(255, SubAnswer::withStatus(1)))).size(),
            10u + 2 + 510 + 510 + 1);
}

}  // namespace
