#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datahub/connection.h"
#include "shared/checksum.h"
#include "shared/regpack.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using Result = RequestGatherer::Result;

void feed(RequestGatherer& g, const Bytes& b) {
  std::span<uint8_t> room = g.space();
  ASSERT_LE(b.size(), room.size());
  memcpy(room.data(), b.data(), b.size());
  g.received(b.size());
}

Bytes request(uint8_t code, int32_t address) {
  VRegAddr a;
  a.devicePort = 0;
  a.station = 1;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = static_cast<uint32_t>(address);
  a.count = 1;
  return regpack::encodeRequest(regpack::Request::single(code, a));
}

TEST(RequestGatherer, SplitRequestIsJoined) {
  std::vector<VRegAddr> as(240);
  Bytes big = regpack::encodeRequest(regpack::Request::list(0x13, as));
  ASSERT_EQ(big.size(), 3853u);
  RequestGatherer g;
  feed(g, Bytes(big.begin(), big.begin() + 5));  // not even N yet
  EXPECT_EQ(g.next().result, Result::kNeedMore);
  feed(g, Bytes(big.begin() + 5, big.begin() + 2000));
  EXPECT_EQ(g.next().result, Result::kNeedMore);
  feed(g, Bytes(big.begin() + 2000, big.end()));
  RequestGatherer::Next n = g.next();
  ASSERT_EQ(n.result, Result::kFrame);
  EXPECT_EQ(Bytes(n.frame.begin(), n.frame.end()), big);
  EXPECT_EQ(g.next().result, Result::kNeedMore);
  EXPECT_EQ(g.pending(), 0u);
}

TEST(RequestGatherer, TwoRequestsInOneReceiveAndAPartOfAThird) {
  Bytes a = request(3, 1), b = request(4, 2), c = request(8, 3);
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.begin() + 12);
  RequestGatherer g;
  feed(g, all);
  RequestGatherer::Next n = g.next();
  ASSERT_EQ(n.result, Result::kFrame);
  EXPECT_EQ(Bytes(n.frame.begin(), n.frame.end()), a);
  n = g.next();
  ASSERT_EQ(n.result, Result::kFrame);
  EXPECT_EQ(Bytes(n.frame.begin(), n.frame.end()), b);
  EXPECT_EQ(g.next().result, Result::kNeedMore);
  feed(g, Bytes(c.begin() + 12, c.end()));
  n = g.next();
  ASSERT_EQ(n.result, Result::kFrame);
  EXPECT_EQ(Bytes(n.frame.begin(), n.frame.end()), c);
}

TEST(RequestGatherer, BadFramesAreDroppedWithWhatWasGathered) {
  Bytes wrong = request(3, 1);
  uint8_t good_sum = wrong.back();
  wrong.back() = static_cast<uint8_t>(good_sum + 1);
  Bytes next = request(3, 2);
  RequestGatherer g;
  Bytes both = wrong;
  both.insert(both.end(), next.begin(), next.end());
  feed(g, both);
  RequestGatherer::Next n = g.next();
  ASSERT_EQ(n.result, Result::kBad);
  EXPECT_EQ(n.declared, 18);
  EXPECT_EQ(n.computed, good_sum);
  EXPECT_EQ(n.expected, static_cast<uint8_t>(good_sum + 1));
  EXPECT_EQ(g.pending(), 0u);
  ::testing::internal::CaptureStdout();
  print_bad_frame(n);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "checksum error 1\rpackage_len = 18\r\nResult = " + std::to_string(good_sum) +
                "\r\nExpected = " + std::to_string(static_cast<uint8_t>(good_sum + 1)) + "\r\n");
  // The connection goes on: the next request is taken.
  feed(g, next);
  EXPECT_EQ(g.next().result, Result::kFrame);
  // N of 0 and 1 carry no request; 5,000 would pass the receive buffer.
  for (int N : {0, 1, 5000}) {
    Bytes head{1, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(N), static_cast<uint8_t>(N >> 8), 0, 0};
    feed(g, head);
    n = g.next();
    EXPECT_EQ(n.result, Result::kBad) << N;
    EXPECT_EQ(n.declared, N);
    EXPECT_EQ(g.pending(), 0u);
  }
}

}  // namespace
}  // namespace datahub
