/*
 * Copies the free font into the working directory and returns the TrueType state to empty on both
 * sides of a test. The base board is set up first and torn down last, and the temporary heap lives
 * in between.
 */
#include "tests/gui_graphics_ttf/ttf_fixture.h"

#include <fstream>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"

namespace ttf_test {

bool putFont(int n) {
  std::ifstream in(kDejaVu, std::ios::binary);
  if (!in) return false;
  std::ofstream out("font_" + std::to_string(n) + ".ttf", std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

void resetTtfState() {
  resetTtfs();
  ttfLibraryName = "libfreetype.so.6";
  VTtfInfo::Instance().setReady(false);
  VTtfInfo::setRenderer(nullptr);
}

void TtfBoard::SetUp() {
  TextBoard::SetUp();
  // A fatal failure inside the base set-up only returns from that function, so it has to be
  // checked here.
  if (HasFatalFailure()) return;
  resetTtfState();
  ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
}

void TtfBoard::TearDown() {
  resetTtfState();
  tempHeapObj.destroy();
  TextBoard::TearDown();
}

void TtfBoard::runSetup() { VTtfInfo::InitTtfs(nullptr); }

}  // namespace ttf_test
