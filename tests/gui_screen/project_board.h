// A board with the launcher's segment mapped into VLwObj, as gui's start-up has it when the project
// is read, with the work folder as the working directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VSysInfo.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/registers/VLwObj.h"
#include "shared/byteio.h"
#include "tests/support/launcher_fixture.h"

namespace screen_test {

// Gives each test a fresh project state on a simulated board. SetUp points the VLwObj singleton at
// the board's segment and closes whatever project was open; TearDown undoes both before the base
// fixture finishes. Tests write files into the work folder, open one through the global pfile, and
// check results in the segment's words or the GPIO log. The project state is global, so it would
// otherwise carry over between tests.
class ProjectBoard : public test_support::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this stops the steps
    // below from using a half-made board.
    if (HasFatalFailure()) return;
    eeHwInfo = HwInfoBlock{};
    ASSERT_EQ(VInComObj::loadEeHwInfo(), 1);
    lw().setSignal(new VSignal(board_.semid()));
    ASSERT_EQ(lw().mapShareMem(board_.seg().bytes().data()), 1);
    VLwObj::mode = 0;
    for (int i = 0; i < 64; ++i) VPLCErrInfo::clearErrorInfo(i);
    closeProject();
  }
  void TearDown() override {
    closeProject();
    VLwObj::mode = 0;
    lw().mapShareMem(nullptr);
    LauncherFixture::TearDown();
  }

  static VLwObj& lw() { return VLwObj::Instance(); }
  static void closeProject() {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    HmiFile.clear();
  }

  std::string work(const std::string& name) const { return board_.workDir() + "/" + name; }
  static void put(const std::string& path, const std::vector<uint8_t>& b) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // openProject reopens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // Opens bytes as the project file.
  void openProject(const std::vector<uint8_t>& file) {
    closeProject();
    put(work("HMI0.hmi"), file);
    pfile = std::fopen(work("HMI0.hmi").c_str(), "rb");
    // On failure this leaves only the helper; the calling test runs on with pfile null.
    ASSERT_NE(pfile, nullptr);
  }
  // LW 10255, which lives in battery SRAM.
  void setProjectMedium(uint16_t medium) {
    uint8_t b[2];
    byteio::put_u16le(b, medium);
    // Opening with in and out keeps the existing contents, so only the two bytes at kProjectMedium
    // change.
    std::fstream f(board_.path("dev/sram-mmap"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(SramMap::kProjectMedium);
    f.write(reinterpret_cast<const char*>(b), 2);
  }
  // Lines of the board's GPIO log equal to line.
  size_t gpioLines(const std::string& line) const {
    std::ifstream in(board_.path("log/gpio.log"));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) n += l == line ? 1 : 0;
    return n;
  }
  int lwWord(int n) const {
    const uint8_t* p = const_cast<test_support::LauncherBoard&>(board_).seg().bytes().data() +
                       ShareMemSeg::kLwOffset + 2 * n;
    // Words are signed: 0xFFFF reads as -1.
    return static_cast<int16_t>(byteio::get_u16le(p));
  }
};

}  // namespace screen_test
