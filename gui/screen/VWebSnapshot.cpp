// The web snapshot thread: at most one whole-screen picture per period, and none while the screen
// is unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gui/base/VSysInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWebView.h"
#include "platform/board.h"

int webSnapshotPeriodMs(int width) {
  if (width >= 1024) return 930;
  if (width >= 800) return 730;
  return 530;
}

int webSnapshotTurn() {
  if (dirtRectList.empty()) return 0;
  // Only the fact of a change counts: the picture is always the whole screen. The read index moves
  // to the write index, which stays the main loop's alone.
  dirtRectList.drain();
  const bool gif = system_info.colorBits != 16 || VLwObj::Instance().readLBDat(sysreg::kLbWebGif, 1) == 1;
  const std::string tmp = board::path(gif ? "/var/tmp.gif" : "/var/tmp.jpg");
  const std::string hmi = board::path(gif ? "/var/hmi.gif" : "/var/hmi.jpg");
  // Every picture goes into a new file: an "hmi" link the web side has not removed yet keeps the
  // whole previous picture instead of seeing this one half written.
  ::unlink(tmp.c_str());
  const int written = gif ? KvDispDev.save2Gif(tmp.c_str()) : KvDispDev.save2Jpg(tmp.c_str());
  if (written == 0) return 0;
  ::chmod(tmp.c_str(), 0644);
  if (KvHmiObj.scrFlags & VKvHmiScr::kScrWebView) {
    // Fails while the web side still holds the previous picture under that name; the bit is set
    // anyway.
    ::link(tmp.c_str(), hmi.c_str());
    VLwObj::Instance().setLBDat(sysreg::kLbWebSnapshotNew, 1);
  }
  return 1;
}

void* TouchWebServer(void*) {
  const useconds_t period = static_cast<useconds_t>(webSnapshotPeriodMs(system_info.lcdWidth)) * 1000u;
  for (;;) {
    webSnapshotTurn();
    ::usleep(period);
  }
  return nullptr;
}
