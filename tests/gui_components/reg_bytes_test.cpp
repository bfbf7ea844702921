// Every component kind with a register of 1 to 4,096 bytes in each of its register places: a kind
// that reads the register whole into a value of its own refuses, as it is built, a register larger
// than that value (no component, a console line, the rest of the window built); every other one is
// built and scanned, pressed, typed into and written from with the register's bytes, which the
// sanitizer build holds to their buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gui/components/VCmpMultimode.h"
#include "gui/components/VCmpTextSet.h"
#include "tests/gui_components/entry_env.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/text_entries.h"
#include "tools/projectbuilder/wordmodes.h"

namespace entry_test {
namespace {

using bitmode_test::colourFace;

constexpr uint32_t kWord = 300, kBit = 100;
constexpr int kSizes[] = {1, 2, 4, 8, 10, 16, 18, 220, 4096};

// A register of this panel of n bytes: LW words for an even n, else LB bits; LB bits whenever a
// bit register is asked for (the last byte of 4,096 takes 7 bits).
VRegAddr sized(int n, bool bits = false) {
  if (!bits && n % 2 == 0) return lwWord(kWord, static_cast<int16_t>(n / 2));
  VRegAddr a = bitmode_test::lbBit(kBit);
  a.count = static_cast<int16_t>(std::min(8 * n, 32767));
  return a;
}

// One place of a register: the kind, how its record takes the register, and the most bytes the
// kind reads whole from it (0: any register).
struct Place {
  const char* what;
  int32_t code;
  std::function<BitEnv::Writer(const VRegAddr&)> writer;
  int bound;
  bool bits = false;  // the place takes a bit register
};

BitEnv::Writer bitLamp(const VRegAddr& r) {
  pb::BitLampDesc d;
  d.face = colourFace(10, 10, r);
  return bitmode_test::lamp(d);
}
BitEnv::Writer bitSet(uint16_t mode, const VRegAddr& r) {
  pb::BitSetDesc d;
  d.face = colourFace(10, 10, r);
  d.mode = mode;
  return bitmode_test::setButton(d);
}
BitEnv::Writer bitSwitch(uint16_t mode, const VRegAddr& main, const VRegAddr& write) {
  pb::BitSwitchDesc d;
  d.face = colourFace(10, 10, main);
  d.write = write;
  d.mode = mode;
  return bitmode_test::switchOf(d);
}
pb::WordModeFace wordFace(const VRegAddr& r) {
  pb::WordModeFace f;
  f.left = 10, f.top = 10, f.right = 49, f.bottom = 29;
  f.reg = r;
  f.states = 2;
  return f;
}
BitEnv::Writer wordLamp(const VRegAddr& r) {
  pb::WordLampDesc d;
  d.face = wordFace(r);
  d.values = {0, 1};
  return [d](uint32_t at, uint32_t* end) { return pb::wordLampRecords(at, d, 26, end); };
}
BitEnv::Writer wordSwitch(const VRegAddr& main, const VRegAddr& write) {
  pb::WordSwitchDesc d;
  d.face = wordFace(main);
  d.values = {0, 1};
  d.write = write;
  return [d](uint32_t at, uint32_t* end) { return pb::wordSwitchRecords(at, d, 26, end); };
}
BitEnv::Writer wordSet(uint16_t mode, const VRegAddr& main, std::optional<VRegAddr> params) {
  pb::WordSetDesc d;
  d.face = colourFace(10, 10, main);
  d.mode = mode;
  d.p = {1, 2, 0, 100};
  d.paramReg = params;
  return [d](uint32_t at, uint32_t* end) { return pb::wordSetRecords(at, d, 26, end); };
}
BitEnv::Writer numEntry(const VRegAddr& main, const VRegAddr& write, std::optional<VRegAddr> limits) {
  pb::DigitEntryDesc d = digitEntry(10, 10, 0);
  d.entry.face.reg = main;
  d.entry.write = write;
  d.entry.keypad = pb::KeypadDesc{1, kKeypadWin, 1, 1};
  if (limits) {
    d.options = 1;
    d.limits = *limits;
  }
  return digitWriter(d);
}
BitEnv::Writer textEntry(const VRegAddr& main) {
  pb::TextEntryDesc d;
  d.entry.face = colourFace(10, 10, main);
  d.entry.editLeft = 2, d.entry.editTop = 2, d.entry.editRight = 37, d.entry.editBottom = 17;
  return [d](uint32_t at, uint32_t* end) { return pb::textEntryRecords(at, d, 26, end); };
}
BitEnv::Writer functionKey(const VRegAddr& enable) {
  pb::FunctionKeyDesc d;
  d.face = colourFace(10, 10, enable);
  d.code = 1;  // a key of the keypad: no window of its own
  d.param = '1';
  return [d](uint32_t at, uint32_t* end) { return pb::functionKeyRecords(at, d, 26, end); };
}
// A bit lamp whose enable condition and a momentary button whose notify register is r.
BitEnv::Writer enabledLamp(const VRegAddr& r) {
  pb::BitLampDesc d;
  d.face = colourFace(10, 10, bitmode_test::lbBit(kBit));
  pb::GradeCtrlDesc g;
  g.flags = 0x01 | 0x02;  // a register compared
  g.op = 5;
  g.reg = r;
  d.control.visibility = g;
  return bitmode_test::lamp(d);
}
BitEnv::Writer notifyingButton(const VRegAddr& r) {
  pb::BitSetDesc d;
  d.face = colourFace(10, 10, bitmode_test::lbBit(kBit));
  d.mode = 3;
  d.control.extended.emplace();
  d.control.extended->flags = 0x1 | 0x2;  // notify, with its bit
  d.control.extended->notify = r;
  return bitmode_test::setButton(d);
}
BitEnv::Writer multiOper(const VRegAddr& r) {
  pb::MultiOperDesc d;
  d.face = colourFace(10, 10, bitmode_test::lbBit(kBit));
  pb::RegOperDesc o;
  o.reg = r;
  o.mode = 0;
  o.p = {7, 0, 0, 0};
  d.opers = {o};
  return [d](uint32_t at, uint32_t* end) { return pb::multiOperRecords(at, d, 26, end); };
}

const VRegAddr kOneWord = lwWord(kWord + 3000);
const VRegAddr kOneBit = bitmode_test::lbBit(kBit + 3000);

// Writers named by address: on the panel a function's address has its Thumb bit set, and the
// undefined-behaviour checker takes a reference bound to it for a misaligned one.
std::vector<Place> places() {
  using R = const VRegAddr&;
  constexpr int kValue = VCmpMessage::kValueBytes;
  return {
      {"bit lamp, main", 0x201, &bitLamp, kValue},
      {"inverting bit set button, main", 0x301, [](R r) { return bitSet(2, r); }, kValue},
      {"momentary bit set button, main (written only)", 0x301, [](R r) { return bitSet(3, r); }, 0},
      {"inverting bit switch, main", 0x303, [](R r) { return bitSwitch(2, r, kOneBit); }, 0},
      {"inverting bit switch, write", 0x303, [](R r) { return bitSwitch(2, kOneBit, r); }, kValue},
      {"momentary bit switch, write", 0x303, [](R r) { return bitSwitch(3, kOneBit, r); }, 0},
      {"word lamp, main", 0x202, &wordLamp, 0},
      {"word switch, main", 0x304, [](R r) { return wordSwitch(r, kOneWord); }, 0},
      {"word switch, write", 0x304, [](R r) { return wordSwitch(kOneWord, r); }, kValue},
      {"word set button, main (written)", 0x302, [](R r) { return wordSet(8, r, std::nullopt); }, 0},
      {"word set button, parameters", 0x302, [](R r) { return wordSet(8, kOneWord, r); },
       VCmpMultimodeSet::kParamBytes},
      {"numeric entry, main", 0x306, [](R r) { return numEntry(r, r, std::nullopt); },
       static_cast<int>(RecvDigitDat::kSize)},
      {"numeric entry, write", 0x306, [](R r) { return numEntry(kOneWord, r, std::nullopt); }, 0},
      {"numeric entry, limit pair", 0x306, [](R r) { return numEntry(kOneWord, kOneWord, r); },
       VCmpDigitSet::kLimitPairBytes},
      {"text entry, main", 0x307, &textEntry, 0},
      {"function key, enable bit", 0x305, &functionKey, 0, true},
      {"lamp, visibility register", 0x201, &enabledLamp, 0},
      {"momentary button, notify register", 0x301, &notifyingButton, 0},
      {"multi-operation button, its register", 0x312, &multiOper, 0},
  };
}

class RegisterBytes : public EntryEnv {
 protected:
  // The component's whole life in the window with the register's bytes set: scans, a press, input
  // for an entry, the writes, the release.
  void exercise(VCmpBase* c) {
    for (int i = 0; i < 3; ++i) tick();
    press(c);
    tick();
    if (auto* e = dynamic_cast<VCmpInput*>(c); e != nullptr && e->isInputNow()) {
      type(e, "12");
      e->dealEnter();
    }
    passes(c);
    c->buttonUpingCmp();
    passes(c);
    for (int i = 0; i < 2; ++i) tick();
  }
};

TEST_F(RegisterBytes, AKindRefusesOnlyARegisterLargerThanTheValueItReads) {
  // Non-zero bytes in every register, so that no value reads as nothing.
  for (int w = 0; w < 2100; ++w) setLw(static_cast<int>(kWord) + w, 0x5A00 + (w & 0xFF));
  for (const Place& place : places()) {
    for (int n : kSizes) {
      SCOPED_TRACE(testing::Message() << place.what << ", " << n << " bytes");
      const VRegAddr reg = sized(n, place.bits);
      ASSERT_EQ(getBytes(reg), n);
      testing::internal::CaptureStdout();
      openEntries({{place.code, place.writer(reg)}});
      std::fflush(stdout);
      const std::string console = testing::internal::GetCapturedStdout();
      if (HasFatalFailure()) return;
      const bool fits = place.bound == 0 || n <= place.bound;
      VCmpBase* const c = cmp(0);
      EXPECT_EQ(c != nullptr, fits) << console;
      if (!fits) {
        EXPECT_EQ(screen_test::cmpCount(win_), 0);
        EXPECT_NE(console.find("refused: the register of group"), std::string::npos) << console;
        EXPECT_NE(console.find("holds " + std::to_string(n) + " bytes"), std::string::npos) << console;
      }
      if (c != nullptr) exercise(c);
      closeWindow();
    }
  }
}

// A window of several components keeps the others when one of them refuses its register, and
// their registers are read: the lamp shows its bit.
TEST_F(RegisterBytes, TheRestOfTheWindowWorksBesideARefusedComponent) {
  pb::BitLampDesc lampDesc;
  lampDesc.face = colourFace(60, 10, bitmode_test::lbBit(kBit));
  const uint8_t on = 1;
  ASSERT_EQ(lw().writeLBDat(static_cast<int>(kBit), &on, 1), 1);
  testing::internal::CaptureStdout();
  openEntries({{0x306, numEntry(sized(10), kOneWord, std::nullopt)}, {0x201, bitmode_test::lamp(lampDesc)}});
  std::fflush(stdout);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(
      console.find("component 0x306 of window 1 (record at " + std::to_string(offsets_[0]) + ") refused"),
      std::string::npos)
      << console;
  ASSERT_EQ(screen_test::cmpCount(win_), 1);
  auto* lampCmp = cmp<VCmpBitmodeDisp>(0);
  ASSERT_NE(lampCmp, nullptr);
  tick();
  EXPECT_EQ(lampCmp->lastValue, 1);
  EXPECT_EQ(screen_test::px(lampCmp->image, 20, 10), bitmode_test::kColour1);
}

// A damaged rectangle of thousands of pixels each way would take an image larger than the panel's
// memory: the component is refused as it is built, its neighbour works.
TEST_F(RegisterBytes, AComponentLargerThanTheScreenIsRefused) {
  const VSysInfo kept = system_info;
  system_info.lcdWidth = 800;
  system_info.lcdHeight = 480;
  pb::BitLampDesc huge, small;
  huge.face = colourFace(0, 0, bitmode_test::lbBit(kBit + 1));
  huge.face.right = 30000;
  huge.face.bottom = 479;
  small.face = colourFace(60, 10, bitmode_test::lbBit(kBit));
  const uint8_t on = 1;
  ASSERT_EQ(lw().writeLBDat(static_cast<int>(kBit), &on, 1), 1);
  testing::internal::CaptureStdout();
  openEntries({{0x201, bitmode_test::lamp(huge)}, {0x201, bitmode_test::lamp(small)}});
  std::fflush(stdout);
  const std::string console = testing::internal::GetCapturedStdout();
  system_info = kept;
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(console.find("component 0x201 of window 1 (record at " + std::to_string(offsets_[0]) +
                         ") refused: its rectangle of 30001 x 480 pixels is larger than the screen"),
            std::string::npos)
      << console;
  ASSERT_EQ(screen_test::cmpCount(win_), 1);
  auto* lampCmp = cmp<VCmpBitmodeDisp>(0);
  ASSERT_NE(lampCmp, nullptr);
  tick();
  EXPECT_EQ(screen_test::px(lampCmp->image, 20, 10), bitmode_test::kColour1);
}

// So does a window: one larger than the screen does not open, the others do.
TEST_F(RegisterBytes, AWindowLargerThanTheScreenDoesNotOpen) {
  const VSysInfo kept = system_info;
  system_info.lcdWidth = 800;
  system_info.lcdHeight = 480;
  pb::WinRecordDesc huge;
  huge.left = 0, huge.top = 0, huge.right = 799, huge.bottom = 20000;
  openWindow({}, 26, {huge});
  testing::internal::CaptureStdout();
  VManageWindow big;
  const int opened = big.open(2);
  std::fflush(stdout);
  const std::string console = testing::internal::GetCapturedStdout();
  system_info = kept;
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(big.image.data, nullptr);
  EXPECT_NE(console.find("window 2 refused: its frame of 800 x 20001 pixels is larger than the screen"),
            std::string::npos)
      << console;
}

}  // namespace
}  // namespace entry_test
