// The analogue camera's settings written back when its screen opens, to a PLC's registers as a
// scripted loopback server receives them: elements 1-3 of the main register's block by its own
// element size, so that 32-bit elements on a word-addressed PLC land two addresses apart.
#include <gtest/gtest.h>

#include "tests/gui_regcomm_client/fake_server.h"
#include "tests/gui_video_cmps/video_env.h"
#include "tests/support/wait.h"

namespace video_cmp_test {
namespace {

using client_test::kRemoteId;

class VideoWriteBack : public VideoEnv {
 protected:
  void SetUp() override {
    VideoEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
  }
  void TearDown() override {
    VideoEnv::TearDown();
    server_.stop();
  }
  // The real-time writes the server received.
  std::vector<client_test::Bytes> writes() const {
    std::vector<client_test::Bytes> out;
    for (const auto& r : server_.responder.requests())
      if (r.size() > regpack::kCodePos && r[regpack::kCodePos] == regpack::REALTIME_WRITE) out.push_back(r);
    return out;
  }
  client_test::FakeServer server_;
};

TEST_F(VideoWriteBack, ElementsOneToThreeOfTheMainRegistersElementSize) {
  struct Case {
    uint8_t elemBytes;
    uint32_t address;  // of element 1
    std::vector<uint16_t> words;
  } cases[] = {
      {2, 501, {224, 32, 72}},
      {4, 502, {224, 0, 32, 0, 72, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.elemBytes));
    VRegAddr block = client_test::plcWord(kRemoteId, 500, 4);
    block.elemBytes = c.elemBytes;
    openWindow({{pb::kTypeVideo, analogue(videoDesc(0, 0, 40, 30, block))}});
    ASSERT_NE(cmp<VCmpVideo>(0), nullptr);
    ASSERT_TRUE(test_support::waitFor([&] { return !writes().empty(); }, std::chrono::seconds(10)));
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    const auto& r = w[0];
    ASSERT_GE(r.size(), 27u + 2 * c.words.size());
    const VRegAddr a = VRegAddr::decode(r.data() + 11);
    EXPECT_EQ(a.address, c.address);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.elemBytes, c.elemBytes);
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(byteio::get_u16le(r.data() + 27 + 2 * i), c.words[i]) << i;
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(server_.responder.word(c.address + uint32_t(i)), c.words[i]);
    EXPECT_EQ(server_.responder.word(500), 0) << "the channel is not written";
    closeWindow();
    server_.responder.clearRequests();
  }
}

}  // namespace
}  // namespace video_cmp_test
