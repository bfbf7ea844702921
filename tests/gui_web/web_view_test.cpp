// The web view on the screen object: the RAM file system and the page, the server's start, remote
// touches from the page and the LB 9910/9911 steps of the system-register poll.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/registers/VSysRegs.h"
#include "gui/services/VFileDat.h"
#include "shared/byteio.h"
#include "tests/gui_web/web_env.h"
#include "tools/board/board_tool.h"

// A remote touch arriving between getWebPos's read and its clearing write: the test's read of the
// touch file does the read and then replaces the file, as the web side does, before returning.
namespace {
// A non-empty path arms pread64 below for one read; the hook empties it again, which also tells
// the test that the read took place.
std::string g_renameAfterRead;  // the touch file's path while armed
int32_t g_lateX = 0, g_lateY = 0;
}  // namespace

// Defined in the test program, this takes the place of the C library's pread64 for calls bound to
// that name. The real read runs first, so the caller gets the old record; then, if armed, the file
// is swapped before the caller can go on to its clearing write. The descriptor is not compared
// with the path: the first pread64 after arming fires the swap.
extern "C" ssize_t pread64(int fd, void* buf, size_t n, off64_t off) {
  using Fn = ssize_t (*)(int, void*, size_t, off64_t);
  // RTLD_NEXT finds the next definition after this one; a plain lookup of the name could come back
  // here and recurse without end.
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pread64"));
  const ssize_t got = real(fd, buf, n, off);
  if (!g_renameAfterRead.empty()) {
    const std::string path = g_renameAfterRead;
    // Disarmed before the file work, so that the swap happens once and later reads pass straight
    // through.
    g_renameAfterRead.clear();
    const auto rec = board_tool::encodeRemoteTouch(g_lateX, g_lateY);
    // The record is written beside the touch file and renamed over it, so a reader finds either
    // the old or the new record whole. A descriptor opened earlier stays on the old file.
    const std::string tmp = path + ".late";
    const int w = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (w >= 0) {
      // ADD_FAILURE and not FAIL, because a fatal assertion returns without a value and cannot
      // stand in a function that returns one.
      if (::write(w, rec.data(), rec.size()) != static_cast<ssize_t>(rec.size())) ADD_FAILURE() << "write";
      ::close(w);
      ::rename(tmp.c_str(), path.c_str());
    }
  }
  return got;
}

