/*
 * Makes, clears and frees the pixel planes that hold what a component's own image cannot. Both
 * plane structs work through makePlane and freePlane, which own a VMemory by raw pointer, null
 * meaning no plane. A picture's planes are kept while they fit, whereas the text plane is cleared
 * at each request.
 */
#include "gui/components/VAlphaInf.h"

#include <cstring>

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VImage.h"

uint32_t VTxtAlphaInf::flag = 0;

namespace {

void freePlane(VMemory*& m) {
  if (m == nullptr) return;
  m->freeMem();
  delete m;
  // Null again, so a second release, such as the destructor's after an explicit one, does nothing.
  m = nullptr;
}

// A cleared plane of w x h, made again when it has another size.
void makePlane(VMemory*& m, int w, int h, int bpp, bool alpha) {
  if (m != nullptr && (m->width != w || m->height != h || m->bitsPerPixel != bpp)) freePlane(m);
  if (m == nullptr) {
    m = new VMemory(w, h, bpp);
    if (alpha) m->setAalpha();
  } else if (m->data != nullptr) {
    // Reached when size and depth already match; without the clearing, the previous text would
    // show through the new one.
    std::memset(m->data, 0, static_cast<size_t>(m->rowBytes) * static_cast<size_t>(m->height));
  }
}

bool fits(const VMemory* m, int w, int h) { return m != nullptr && m->width == w && m->height == h; }

}  // namespace

int VMulImgInf::checkDelays(VImage* img) {
  if (img == nullptr || delay == -1) return 0;
  const int f = img->checkFrame();
  if (f == lastFrame) return 0;
  lastFrame = f;
  return 1;
}

void VImgAlphaInf::initData(int w, int h) {
  freePlane(colour);
  makePlane(colour, w, h, system_info.colorBits, false);
}

void VImgAlphaInf::initAlpha(int w, int h) {
  freePlane(alpha);
  makePlane(alpha, w, h, 8, true);
}

void VImgAlphaInf::createMem(int w, int h) {
  if (!fits(colour, w, h) || colour->bitsPerPixel != system_info.colorBits) initData(w, h);
  if (!fits(alpha, w, h)) initAlpha(w, h);
}

void VTxtAlphaInf::initMem(int w, int h) {
  freePlane(alpha);
  makePlane(alpha, w, h, 8, true);
}

VMemory* VTxtAlphaInf::createMem(int w, int h, int px, int py) {
  makePlane(alpha, w, h, 8, true);
  x = static_cast<int16_t>(px);
  y = static_cast<int16_t>(py);
  return alpha;
}

void VImgAlphaInf::release() {
  flags &= ~kDrawn;
  freePlane(colour);
  freePlane(alpha);
}

void VTxtAlphaInf::release() {
  fontColour = 0;
  freePlane(alpha);
}
