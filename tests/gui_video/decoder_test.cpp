/*
 * Drives the video decoder functions against simulated I2C chips: a quad-view chip on model 35 and
 * a two-input chip on model 7. The model given to makeBoard decides which chip answers, so it has
 * to be made before any call. The quad-view tests read the result back from the chip's register
 * file, 512 bytes for two pages, or from the I2C log; the two-input tests compare the log's lines,
 * which also fixes the order of the writes. Tests that expect an exact log clear it before the
 * call they check.
 */
#include <cstdio>

#include "gui/media/VideoCtrl.h"
#include "gui/media/VideoDecoder.h"
#include "tests/gui_video/video_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Gives each byte as a space and two lower-case digits, as the I2C log writes them: {0, 0x18,
// 0x31} becomes " 00 18 31". Values must lie in 0 to 255, since the buffer has room for two digits
// and the terminator.
std::string hex(std::initializer_list<int> bytes) {
  std::string s;
  char b[4];
  for (int v : bytes) {
    std::snprintf(b, sizeof b, " %02x", v);
    s += b;
  }
  return s;
}
std::string quadWrite(int page, int reg, int value) { return "slave 0x42 write" + hex({page, reg, value}); }
std::string twoInputWrite(int reg, int value) { return "slave 0x5c write" + hex({reg, value}); }

class QuadChip : public VideoBoard {
 protected:
  void SetUp() override { makeBoard(35); }
  // The register file holds page 0 and then page 1, so page 1 register 0x10 is byte 272. A file
  // that is too short makes at() throw instead of giving a stray value.
  static uint8_t reg(int page, int r) { return bytes("dev/i2c-42").at(size_t(page * 256 + r)); }
  // Scripts what the chip's request register reads: one value for every read, or a value and the
  // number of reads it lasts, as in "1 3". The board must exist already.
  static void holdStrobe(const std::string& text) { std::ofstream(root_ + "/dev/i2c-42.strobe") << text; }
};

// The start-up image of the chip, built from the register tables and the writes that follow them.
std::vector<uint8_t> startImage() {
  // Later puts overwrite earlier ones, as the chip's registers do, so the order of the blocks
  // below matters.
  std::vector<uint8_t> img(512, 0);
  auto put = [&](int page, int first, std::initializer_list<int> table) {
    int r = first;
    for (int v : table) img[size_t(page * 256 + r++)] = uint8_t(v);
  };
  for (int ch = 0; ch < 4; ++ch) {
    put(0, 16 * ch,
        {0x00, 0x88, 0x20, 0xD0, 0x06, 0x20, 0x28, 0x80, 0x80, 0x80, 0x80, 0x82, 0x06, 0x00, 0x11});
    // Replaces the table's entry 12 with one that carries the channel in its top two bits: channel
    // 2 gives 0x86.
    put(0, 16 * ch + 12, {(ch * 64) | 6});
    put(0, 0x80 + 16 * ch,
        {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x31, 0x00, 0xD0, 0x00, 0x20, 0x28});
    // The same for the first register of this block, channel 2 giving 0x81; the last loop below
    // then overwrites it with 0x80.
    put(0, 0x80 + 16 * ch, {(ch * 64) | 1});
  }
  put(0, 0x40, {0x00, 0x77, 0x77, 0x45, 0xA0, 0xD0, 0x2F, 0x64, 0x80, 0x80, 0x82,
                0x82, 0x30, 0x0F, 0x05, 0x00, 0x00, 0x80, 0x06, 0x00, 0x00});
  put(0, 0x60, {0x88, 0x88, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC,
                0xFE, 0x00, 0x00, 0x88, 0x88, 0x88, 0x54, 0x00, 0x00, 0x00});
  put(0, 0xC0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0x01, 0x3C, 0x4F});
  put(1, 0x01,
      {0x02, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD7, 0x23, 0x2D, 0x1E, 0xA7, 0x80,
       0x02, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x81, 0x02, 0x00, 0x01, 0x02, 0x00, 0x11, 0x00, 0x82,
       0x02, 0x00, 0x02, 0x02, 0x00, 0x12, 0x00, 0x83, 0x02, 0x00, 0x03, 0x02, 0x00, 0x13, 0x00});
  put(1, 0x50, {0x28, 0x00, 0x10, 0xA0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0xA7, 0x80, 0x02, 0x00, 0x81, 0x02, 0x00, 0x82, 0x02, 0x00, 0x83, 0x02, 0x00, 0x00, 0xE4,
                0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0,
                0x00, 0x89, 0x84, 0xDF, 0x00, 0x91, 0x07, 0xEB, 0x10, 0xA8, 0x00, 0x91, 0xE7, 0x80, 0x00});
  // The 20 zero bytes that end common Y are what a fresh chip holds already.
  put(1, 0x30,
      {0x00, 0x5A, 0x00, 0x48, 0x5A, 0xB1, 0x00, 0x48, 0x00, 0x5A, 0x48, 0x90, 0x5A, 0xB1, 0x48, 0x90});
  put(1, 0x40,
      {0x78, 0xB4, 0x30, 0x60, 0x00, 0x3C, 0x60, 0x90, 0x3C, 0x78, 0x60, 0x90, 0x78, 0xB4, 0x60, 0x90});
  put(1, 0xA0,
      {0x77, 0x88, 0x88, 0x01, 0x80, 0x98, 0x00, 0x8C, 0x20, 0x4C, 0xAA, 0x00, 0x40, 0x40, 0x00, 0x00});
  put(1, 0x00, {0x80});
  // Registers 0x59 and 0x5A lie inside the block written from 0x50, so these two have to come
  // after it.
  put(1, 0x59, {3});
  put(1, 0x5A, {0x83});
  // The final writes per channel replace table values, such as 0x88 by 0x08 in register 0x01. The
  // last one repeats what the page 1 table has already put there.
  for (int ch = 0; ch < 4; ++ch) {
    put(0, 16 * ch + 0x01, {0x08});
    put(0, 16 * ch + 0x07, {0x80});
    put(0, 16 * ch + 0x08, {0x48});
    put(0, 16 * ch + 0x09, {0x20});
    put(0, 16 * ch + 0x0A, {0xE0});
    put(0, 16 * ch + 0x80, {ch * 0x40});
    put(1, 0x10 + 8 * ch, {0x80 + ch});
  }
  return img;
}

