// testcard: draws the graphics test card on the frame buffer of the board PANEL_ROOT names.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/testcard/testcard.h"

// Reads the options into a mount and a card and draws once after the loop, so a bad option stops
// the run before anything is drawn. The two choices are independent, and within each the last
// option wins: --vertical --text --flip draws the text card flipped, and no options draw the
// raster card in the normal mount. Exits with 0 when drawn, 1 when drawing failed and 2 on an
// unknown option.
int main(int argc, char** argv) {
  testcard::Mount mount = testcard::Mount::Normal;
  testcard::Card card = testcard::Card::Raster;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vertical") == 0) {
      mount = testcard::Mount::Vertical;
    } else if (std::strcmp(argv[i], "--flip") == 0) {
      mount = testcard::Mount::Flipped;
    } else if (std::strcmp(argv[i], "--draw") == 0) {
      card = testcard::Card::Drawing;
    } else if (std::strcmp(argv[i], "--text") == 0) {
      card = testcard::Card::Text;
    } else if (std::strcmp(argv[i], "--shapes") == 0) {
      card = testcard::Card::Shapes;
    } else if (std::strcmp(argv[i], "--ttf") == 0) {
      card = testcard::Card::Ttf;
    } else if (std::strcmp(argv[i], "--windows") == 0) {
      card = testcard::Card::Windows;
    } else if (std::strcmp(argv[i], "--trees") == 0) {
      card = testcard::Card::Trees;
    } else if (std::strcmp(argv[i], "--vector") == 0) {
      card = testcard::Card::Vector;
    } else if (std::strcmp(argv[i], "--bars") == 0) {
      card = testcard::Card::Bars;
    } else if (std::strcmp(argv[i], "--early") == 0) {
      card = testcard::Card::Early;
    } else {
      // Reached by any argument that matches no option, --help included.
      std::fputs(
          "usage: testcard [--vertical | --flip] [--draw | --text | --shapes | --ttf | --windows | --trees |"
          " --vector | --bars | --early]   (on the board PANEL_ROOT names)\n",
          stderr);
      return 2;
    }
  }
  std::string error;
  if (!testcard::drawOnBoard(mount, &error, card)) {
    std::fprintf(stderr, "testcard: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
