// The information window as the panel shows a system message, drawn here from the rules: the
// 240 x 60 window centred on the screen, its eight graded rings in white, the message's brush
// inside them and over it "[n]" and the message's text in its colour, in the project's bitmap
// font of height 16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct InfoWindowPicture {
  int left = 0, top = 0, width = 0, height = 0;  // on the screen
  std::vector<uint16_t> px;                      // RGB565, row by row
  int textPixels = 0;                            // pixels in the text's colour
};

// Message `index` with the built-in text followed by `suffix`, for a screen of screenW x screenH,
// with the fonts of the project file at projectPath.
InfoWindowPicture infoWindowPicture(const std::string& projectPath, int screenW, int screenH, int index,
                                    const std::u16string& suffix = u"");

// The picture's rectangle cut from a screen of screenW pixels a row.
std::vector<uint16_t> screenPart(const std::vector<uint16_t>& screen, int screenW,
                                 const InfoWindowPicture& p);

}  // namespace test_support
