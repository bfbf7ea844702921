// The snapshot thread's turns: when a picture is written, in which format, and how it is handed to
// the web side.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "gui/registers/VSysRegs.h"
#include "tests/gui_web/web_env.h"

namespace web_test {
namespace {

const std::string kJpegMagic("\xFF\xD8\xFF", 3);
// Shared by GIF87a and GIF89a, so the checks hold for either version.
const std::string kGifMagic("GIF8", 4);

class WebSnapshot : public WebBoard {
 protected:
  void SetUp() override {
    WebBoard::SetUp();
    // A fatal failure in WebBoard::SetUp() ends just that function, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    holdSnapshotSlot();
  }
  // Posts the whole frame as one changed rectangle; a turn with nothing posted writes no picture.
  // A failing ASSERT leaves this helper, not the calling test.
  void change() { ASSERT_EQ(KvHmiObj.sendDirtRect2WebServer(KvHmiObj.frame), 1); }
};

TEST(WebSnapshotPeriod, LongerOnWiderScreens) {
  // Both sides of the limits are tried: 799 still gives 530 and 800 gives 730, 1023 still gives
  // 730 and 1024 gives 930.
  EXPECT_EQ(webSnapshotPeriodMs(320), 530);
  EXPECT_EQ(webSnapshotPeriodMs(799), 530);
  EXPECT_EQ(webSnapshotPeriodMs(800), 730);
  EXPECT_EQ(webSnapshotPeriodMs(1023), 730);
  EXPECT_EQ(webSnapshotPeriodMs(1024), 930);
}

TEST_F(WebSnapshot, NoChangeNoFile) {
  EXPECT_EQ(webSnapshotTurn(), 0);
  EXPECT_FALSE(exists(var("tmp.jpg")));
  EXPECT_FALSE(exists(var("tmp.gif")));
}

TEST_F(WebSnapshot, FortyChangesInOnePeriodMakeOneSnapshot) {
  int posted = 0;
  // An accepted post returns 1, so the sum counts the rectangles taken: of 40 posts, 9 add
  // nothing.
  for (int i = 0; i < 40; ++i) posted += KvHmiObj.sendDirtRect2WebServer(VRect(i, i, 10, 10));
  EXPECT_EQ(posted, 31);  // the ring holds 31, the rest are dropped
  EXPECT_EQ(webSnapshotTurn(), 1);
  EXPECT_TRUE(dirtRectList.empty());
  EXPECT_EQ(read(var("tmp.jpg")).substr(0, 3), kJpegMagic);
  EXPECT_EQ(webSnapshotTurn(), 0);
  // The ring was emptied from the reader's side: the writer goes on where it was.
  EXPECT_EQ(dirtRectList.head(), dirtRectList.tail());
  change();
  EXPECT_EQ(dirtRectList.count(), 1);
}

TEST_F(WebSnapshot, SixteenBitPanelJpegUnlessLb9911AsksForGif) {
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  EXPECT_EQ(read(var("tmp.jpg")).substr(0, 3), kJpegMagic);
  EXPECT_FALSE(exists(var("tmp.gif")));
  setLb(sysreg::kLbWebGif, 1);
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  EXPECT_EQ(read(var("tmp.gif")).substr(0, 4), kGifMagic);
}

class WebSnapshot8Bit : public WebSnapshot {
 protected:
  int bits() const override { return 8; }
};

TEST_F(WebSnapshot8Bit, AlwaysGifWhateverLb9911) {
  for (int gif : {0, 1}) {
    setLb(sysreg::kLbWebGif, gif);
    change();
    ASSERT_EQ(webSnapshotTurn(), 1);
    EXPECT_EQ(read(var("tmp.gif")).substr(0, 4), kGifMagic);
    EXPECT_FALSE(exists(var("tmp.jpg")));
  }
}

TEST_F(WebSnapshot, ViewOffWritesOnlyTheTmpPicture) {
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  EXPECT_TRUE(exists(var("tmp.jpg")));
  EXPECT_FALSE(exists(var("hmi.jpg")));
  EXPECT_EQ(lb(sysreg::kLbWebSnapshotNew), 0);
}

TEST_F(WebSnapshot, ViewOnLinksTheHmiPictureWithMode0644AndAnnouncesIt) {
  KvHmiObj.openWeb();
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  const struct stat tmp = statOf(var("tmp.jpg"));
  const struct stat hmi = statOf(var("hmi.jpg"));
  // One inode under two names is a hard link, not a copy, so hmi.jpg appears with its bytes
  // already complete.
  EXPECT_EQ(tmp.st_ino, hmi.st_ino);
  EXPECT_EQ(hmi.st_mode & 07777, 0644u);
  EXPECT_EQ(lb(sysreg::kLbWebSnapshotNew), 1);
}

TEST_F(WebSnapshot, AnUnremovedHmiPictureKeepsItsBytesAndIsNotRelinked) {
  KvHmiObj.openWeb();
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  const std::string first = read(var("hmi.jpg"));
  // Cleared so that the 1 found below must come from the second turn.
  setLb(sysreg::kLbWebSnapshotNew, 0);
  // Without other pixels the second picture could equal the first, and the comparisons below would
  // prove nothing.
  paint(0xF800);
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  EXPECT_NE(read(var("tmp.jpg")), first);
  EXPECT_EQ(read(var("hmi.jpg")), first);
  // Writing into the old tmp.jpg would have changed hmi.jpg too, since they shared an inode; the
  // new picture has to go into a file of its own.
  EXPECT_NE(statOf(var("tmp.jpg")).st_ino, statOf(var("hmi.jpg")).st_ino);
  EXPECT_EQ(lb(sysreg::kLbWebSnapshotNew), 1);
  // Once the web side removed it, the next picture is linked.
  ASSERT_EQ(::unlink(var("hmi.jpg").c_str()), 0);
  change();
  ASSERT_EQ(webSnapshotTurn(), 1);
  EXPECT_EQ(read(var("hmi.jpg")), read(var("tmp.jpg")));
}

}  // namespace
}  // namespace web_test
