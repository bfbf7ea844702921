#include "datahub/handlers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

#include "datahub/addr_norm.h"
#include "datahub/budget.h"
#include "datahub/port_worker.h"
#include "datahub/realtime.h"
#include "datahub/state.h"
#include "platform/wall_clock.h"
#include "shared/checksum.h"
#include "table_helpers.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using regpack::Request;
using testing::addr;

class HandlersTest : public testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // Port 0 without a special driver, 1 of the exchange set, 2 of the offset set, 3 Modbus.
    com_info.assign(4, ComPortRecord{});
    com_info[0].driverNo = 7;
    com_info[1].driverNo = 1;
    com_info[2].driverNo = 38;
    com_info[3].driverNo = 50;
    // The panel's own words and bits in a segment of the test's own.
    share_mem = ShareMemSeg::format(seg_);
  }
  void TearDown() override {
    share_mem.reset();
    com_info.clear();
    TablesTest::TearDown();
    memory_budget.set_limit(kDefaultMemoryBudgetKb * 1024);
  }

  Bytes send(std::span<const uint8_t> frame, bool remote = false) {
    Bytes out(kAnswerBuf);
    RequestContext ctx;
    ctx.remote = remote;
    size_t n = dispatch_request(frame, out, ctx);
    out.resize(n);
    return out;
  }
  Bytes send(const Request& r, bool remote = false) {
    Bytes f = regpack::encodeRequest(r);
    EXPECT_FALSE(f.empty());
    return send(f, remote);
  }
  // The answer's bytes from byte 10 on, after checking its head, N and sum.
  static Bytes payload(const Bytes& a) {
    if (a.size() < 11) return {};
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a[8] | (a[9] << 8), static_cast<int>(a.size() - 10));
    EXPECT_EQ(check_sum(a.data() + 10, static_cast<int>(a.size() - 11)), a.back());
    return Bytes(a.begin() + 10, a.end());
  }
  // The same without the sum byte: data and block-read answers.
  static Bytes body(const Bytes& a) {
    Bytes p = payload(a);
    if (!p.empty()) p.pop_back();
    return p;
  }

  std::vector<uint8_t> seg_ = std::vector<uint8_t>(ShareMemSeg::kSize);

  // A registered block with good data read `age_s` seconds ago.
  OrgBlock* good_block(const VRegAddr& a, const Bytes& data, int age_s = 0) {
    Bytes f = regpack::encodeRequest(Request::list(1, std::vector<VRegAddr>{a}));
    send(f);
    VRegAddr n = a;
    reg_addr_change(n);
    OrgBlock* b = find_block(n);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return nullptr;
    EXPECT_LE(static_cast<int32_t>(data.size()), b->data_size);
    if (!data.empty()) memcpy(b->data, data.data(), std::min<size_t>(data.size(), b->data_size));
    b->status = 1;
    b->stamp = static_cast<uint32_t>(board::wall_seconds() - age_s);
    return b;
  }
};

// A request frame with any N and body, its sum right.
Bytes raw_frame(uint8_t code, const Bytes& body) {
  Bytes f(11 + body.size());
  f[0] = 1;
  f[10] = code;
  std::copy(body.begin(), body.end(), f.begin() + 11);
  int N = static_cast<int>(f.size() - 10 + 1);
  f[8] = static_cast<uint8_t>(N);
  f[9] = static_cast<uint8_t>(N >> 8);
  f.push_back(check_sum(f.data() + 10, N - 1));
  return f;
}

regpack::RcwOp rcw_op(int32_t op) { return regpack::RcwOp{op, 1, 9, 0, 0}; }

const VRegAddr kWord = addr(0, 1, 2, 3, 100, 2);

TEST_F(HandlersTest, ConstantAnswers) {
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{kWord}))), (Bytes{0x01, 0x01, 0x02}));
  EXPECT_EQ(payload(send(Request::list(2, std::vector<VRegAddr>{kWord}))), (Bytes{0x02, 0x01, 0x03}));
  EXPECT_EQ(payload(send(Request::single(3, addr(0, 1, 2, 3, 500, 1)))), (Bytes{0x03, 0x00, 0x01, 0x04}));
  VRegAddr w = addr(0, 1, 2, 3, 600, 1);
  EXPECT_EQ(payload(send(Request::single(4, w))), (Bytes{0x04, 0x00, 0x01, 0x05}));
  EXPECT_EQ(payload(send(Request::single(6, w))), (Bytes{0x06, 0x00, 0x01, 0x07}));
  const uint8_t value[2] = {0x34, 0x12};
  EXPECT_EQ(payload(send(Request::write(w, value))), (Bytes{0x05, 0x00, 0x01, 0x06}));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::single(7, w))), (Bytes{0x07, 0x00, 0x01, 0x08}));
  EXPECT_EQ(payload(send(Request::single(7, addr(0, 1, 2, 3, 601, 1)))), (Bytes{0x07, 0x00, 0x03, 0x0A}));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "datahub 0x7:status=0\r\nREAL_WRITE Don't find the realtime_req 0x7\r");
  EXPECT_EQ(payload(send(Request::rcw(9, w, rcw_op(2)))), (Bytes{0x09, 0x00, 0x01, 0x0A}));
  EXPECT_EQ(payload(send(Request::rcw(10, w, rcw_op(2)))), (Bytes{0x0A, 0x00, 0x01, 0x0B}));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::rcw(10, w, rcw_op(3)))), (Bytes{0x0A, 0x00, 0x03, 0x0D}));
  EXPECT_EQ(payload(send(Request::single(6, addr(0, 1, 2, 3, 602, 1)))), (Bytes{0x06, 0x00, 0x03, 0x09}));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "REAL_WRITE Don't find the realtime_req 0xa\rREAL_WRITE Don't find the realtime_req 0x6\r");
}