namespace web_test {
namespace {

// Empties trigMsgList as it collects, so a call returns what was queued since the last one and the
// next case starts with an empty list.
std::vector<VMsg> taps() {
  std::vector<VMsg> out;
  VMsg m;
  while (trigMsgList.take(&m) == 1) out.push_back(m);
  return out;
}

class WebView : public WebBoard {
 protected:
  void touch(int x, int y) {
    std::string error;
    ASSERT_TRUE(board_tool::feedRemoteTouch(board_.root(), x, y, &error)) << error;
  }
  // Reads the first of the record's three little-endian 32-bit words (flag, x, y): 1 while a touch
  // waits, 0 once it is taken. A file that is missing or not 12 bytes long gives -1, so it cannot
  // pass for either.
  int32_t pendingFlag() const {
    const std::string rec = read(var("touchpos.dat"));
    return rec.size() == 12
               ? static_cast<int32_t>(byteio::get_u32le(reinterpret_cast<const uint8_t*>(rec.data())))
               : -1;
  }
};

struct SizeCase {
  int width;
  const char* size;
};

class WebRamDisk : public WebBoard, public ::testing::WithParamInterface<SizeCase> {
 protected:
  int width() const override { return GetParam().width; }
  int height() const override { return 240; }
};

TEST_P(WebRamDisk, MountedBySizeOfTheScreenWidthAndThePageCopied) {
  KvHmiObj.initWebServer();
  // The order matters: a page copied before the mount would be hidden under the new, empty file
  // system.
  const std::vector<std::string> want = {
      "mkdir /var/", std::string("mount -t tmpfs -o size=") + GetParam().size + " tmpfs /var/",
      "cp /home/index.html /var/"};
  EXPECT_EQ(commands(), want);
  const std::string page = read(var("index.html"));
  EXPECT_EQ(page, read(board_.path("home/index.html")));
  // The name must lie wholly within the first 1024 bytes; a match further down the page does not
  // count.
  EXPECT_NE(page.substr(0, 1024).find("hmi.jpg"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Widths, WebRamDisk,
                         ::testing::Values(SizeCase{320, "64k"}, SizeCase{800, "256k"},
                                           SizeCase{1024, "512k"}),
                         [](const auto& info) { return std::to_string(info.param.width); });

class WebView8Bit : public WebBoard {
 protected:
  int bits() const override { return 8; }
};

TEST_F(WebView8Bit, ThePageShowsTheGifPicture) {
  KvHmiObj.initWebServer();
  const std::string page = read(var("index.html"));
  EXPECT_EQ(page.find("hmi.jpg"), std::string::npos);
  EXPECT_NE(page.substr(0, 1024).find("hmi.gif"), std::string::npos);
}

// The snapshot thread runs for the rest of the process: it is started in a child of the test.
TEST_F(WebView, FirstOfferStartsServerAndThreadOnceAndPostsTheFrame) {
  // gtest failures raised in the child do not reach the parent, so check() prints to stderr and
  // gathers the outcome in ok, which becomes the exit code the parent looks at.
  EXPECT_EXIT(
      {
        bool ok = true;
        auto check = [&ok](bool v, const char* what) {
          if (!v) std::fprintf(stderr, "failed: %s\n", what);
          ok = ok && v;
        };
        KvHmiObj.openWeb();
        check(KvHmiObj.ScreenDirtyRects.count == VKvHmiScr::kDirtyMax, "whole screen dirty");
        // The thread takes the posted frame at once, so the ring is not looked at: its picture is.
        copy();
        check(threadGroup[kSlotWebServer].load() != 0u, "thread started");
        const std::vector<std::string> log = commands();
        check(log.size() == 4u && log[3] == "/home/boa", "server started after the RAM disk");
        // Linked once written whole.
        bool pictured = false;
        for (int i = 0; i < 500 && !pictured; ++i, ::usleep(10000)) pictured = exists(var("hmi.jpg"));
        check(pictured, "the posted frame pictured and linked for the page");
        copy();
        check(commands().size() == 4u, "started once");
        std::fflush(stderr);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Both pictures are planted by hand, so closeWeb() is seen to delete either format whatever the
// panel's depth.
TEST_F(WebView, OffTheCopyOffersNothingAndClosingDeletesThePictures) {
  holdSnapshotSlot();
  EXPECT_EQ(copy(), 0);
  screen_test::ProjectBoard::put(var("hmi.jpg"), std::string("old"));
  screen_test::ProjectBoard::put(var("hmi.gif"), std::string("old"));
  KvHmiObj.openWeb();
  KvHmiObj.closeWeb();
  EXPECT_FALSE(exists(var("hmi.jpg")));
  EXPECT_FALSE(exists(var("hmi.gif")));
  EXPECT_EQ(KvHmiObj.scrFlags & VKvHmiScr::kScrWebView, 0u);
}

// The outermost pixels do not count as inside: x = 0 and y = 479 are dropped, while (1, 10) and
// (798, 478) become taps. 65537 is there because its low 16 bits are 1, a valid x; a range check
// made after narrowing would let it through.
TEST_F(WebView, RemoteTouchesInsideTheFrameBecomeTapsOthersAreDropped) {
  struct Case {
    int x, y;
    bool tap;
  };
  for (const Case c : {Case{-5, 10, false}, Case{0, 10, false}, Case{800, 10, false}, Case{65537, 10, false},
                       Case{1, 10, true}, Case{798, 478, true}, Case{10, 479, false}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    touch(c.x, c.y);
    // A dropped touch also returns 1 and has its flag cleared; otherwise the same bad record would
    // be read again at every poll.
    EXPECT_EQ(KvHmiObj.getWebPos(), 1);
    EXPECT_EQ(pendingFlag(), 0);
    const std::vector<VMsg> got = taps();
    if (!c.tap) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    // One tap is two messages at the same point, kind 1 followed by kind 2.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[1].kind, 2);
    for (const VMsg& m : got) {
      EXPECT_EQ(m.point(), VPoint(c.x, c.y));
      EXPECT_EQ(m.window, -1);
      EXPECT_EQ(m.x2, 0);
      EXPECT_EQ(m.y2, 0);
    }
  }
  // Taken: nothing waits any more.
  EXPECT_EQ(KvHmiObj.getWebPos(), 0);
  EXPECT_TRUE(taps().empty());
}

TEST_F(WebView, NoTouchFileNothingHappens) {
  EXPECT_EQ(KvHmiObj.getWebPos(), 0);
  EXPECT_TRUE(taps().empty());
}

// The first call reads (100, 100), and the swap puts (200, 150) in place before the clear.
// Clearing by path at that moment would wipe the new flag and lose the second touch.
TEST_F(WebView, ATouchRenamedInBetweenReadAndClearIsTakenNextTurn) {
  touch(100, 100);
  g_lateX = 200;
  g_lateY = 150;
  // Arming comes last, after touch() and the late coordinates, since the next pread64 uses them.
  g_renameAfterRead = var("touchpos.dat");
  EXPECT_EQ(KvHmiObj.getWebPos(), 1);
  EXPECT_TRUE(g_renameAfterRead.empty()) << "the touch file was not read";
  std::vector<VMsg> got = taps();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].point(), VPoint(100, 100));
  // The late touch was not cleared with the first one.
  EXPECT_EQ(pendingFlag(), 1);
  EXPECT_EQ(KvHmiObj.getWebPos(), 1);
  got = taps();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].point(), VPoint(200, 150));
  EXPECT_EQ(pendingFlag(), 0);
}

TEST_F(WebView, TheLoopTakesRemoteTouchesOnlyWhileTheViewIsOn) {
  touch(5, 5);
  KvHmiObj.runTurn();
  EXPECT_EQ(pendingFlag(), 1);
  // The bit is set directly instead of through openWeb(), which would also mark the whole screen
  // dirty.
  KvHmiObj.scrFlags |= VKvHmiScr::kScrWebView;
  KvHmiObj.runTurn();
  EXPECT_EQ(pendingFlag(), 0);
}

class WebViewModel20 : public WebView {
 protected:
  int model() const override { return 20; }
};

// The model table holds back the server, the thread and the posted frame, but not the view bit,
// the dirty mark or getWebPos().
TEST_F(WebViewModel20, NoServerNoPictureButTouchesArePolled) {
  EXPECT_FALSE(WebViewModels[20]);
  KvHmiObj.openWeb();
  EXPECT_NE(KvHmiObj.scrFlags & VKvHmiScr::kScrWebView, 0u);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, VKvHmiScr::kDirtyMax);
  EXPECT_EQ(copy(), 0);
  EXPECT_EQ(threadGroup[kSlotWebServer].load(), 0u);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(dirtRectList.empty());
  touch(3, 4);
  EXPECT_EQ(KvHmiObj.getWebPos(), 1);
  EXPECT_EQ(taps().size(), 2u);
}

// Rows 37 and 38 of the poll act once per change of their register.
TEST_F(WebView, TheViewSwitchActsOncePerChange) {
  holdSnapshotSlot();
  lw().disposeLocalData();  // LB 9910 = 0 at start: closeWeb is not called
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);
  setLb(sysreg::kLbWebView, 1);
  lw().disposeLocalData();
  EXPECT_NE(KvHmiObj.scrFlags & VKvHmiScr::kScrWebView, 0u);
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, VKvHmiScr::kDirtyMax);
  // Emptied by hand so that a second openWeb() would show up as kDirtyMax again.
  KvHmiObj.ScreenDirtyRects.count = 0;
  lw().disposeLocalData();
  EXPECT_EQ(KvHmiObj.ScreenDirtyRects.count, 0);  // no second openWeb
  // closeWeb() is noticed by what it deletes, so a picture is planted before the switch and once
  // more after it.
  screen_test::ProjectBoard::put(var("hmi.jpg"), std::string("picture"));
  setLb(sysreg::kLbWebView, 0);
  lw().disposeLocalData();
  EXPECT_EQ(KvHmiObj.scrFlags & VKvHmiScr::kScrWebView, 0u);
  EXPECT_FALSE(exists(var("hmi.jpg")));
  screen_test::ProjectBoard::put(var("hmi.jpg"), std::string("picture"));
  lw().disposeLocalData();
  EXPECT_TRUE(exists(var("hmi.jpg")));  // no second closeWeb
}

TEST_F(WebView, TheGifSwitchChangesThePageOncePerChange) {
  KvHmiObj.initWebServer();
  setLb(sysreg::kLbWebGif, 1);
  lw().disposeLocalData();
  EXPECT_NE(read(var("index.html")).find("hmi.gif"), std::string::npos);
  // Put back by hand: an unchanged bit does not touch the page again.
  ASSERT_EQ(ReplaceFileDat(var("index.html").c_str(), "gif", "jpg"), 1);
  lw().disposeLocalData();
  EXPECT_NE(read(var("index.html")).find("hmi.jpg"), std::string::npos);
  // The page must name the GIF again, or the switch back to 0 would have nothing to replace and
  // the last check would pass without it.
  ASSERT_EQ(ReplaceFileDat(var("index.html").c_str(), "jpg", "gif"), 1);
  setLb(sysreg::kLbWebGif, 0);
  lw().disposeLocalData();
  EXPECT_NE(read(var("index.html")).find("hmi.jpg"), std::string::npos);
}

TEST_F(WebView8Bit, TheGifSwitchIsIgnoredOnAn8BitPanel) {
  KvHmiObj.initWebServer();
  const std::string before = read(var("index.html"));
  setLb(sysreg::kLbWebGif, 0);
  // The page is made to disagree with the bit: had the poll acted on the change to 1, hmi.gif
  // would be back. The saved copy shows that the page named the GIF at first, so this replacement
  // had something to change.
  ASSERT_EQ(ReplaceFileDat(var("index.html").c_str(), "gif", "jpg"), 1);
  setLb(sysreg::kLbWebGif, 1);
  lw().disposeLocalData();
  EXPECT_NE(read(var("index.html")).find("hmi.jpg"), std::string::npos);
  EXPECT_NE(before.find("hmi.gif"), std::string::npos);
}

}  // namespace
}  // namespace web_test
