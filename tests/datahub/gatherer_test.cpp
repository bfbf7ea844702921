/*
 * Checks how RequestGatherer cuts a received byte stream back into request frames. Each test
 * encodes requests, copies them into the gatherer in pieces of chosen length, and calls next()
 * until it asks for more. The cases cover a request split over several receives, several requests
 * in one receive, a wrong sum and unusable lengths. After a wrong sum only that frame may go;
 * after an unusable length everything gathered goes.
 */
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

// Stands in for a socket receive: the bytes go straight into the gatherer's free space, and
// received() then tells it how many arrived. An empty piece skips the copy, since an empty vector
// may have a null data pointer, but is still reported as 0 bytes.
void feed(RequestGatherer& g, const Bytes& b) {
  std::span<uint8_t> room = g.space();
  ASSERT_LE(b.size(), room.size());
  if (!b.empty()) memcpy(room.data(), b.data(), b.size());
  g.received(b.size());
}

// One-word request of 28 bytes: a 10-byte head, then N = 18 for the code, the 16 address bytes and
// the sum. Different codes and addresses keep the frames distinguishable.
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
  // 10 head bytes, code, count, 240 x 16 address bytes and the sum: 10 + 1 + 1 + 3840 + 1 = 3853.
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
  // Twelve bytes of the third request include its N (bytes 8-9), so its length is known while 16
  // bytes are still to come.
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

TEST(RequestGatherer, BadSumDropsItsFrameAndKeepsWhatFollows) {
  Bytes wrong = request(3, 1);
  uint8_t good_sum = wrong.back();
  // Only the sum byte is altered, so N still tells where the next request starts. The cast wraps
  // 255 to 0.
  wrong.back() = static_cast<uint8_t>(good_sum + 1);
  Bytes next = request(3, 2);
  RequestGatherer g;
  Bytes both = wrong;
  both.insert(both.end(), next.begin(), next.end());
  feed(g, both);
  RequestGatherer::Next n = g.next();
  ASSERT_EQ(n.result, Result::kBad);
  EXPECT_EQ(n.declared, 18);
  // computed is the sum worked out over the frame, expected the byte that came with it.
  EXPECT_EQ(n.computed, good_sum);
  EXPECT_EQ(n.expected, static_cast<uint8_t>(good_sum + 1));
  // The request behind it was received with it and is the next one taken.
  EXPECT_EQ(g.pending(), next.size());
  ::testing::internal::CaptureStdout();
  print_bad_frame(n);
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "checksum error 1\rpackage_len = 18\r\nResult = " + std::to_string(good_sum) +
                "\r\nExpected = " + std::to_string(static_cast<uint8_t>(good_sum + 1)) + "\r\n");
  n = g.next();
  ASSERT_EQ(n.result, Result::kFrame);
  EXPECT_EQ(Bytes(n.frame.begin(), n.frame.end()), next);
  EXPECT_EQ(g.pending(), 0u);
  // N of 0 and 1 carry no request; 5,000 would pass the receive buffer. Nothing then tells where the
  // next request starts, so everything gathered goes.
  for (int N : {0, 1, 5000}) {
    // N is little-endian: 5000 is 0x1388, sent as 0x88, 0x13. The same gatherer serves all three
    // rounds, so each must leave it empty for the next head to be read from its first byte.
    Bytes head{1, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(N), static_cast<uint8_t>(N >> 8), 0, 0};
    feed(g, head);
    n = g.next();
    EXPECT_EQ(n.result, Result::kBad) << N;
    EXPECT_EQ(n.declared, N);
    EXPECT_EQ(g.pending(), 0u);
  }
}

// A frame with a wrong sum and good requests behind it, the stream cut into two receives at every
// point: every good request comes out whole, once, in order.
TEST(RequestGatherer, BadSumThenGoodRequestsAtEveryCutPoint) {
  Bytes bad = request(3, 1);
  bad.back() = static_cast<uint8_t>(bad.back() + 1);
  std::vector<Bytes> good;
  // Codes 4 to 6 with addresses 10 to 12, then a longer list request, so a lost, repeated or
  // swapped frame shows in the comparison.
  for (int i = 0; i < 3; ++i) good.push_back(request(static_cast<uint8_t>(4 + i), 10 + i));
  good.push_back(regpack::encodeRequest(regpack::Request::list(0x13, std::vector<VRegAddr>(5))));
  Bytes stream = bad;
  for (const Bytes& r : good) stream.insert(stream.end(), r.begin(), r.end());
  // Both ends are included: at cut 0 the first receive is empty, at the full size the second one
  // is. Cuts in between fall inside heads, bodies and sums, and between frames.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    RequestGatherer g;
    std::vector<Bytes> got;
    int bad_seen = 0;
    // Empties the gatherer as a reader would after each receive; a bad frame is counted and the
    // loop goes on, because good requests may follow it.
    auto drain = [&] {
      for (;;) {
        RequestGatherer::Next n = g.next();
        if (n.result == Result::kNeedMore) return;
        if (n.result == Result::kBad)
          ++bad_seen;
        else
          got.emplace_back(n.frame.begin(), n.frame.end());
      }
    };
    feed(g, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    drain();
    feed(g, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()));
    drain();
    // Exactly one bad frame at each cut: a second would mean that the gatherer lost its place in
    // the stream.
    EXPECT_EQ(bad_seen, 1) << "cut " << cut;
    EXPECT_EQ(got, good) << "cut " << cut;
    EXPECT_EQ(g.pending(), 0u) << "cut " << cut;
  }
}

}  // namespace
}  // namespace datahub