TEST_F(QuadChip, TheStartUpLeavesEveryRegisterAsTheTablesAndTheLaterWritesSay) {
  // Common Y's tail of zeros is written too: a chip that held other values there is cleared.
  {
    std::vector<uint8_t> dirty(512, 0);
    // 0x8C to 0x9F are the 20 registers behind the 60 values written from 0x50; without the 0x55 a
    // start-up that skipped them would still match the image.
    for (int r = 0x8C; r <= 0x9F; ++r) dirty[size_t(256 + r)] = 0x55;
    std::ofstream(root_ + "/dev/i2c-42", std::ios::binary)
        .write(reinterpret_cast<const char*>(dirty.data()), 512);
  }
  CaptureStdout();
  VideoCtrl::initDevice();
  const std::string out = GetCapturedStdout();
  const std::vector<uint8_t> got = bytes("dev/i2c-42"), want = startImage();
  ASSERT_EQ(got.size(), want.size());
  // The sizes are asserted first because both vectors are indexed here; the loop then goes on past
  // a difference and lists every wrong register.
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(int(got[i]), int(want[i])) << "page " << i / 256 << " register 0x" << std::hex << i % 256;
  EXPECT_EQ(textLines(out),
            (std::vector<std::string>{"enter init_tw2835", "enter InitPg_0", "exit InitPg_0",
                                      "enter InitPg_1", "exit InitPg_1", "exit init_tw2835"}));
}

TEST_F(QuadChip, OneCameraFullSizeEnablesItsChannelAlone) {
  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    makeBoard(35);
    VideoCtrl::initDevice();
    OnlyOneCh(ch);
    // Start-up leaves all four paths with 0x80 set, so the other three must have been switched
    // off: for channel 2 they read 0, 1 and 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int(reg(1, 0x10 + 8 * i)), i == ch ? 0x80 + i : i) << "path " << i;
    EXPECT_EQ(int(reg(0, 0x81 + 16 * ch)), 0xFF);
    EXPECT_EQ(int(reg(0, 0x83 + 16 * ch)), 0xFF);
    // Each channel has four window registers on page 1, from 0x30 for channel 0 to 0x3C for
    // channel 3.
    const int q = 0x30 + 4 * ch;
    EXPECT_EQ((std::vector<int>{reg(1, q), reg(1, q + 1), reg(1, q + 2), reg(1, q + 3)}),
              (std::vector<int>{0x00, 0xB1, 0x00, 0x8F}));
  }
  // Channel 2 of a fresh start: the display paths 0x00, 0x01, 0x82, 0x03.
  makeBoard(35);
  VideoCtrl::initDevice();
  OnlyOneCh(2);
  EXPECT_EQ((std::vector<int>{reg(1, 0x10), reg(1, 0x18), reg(1, 0x20), reg(1, 0x28)}),
            (std::vector<int>{0x00, 0x01, 0x82, 0x03}));
}

