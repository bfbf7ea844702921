// Shared by the image tests: the panel settings with the image caches emptied around each test, a
// project file of picture records made with the project builder, and readers of stored pixels.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gui/graphics/VImage.h"
#include "gui/graphics/VMemory.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "tests/gui_graphics_pictures/picture_fixture.h"
#include "tools/projectbuilder/pictures.h"

namespace imgtest {

// Releases every cached image, then every picture and frame, that nothing else holds.
void dropImageCaches();

// The picture settings of one test (panel depth, project depth) with the image caches emptied
// when it starts and ends, and the tick counter put back.
class ImageSettings : public pictest::PictureSettings {
 public:
  ImageSettings(int panelDepth, int projectDepth);
  ~ImageSettings();

 private:
  uint32_t oldTick_;
};

// A project file holding the records; ids are their picture ids.
struct Pictures {
  explicit Pictures(const std::vector<std::vector<uint8_t>>& records);
  std::vector<uint32_t> ids;
  pictest::RecordingReader reader{{}};
};

// A w x h picture record of bpp bits whose pixel (x, y) stores value(x, y), with the palette when
// bpp is below the project depth, and an alpha plane when one is given.
project_builder::Picture picture(int w, int h, int bpp, const std::function<uint32_t(int, int)>& value,
                                 std::vector<uint32_t> palette = {}, std::vector<uint8_t> alpha = {});
// A picture record holding a GIF stream.
project_builder::Picture gifPicture(std::vector<uint8_t> gif);

// The stored value of pixel (x, y) of rows at bpp bits (1 bit least significant first, 4 bits the
// even pixel low, 16 bits little-endian).
uint32_t storedPixel(const uint8_t* data, int rowBytes, int bpp, int x, int y);
// Pixel (x, y) of an image's data.
uint32_t imagePixel(const VImage& img, int x, int y);

// The frame pixel the panel makes of a GIF colour at depth 16 (RGB565) or 8 (grey); never 0.
uint32_t frameColour(const GifColorType& c, int depth);

// Items of a cache table.
int entries(VHashFrm* table);

}  // namespace imgtest
