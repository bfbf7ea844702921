// TrueType fixtures: Debian's DejaVuSans copied as font_N.ttf into the board's working folder (the
// test's working directory), and a face cache emptied after each test.
#pragma once

#include <string>

#include "tests/gui_graphics_text/text_fixture.h"

namespace ttf_test {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Copies the free font as font_<n>.ttf into the current working directory.
bool putFont(int n);
// Empties the face cache and the TrueType service state.
void resetTtfState();

// A text board whose TrueType state starts and ends empty.
class TtfBoard : public text_test::TextBoard {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the set-up thread's work on this thread.
  void runSetup();
};

}  // namespace ttf_test
