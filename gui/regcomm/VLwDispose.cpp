// The system-register poll of the main loop.
#include <string>

#include "gui/base/VFileDat.h"
#include "gui/base/VSysInfo.h"
#include "gui/regcomm/VLwObj.h"
#include "gui/regcomm/VSysRegs.h"
#include "gui/screen/VKvHmiScr.h"
#include "platform/board.h"

namespace {

// The values last acted on; main thread only.
int webSw = 0;
// Starting from 0, a register that reads 0 at the first poll changes nothing.
int brwGray = 0;

}  // namespace

void VLwObj::disposeLocalData() {
  disposeWebSw();
  disposeBrwGray();
}

void VLwObj::disposeWebSw() {
  const int v = readLBDat(sysreg::kLbWebView, 1);
  if (v == webSw) return;
  webSw = v;
  if (v != 0)
    KvHmiObj.openWeb();
  else
    KvHmiObj.closeWeb();
}

void VLwObj::disposeBrwGray() {
  // Leaves before brwGray is updated, so at other colour depths the page stays untouched.
  if (system_info.colorBits != 16) return;
  const int v = readLBDat(sysreg::kLbWebGif, 1);
  if (v == brwGray) return;
  // Only a change gets here: 0 to 1 turns jpg into gif in the page, 1 to 0 turns it back.
  brwGray = v;
  const std::string page = board::path("/var/index.html");
  if (v == 0)
    ReplaceFileDat(page.c_str(), "gif", "jpg");
  else
    ReplaceFileDat(page.c_str(), "jpg", "gif");
}
