// Start values of the system registers, the pad and entry accessors and the fixed LW areas.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSafeGrade.h"
#include "shared/sram_map.h"
#include "tests/gui_regcomm_recipes/recipe_board.h"

namespace recipe_test {
namespace {

// Inputs are placed in battery SRAM, the append info or the globals, `init()` is run, and the
// system registers it fills are read back as raw LW words and LB bits. The template argument
// selects the board model, because the backlight result depends on it. SetUp clears the append
// info, the start area and the grade, so a test has to set its inputs afterwards and before
// `init()`. The later tests call the accessors directly and check that fixed areas are moved whole
// without touching the words beside them.
template <int Model>
class InitBoard : public RecipeBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = Model;
    return o;
  }
  void SetUp() override {
    RecipeBoard::SetUp();
    if (HasFatalFailure()) return;
    glob_append_info = AppendGlobInfo{};
    glob_start_area = VStartArea{};
    globSafeGrade = 0;
  }
  void putU16(size_t off, uint16_t v) { putSram(off, le16(v)); }
  int lwWord(int n) { return static_cast<int16_t>(lwArea()[2 * n] | (lwArea()[2 * n + 1] << 8)); }
  // The low word comes first. Both halves pass through uint16_t because lwWord is signed: a low
  // word of 0xFFFB would otherwise extend its sign over the high half.
  uint32_t lwLong(int n) {
    return static_cast<uint32_t>(static_cast<uint16_t>(lwWord(n))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(lwWord(n + 1))) << 16);
  }
  int lb(int n) { return (lbArea()[n / 8] >> (n % 8)) & 1; }
  // Changes one bit and keeps the other seven of its byte.
  void setLb(int n, int v) {
    const uint8_t m = static_cast<uint8_t>(1u << (n % 8));
    lbArea()[n / 8] = static_cast<uint8_t>(v ? (lbArea()[n / 8] | m) : (lbArea()[n / 8] & ~m));
  }
  void setLw(int n, uint16_t v) {
    lwArea()[2 * n] = static_cast<uint8_t>(v);
    lwArea()[2 * n + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Minimum, maximum and current value, as 16-bit words in battery SRAM that `init()` reads.
  void backlight(uint16_t mn, uint16_t mx, uint16_t cur) {
    putU16(60, mn);
    putU16(62, mx);
    putU16(64, cur);
  }
};

using Model16 = InitBoard<16>;
using Model33 = InitBoard<33>;
using Model90 = InitBoard<90>;

TEST_F(Model16, BacklightDegreeUnclamped) {
  struct Case {
    uint16_t mn, mx, cur;
    int degree;
  };
  // The range is divided into 32 steps: 42 lies 32 above the minimum in a span of 64, giving 16. A
  // value below the minimum goes negative instead of stopping at 0, and an empty range gives 0
  // rather than a division by zero.
  for (const Case& c : std::vector<Case>{{10, 74, 42, 16}, {10, 74, 0, -4}, {10, 10, 50, 0}, {0, 3, 3, 32}}) {
    backlight(c.mn, c.mx, c.cur);
    lw().init();
    EXPECT_EQ(lwWord(9140), c.degree) << c.mn << "/" << c.mx << "/" << c.cur;
  }
}

TEST_F(Model33, DegreesLeftAlone) {
  backlight(10, 74, 42);
  // The same backlight values give 16 on model 16, so a surviving 7 shows that `init()` did not
  // write the word on this model.
  setLw(9140, 7);
  lw().init();
  EXPECT_EQ(lwWord(9140), 7);
}

TEST_F(Model90, VolumeAndOptionsByFormat) {
  struct Case {
    uint16_t stored;
    int volume;
  };
  // The stored word is signed with an offset of 50: 65486 is -50 and gives 0, while 50 gives 100.
  for (const Case& c : std::vector<Case>{{65486, 0}, {50, 100}}) {
    putU16(72, c.stored);
    lw().init();
    EXPECT_EQ(lwWord(9464), c.volume) << c.stored;
  }
  // Both low bits are set, but they reach LB 9163 and 9164 only once the format word is 26; at 25
  // the same value is ignored.
  glob_append_info.setU32(4 * 86, 3);
  glob_start_area.words[2] = 25;
  lw().init();
  EXPECT_EQ(lb(9163), 0);
  EXPECT_EQ(lb(9164), 0);
  glob_start_area.words[2] = 26;
  lw().init();
  EXPECT_EQ(lb(9163), 1);
  EXPECT_EQ(lb(9164), 1);
}

TEST_F(Model16, FixedValuesGradeAndVersions) {
  globSafeGrade = 2;
  glob_append_info.setU16(28, 3);
  // Wider than one word on purpose: LW 9091 receives the low half, 0x2345.
  glob_append_info.setU32(4 * 81, 0x12345);
  // servo and gui with known dates, no datahub.
  std::tm t{};
  // tm counts years from 1900 and months from 0, so month 4 is May. Noon keeps the local date well
  // away from midnight.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 12;
  const time_t when = std::mktime(&t);
  for (const char* name : {"servo", "gui"}) {
    const std::string p = board_.path(std::string("work/") + name);
    // The temporary stream is closed at the end of this statement, so its write is finished before
    // utimes sets the file time. The 1234 bytes of gui come back in LW 9088.
    std::ofstream(p) << std::string(name == std::string("gui") ? 1234 : 10, 'x');
    const timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
  }
  lw().init();
  for (int b = 9000; b <= 9009; ++b) EXPECT_EQ(lb(b), 1) << b;
  EXPECT_EQ(lb(9020), 1);
  EXPECT_EQ(lb(9030), 1);
  EXPECT_EQ(lb(9051), 1);
  EXPECT_EQ(lwWord(9007), 1);
  EXPECT_EQ(lwLong(9008), 127u);
  for (int w : {9042, 9043, 9044}) EXPECT_EQ(lwWord(w), 2) << w;
  // lwWord returns -1 for this word, hence the cast before comparing.
  EXPECT_EQ(static_cast<uint16_t>(lwWord(9100)), 65535);
  EXPECT_EQ(lwWord(9130), 3);
  EXPECT_EQ(lwWord(9091), 0x2345);
  EXPECT_EQ(lwWord(9055), 10);
  EXPECT_EQ(lwLong(9094), 20240517u);
  EXPECT_EQ(lwLong(9096), 20240517u);
  // The program without a file gives date 0.
  EXPECT_EQ(lwLong(9098), 0u);
  EXPECT_EQ(lwLong(9088), 1234u);

  // Modes are shown as one lit bit: 4 lights LB 9021 and puts out LB 9020, which `init()` had set.
  lw().setMsgMode(4);
  EXPECT_EQ(lb(9020), 0);
  EXPECT_EQ(lb(9021), 1);
  EXPECT_EQ(lb(9022), 0);
  EXPECT_EQ(lwWord(9006), 4);
  // Width w lights LB 9029 + w for 1 to 8, so 9 lights none and 8 lights LB 9037.
  lw().setMsgPenWidth(9);
  for (int b = 9030; b <= 9037; ++b) EXPECT_EQ(lb(b), 0) << b;
  lw().setMsgPenWidth(8);
  EXPECT_EQ(lb(9037), 1);
  lw().setNumInputMaxVal(-5);
  // Longer than the sixteen bytes looked at here: byte 15 holds the sixteenth character, '6', and
  // no terminator.
  lw().setNumInputMaxTxt("12345678901234567890");
  EXPECT_EQ(lwLong(9002), 0xFFFFFFFBu);
  EXPECT_EQ(lwArea()[2 * 9180 + 15], '6');
  lw().resetNumInputVal();
  EXPECT_EQ(lwLong(9002), 0u);
  EXPECT_EQ(lwArea()[2 * 9180 + 15], 0);
}

// Bytes of the words LW lw .. lw + words - 1, wherever they live (segment or battery SRAM).
class AreaBoard : public InitBoard<24> {
 protected:
  std::vector<uint8_t> area(int lw, int words) {
    if (const auto off = SramMap::lwOffset(lw)) return sramBytes(*off, 2 * static_cast<size_t>(words));
    const uint8_t* p = lwArea() + 2 * lw;
    return {p, p + 2 * words};
  }
  // Resolves the address as area() does, so both reach the same bytes. The place is chosen from
  // the first word alone, so a range must not cross between the segment and battery SRAM.
  void putArea(int lw, const std::vector<uint8_t>& b) {
    if (const auto off = SramMap::lwOffset(lw)) return putSram(*off, b);
    std::copy(b.begin(), b.end(), lwArea() + 2 * lw);
  }
};

TEST_F(AreaBoard, FixedAreasMoveWholeAtTheirAddress) {
  using Read = int (VLwObj::*)(void*) const;
  using Write = int (VLwObj::*)(const void*);
  // A null member pointer marks a direction that the row does not test.
  struct Row {
    const char* name;
    int lw, words;
    Read read;
    Write write;
  };
  const std::vector<Row> rows = {
      {"storeInputContent", 9060, 16, nullptr, &VLwObj::storeInputContent},
      {"storeOldInputContent", 9380, 16, nullptr, &VLwObj::storeOldInputContent},
      {"storeSpellContent", 9152, 16, nullptr, &VLwObj::storeSpellContent},
      {"CurUsbDir", 9300, 32, &VLwObj::readCurUsbDir, &VLwObj::writeCurUsbDir},
      {"CurUsbFile", 9332, 32, &VLwObj::readCurUsbFile, &VLwObj::writeCurUsbFile},
      {"readScrFileTitle", 9470, 16, &VLwObj::readScrFileTitle, nullptr},
      {"readUserName", 9486, 16, &VLwObj::readUserName, nullptr},
      {"readExRtcTm", 9010, 8, &VLwObj::readExRtcTm, nullptr},
      {"readErrInfMask", 9296, 4, &VLwObj::readErrInfMask, nullptr},
      {"writePrjTime", 9091, 3, nullptr, &VLwObj::writePrjTime},
      {"writeMemWordInf", 9375, 3, nullptr, &VLwObj::writeMemWordInf},
      {"PlcMaskOper", 9264, 32, &VLwObj::readPlcMaskOper, &VLwObj::writePlcMaskOper},
      {"HmiMaskOper", 9400, 16, &VLwObj::readHmiMaskOper, &VLwObj::writeHmiMaskOper},
      {"PlcIdOper", 9416, 16, &VLwObj::readPlcIdOper, &VLwObj::writePlcIdOper},
      {"PlcMaskStore", 10076, 32, &VLwObj::readPlcMaskStore, &VLwObj::writePlcMaskStore},
      {"HmiMaskStore", 10150, 16, &VLwObj::readHmiMaskStore, &VLwObj::writeHmiMaskStore},
      {"PlcIdStore", 10166, 16, &VLwObj::readPlcIdStore, &VLwObj::writePlcIdStore},
  };
  // One marked word on either side of the area reveals a write that starts early or runs long.
  const std::vector<uint8_t> guard = {0xA5, 0x5A};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t n = 2 * static_cast<size_t>(r.words);
    std::vector<uint8_t> pattern(n);
    // Steps of 7 modulo 256 do not repeat within the largest area of 64 bytes, so a shifted or
    // partial copy cannot match. The start depends on the address, which tells most rows apart: LW
    // 9060 begins with 101, 108.
    for (size_t i = 0; i < n; ++i) pattern[i] = static_cast<uint8_t>(r.lw + 7 * i + 1);
    if (r.write != nullptr) {
      putArea(r.lw - 1, guard);
      // Zeroed first, so the pattern can only come from the call under test.
      putArea(r.lw, std::vector<uint8_t>(n, 0));
      putArea(r.lw + r.words, guard);
      EXPECT_EQ((lw().*r.write)(pattern.data()), 1);
      EXPECT_EQ(area(r.lw, r.words), pattern);
      EXPECT_EQ(area(r.lw - 1, 1), guard);
      EXPECT_EQ(area(r.lw + r.words, 1), guard);
    }
    if (r.read != nullptr) {
      std::reverse(pattern.begin(), pattern.end());  // differs from what a write row left
      putArea(r.lw, pattern);
      std::vector<uint8_t> buf(n, 0);  // exactly the area's bytes: an overrun shows under ASan
      EXPECT_EQ((lw().*r.read)(buf.data()), 1);
      EXPECT_EQ(buf, pattern);
    }
  }
}