TEST_F(HandlersTest, BlockReadOfFreshAddresses) {
  std::vector<VRegAddr> as;
  for (int i = 0; i < 5; ++i) as.push_back(addr(0, 1, 2, 3, 10 * i, 3));
  Bytes p = body(send(Request::list(0x13, as)));
  // 0x13, n, offsets 2n + 2, 2n + 4, ..., then {00, 01} each.
  Bytes want{0x13, 5};
  for (int i = 0; i < 5; ++i) {
    want.push_back(static_cast<uint8_t>(12 + 2 * i));
    want.push_back(0);
  }
  for (int i = 0; i < 5; ++i) want.insert(want.end(), {0, 1});
  EXPECT_EQ(p, want);
  // Once read, the same request gets data; an address of types 241-248 gets offset 0 and nothing.
  for (int i = 0; i < 5; ++i) good_block(as[i], Bytes{uint8_t(i), 0, 0, 0, 0, uint8_t(i)});
  as.insert(as.begin() + 2, addr(0, 1, 2, 245, 0, 1));
  p = body(send(Request::list(0x13, as)));
  ASSERT_EQ(p.size(), 2 + 12 + 5 * 9u);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[2 + 2 * 2], 0);
  EXPECT_EQ(p[2 + 2 * 2 + 1], 0);
  EXPECT_EQ(p[2] | (p[3] << 8), 14);
  EXPECT_EQ(p[4] | (p[5] << 8), 23);
  EXPECT_EQ(p[8] | (p[9] << 8), 32);
  EXPECT_EQ(Bytes(p.begin() + 32, p.begin() + 41), (Bytes{1, 6, 0, 2, 0, 0, 0, 0, 2}));
}

TEST_F(HandlersTest, ReadOfARegisteredBlock) {
  OrgBlock* b = good_block(kWord, Bytes{0x11, 0x22, 0x33, 0x44});
  EXPECT_EQ(body(send(Request::single(3, kWord))), (Bytes{0x03, 0x01, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44}));
  // Ages are whole seconds of the wall clock: a read at 15 s is taken again if a second turned over
  // between the stamp and the read, which would have made it 16 s.
  Bytes at15;
  for (int tries = 0; tries < 5; ++tries) {
    const time_t before = board::wall_seconds();
    b->age = 9;
    b->stamp = static_cast<uint32_t>(before - 15);
    at15 = body(send(Request::single(3, kWord)));
    if (board::wall_seconds() == before) break;
  }
  EXPECT_EQ(at15.size(), 8u);  // 15 s: still fresh
  EXPECT_EQ(b->age, 0);        // a read keeps it alive
  b->stamp = static_cast<uint32_t>(board::wall_seconds() - 16);
  EXPECT_EQ(payload(send(Request::single(3, kWord))), (Bytes{0x03, 0x00, 0x04, 0x07}));
  EXPECT_EQ(body(send(Request::list(0x13, std::vector<VRegAddr>{kWord}))), (Bytes{0x13, 1, 4, 0, 0, 4}));
  b->status = 2;
  EXPECT_EQ(payload(send(Request::single(3, kWord))), (Bytes{0x03, 0x00, 0x02, 0x05}));
  b->status = 3;
  EXPECT_EQ(payload(send(Request::single(3, kWord))), (Bytes{0x03, 0x00, 0x03, 0x06}));
  b->status = 0;
  EXPECT_EQ(payload(send(Request::single(3, kWord))), (Bytes{0x03, 0x00, 0x01, 0x04}));
  // A second registration neither makes a block nor resets the age.
  b->age = 5;
  send(Request::list(1, std::vector<VRegAddr>{kWord}));
  EXPECT_EQ(b->age, 5);
  EXPECT_EQ(testing::org_list().size(), 1u);
  send(Request::list(2, std::vector<VRegAddr>{kWord}));
  EXPECT_TRUE(testing::org_list().empty());
}

