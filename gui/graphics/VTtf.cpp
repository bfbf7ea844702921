/*
 * Collects the numbers of the project's fonts from the working folder, loads them on a set-up
 * thread and then opens glyph requests. startInitTtfs starts that thread on InitTtfs; afterwards
 * VTtfInfo reaches ttfRenderGlyph through the installed pointer. The pointer goes in before the
 * ready bit, which requests test first.
 */
#include "gui/graphics/VTtf.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"

int ttfRenderGlyph(int fontNo, unsigned code, int width, int height, int flags, uint8_t* dest, int* metrics) {
  return VTtf2Matrix(fontNo, code, width, height, flags, dest, metrics, VTtfInfo::kGlyphScratch);
}

int startInitTtfs() { return createSlotThreadOnce(kTtfThreadSlot, &VTtfInfo::InitTtfs, nullptr, 1); }

namespace {

// The first decimal number of a "font_" name, or 0 when it has none in 1-255.
int fontNumberOf(const char* name) {
  const char* p = name;
  while (*p != 0 && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  int n = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    n = n * 10 + (*p - '0');
    // Tested at each digit, so a long run cannot overflow n: font_300 reaches 30, then 300, and
    // gives 0.
    if (n > 255) return 0;
  }
  return n >= 1 ? n : 0;
}

void setupPause(unsigned us) {
  if (VTtfInfo::pauseUs != nullptr)
    VTtfInfo::pauseUs(us);
  else
    usleep(us);
}

}  // namespace

void* VTtfInfo::InitTtfs(void*) {
  DIR* dir = nullptr;
  while ((dir = opendir(".")) == nullptr) setupPause(10000);
  setupPause(10000);
  int numbers[kTtfSlots];
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (count >= kTtfSlots) break;
    if (std::strncmp(e->d_name, "font_", 5) != 0) continue;
    const int n = fontNumberOf(e->d_name);
    if (n != 0) numbers[count++] = n;
  }
  closedir(dir);
  setupPause(10000);
  // Without fonts the ready bit stays clear, so requests keep answering 0.
  if (count == 0) return nullptr;
  for (int i = 0; i < count; ++i) VLoadTtf(numbers[i]);
  for (int i = 0; i < count; ++i) {
    // A font that fails here does not stop the others or the ready bit.
    if (VInitTtf(numbers[i]) < 0) VSysMsg::trigErrorInfo(0);
    setupPause(1000);
  }
  setRenderer(&ttfRenderGlyph);
  VLwObj::Instance().setLBDat(sysreg::kLbTtfReady, 1);
  Instance().setReady(true);
  return nullptr;
}
