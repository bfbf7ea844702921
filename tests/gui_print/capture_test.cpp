// The screen capture: the file's name from the title and the clock, its BMP form against the
// display image, and the cases that save nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvDispDev.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tests/gui_print/print_env.h"

namespace print_test {
namespace {

using namespace std::chrono_literals;

// 5 March 2024 14:07:09.123 (UTC, the tests' time zone).
int fixedClock(timeval* now) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give March 2024.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  now->tv_sec = timegm(&t);
  // The file name shows milliseconds: 123456 microseconds become 123.
  now->tv_usec = 123456;
  return 0;
}

// A board with a small known display image, a fixed clock and a capture folder on the disk, which
// makes both the file name and each pixel predictable. The save goes on after scr2Bmp() returns,
// so tests that start one call waitForSave() before they look at the folder.
class Capture : public PrintBoard {
 protected:
  // An odd width: the file's rows are padded to 4 bytes, the image's are not.
  static constexpr int kCapW = 321, kCapH = 20;

  void SetUp() override {
    PrintBoard::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    VKvDispDev::captureClock = fixedClock;
    KvDispDev.frame = VRect(0, 0, kCapW, kCapH);
    KvDispDev.image.init(kCapW, kCapH, 16, 0);
    // Neighbours differ by 7 and rows by 131, so a shifted or flipped copy is noticed. The largest
    // value, 320 * 7 + 19 * 131 = 4,729, fits in 16 bits.
    for (int y = 0; y < kCapH; ++y)
      for (int x = 0; x < kCapW; ++x)
        KvDispDev.image.setMemPixel(x, y, static_cast<uint32_t>(x * 7 + y * 131));
    glob_append_info.setU32(glob_field::kScrCapMedium, 2);
    std::filesystem::create_directories(board_.path("disk/usb1/scr"));
    title("A/B");
  }
  void TearDown() override {
    // A save may still be running when a test ends early; it has to finish before the image and
    // the board go away.
    waitForSave();
    KvDispDev.image.freeMem();
    PrintBoard::TearDown();
  }
  // The capture title LW 9470-9485: text bytes, low byte of a word first.
  void title(const std::string& text) {
    uint8_t* p = board_.seg().bytes().data() + ShareMemSeg::kLwOffset + 2 * sysreg::kLwCaptureTitle;
    // 16 words are 32 bytes. Clearing them first removes the rest of a longer earlier title; a
    // text of exactly 32 bytes has no terminator.
    std::memset(p, 0, 32);
    std::memcpy(p, text.data(), std::min<size_t>(text.size(), 32));
  }
  // Waits until the copying message is gone and the save slot is free, for 500 * 10 ms or about 5
  // seconds at most; false means the time ran out.
  static bool waitForSave() {
    for (int i = 0; i < 500; ++i) {
      if (VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyingFile) == 0 && isSlotBusy(kSlotSaveFile) == 0)
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> captures() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list where the plain constructor would
    // throw.
    for (const auto& e : std::filesystem::directory_iterator(board_.path("disk/usb1/scr"), ec))
      out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(Capture, NamedByTitleAndClockItsRowsEqualTheDisplayImage) {
  ASSERT_EQ(KvDispDev.scr2Bmp(), 1);
  // The save still runs: a second capture saves nothing.
  EXPECT_EQ(KvDispDev.scr2Bmp(), 0);
  ASSERT_TRUE(waitForSave());
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyFailed), 0);
  // The slash of the title becomes an underscore, and semicolons separate the parts of the time.
  ASSERT_EQ(captures(), std::vector<std::string>{"A_B2024-03-05,14;07;09;123.bmp"});
  const std::string f = read(board_.path("disk/usb1/scr/A_B2024-03-05,14;07;09;123.bmp"));
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  // 321 pixels take 642 bytes, rounded up to 644.
  const size_t stride = (kCapW * 2 + 3) / 4 * 4;
  // File header, info header and three colour masks: 66 bytes, so the whole file has 66 + 644 * 20
  // = 12,946.
  const size_t head = 14 + 40 + 12;
  ASSERT_EQ(f.size(), head + stride * kCapH);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(byteio::get_u32le(b + 2), f.size());
  EXPECT_EQ(byteio::get_u32le(b + 10), head);
  EXPECT_EQ(static_cast<int32_t>(byteio::get_u32le(b + 18)), kCapW);
  // A positive height means that the rows are stored from the bottom up.
  EXPECT_EQ(static_cast<int32_t>(byteio::get_u32le(b + 22)), kCapH);
  EXPECT_EQ(byteio::get_u16le(b + 28), 16);
  EXPECT_EQ(byteio::get_u32le(b + 30), 3u);  // bit fields
  // The masks describe 5 bits of red, 6 of green and 5 of blue, the layout of a 16-bit pixel.
  EXPECT_EQ(byteio::get_u32le(b + 54), 0xF800u);
  EXPECT_EQ(byteio::get_u32le(b + 58), 0x07E0u);
  EXPECT_EQ(byteio::get_u32le(b + 62), 0x001Fu);
  for (int row = 0; row < kCapH; ++row) {
    const uint8_t* line = b + head + row * stride;
    const int y = kCapH - 1 - row;  // bottom row first
    for (int x = 0; x < kCapW; ++x)
      ASSERT_EQ(byteio::get_u16le(line + 2 * x), KvDispDev.image.getMemPixel(x, y)) << x << "," << y;
    EXPECT_EQ(line[kCapW * 2], 0);  // the padding
    EXPECT_EQ(line[kCapW * 2 + 1], 0);
  }
}

TEST_F(Capture, TrailingSpacesOfTheTitleAreDropped) {
  title("LINE1   ");
  ASSERT_EQ(KvDispDev.scr2Bmp(), 1);
  ASSERT_TRUE(waitForSave());
  EXPECT_EQ(captures(), std::vector<std::string>{"LINE12024-03-05,14;07;09;123.bmp"});
}

TEST_F(Capture, NoMediumNoCapture) {
  // Values other than the fixture's 2; the last is -1 when read as signed. No save starts, so
  // there is nothing to wait for.
  for (uint32_t medium : {0u, 4u, 0xFFFFFFFFu}) {
    glob_append_info.setU32(glob_field::kScrCapMedium, medium);
    EXPECT_EQ(KvDispDev.scr2Bmp(), 0) << medium;
  }
  EXPECT_TRUE(captures().empty());
}

TEST_F(Capture, AMissingCaptureFolderFailsTheSaveWithMessage22) {
  std::filesystem::remove_all(board_.path("disk/usb1/scr"));
  // The capture still reports a start, because the missing folder is only met by the save; the
  // failure shows in the message afterwards.
  ASSERT_EQ(KvDispDev.scr2Bmp(), 1);
  ASSERT_TRUE(waitForSave());
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyFailed), 1);
}

}  // namespace
}  // namespace print_test
