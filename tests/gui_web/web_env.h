// A board with the segment mapped (the system registers of the poll), a screen of the board's size
// and a display device image that tests paint, for the web view and the snapshot thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysInfo.h"
#include "gui/screen/VKvDispDev.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWebView.h"
#include "tests/gui_screen/project_board.h"

namespace web_test {

class WebBoard : public screen_test::ProjectBoard {
 protected:
  // The board's model and frame; derived fixtures change them.
  virtual int model() const { return 100; }
  virtual int width() const { return 800; }
  virtual int height() const { return 480; }
  virtual int bits() const { return 16; }

  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = model();
    o.board.width = width();
    o.board.height = height();
    o.board.bpp = bits();
    return o;
  }
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    system_info.lcdWidth = width();
    system_info.lcdHeight = height();
    system_info.colorBits = bits();
    system_info.frameBytes = width() * height() * bits() / 8;
    KvHmiObj.frame = VRect(0, 0, width(), height());
    KvHmiObj.localRect = KvHmiObj.frame;
    KvHmiObj.scrFlags = 0;
    KvHmiObj.ScreenDirtyRects = VKvHmiScr::DirtyRects{};
    KvDispDev.frame = KvHmiObj.frame;
    KvDispDev.image.init(width(), height(), bits(), 0);
    paint(0x1234);
    dirtRectList.drain();
    threadGroup[kSlotWebServer].store(0);  // no snapshot thread runs in the test's process
    VMsg m;
    while (trigMsgList.take(&m) == 1) {
    }
  }
  void TearDown() override {
    KvDispDev.image.freeMem();
    KvHmiObj.scrFlags = 0;
    ProjectBoard::TearDown();
  }

  // A copy of one dirty rectangle to the display device, as the turn's paint step makes it: the
  // web step then offers the frame. The rectangles the copy posted.
  int copy() {
    KvHmiObj.image.init(width(), height(), bits(), 0);
    KvHmiObj.appendInvalidRect(VRect(0, 0, 10, 10));
    const int before = dirtRectList.count();
    KvHmiObj.copyToSys(&KvDispDev);
    KvHmiObj.image.freeMem();
    return dirtRectList.count() - before;
  }
  // Every pixel of the display image in one colour.
  void paint(uint32_t colour) {
    for (int y = 0; y < KvDispDev.image.height; ++y)
      KvDispDev.image.setMemPixel(0, y, colour, KvDispDev.image.width);
  }
  // A snapshot turn's thread must not start here: the slot reads as taken.
  static void holdSnapshotSlot() { threadGroup[kSlotWebServer].store(1); }

  std::string var(const std::string& name) const { return board_.path("var/" + name); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  static struct stat statOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
  }
  std::vector<std::string> commands() const {
    std::ifstream in(board_.path("log/commands.log"));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  void setLb(int n, int v) {
    if (v)
      ASSERT_EQ(lw().setLBDat(n, 1), 1);
    else
      ASSERT_EQ(lw().clrLBDat(n, 1), 1);
  }
  int lb(int n) const { return lw().readLBDat(n, 1); }
};

}  // namespace web_test