TEST_F(HandlersTest, DriverByteOrder) {
  // PLC bytes 10-13 of a byte-addressed double word: block of elements 2 and 3, offset 2.
  const Bytes data{0, 1, 0xA1, 0xA2, 0xA3, 0xA4, 6, 7};
  struct Case {
    int port;
    Bytes want;
  };
  const Case cases[] = {
      {0, {0, 1, 0xA1, 0xA2, 0xA3, 0xA4, 6, 7}},  // from the start
      {1, {0xA3, 0xA4, 0xA1, 0xA2, 0, 0, 6, 7}},  // from the offset, halves exchanged, zeros past the end
      {2, {0xA1, 0xA2, 0xA3, 0xA4, 6, 7, 0, 0}},  // from the offset unchanged
  };
  for (const Case& c : cases) {
    VRegAddr a = addr(c.port, 1, 4, 3, 10, 1, 1);
    good_block(a, data);
    Bytes p = body(send(Request::single(3, a)));
    ASSERT_EQ(p.size(), 4 + 8u) << c.port;
    EXPECT_EQ(Bytes(p.begin() + 4, p.end()), c.want) << c.port;
  }
}

TEST_F(HandlersTest, ModbusBitBlockRead) {
  VRegAddr bits = addr(3, 1, 0, 5, 37, 20, 2);
  Bytes p = body(send(Request::list(0x13, std::vector<VRegAddr>{bits})));
  EXPECT_EQ(p, (Bytes{0x13, 1, 4, 0, 0, 1}));
  // The block is the word block of words 2 and 3.
  OrgBlock* b = find_block(addr(3, 1, 2, 3, 2, 2, 2));
  ASSERT_NE(b, nullptr);
  const uint8_t words[4] = {0xE0, 0xFF, 0x0F, 0x00};
  memcpy(b->data, words, 4);
  b->status = 1;
  b->stamp = static_cast<uint32_t>(time(nullptr));
  p = body(send(Request::list(0x13, std::vector<VRegAddr>{bits})));
  // Length field 20 (bits), 4 bytes (the two words) occupied.
  EXPECT_EQ(p, (Bytes{0x13, 1, 4, 0, 1, 20, 0, 0xFF, 0x7F, 0x00, 0x00}));
}

TEST_F(HandlersTest, ReadOrLinkFromBlocks) {
  good_block(addr(0, 1, 2, 3, 100, 4), Bytes{1, 0, 2, 0, 3, 0, 4, 0});
  good_block(addr(0, 1, 2, 3, 104, 2), Bytes{5, 0, 6, 0});
  // Words 102-105 span both blocks.
  EXPECT_EQ(body(send(Request::single(8, addr(0, 1, 2, 3, 102, 4)))),
            (Bytes{0x08, 0x01, 0x08, 0x00, 3, 0, 4, 0, 5, 0, 6, 0}));
  // Word 106 lies outside every block: a link is queued.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::single(8, addr(0, 1, 2, 3, 105, 2)))), (Bytes{0x08, 0x00, 0x01, 0x09}));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "insert_realtime\r");
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_NE(find_realtime_link(addr(0, 1, 2, 3, 105, 2), nullptr, kLinkRead), nullptr);
  }
  // A block whose last read failed is not used.
  find_block(addr(0, 1, 2, 3, 104, 2))->status = 2;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::single(8, addr(0, 1, 2, 3, 103, 2)))), (Bytes{0x08, 0x00, 0x01, 0x09}));
  fflush(stdout);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(HandlersTest, ReadOrLinkOfBits) {
  good_block(addr(0, 1, 0, 1, 0, 16, 0), Bytes{0b10100000, 0b00000001});
  // Bits 5..9: 1, 0, 1, 1, 0.
  EXPECT_EQ(body(send(Request::single(8, addr(0, 1, 0, 1, 5, 5, 0)))),
            (Bytes{0x08, 0x01, 0x01, 0x00, 0b01101}));
}

TEST_F(HandlersTest, ReadOrLinkOfByteElementsGoesThroughALinkAndFreesTheLock) {
  good_block(addr(0, 1, 1, 3, 0, 8), Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::single(8, addr(0, 1, 1, 3, 2, 2)))), (Bytes{0x08, 0x00, 0x01, 0x09}));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "insert_realtime\r");
  // The table lock was given back: a registration from another thread goes through.
  Bytes ans;
  std::thread t([&] { ans = send(Request::list(1, std::vector<VRegAddr>{addr(0, 1, 2, 3, 0, 1)})); });
  t.join();
  EXPECT_EQ(payload(ans), (Bytes{0x01, 0x01, 0x02}));
  EXPECT_EQ(dh_rwlock_trywrlock(&rwlock), 0);
  dh_rwlock_unlock(&rwlock);
}

TEST_F(HandlersTest, ReadCheckHandsOutTheDataOnce) {
  VRegAddr w = addr(1, 1, 4, 3, 10, 1, 1);  // exchange driver, byte offset 2 after normalisation
  send(Request::single(4, w));
  {
    std::lock_guard<std::mutex> lock(mutex);
    VRegAddr n = addr(1, 1, 4, 3, 2, 2, 1);
    n.byteOffset = 2;
    RealLink* l = find_realtime_link(n, nullptr, kLinkRead);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->data_len, 8);
    const uint8_t v[8] = {0, 0, 1, 2, 3, 4, 0, 0};
    memcpy(l->data, v, 8);
    l->status = 1;
  }
  EXPECT_EQ(body(send(Request::single(6, w))), (Bytes{0x06, 0x01, 0x08, 0x00, 3, 4, 1, 2, 0, 0, 0, 0}));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(payload(send(Request::single(6, w))), (Bytes{0x06, 0x00, 0x03, 0x09}));
  fflush(stdout);
  ::testing::internal::GetCapturedStdout();
}

