// What the entry tests share: the two-state fixture with a keypad window (window 2, 101 x 51 at
// (30, 40)) beside the entries' window, a screen of 800 x 480 for the keypad placement, and a
// numeric entry record on a panel word.
#pragma once

#include <cstring>
#include <string>

#include "gui/components/VCmpDigitSet.h"
#include "gui/components/VCursorInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWinKinds.h"
#include "tests/gui_components/bitmode_env.h"
#include "tools/projectbuilder/entries.h"

namespace entry_test {

namespace pb = project_builder;
using bitmode_test::BitEnv;

constexpr int kKeypadWin = 2;
constexpr int kValueWord = 300;

inline VRegAddr lwWord(uint32_t a, int16_t count = 1) {
  return regcomm_test::regAddr(255, 2, a, count, client_test::kNativeId);
}

// A numeric entry of 40 x 20 at (x, y) on LW word `word`, its edit rectangle (2, 2)-(37, 17), a
// TrueType font (the field is integer + fraction digits + the point wide) and wide limits.
inline pb::DigitEntryDesc digitEntry(int x, int y, uint32_t word, uint8_t type = 0, uint8_t intDigits = 3,
                                     uint8_t frac = 2, uint8_t align = 1) {
  pb::DigitEntryDesc d;
  d.entry.face = bitmode_test::colourFace(x, y, lwWord(word));
  d.entry.editLeft = 2, d.entry.editTop = 2, d.entry.editRight = 37, d.entry.editBottom = 17;
  d.trait.type = type;
  d.trait.intDigits = intDigits;
  d.trait.fracDigits = frac;
  d.trait.align = align;
  d.trait.hs = 30000;
  d.trait.ls = static_cast<uint32_t>(-30000);
  d.trait.fontColour = 0x01000000u | 0x07E0;
  return d;
}

inline BitEnv::Writer digitWriter(const pb::DigitEntryDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::digitEntryRecords(at, d, version, end); };
}

class EntryEnv : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    VKvHmiScr::connectMsgRows();
    setWinProcMsgRows();
    KvHmiObj.frame = VRect::fromEdges(0, 0, 799, 479);
    VLwObj::setScreenRect(0, 0, 799, 479);
    cursor_info.resetCursorInfo();
    eeHwInfo.setModelCode(0);
    VPLCErrInfo::errorInfoCode[0] = 0;
  }
  void TearDown() override {
    eeHwInfo.setModelCode(0);
    BitEnv::TearDown();
  }

  // Window 1 (10, 20)-(209, 139) with the components and keypad window 2, window 1 opened.
  void openEntries(const std::vector<std::pair<int32_t, Writer>>& cmps, int32_t version = 26) {
    pb::WinRecordDesc k;
    k.left = 30, k.top = 40, k.right = 130, k.bottom = 90;
    openWindow(cmps, version, {k});
  }

  void setLw(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(lw().writeLwDat(a, &w), 1);
  }
  int lwAt(int a) { return static_cast<int16_t>(lw().readLwDat(a)); }
  // The field's cells as a string, blank cells as "_".
  static std::string cells(const VCmpDigitSet* e) {
    std::string s;
    for (int i = 0; i < e->length; ++i) s += e->text[i] == 0 || e->text[i] == ' ' ? '_' : char(e->text[i]);
    return s;
  }
  // Types a text into the current entry as the keyboard dispatch does: 1 when every key was taken.
  static int type(VCmpInput* e, const char* keys) {
    int all = 1;
    for (const char* k = keys; *k; ++k) {
      const int r = e->inputASC(static_cast<unsigned char>(*k));
      if (r == 1) e->outPutEditor();
      if (r != 1) all = 0;
    }
    return all;
  }
  // The text in `words` LW words from a, 0 bytes left out.
  std::string lwText(int a, int words = 16) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      const auto w = static_cast<uint16_t>(lw().readLwDat(a + i));
      for (char c : {char(w & 0xFF), char(w >> 8)})
        if (c != 0) s += c;
    }
    return s;
  }
};

}  // namespace entry_test
