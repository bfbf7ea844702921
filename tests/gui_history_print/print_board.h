// A board for the print pipeline: the segment mapped (LB 9016, 9017, 9123, 9132), a 16-bit panel, a
// project of printer model 5 on port 0, the project's printer plug-in in the work folder with a
// configuration of the test's choosing, and dev/lp0 a file that collects what it prints.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/history/VPrintThread.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrintItem.h"
#include "gui/services/VPrintPort.h"
#include "plugins/lpt_sim/lpt_sim.h"
#include "tests/gui_history_print/printer_calls.h"
#include "tests/gui_screen/project_board.h"

namespace print_pipeline_test {

namespace fs = std::filesystem;

inline constexpr int32_t kModel = 5;

class PrintBoard : public screen_test::ProjectBoard {
 protected:
  void SetUp() override {
    ProjectBoard::SetUp();
    if (HasFatalFailure()) return;
    VSysHeapRecord::init();
    glob_start_area = VStartArea{};
    glob_start_area.words[2] = 26;
    glob_append_info.clear();
    glob_append_info.setU32(4 * kPrinterModelWord, static_cast<uint32_t>(kModel));
    setPort(0);
    keepDepth_ = system_info.colorBits;
    system_info.colorBits = 16;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(1u << 17), 1);
    }
    drain();
    installPlugin();
    printer("id=5\n");
    put(board_.path("dev/lp0"), std::string());
    std::filesystem::remove(board_.path("log/printer.log"));
  }
  void TearDown() override {
    EXPECT_EQ(stopPrintThread(5000), 1);
    VPrintItem::printThread = nullptr;
    drain();
    system_info.colorBits = keepDepth_;
    ProjectBoard::TearDown();
  }

  static void drain() {
    VPrintItem job;
    while (takeNextPrintJob(&job) == 1) job.freePrintDat();
  }
  void setPort(int32_t port) { glob_append_info.setU32(4 * kPrintPortWord, static_cast<uint32_t>(port)); }
  void installPlugin(const char* built = LPT_SIM_PLUGIN) const {
    const std::string to = work("lpt_drv.so"), tmp = to + ".tmp";
    fs::copy_file(built, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, to);
  }
  // The plug-in's configuration (lpt_drv.conf), read at every job.
  void printer(const std::string& conf) const { put(work(lpt_sim::kConfName), conf); }
  std::string port() const { return slurp(board_.path("dev/lp0")); }
  // The calls the plug-in logged, one line each.
  std::vector<std::string> calls() const { return printerCalls(board_.root()); }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool pluginLoaded() {
    void* h = ::dlopen(kPrinterPlugin, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
  }
  static int openFds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  static bool lb(int n) { return lw().readLBDat(n, 1) == 1; }
  static void setLb(int n, bool on) {
    if (on)
      lw().setLBDat(n, 1);
    else
      lw().clrLBDat(n, 1);
  }
  // A job of kind 2 holding text, its buffer from the accounted heap.
  static void textJob(VPrintItem& job, const std::string& text, uint8_t feedFlags = 0) {
    job.freePrintDat();
    job.printDat = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(text.size() + 1)));
    std::copy(text.begin(), text.end(), job.printDat);
    job.printDat[text.size()] = 0;
    job.rect = VRect::Zero();
    job.dataKind = 2;
    job.feedFlags = feedFlags;
    job.scale = 10;
  }
  // A w x h RGB565 job of one colour.
  static void imageJob(VPrintItem& job, int w, int h, uint16_t colour, uint8_t kind = 0) {
    job.freePrintDat();
    job.printDat = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(w * h * 2)));
    for (int i = 0; i < w * h; ++i) {
      job.printDat[2 * i] = static_cast<uint8_t>(colour);
      job.printDat[2 * i + 1] = static_cast<uint8_t>(colour >> 8);
    }
    job.rect = VRect(0, 0, w, h);
    job.dataKind = kind;
    job.feedFlags = 0;
    job.scale = 10;
  }
  static bool queue(VPrintItem& job, int q) {
    if (VPrintItem::sendPrintRequest(job, q) != 1) return false;
    job.detachPrintDat();
    return true;
  }

  int keepDepth_ = 0;
};

}  // namespace print_pipeline_test