// Reads of one address started while the first is pending share its link: each start's check gets
// the result (data or failure), and only a check beyond them finds nothing.
TEST_F(HandlersTest, ASharedPendingReadAnswersEveryStart) {
  const VRegAddr w = addr(0, 1, 2, 3, 720, 1);
  const struct {
    int starts;
    int16_t status;
    Bytes check;
  } cases[] = {
      {1, 1, {0x06, 0x01, 0x02, 0x00, 0x34, 0x12}},
      {2, 1, {0x06, 0x01, 0x02, 0x00, 0x34, 0x12}},
      {3, 1, {0x06, 0x01, 0x02, 0x00, 0x34, 0x12}},
      {2, 2, {0x06, 0x00, 0x02}},
      {3, 3, {0x06, 0x00, 0x03}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < c.starts; ++i)
      EXPECT_EQ(payload(send(Request::single(4, w))), (Bytes{0x04, 0x00, 0x01, 0x05})) << c.starts;
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(real_link_len, 1) << "one link for " << c.starts << " starts";
      RealLink* l = find_realtime_link(w, nullptr, kLinkRead);
      ASSERT_NE(l, nullptr);
      l->data[0] = 0x34;
      l->data[1] = 0x12;
      l->status = c.status;
    }
    for (int i = 0; i < c.starts; ++i) {
      // The data answer and a status answer, each without its sum.
      EXPECT_EQ(body(send(Request::single(6, w))), c.check) << c.starts << " starts, check " << i;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(payload(send(Request::single(6, w))), (Bytes{0x06, 0x00, 0x03, 0x09})) << c.starts;
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "REAL_WRITE Don't find the realtime_req 0x6\r");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(real_link_len, 0);
  }
}

TEST_F(HandlersTest, CheckCodesByLinkStatus) {
  VRegAddr w = addr(0, 1, 2, 3, 700, 1);
  const uint8_t value[2] = {1, 0};
  auto set_status = [&](int kind, int16_t s, int state = 0) {
    std::lock_guard<std::mutex> lock(mutex);
    uint8_t op[20] = {2, 0, 0, 0, 1, 0, 0, 0, 9};
    RealLink* l = find_realtime_link(w, op, kind);
    ASSERT_NE(l, nullptr);
    l->status = s;
    l->op[16] = static_cast<uint8_t>(state);
  };
  ::testing::internal::CaptureStdout();
  const struct {
    int16_t status;
    Bytes write_check, rcw_check;
  } cases[] = {
      {1, {0x07, 0x01, 0x00, 0x08}, {0x0A, 0x01, 0x05, 0x10}},
      {2, {0x07, 0x00, 0x02, 0x09}, {0x0A, 0x00, 0x02, 0x0C}},
      {3, {0x07, 0x00, 0x03, 0x0A}, {0x0A, 0x00, 0x03, 0x0D}},
  };
  for (const auto& c : cases) {
    send(Request::write(w, value));
    set_status(kLinkWrite, c.status);
    EXPECT_EQ(payload(send(Request::single(7, w))), c.write_check) << c.status;
    send(Request::rcw(9, w, regpack::RcwOp{2, 1, 9, 0, 0}));
    set_status(kLinkReadChangeWrite, c.status, 5);
    EXPECT_EQ(payload(send(Request::rcw(10, w, regpack::RcwOp{2, 1, 9, 0, 0}))), c.rcw_check) << c.status;
  }
  fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Write timeout\r"), std::string::npos);
  EXPECT_NE(out.find("Write Error\r"), std::string::npos);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(real_link_len, 0);  // every finished link was handed out and deleted
}

TEST_F(HandlersTest, WriteLinkHoldsTheBytesSent) {
  VRegAddr w = addr(0, 1, 2, 3, 800, 2);
  const uint8_t three[3] = {1, 2, 3};
  send(Request::write(w, three));
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  VRegAddr w2 = addr(0, 1, 2, 3, 801, 2);
  send(Request::write(w2, six));
  std::lock_guard<std::mutex> lock(mutex);
  RealLink* l = find_realtime_link(w, nullptr, kLinkWrite);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->data_len, 4);  // never less than the data size, missing bytes 0
  EXPECT_EQ(Bytes(l->data, l->data + 4), (Bytes{1, 2, 3, 0}));
  l = find_realtime_link(w2, nullptr, kLinkWrite);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->data_len, 6);
}

