/*
 * Builds picture records and project files in memory for the image tests and reads pixels back
 * from stored rows. The packing in picture and the unpacking in storedPixel mirror each other, so
 * a change to one layout needs the same change in the other. ImageSettings empties the caches on
 * both sides of a test, which keeps an image cached under one project's picture id from answering
 * for the next project.
 */
#include "tests/gui_graphics_images/image_fixture.h"

#include "gui/base/VMemCtrl.h"
#include "gui/base/VTimer.h"

namespace imgtest {

void dropImageCaches() {
  // Read before heapPressed changes the marks, so they can be put back afterwards.
  const uint64_t high = VSysHeapRecord::highMark(), norm = VSysHeapRecord::normMark();
  pictest::heapPressed();  // the heap never counts as normal: the reapers walk their whole lists
  // Images go before pictures: a stretched image may hold a reference to its picture, and the
  // picture reaper spares whatever is still referenced.
  VImage::reapImgBuf(VHashFrm::kImgBuf);
  VImage::reapImgBuf(VHashFrm::kGifBuf);
  VSysHeapRecord::setMarks(HeapMarks{high, norm});
  pictest::dropPictureCaches();
}

ImageSettings::ImageSettings(int panelDepth, int projectDepth)
    : pictest::PictureSettings(panelDepth, projectDepth), oldTick_(timer_info.load()) {
  dropImageCaches();
}

// This body runs before the base destructor, so the caches are emptied while the test's picture
// settings still exist.
ImageSettings::~ImageSettings() {
  dropImageCaches();
  timer_info.store(oldTick_);
}

Pictures::Pictures(const std::vector<std::vector<uint8_t>>& records) {
  reader.bytes() = *project_builder::buildWithPictures(project_builder::Project(), records, &ids);
}

project_builder::Picture picture(int w, int h, int bpp, const std::function<uint32_t(int, int)>& value,
                                 std::vector<uint32_t> palette, std::vector<uint8_t> alpha) {
  project_builder::Picture p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  p.bpp = static_cast<uint8_t>(bpp);
  p.palette = std::move(palette);
  p.alphaPlane = std::move(alpha);
  const uint32_t rb = project_builder::pictureRowBytes(static_cast<uint32_t>(w), static_cast<uint32_t>(bpp));
  // The zeros matter: the 1 and 4 bit cases below OR into shared bytes, and row padding stays 0.
  p.pixels.assign(static_cast<size_t>(rb) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.pixels.data() + static_cast<size_t>(y) * rb;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = value(x, y);
      switch (bpp) {
        case 1:
          // Pixel 10 goes to bit 2 of byte 1.
          row[x / 8] = static_cast<uint8_t>(row[x / 8] | (v & 1) << (x % 8));
          break;
        case 4:
          // Values 2 and 3 at x = 0 and 1 share one byte, 0x32.
          row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 == 0 ? v & 15 : (v & 15) << 4));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        // Any other depth is stored as 16 bits, low byte first: 0x0ABC becomes BC 0A.
        default:
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  return p;
}

project_builder::Picture gifPicture(std::vector<uint8_t> gif) {
  project_builder::Picture p;
  p.format = project_builder::PictureFormat::Gif;
  p.width = p.height = 1;  // the GIF's own screen holds
  p.pixels = std::move(gif);
  return p;
}

uint32_t storedPixel(const uint8_t* data, int rowBytes, int bpp, int x, int y) {
  const uint8_t* r = data + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
  switch (bpp) {
    case 1:
      return (r[x / 8] >> (x % 8)) & 1u;
    case 4:
      // The odd pixel needs no mask, as shifting a byte right by 4 leaves only its high nibble.
      return x % 2 == 0 ? r[x / 2] & 15u : r[x / 2] >> 4;
    case 8:
      return r[x];
    default:
      return r[2 * x] | static_cast<uint32_t>(r[2 * x + 1]) << 8;
  }
}

uint32_t imagePixel(const VImage& img, int x, int y) {
  return storedPixel(img.data, img.rowBytes, img.bpp, x, y);
}

uint32_t frameColour(const GifColorType& c, int depth) {
  // Yellow (255, 255, 0) gives 0xFFE0 at depth 16. Any other depth takes the average, so pure red
  // gives 85.
  const uint32_t v = depth == 16 ? ((c.Red & 0xF8u) << 8) | ((c.Green & 0xFCu) << 3) | (c.Blue >> 3)
                                 : (static_cast<uint32_t>(c.Red) + c.Green + c.Blue) / 3;
  // Black would come out as 0 and is raised to 1.
  return v == 0 ? 1 : v;
}

int entries(VHashFrm* table) {
  int n = 0;
  // The list is a ring whose head is no item, so an empty table, where head->next is head itself,
  // counts 0.
  VListHead* head = table->lruHead();
  for (VListHead* l = head->next; l != head; l = l->next) ++n;
  return n;
}

}  // namespace imgtest