TEST_F(AreaBoard, OffsetLanguageMarksAndPages) {
  uint8_t rec[4] = {1, 2, 3, 4};
  // Puts 65535 in LW 9100 and 0 in LW 9101; the record is these two words, low byte first.
  lw().initPlcChgReg();
  ASSERT_EQ(lw().getPlcAddrChgInf(rec), 1);
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
  setLw(9100, 12);
  setLw(9101, 0x1234);
  ASSERT_EQ(lw().getPlcAddrChgInf(rec), 1);
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + 4), (std::vector<uint8_t>{12, 0, 0x34, 0x12}));

  // With three languages the valid indexes are 0 to 2; 3 and above, 65535 included, fall back to
  // 0.
  glob_append_info.setU16(30, 3);
  for (const auto& [lang, got] :
       std::vector<std::pair<uint16_t, int>>{{0, 0}, {2, 2}, {3, 0}, {7, 0}, {65535, 0}}) {
    setLw(9130, lang);
    EXPECT_EQ(lw().getLibTxtLang(), got) << lang;
  }

  struct Marks {
    uint8_t data;
    int neighbours;
    int bits[4];  // LB 9010-9013
  };
  // Bit i of the byte goes to LB 9010 + i: 0xFA ends in 1010, giving 0, 1, 0, 1. The upper four
  // bits are not used.
  for (const Marks& m : std::vector<Marks>{{0xFA, 1, {0, 1, 0, 1}}, {0x05, 0, {1, 0, 1, 0}}}) {
    setLb(9009, m.neighbours);
    setLb(9014, m.neighbours);
    lw().setRpOperMarks(&m.data);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lb(9010 + i), m.bits[i]) << int(m.data) << " LB " << 9010 + i;
    EXPECT_EQ(lb(9009), m.neighbours);
    EXPECT_EQ(lb(9014), m.neighbours);
  }

  // A marker in the following word, showing that the page count is stored as a single word.
  setLw(9151, 0x7777);
  lw().setSpellPages(5);
  lw().setBaseWinNum(300);
  EXPECT_EQ(lwWord(9150), 5);
  EXPECT_EQ(lwWord(9151), 0x7777);
  EXPECT_EQ(lwWord(9050), 300);
}

}  // namespace
}  // namespace recipe_test