TEST_F(QuadChip, AChannelOutsideTheChipIsRefusedWithoutAWrite) {
  for (int ch : {4, 7, -1}) {
    clearLog("i2c.log");
    CaptureStdout();
    OnlyOneCh(ch);
    EXPECT_EQ(GetCapturedStdout(), "wrong channel number\n") << ch;
    EXPECT_TRUE(lines("log/i2c.log").empty()) << ch;
  }
}

TEST_F(QuadChip, TheStrobeRequestIsWaitedForButNotForever) {
  // "1 3" finds the request set three times and then clear, which makes four polls; 0x10 does not
  // count as a request; 0x0f never clears, so the wait ends at its limit.
  struct Case {
    const char* strobe;  // what the chip's request register reads
    int polls_set;       // reads that find it set
    bool gave_up;
  } cases[] = {{"", 0, false}, {"0x10", 0, false}, {"1 3", 3, false}, {"0x0f", 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("strobe \"") + c.strobe + "\"");
    makeBoard(35);
    if (*c.strobe != 0) holdStrobe(c.strobe);
    CaptureStdout();
    OnlyOneCh(1);
    const std::vector<std::string> out = textLines(GetCapturedStdout());
    int set = 0, other = 0;
    // Picks the counter by the line's text and increments it; other catches the message of giving
    // up.
    for (const std::string& l : out) (l == "STRB_REQ == 1" ? set : other)++;
    EXPECT_EQ(set, c.polls_set);
    EXPECT_EQ(other, c.gave_up ? 1 : 0) << "one line when it gives up";
    int reads = 0;
    for (const std::string& l : lines("log/i2c.log")) reads += l.rfind("slave 0x42 read", 0) == 0;
    // The poll that finds the request clear is a read too, hence the + 1; when the wait gives up
    // there is no such read, hence the limit.
    EXPECT_EQ(reads, 4 + std::min(c.polls_set + 1, kStrobePollLimit)) << "four path reads, then the polls";
    EXPECT_EQ(int(reg(1, 0x18)), 0x81) << "the switch goes on";
  }
}

TEST_F(QuadChip, TheQuadViewShowsAllFourCameras) {
  VideoCtrl::initDevice();
  // Leaves one channel enlarged and the others off, so AllCh has to undo that and not merely keep
  // the start-up state.
  OnlyOneCh(3);
  AllCh();
  // Some values differ from the start-up ones, for example 0x59 instead of 0x5A in register 0x31,
  // so an AllCh that wrote no windows would be noticed.
  const int quad[16] = {0x00, 0x59, 0x00, 0x48, 0x5A, 0xB3, 0x00, 0x48,
                        0x00, 0x59, 0x48, 0x8F, 0x5A, 0xB1, 0x48, 0x8F};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(int(reg(1, 0x30 + i)), quad[i]) << "page 1 register 0x" << std::hex << 0x30 + i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(int(reg(1, 0x10 + 8 * i)), 0x80 + i);
    EXPECT_EQ(int(reg(0, 0x81 + 16 * i)), 0x7F);
    EXPECT_EQ(int(reg(0, 0x83 + 16 * i)), 0x7F);
  }
}

TEST_F(QuadChip, EachPictureSettingHasItsRegisterPerChannel) {
  struct Case {
    void (*set)(int, unsigned char);
    int reg0;
  } cases[] = {{adjustDovVideoColor, 0x08}, {adjustDovVideoContrast, 0x09}, {adjustDovVideoBright, 0x0A}};
  for (const Case& c : cases) {
    for (int ch = 0; ch < 4; ++ch) {
      clearLog("i2c.log");
      c.set(ch, static_cast<unsigned char>(0x30 + ch));
      // One write and nothing else is expected: contrast of channel 2 is value 0x32 to register
      // 0x29 on page 0.
      EXPECT_EQ(lines("log/i2c.log"), (std::vector<std::string>{quadWrite(0, c.reg0 + 16 * ch, 0x30 + ch)}));
    }
  }
}

