// The print form of the two-state components: the face of the lamp's and the switch's last value
// and the set button's state 0, onto a white page at the component's screen position.
#include <gtest/gtest.h>

#include "gui/components/VCmpBitmodeWrite.h"
#include "gui/screen/VKvHmiScr.h"
#include "tests/gui_components/bitmode_env.h"

namespace bitmode_test {
namespace {

constexpr uint32_t kWhite = 0xFFFF, kInk = 0x0821;

class BitmodePrint : public BitEnv {
 protected:
  // The colour the page shows at the centre of c after c printed itself on a fresh page.
  uint32_t printed(VCmpBase* c, int groups, int* result = nullptr) {
    VMemory page(screen_test::kScreenW, screen_test::kScreenH, 16);
    for (int y = 0; y < page.height; ++y) page.setMemPixel(0, y, kWhite, page.width);
    const int r = c->collectPrintData(page, groups);
    if (result != nullptr) *result = r;
    const VRect at = c->screenRect();
    return page.getMemPixel(at.left + 20, at.top + 10);
  }
};

TEST_F(BitmodePrint, EachKindPrintsTheFaceOfItsState) {
  pb::BitLampDesc l;
  l.face = colourFace(10, 10, lbBit(300));
  pb::BitSetDesc b;
  b.face = colourFace(60, 10, lbBit(301));
  pb::BitSwitchDesc s;
  s.face = colourFace(110, 10, lbBit(302));
  s.write = lbBit(303);
  openWindow({{0x201, lamp(l)}, {0x301, setButton(b)}, {0x303, switchOf(s)}});
  if (HasFatalFailure()) return;
  auto* lampCmp = cmp<VCmpBitmodeDisp>(0);
  auto* setCmp = cmp<VCmpBitmodeSet>(1);
  auto* switchCmp = cmp<VCmpBitmodeSwitch>(2);
  ASSERT_NE(lampCmp, nullptr);
  ASSERT_NE(setCmp, nullptr);
  ASSERT_NE(switchCmp, nullptr);
  for (int value : {0, 1}) {
    SCOPED_TRACE(value);
    lampCmp->lastValue = value;
    setCmp->lastValue = value;
    switchCmp->lastValue = value;
    int r = 0;
    EXPECT_EQ(printed(lampCmp, 0, &r), value ? kColour1 : kColour0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(printed(setCmp, 0), kColour0);  // the set button prints state 0 whatever its bit
    EXPECT_EQ(printed(switchCmp, 0), value ? kColour1 : kColour0);
  }
  // Monochrome printing reduces the face.
  EXPECT_EQ(printed(lampCmp, VCmpBase::kPrintMono), kInk);
}

}  // namespace
}  // namespace bitmode_test