TEST_F(HandlersTest, RequestsThatGetNoAnswer) {
  Bytes addr_bytes(16);
  kWord.encode(addr_bytes.data());
  // Codes 11-18 and unknown codes.
  for (int code : {0, 11, 12, 15, 18, 20, 0xFF})
    EXPECT_TRUE(send(raw_frame(code, addr_bytes)).empty()) << code;
  // Shorter than the code needs.
  EXPECT_TRUE(send(raw_frame(3, Bytes(addr_bytes.begin(), addr_bytes.end() - 1))).empty());
  Bytes with_op = addr_bytes;
  with_op.resize(16 + 19);
  EXPECT_TRUE(send(raw_frame(9, with_op)).empty());
  Bytes list{3};
  list.insert(list.end(), 2 * 16, 0);
  EXPECT_TRUE(send(raw_frame(0x13, list)).empty());  // three addresses announced, two sent
  EXPECT_TRUE(testing::org_list().empty());
  // Types 241-248 are served nowhere.
  for (int code : {3, 4, 6, 7, 8}) EXPECT_TRUE(send(Request::single(code, addr(0, 1, 2, 241, 0, 1))).empty());
  EXPECT_TRUE(send(Request::rcw(9, addr(0, 1, 2, 248, 0, 1), rcw_op(1))).empty());
  // Longer than needed: the fields are read, the rest ignored.
  Bytes longer = addr_bytes;
  longer.push_back(0x55);
  EXPECT_EQ(payload(send(raw_frame(3, longer))), (Bytes{0x03, 0x00, 0x01, 0x04}));
}

TEST_F(HandlersTest, CountsAndSizesThatCannotBeServed) {
  VRegAddr negative = addr(0, 1, 2, 3, 10, -1);
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{negative}))), (Bytes{0x01, 0x01, 0x02}));
  EXPECT_TRUE(testing::org_list().empty());
  EXPECT_EQ(payload(send(Request::single(3, negative))), (Bytes{0x03, 0x00, 0x03, 0x06}));
  EXPECT_EQ(payload(send(Request::single(4, negative))), (Bytes{0x04, 0x00, 0x03, 0x07}));
  EXPECT_EQ(body(send(Request::list(0x13, std::vector<VRegAddr>{negative}))), (Bytes{0x13, 1, 4, 0, 0, 3}));
  // A data answer larger than the answer buffer: status 3.
  VRegAddr big = addr(0, 1, 2, 3, 0, 5000);
  good_block(big, Bytes{});
  EXPECT_EQ(payload(send(Request::single(3, big))), (Bytes{0x03, 0x00, 0x03, 0x06}));
  Bytes p = body(send(Request::list(0x13, std::vector<VRegAddr>{big})));
  EXPECT_EQ(p, (Bytes{0x13, 1, 4, 0, 0, 3}));
}

TEST_F(HandlersTest, BlockReadTooBigToFitKeepsRoomForEveryAddress) {
  // 255 fresh blocks of 20 words: 255 x 43 bytes would not fit 8,192.
  std::vector<VRegAddr> as;
  for (int i = 0; i < 255; ++i) {
    as.push_back(addr(0, 1, 2, 3, 100 * i, 20));
    good_block(as.back(), Bytes(40, static_cast<uint8_t>(i)));
  }
  Bytes a = send(Request::list(0x13, as));
  ASSERT_LE(a.size(), kAnswerBuf);
  Bytes p = payload(a);
  int data = 0, refused = 0;
  bool refused_seen = false;
  for (int i = 0; i < 255; ++i) {
    int off = p[2 + 2 * i] | (p[3 + 2 * i] << 8);
    ASSERT_GT(off, 0);
    if (p[off] == 1) {
      EXPECT_FALSE(refused_seen) << "data after a refusal at " << i;
      EXPECT_EQ(p[off + 1], 40);
      EXPECT_EQ(p[off + 3], static_cast<uint8_t>(i));
      ++data;
    } else {
      EXPECT_EQ(p[off + 1], 3);
      refused_seen = true;
      ++refused;
    }
  }
  EXPECT_EQ(data + refused, 255);
  // As many data sub-answers as fit with two bytes left for each later address.
  int room = static_cast<int>(kAnswerBuf) - 10 - 2 - 2 * 255 - 1;
  int want = 0;
  while ((want + 1) * 43 + (255 - want - 1) * 2 <= room) ++want;
  EXPECT_EQ(data, want);
}