TEST_F(QuadChip, FailedAccessesSayWhyAndGiveZero) {
  struct Case {
    const char* what;
    int model;
    bool remove_bus;
    const char* first_line;
  } cases[] = {{"no bus", 35, true, "open error: can't open the i2c file! "},
               {"no chip on the bus", 7, false, "write error:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeBoard(c.model);
    // Without this node the bus cannot be opened, although the model has the chip.
    if (c.remove_bus) std::filesystem::remove(root_ + "/dev/eeprom");
    CaptureStdout();
    EXPECT_EQ(tw2835i2c_write(0, 0x0A, 0x10), 0);
    // A failed read gives 0, the same as a register that holds 0; the printed line is what tells
    // them apart.
    EXPECT_EQ(tw2835i2c_read(0, 0x0A), 0);
    const std::vector<std::string> out = textLines(GetCapturedStdout());
    ASSERT_EQ(out.size(), 2u);
    // One line per access, and on a bus without the chip the read reports a write error as well.
    for (const std::string& l : out) EXPECT_EQ(l.rfind(c.first_line, 0), 0u) << l;
  }
}

class TwoInputChip : public VideoBoard {
 protected:
  void SetUp() override { makeBoard(7); }
};

// Register 0x05 is set to 1 and back to 0 before the settings. The whole log is compared, so a
// changed order or an additional access fails the test.
TEST_F(TwoInputChip, TheStartUpResetsTheChipThenWritesItsSettingsInOrder) {
  VideoCtrl::initDevice();
  EXPECT_EQ(lines("log/i2c.log"),
            (std::vector<std::string>{
                twoInputWrite(0x05, 0x01), twoInputWrite(0x05, 0x00), twoInputWrite(0x03, 0x0D),
                twoInputWrite(0x04, 0xFC), twoInputWrite(0x0D, 0x40), twoInputWrite(0x09, 0xE0),
                twoInputWrite(0x0A, 0x48), twoInputWrite(0x0B, 0x00), twoInputWrite(0x0C, 0x20),
                twoInputWrite(0x28, 0x00), twoInputWrite(0x1B, 0x14)}));
}

TEST_F(TwoInputChip, InputAndSettingsGoToTheirRegisters) {
  struct Case {
    int (*set)(int);
    int value;
    std::string line;
  } cases[] = {{adjustVideoChannel, 1, twoInputWrite(0x00, 0x02)},
               {adjustVideoChannel, 0, twoInputWrite(0x00, 0x00)},
               {adjustVideoBringhtness, 0x64, twoInputWrite(0x09, 0x64)},
               {adjustVideoColor, 0x32, twoInputWrite(0x0A, 0x32)},
               {adjustVideoContrast, 0x21, twoInputWrite(0x0C, 0x21)}};
  for (const Case& c : cases) {
    clearLog("i2c.log");
    EXPECT_EQ(c.set(c.value), 1);
    EXPECT_EQ(lines("log/i2c.log"), (std::vector<std::string>{c.line}));
  }
  // On a quad-view board the two-input chip is not there: 0, and nothing on the console.
  makeBoard(35);
  CaptureStdout();
  EXPECT_EQ(adjustVideoChannel(1), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(TwoInputChip, TheDisplayWindowRecordIsTopLeftBottomRightThirtyTen) {
  struct Case {
    int model;
    const char* node;
  } cases[] = {{7, "/dev/5150a"}, {35, "/dev/tw2835"}};
  // The model selects the driver node; the record itself is the same for both. 259 is 0x0103 and
  // so appears as 0301, and 329 is 0x0149 and appears as 4901.
  for (const Case& c : cases) {
    makeBoard(c.model);
    EXPECT_EQ(adjustVideoRect(VRect::fromEdges(10, 20, 329, 259)), 1);
    // 20, 10, 259, 329, 30, 10 as little-endian 16-bit values.
    EXPECT_EQ(lines("log/ioctl.log"),
              (std::vector<std::string>{std::string(c.node) + " 0x0 14000a00030149011e000a00"}));
  }
  // The loop ended with the model 35 board, so this is the node the next call would open.
  std::filesystem::remove(root_ + "/dev/tw2835");
  EXPECT_EQ(adjustVideoRect(VRect::fromEdges(10, 20, 329, 259)), 0) << "no driver node";
}

}  // namespace
