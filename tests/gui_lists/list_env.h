// What the list tests share: the two-state components' board and window, the demo font library in
// the project so that texts draw, the state lists' writers, a list box of the tests' own on a record
// of a font, and the PNG kept of a drawn memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/display/VCmpListBox.h"
#include "gui/display/VCmpNormList.h"
#include "gui/graphics/VFont.h"
#include "gui/services/VStrList.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/support/png_picture.h"
#include "tests/support/project_fonts.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/lists.h"

namespace list_test {

namespace pb = project_builder;
using bitmode_test::BitEnv;

inline VRegAddr lwWord(uint32_t a) { return regcomm_test::regAddr(255, 2, a, 1, client_test::kNativeId); }

constexpr uint32_t kSel = 0x07E0, kBg = 0xFFDF, kFrame = 0x001F, kInk = 0xF800;

// A state list at (x, y) of w x h on LW 300 writing LW 301, n states "S0", "S1", ... of values
// 10, 20, ... in 16-pixel texts (rows 20 high).
inline pb::StateListDesc listDesc(int x, int y, int w, int h, int n) {
  pb::StateListDesc d;
  d.face.left = static_cast<int16_t>(x);
  d.face.top = static_cast<int16_t>(y);
  d.face.right = static_cast<int16_t>(x + w - 1);
  d.face.bottom = static_cast<int16_t>(y + h - 1);
  d.face.reg = lwWord(300);
  d.face.states = static_cast<uint16_t>(n);
  d.face.textColour = kInk;
  d.face.textAlign = 0;
  for (int i = 0; i < n; ++i) {
    std::u16string t = u"S";
    t += static_cast<char16_t>(u'0' + i % 10);
    d.face.texts.push_back(t);
    d.values.push_back(static_cast<uint32_t>(10 * (i + 1)));
  }
  d.write = lwWord(301);
  d.selColour = kSel;
  d.bgColour = kBg;
  d.frameColour = kFrame;
  return d;
}

inline BitEnv::Writer stateList(const pb::StateListDesc& d, int32_t version = 26) {
  return [d, version](uint32_t at, uint32_t* end) { return pb::stateListRecords(at, d, version, end); };
}

// A record of the list box alone: rectangle, main register, an empty multi-state part and the font.
inline BitEnv::Writer fontRecord(int x, int y, int w, int h, const VFont& font) {
  return [=](uint32_t at, uint32_t* end) {
    pb::WordModeFace f;
    f.left = static_cast<int16_t>(x);
    f.top = static_cast<int16_t>(y);
    f.right = static_cast<int16_t>(x + w - 1);
    f.bottom = static_cast<int16_t>(y + h - 1);
    f.reg = lwWord(300);
    uint8_t b[VFont::kSize];
    font.encode(b);
    pb::ControlRecords c;
    return pb::wordFaceRecords(at, f, nullptr, b, nullptr, c, {}, 26, end);
  };
}

// The list box of the tests: made from a record of a font, its rows filled by the test.
struct TestList : VCmpListBox {
  TestList(VManageWindow* w, int recordOffset) : VCmpListBox(recordOffset) {
    parent = w;
    flags |= kShown;
  }
  // An entry of the tree under parent (the rows' head when null).
  VStrList* add(VStrList* parentEntry, const char* name, std::vector<uint8_t> icons) {
    icons.push_back(0);
    auto* e = new VStrList(parentEntry != nullptr ? &parentEntry->children : &rows, name,
                           reinterpret_cast<const char*>(icons.data()));
    rowCount = VStrList::Items(&rows);
    return e;
  }
};

class ListEnv : public BitEnv {
 protected:
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    tuneProject = [](pb::Project& p) { pb::setFontLibrary(p, pb::demoFontLibrary()); };
  }
  // The window opened, and the font library of the project read, so that texts draw.
  void openWithFonts(const std::vector<std::pair<int32_t, Writer>>& cmps, int32_t version = 26) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(cmps, version);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(test_support::readProjectFonts());
  }
  // The components of the window in list order.
  std::vector<VCmpBase*> cmps() const {
    std::vector<VCmpBase*> out;
    for (const VListHead* n = win_.cmpList.next; n != &win_.cmpList; n = n->next)
      out.push_back(VCmpBase::fromNode(n));
    return out;
  }
  // curMsg at point p of c's own coordinates.
  void at(const VCmpBase* c, VPoint p) const {
    curMsg = VMsg{};
    curMsg.x = static_cast<int16_t>(win_.frame.left + c->frame.left + p.x);
    curMsg.y = static_cast<int16_t>(win_.frame.top + c->frame.top + p.y);
  }
  // A touch of the window at p of c's coordinates, as the touch walk takes it, and its release.
  int touch(const VCmpBase* c, VPoint p) {
    at(c, p);
    const int r = win_.dealButtonDown();
    for (VHoldMsg& s : KvHmiObj.buttSlots)
      if (s.component != nullptr) {
        s.component->buttonUpingCmp();
        s.clear();
      }
    return r;
  }
};

// The memory as a PNG in SCREEN_DUMP_DIR, for a look.
inline void keepPng(const VMemory& m, const std::string& name) {
  std::filesystem::create_directories(SCREEN_DUMP_DIR);
  test_support::Picture p;
  p.width = m.width;
  p.height = m.height;
  p.rgb.resize(static_cast<size_t>(m.width) * m.height * 3);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const auto c = test_support::rgbOf565(static_cast<uint16_t>(m.getMemPixel(x, y)));
      std::copy(c.begin(), c.end(), p.rgb.begin() + (static_cast<size_t>(y) * m.width + x) * 3);
    }
  EXPECT_TRUE(test_support::writePng(std::string(SCREEN_DUMP_DIR) + "/" + name + ".png", p));
}

// The first pixel of a and b that differs, as text; empty when they agree.
inline std::string firstDiff(const VMemory& a, const VMemory& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.getMemPixel(x, y) != b.getMemPixel(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
               std::to_string(static_cast<uint32_t>(a.getMemPixel(x, y))) + " want " +
               std::to_string(static_cast<uint32_t>(b.getMemPixel(x, y)));
  return {};
}

}  // namespace list_test