TEST_F(HandlersTest, RemotePeersNeverReadSecretWords) {
  for (int n = 9058; n <= 9076; ++n) share_mem->setLw(n, static_cast<uint16_t>(n));
  const VRegAddr lw9059_1 = addr(0, 0, 2, 254, 9059, 1);
  const VRegAddr lw9059_2 = addr(0, 0, 2, 254, 9059, 2);
  const VRegAddr lw9060_16 = addr(0, 0, 2, 255, 9060, 16);
  const Bytes refused{0x03, 0x00, 0x03, 0x06};
  EXPECT_EQ(payload(send(Request::single(3, lw9060_16), true)), refused);
  EXPECT_EQ(payload(send(Request::single(3, lw9059_2), true)), refused);
  EXPECT_EQ(payload(send(Request::single(4, lw9059_2), true)), (Bytes{0x04, 0x00, 0x03, 0x07}));
  EXPECT_EQ(payload(send(Request::single(8, lw9059_2), true)), (Bytes{0x08, 0x00, 0x03, 0x0B}));
  // The word next to the secrets is served, and local clients read the secrets.
  EXPECT_EQ(body(send(Request::single(3, lw9059_1), true)), (Bytes{0x03, 0x01, 0x02, 0x00, 0x63, 0x23}));
  EXPECT_EQ(body(send(Request::single(3, lw9059_2), false)),
            (Bytes{0x03, 0x01, 0x04, 0x00, 0x63, 0x23, 0x64, 0x23}));
  // A block read with one secret address: {00, 03} for it, data for the others.
  Bytes br = body(send(
      Request::list(0x13, std::vector<VRegAddr>{lw9059_1, lw9060_16, addr(0, 0, 2, 255, 9076, 1)}), true));
  EXPECT_EQ(br, (Bytes{0x13, 0x03, 0x08, 0x00, 0x0D, 0x00, 0x0F, 0x00, 0x01, 0x02,
                       0x00, 0x63, 0x23, 0x00, 0x03, 0x01, 0x02, 0x00, 0x74, 0x23}));
  // LW bits (type 249): bit 9040 x 16 lies in LW 9040.
  EXPECT_EQ(payload(send(Request::single(3, addr(0, 0, 0, 249, 9040 * 16 + 3, 1, 0)), true)), refused);
  EXPECT_NE(payload(send(Request::single(3, addr(0, 0, 0, 249, 9040 * 16 - 1, 1, 0)), true)), refused);
}

// Writes and read-change-writes tell or change a secret word as surely as reads: a remote peer gets
// the error status of its code for every one of them, and nothing changes.
TEST_F(HandlersTest, RemotePeersNeverWriteOrChangeSecretWords) {
  share_mem->setLw(9059, 0x0102);
  share_mem->setLw(9060, 0x1234);
  const VRegAddr lw9060 = addr(0, 0, 2, 255, 9060, 1);
  const VRegAddr lw9059 = addr(0, 0, 2, 255, 9059, 1);
  const VRegAddr bit = addr(0, 0, 0, 249, 9060 * 16, 1, 0);
  const uint8_t value[2] = {0x78, 0x56};
  const struct {
    const char* what;
    regpack::Request request;
    Bytes refused;
  } cases[] = {
      {"write", Request::write(lw9060, value), {0x05, 0x00, 0x03, 0x08}},
      {"write of a bit", Request::write(bit, value), {0x05, 0x00, 0x03, 0x08}},
      {"read-change-write", Request::rcw(9, lw9060, rcw_op(1)), {0x09, 0x00, 0x03, 0x0C}},
      {"read-change-write of a bit", Request::rcw(9, bit, rcw_op(1)), {0x09, 0x00, 0x03, 0x0C}},
      {"read check", Request::single(6, lw9060), {0x06, 0x00, 0x03, 0x09}},
      {"write check", Request::single(7, lw9060), {0x07, 0x00, 0x03, 0x0A}},
      {"read-change-write check", Request::rcw(10, lw9060, rcw_op(1)), {0x0A, 0x00, 0x03, 0x0D}},
      {"registration", Request::list(1, std::vector<VRegAddr>{kWord, lw9060}), {0x01, 0x00, 0x03, 0x04}},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    EXPECT_EQ(payload(send(c.request, true)), c.refused) << c.what;
    EXPECT_EQ(share_mem->lw(9060), 0x1234) << c.what;
  }
  ::testing::internal::GetCapturedStdout();
  // The refused registration registered none of its blocks.
  EXPECT_TRUE(testing::org_list().empty());
  // The word beside the secrets is written, and local clients change the secret ones.
  EXPECT_EQ(payload(send(Request::write(lw9059, value), true)), (Bytes{0x05, 0x01, 0x00, 0x06}));
  EXPECT_EQ(share_mem->lw(9059), 0x5678);
  EXPECT_EQ(payload(send(Request::write(lw9060, value), false)), (Bytes{0x05, 0x01, 0x00, 0x06}));
  EXPECT_EQ(share_mem->lw(9060), 0x5678);
  EXPECT_EQ(payload(send(Request::rcw(9, lw9060, rcw_op(1)), false)), (Bytes{0x09, 0x01, 0x02, 0x0C}));
  EXPECT_EQ(share_mem->lw(9060), 0x5679);
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{kWord, lw9060}), false)),
            (Bytes{0x01, 0x01, 0x02}));
}

// A block whose elements would pass 2^31 - 1 is refused at registration; one that ends there is not.
TEST_F(HandlersTest, BlocksPastTheAddressRangeAreRefused) {
  const VRegAddr past = addr(0, 1, 2, 3, 0x7FFFFFF0, 17);
  const VRegAddr ends = addr(0, 1, 2, 3, 0x7FFFFFF0, 16);
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{kWord, past}))),
            (Bytes{0x01, 0x00, 0x03, 0x04}));
  EXPECT_TRUE(testing::org_list().empty());
  EXPECT_EQ(payload(send(Request::single(3, past))), (Bytes{0x03, 0x00, 0x03, 0x06}));
  EXPECT_EQ(body(send(Request::list(0x13, std::vector<VRegAddr>{past, ends}))),
            (Bytes{0x13, 2, 6, 0, 8, 0, 0, 3, 0, 1}));
  ASSERT_EQ(testing::org_list().size(), 1u);
  EXPECT_EQ(testing::org_list()[0]->addr.count, 16);
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{ends}))), (Bytes{0x01, 0x01, 0x02}));
}

