// What the tests of the clock, trigger, memory, grid and moving-shape components share: one window
// of the real factory (bar_test's environment: the panel's words, the demo fonts, kept pictures)
// holding the component a builder writer made.
#pragma once

#include <functional>

#include "tests/gui_bars/bar_env.h"
#include "tools/projectbuilder/plc_views.h"

namespace views_test {

namespace pb = project_builder;
using bar_test::blank;
using bar_test::compareKept;
using bar_test::lwWords;
using bar_test::PaintTarget;

inline constexpr int32_t kVersion = 26;

// A word face of w x h at (x, y) of the window on register r, without states.
inline pb::WordModeFace viewFace(int x, int y, int w, int h, const VRegAddr& r) {
  pb::WordModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + w - 1);
  f.bottom = static_cast<int16_t>(y + h - 1);
  f.reg = r;
  return f;
}

inline VRegAddr lbBits(uint32_t a, int16_t count) {
  VRegAddr r = regcomm_test::regAddr(254, 0, a, count, client_test::kNativeId);
  r.addrUnit = 1;
  return r;
}

class ViewEnv : public bar_test::BarEnv {
 protected:
  // The window holding one component of the code, written by writer(at, d, version, end).
  template <class C, class D, class W>
  C* openOne(int32_t code, const D& d, W writer, int32_t version = kVersion) {
    if (opened_) closeWindow();
    offsets_.clear();
    openWindow(
        {{code, [d, writer, version](uint32_t at, uint32_t* end) { return writer(at, d, version, end); }}},
        version);
    return cmp<C>(0);
  }
  // The component's scan in a later tick by n.
  void later(int n) { timer_info.fetch_add(static_cast<uint32_t>(n)); }
  void setLb(int a, bool on) {
    const uint8_t v = on ? 1 : 0;
    ASSERT_EQ(lw().writeLBDat(a, &v, 1), 1);
  }
};

}  // namespace views_test
