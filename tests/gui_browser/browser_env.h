// What the file browser tests share: the list tests' window on the panel's own words, with USB
// disk 1 mounted at /disk/usb1 (medium sda1) by the disk watcher, the browser built by the real
// factory from the builder's record, the pre-read waited for through its state word, and the rows
// of a list read back as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/display/VCmpFileList.h"
#include "gui/display/VCmpFolderList.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VStrList.h"
#include "gui/services/VUsbDev.h"
#include "tests/gui_lists/list_env.h"
#include "tools/projectbuilder/lists.h"

namespace browser_test {

namespace fs = std::filesystem;
namespace pb = project_builder;

inline constexpr const char* kPartHead = "major minor  #blocks  name\n\n";
inline constexpr const char* kUsb1 = "   8     1    3915744 sda1\n";
inline constexpr int kPitch = 16;

class BrowserEnv : public list_test::ListEnv {
 protected:
  void SetUp() override {
    ListEnv::SetUp();
    if (HasFatalFailure()) return;
    VFolderShare::ChgDirOk = VFolderShare::kChgDirIdle;
    VFolderShare::CurrentUsbDir[0] = '\0';
    UsbDev.init();
    partitions(kUsb1);
    fs::create_directories(boardAt("media/sda1"));
    ASSERT_EQ(UsbDev.checkBlkStore(), 1);
    ASSERT_TRUE(fs::is_symlink(boardAt("disk/usb1")));
  }
  void TearDown() override {
    // No pre-read of a test may outlive its board.
    waitPreRead();
    VFolderShare::ChgDirOk = VFolderShare::kChgDirIdle;
    ListEnv::TearDown();
  }

  std::string boardAt(const std::string& rel) const { return board_.path(rel); }
  void partitions(const std::string& rows) const {
    std::ofstream(boardAt("proc/partitions"), std::ios::trunc) << kPartHead << rows;
  }
  // A folder or a file (its parents made) on the USB disk's medium.
  void folder(const std::string& rel) const { fs::create_directories(boardAt("media/sda1/" + rel)); }
  void file(const std::string& rel, const std::string& text = "x") const {
    fs::create_directories(fs::path(boardAt("media/sda1/" + rel)).parent_path());
    std::ofstream(boardAt("media/sda1/" + rel), std::ios::binary | std::ios::trunc) << text;
  }
  void bytes(const std::string& rel, const std::vector<uint8_t>& b) const {
    fs::create_directories(fs::path(boardAt("media/sda1/" + rel)).parent_path());
    std::ofstream(boardAt("media/sda1/" + rel), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // The browser over the window's area from (0, 0), w x h, in 16-pixel rows.
  static pb::FileBrowserDesc desc(int w = 320, int h = 240) {
    pb::FileBrowserDesc d;
    d.left = 0;
    d.top = 0;
    d.right = static_cast<int16_t>(w - 1);
    d.bottom = static_cast<int16_t>(h - 1);
    d.reg = list_test::lwWord(300);
    d.fontColour = list_test::kInk;
    d.fontHeight = kPitch;
    return d;
  }
  void openBrowser(bool tree = false, const pb::FileBrowserDesc& d = desc()) {
    const uint8_t bit = tree ? 1 : 0;
    lw().writeLBDat(sysreg::kLbFolderTree, &bit, 1);
    openWithFonts(
        {{0x30d, [d](uint32_t at, uint32_t* end) { return pb::fileBrowserRecords(at, d, 26, end); }}});
  }
  VCmpFolderList* folders() const { return cmp<VCmpFolderList>(0); }
  VCmpFileList* files() const { return cmp<VCmpFileList>(1); }
  VCmpPkgHmiList* projects() const { return cmp<VCmpPkgHmiList>(2); }

  // Until the pre-read thread has set its result (it sets it as its last act).
  static void waitPreRead() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (VFolderShare::ChgDirOk.load(std::memory_order_acquire) == VFolderShare::kChgDirRunning &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Scans until the folder part has taken the result of every pre-read its path asked for, and
  // the lists beside it have followed.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      tick();
      waitPreRead();
      const VCmpFolderList* f = folders();
      if (VFolderShare::ChgDirOk.load() == VFolderShare::kChgDirIdle && f != nullptr &&
          f->dir->isEqualTo(f->loaded) && f->diskMask == UsbDev.status.load())
        break;
    }
    tick();
  }
  // A touch at the middle of a row of a list (row -1: below the last).
  int tap(VCmpListBox* l, int row) {
    at(l,
       VPoint(10, row < 0 ? (l->rowCount - l->topRow) * l->pitch() + 2 : (row - l->topRow) * l->pitch() + 2));
    return l->dealButtonDown();
  }

  // The rows in pre-order: the name behind two spaces for each level of depth.
  static std::vector<std::string> rowsOf(VCmpListBox* l) {
    std::vector<std::string> out;
    const std::function<void(VListHead*, int)> walk = [&](VListHead* list, int depth) {
      for (VListHead* n = list->next; n != list; n = n->next) {
        VStrList* e = VStrList::fromLink(n);
        out.push_back(std::string(2 * depth, ' ') + e->text());
        walk(&e->children, depth + 1);
      }
    };
    walk(&l->rows, 0);
    return out;
  }
  static std::vector<uint8_t> iconsOf(VCmpListBox* l, int row) {
    const VStrList* e = VStrList::GetStrObj(&l->rows, row);
    if (e == nullptr) return {};
    return std::vector<uint8_t>(e->icons, e->icons + e->iconCount());
  }
  // The sub-folders of a board folder as the flat list names them, sorted.
  std::vector<std::string> subFolders(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(boardAt(rel)))
      if (e.is_directory()) out.push_back(e.path().filename().string() + "/");
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // The 64 bytes of a published name, up to the first zero.
  std::string usbDirWords() {
    char b[65] = {};
    lw().readCurUsbDir(b);
    return b;
  }
  std::string usbFileWords() {
    char b[65] = {};
    lw().readCurUsbFile(b);
    return b;
  }
  void setUsbFileWords(const std::string& s) {
    uint8_t b[64] = {};
    std::memcpy(b, s.data(), std::min(s.size(), sizeof b));
    lw().writeCurUsbFile(b);
  }
  int word(int a) { return static_cast<int16_t>(lw().readLwDat(a)); }
  void setWord(int a, int v) {
    const uint16_t w = static_cast<uint16_t>(v);
    lw().writeLwDat(a, &w);
  }
};

}  // namespace browser_test