// Blocks and links hold the budget's bytes while they live; a request that would pass it is
// refused with status 3 and changes nothing, and the bytes come back when the blocks go.
TEST_F(HandlersTest, RequestsPastTheMemoryBudgetAreRefused) {
  ASSERT_EQ(memory_budget.used(), 0);
  auto big = [](int i) { return addr(0, 1, 4, 3, 100000 * i, 8000); };  // 32,000 bytes each
  VRegAddr n = big(0);
  reg_addr_change(n);
  // Room for three blocks with their entries, not for four; the read areas of the port's worker
  // are part of a block's cost.
  const int64_t cost = block_charge(n);
  EXPECT_GT(cost,
            32000 + 8000 / area_limits(4, worker_limits(com_info[0])).max_len * int64_t{sizeof(OptArea)});
  memory_budget.set_limit(3 * (cost + entry_charge()) + 1000);
  const std::vector<VRegAddr> three{big(0), big(1), big(2)}, four{big(0), big(1), big(2), big(3)};
  EXPECT_EQ(payload(send(Request::list(1, four))), (Bytes{0x01, 0x00, 0x03, 0x04}));
  EXPECT_TRUE(testing::org_list().empty());
  EXPECT_EQ(memory_budget.used(), 0);
  EXPECT_EQ(payload(send(Request::list(1, three))), (Bytes{0x01, 0x01, 0x02}));
  EXPECT_EQ(testing::org_list().size(), 3u);
  const int64_t three_blocks = memory_budget.used();
  EXPECT_EQ(three_blocks, 3 * cost + entry_charge());  // one entry: one key
  // Registered blocks cost nothing more; new ones past the budget are refused one by one.
  EXPECT_EQ(payload(send(Request::list(1, three))), (Bytes{0x01, 0x01, 0x02}));
  EXPECT_EQ(memory_budget.used(), three_blocks);
  EXPECT_EQ(payload(send(Request::single(3, big(3)))), (Bytes{0x03, 0x00, 0x03, 0x06}));
  EXPECT_EQ(body(send(Request::list(0x13, std::vector<VRegAddr>{big(3), big(0)}))),
            (Bytes{0x13, 2, 6, 0, 8, 0, 0, 3, 0, 1}));
  EXPECT_EQ(testing::org_list().size(), 3u);
  // Links as well: a read of 32,000 bytes does not fit, a small one does and gives its bytes back
  // when it is fetched.
  EXPECT_EQ(payload(send(Request::single(4, big(5)))), (Bytes{0x04, 0x00, 0x03, 0x07}));
  EXPECT_EQ(payload(send(Request::single(4, kWord))), (Bytes{0x04, 0x00, 0x01, 0x05}));
  EXPECT_GT(memory_budget.used(), three_blocks);
  {
    std::lock_guard<std::mutex> lock(mutex);
    find_realtime_link(kWord, nullptr, kLinkRead)->status = 3;
  }
  EXPECT_EQ(payload(send(Request::single(6, kWord))), (Bytes{0x06, 0x00, 0x03, 0x09}));
  EXPECT_EQ(memory_budget.used(), three_blocks);
  // Removed blocks free the budget for others.
  EXPECT_EQ(payload(send(Request::list(2, three))), (Bytes{0x02, 0x01, 0x03}));
  EXPECT_EQ(memory_budget.used(), entry_charge()) << "the emptied entry waits for its worker";
  EXPECT_EQ(payload(send(Request::list(1, std::vector<VRegAddr>{big(3), big(4)}))),
            (Bytes{0x01, 0x01, 0x02}));
}

// A link that no worker would ever carry out, or that finds the queue full, is refused with status
// 3: it is never answered as queued only to be missing at the check.
TEST_F(HandlersTest, LinksThatCannotBeServedAreRefused) {
  com_info.resize(6);
  com_info[4].driverNo = ComPortRecord::kNoDriver;
  com_info[5].driverNo = 7;
  com_info[5].workingMode = ComPortRecord::kModeNoWorker;
  const uint8_t value[2] = {1, 0};
  ::testing::internal::CaptureStdout();
  for (int port : {4, 5, 9}) {
    const VRegAddr w = addr(port, 1, 2, 3, 10, 1);
    EXPECT_EQ(payload(send(Request::single(4, w))), (Bytes{0x04, 0x00, 0x03, 0x07})) << port;
    EXPECT_EQ(payload(send(Request::write(w, value))), (Bytes{0x05, 0x00, 0x03, 0x08})) << port;
    EXPECT_EQ(payload(send(Request::single(8, w))), (Bytes{0x08, 0x00, 0x03, 0x0B})) << port;
    EXPECT_EQ(payload(send(Request::rcw(9, w, rcw_op(2)))), (Bytes{0x09, 0x00, 0x03, 0x0C})) << port;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(real_link_len, 0);
  }
  // A second read of a pending address is no refusal: the pending link serves both.
  EXPECT_EQ(payload(send(Request::single(4, kWord))), (Bytes{0x04, 0x00, 0x01, 0x05}));
  EXPECT_EQ(payload(send(Request::single(4, kWord))), (Bytes{0x04, 0x00, 0x01, 0x05}));
  // The 1,001st link still goes in; past it every code refuses.
  for (int i = 1; i < 1001; ++i)
    ASSERT_EQ(payload(send(Request::write(addr(0, 1, 2, 3, 1000 + i, 1), value))),
              (Bytes{0x05, 0x00, 0x01, 0x06}))
        << i;
  const VRegAddr one_more = addr(0, 1, 2, 3, 5000, 1);
  EXPECT_EQ(payload(send(Request::write(one_more, value))), (Bytes{0x05, 0x00, 0x03, 0x08}));
  EXPECT_EQ(payload(send(Request::single(4, one_more))), (Bytes{0x04, 0x00, 0x03, 0x07}));
  EXPECT_EQ(payload(send(Request::single(8, one_more))), (Bytes{0x08, 0x00, 0x03, 0x0B}));
  EXPECT_EQ(payload(send(Request::rcw(9, one_more, rcw_op(2)))), (Bytes{0x09, 0x00, 0x03, 0x0C}));
  ::testing::internal::GetCapturedStdout();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(real_link_len, 1001);
}

