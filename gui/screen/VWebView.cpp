// The web view on the screen object: switching it on and off, preparing "/var/" for the web server,
// offering changed screens to the snapshot thread and taking remote touches from the page.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWebView.h"
#include "gui/screen/VWindow.h"
#include "gui/services/VFileDat.h"
#include "platform/board.h"
#include "shared/byteio.h"

RingList<VRect, 32> dirtRectList;

namespace {

constexpr const char* kWebDir = "/var/";
constexpr int kMaxSizeStep = 4;
constexpr size_t kTouchRecord = 12;

std::string webFile(const char* name) { return board::path(std::string(kWebDir) + name); }

}  // namespace

void VKvHmiScr::openWeb() {
  scrFlags |= kScrWebView;
  invalidateAll();
}

void VKvHmiScr::closeWeb() {
  ::unlink(webFile("hmi.jpg").c_str());
  ::unlink(webFile("hmi.gif").c_str());
  scrFlags &= ~kScrWebView;
}

void VKvHmiScr::initWebServer() {
  int n = (system_info.lcdWidth + 319) / 320;
  if (n > kMaxSizeStep) n = kMaxSizeStep;
  const int kb = 1 << (n + 5);
  // The results are not looked at: a missing page only leaves the page missing.
  board::run({"mkdir", kWebDir});
  board::run({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(kb) + "k", "tmpfs", kWebDir});
  board::run({"cp", "/home/index.html", kWebDir});
  if (system_info.colorBits == 8) ReplaceFileDat(webFile("index.html").c_str(), "jpg", "gif");
}

int VKvHmiScr::sendDirtRect2WebServer(const VRect& r) {
  if (threadGroup[kSlotWebServer].load() == 0) {
    initWebServer();
    board::run({"/home/boa"});
    createSlotThread(kSlotWebServer, TouchWebServer, nullptr, 1);
  }
  return dirtRectList.post(r);
}

void VKvHmiScr::copyToWeb(const VRect& frame) { KvHmiObj.sendDirtRect2WebServer(frame); }

int VKvHmiScr::getWebPos() {
  // One descriptor for the read and the clearing write: the page replaces the file by rename, so a
  // touch that arrives in between lands in the new file and waits for the next turn.
  const int fd = ::open(webFile("touchpos.dat").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t rec[kTouchRecord] = {};
  ssize_t got;
  do {
    got = ::pread(fd, rec, sizeof rec, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof rec) || byteio::get_u32le(rec) == 0) {
    ::close(fd);
    return 0;
  }
  // The full 32-bit values are tested: a 16-bit cut would let x = 65,537 pass as 1.
  const int32_t x = static_cast<int32_t>(byteio::get_u32le(rec + 4));
  const int32_t y = static_cast<int32_t>(byteio::get_u32le(rec + 8));
  // A tap without a window on an area of 0 x 0: dispatch turns its point like a panel touch.
  if (frame.left < x && x < frame.right && frame.top < y && y < frame.bottom)
    VManageWindow::MakeTrigMsg(nullptr, VRect(x, y, 0, 0));
  const uint8_t zero[4] = {};
  while (::pwrite(fd, zero, sizeof zero, 0) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return 1;
}