// The answer buffer is not cleared between requests: every answer comes out the same in a buffer
// full of what an earlier answer left as in a cleared one.
TEST_F(HandlersTest, AnswersDoNotDependOnWhatTheBufferHeld) {
  for (int n = 9058; n <= 9062; ++n) share_mem->setLw(n, static_cast<uint16_t>(n));
  good_block(addr(0, 1, 2, 3, 10, 4), Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  good_block(addr(1, 1, 4, 3, 20, 1, 1), Bytes{1, 2, 3, 4});
  good_block(addr(0, 1, 2, 3, 40, 2), Bytes{9, 9, 9, 9}, 20);  // stale
  const std::vector<VRegAddr> list{addr(0, 1, 2, 3, 10, 4),    addr(0, 1, 2, 241, 0, 1),
                                   addr(1, 1, 4, 3, 20, 1, 1), addr(0, 0, 2, 255, 9058, 3),
                                   addr(0, 1, 2, 3, 40, 2),    addr(0, 1, 2, 3, 10, -1)};
  const Request requests[] = {
      Request::list(0x13, list),
      Request::single(3, addr(0, 1, 2, 3, 10, 4)),
      Request::single(3, addr(0, 1, 2, 3, 40, 2)),
      Request::single(3, addr(0, 0, 2, 255, 9060, 2)),
      Request::single(8, addr(0, 1, 2, 3, 11, 2)),
      Request::single(3, addr(0, 1, 2, 3, 10, -1)),
      Request::list(1, std::vector<VRegAddr>{addr(0, 1, 2, 3, 10, 4)}),
  };
  for (const Request& r : requests) {
    const Bytes f = regpack::encodeRequest(r);
    Bytes clean(kAnswerBuf, 0), dirty(kAnswerBuf, 0xAA);
    RequestContext ctx;
    const size_t n = dispatch_request(f, clean, ctx);
    ASSERT_GT(n, 0u) << int(r.code);
    ASSERT_EQ(dispatch_request(f, dirty, ctx), n) << int(r.code);
    EXPECT_EQ(Bytes(dirty.begin(), dirty.begin() + static_cast<std::ptrdiff_t>(n)),
              Bytes(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(n)))
        << int(r.code);
  }
}

// A block read walks its run from the block it found last where it may: blocks equal in address and
// count but apart in their other bytes are each found, in any order, and nothing is registered twice.
TEST_F(HandlersTest, BlockReadFindsEveryBlockOfARunInAnyOrder) {
  VRegAddr x1 = addr(0, 1, 2, 3, 100, 2), x2 = x1, y = addr(0, 1, 2, 3, 100, 1), z = addr(0, 1, 2, 3, 300, 1);
  x2.flags = 1;
  good_block(x1, Bytes{1, 1, 1, 1});
  good_block(x2, Bytes{2, 2, 2, 2});
  good_block(y, Bytes{3, 3});
  good_block(z, Bytes{4, 4});
  const size_t blocks = testing::org_list().size();
  const std::vector<VRegAddr> order{z, x2, x1, y, x2, z, x1, x1, y};
  Bytes p = body(send(Request::list(0x13, order)));
  ASSERT_EQ(p.size(), 2 + 2 * order.size() + 5 * 7 + 4 * 5);
  std::map<int, uint8_t> want{{0, 4}, {1, 2}, {2, 1}, {3, 3}, {4, 2}, {5, 4}, {6, 1}, {7, 1}, {8, 3}};
  for (const auto& [i, v] : want) {
    const int off = p[2 + 2 * i] | (p[3 + 2 * i] << 8);
    EXPECT_EQ(p[off], 1) << i;
    EXPECT_EQ(p[off + 3], v) << i;
  }
  EXPECT_EQ(testing::org_list().size(), blocks);
  testing::expect_invariants();
}

}  // namespace
}  // namespace datahub
