// A board for user macros: the launcher's segment and semaphore mapped into VLwObj, a builder
// project with a macro table opened as the project file, the table read from it, and the test
// macro copied into the work folder under the code numbers a test names.
#pragma once

#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMsg.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimerSlot.h"
#include "gui/graphics/VGraphPrm.h"
#include "gui/regcomm/VMacro.h"
#include "gui/regcomm/VMacroCodeNum.h"
#include "gui/registers/VSysRegs.h"
#include "plugins/macro_sim/macro_sim.h"
#include "shared/byteio.h"
#include "shared/sharemem.h"
#include "tests/gui_regcomm/regcomm_board.h"
#include "tools/projectbuilder/macros.h"
#include "tools/projectbuilder/raw_records.h"

namespace macro_test {

namespace pb = project_builder;
using regcomm_test::kOwnId;
using regcomm_test::regAddr;

inline VRegAddr lwReg(uint32_t address, int16_t count) { return regAddr(255, 2, address, count); }
inline VRegAddr lbReg(uint32_t address, int16_t count) { return regAddr(254, 0, address, count); }

inline pb::MacroEntry entry(uint16_t size, std::vector<VRegAddr> regs) {
  return pb::MacroEntry{size, std::move(regs), {}};
}

// The macro table's offsets as the project file holds them: segment table word 3 is the macro
// directory, whose word 0 is the table {count, offsets}.
inline std::vector<int32_t> macroOffsets(const std::vector<uint8_t>& file) {
  auto chain = pb::readChain(file);
  if (!chain) return {};
  auto word = [&](uint64_t at) -> int32_t {
    return at + 4 <= file.size() ? byteio::get_i32le(file.data() + at) : 0;
  };
  const int32_t dir = word(uint64_t{chain->segTable} + 12);
  const int32_t table = word(static_cast<uint64_t>(dir));
  const int32_t count = word(static_cast<uint64_t>(table));
  std::vector<int32_t> out;
  for (int32_t i = 0; i < count; ++i)
    out.push_back(word(static_cast<uint64_t>(table) + 4 + 4 * static_cast<uint64_t>(i)));
  return out;
}

class MacroBoard : public regcomm_test::RegcommBoard {
 protected:
  void SetUp() override {
    RegcommBoard::SetUp();
    if (HasFatalFailure()) return;
    system_info.colorBits = 16;
    VSysHeapRecord::setMarks(HeapMarks{uint64_t{1} << 40, uint64_t{1} << 39});
    VMacroCodeNum::execptMacroCode = 0;
    setLw(sysreg::kLwMacroTimeout, 25);  // 2 s unless a test says otherwise
    GraphPrmRecord r;
    while (graphPrmList.take(&r)) releaseGraphPrm(r);
  }
  void TearDown() override {
    // A macro still running (a failed test) keeps the table and the project file.
    if (waitIdle(std::chrono::seconds(10))) {
      VMacroCodeSeg::freeMacroTable();
      if (pfile != nullptr) std::fclose(pfile);
      pfile = nullptr;
    }
    RegcommBoard::TearDown();
  }

  // Writes the project with this macro table as work/HMI0.hmi, opens it as the project file and
  // reads the table the way the project loader does.
  void loadProject(std::vector<std::optional<pb::MacroRecord>> macros, std::vector<pb::RawRecord> raw = {}) {
    pb::Project p;
    pb::setMacroTable(p, std::move(macros));
    auto file = pb::buildWithRecords(p, std::move(raw));
    ASSERT_TRUE(file.has_value());
    const std::string path = board_.workDir() + "/HMI0.hmi";
    ASSERT_TRUE(pb::writeProjectBytes(*file, path));
    fileBytes_ = *file;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    const auto offsets = macroOffsets(*file);
    VMacroCodeSeg::initMacroTable(offsets.data(), static_cast<int>(offsets.size()));
    ASSERT_EQ(macro_tab_len, static_cast<int>(offsets.size()));
  }

  // The test macro as work/macro_<code>.so (or another plug-in file).
  void placeMacro(int code, const char* from = MACRO_SIM) {
    std::filesystem::copy_file(from, board_.workDir() + "/macro_" + std::to_string(code) + ".so",
                               std::filesystem::copy_options::overwrite_existing);
  }

  static int send(int index, int requester = 0) {
    return VMacroCodeNum{VMacroCodeNum::request(index, requester)}.sendMacroRequest();
  }

  // Nothing queued and nothing being run.
  static bool idle() { return macroList.empty() && VTimerSlot::currMacroTimer.load() == -1; }
  static bool waitIdle(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!idle()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits until the request (index, 0) is being run.
  static bool waitRunning(int index, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (VTimerSlot::currMacroTimer.load() != index ||
           VMacroCodeNum::exeMacroThreadSign.load() != VMacroCodeNum::kSignRunning) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void setLw(int addr, int16_t v) { ASSERT_EQ(regcomm_test::RegcommBoard::lw().writeLwDat(addr, &v), 1); }
  int getLw(int addr) { return regcomm_test::RegcommBoard::lw().readLwDat(addr); }
  int getLb(int addr) { return regcomm_test::RegcommBoard::lw().readLBDat(addr, 1); }
  void setLb(int addr, int v) {
    if (v)
      regcomm_test::RegcommBoard::lw().setLBDat(addr, 1);
    else
      regcomm_test::RegcommBoard::lw().clrLBDat(addr, 1);
  }

  // LW words as another process sees them: a child attaches the segment and reads them under the
  // semaphore.
  std::vector<uint16_t> lwFromOtherProcess(int addr, int n) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      auto att = ShareMemAttach::attach(board_.shmid());
      if (!att) ::_exit(2);
      auto seg = ShareMemSeg::open(att->bytes());
      if (!seg) ::_exit(3);
      std::vector<uint16_t> words(static_cast<size_t>(n));
      {
        ShareMemLock lock{ShareMemSem(board_.semid())};
        if (!lock.held()) ::_exit(4);
        for (int i = 0; i < n; ++i) words[static_cast<size_t>(i)] = seg->lw(addr + i);
      }
      const ssize_t w = ::write(fds[1], words.data(), words.size() * 2);
      ::_exit(w == static_cast<ssize_t>(words.size() * 2) ? 0 : 5);
    }
    ::close(fds[1]);
    std::vector<uint16_t> words(static_cast<size_t>(n));
    const ssize_t r = ::read(fds[0], words.data(), words.size() * 2);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (r != static_cast<ssize_t>(words.size() * 2) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return {};
    return words;
  }

  // Whether another process takes the semaphore within ms milliseconds (and gives it back).
  bool semTakenByOtherProcessWithin(int ms) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      sembuf op{0, -1, SEM_UNDO};
      timespec limit{0, static_cast<long>(ms) * 1000000L};
      if (::semtimedop(board_.semid(), &op, 1, &limit) != 0) ::_exit(1);
      op.sem_op = 1;
      ::semop(board_.semid(), &op, 1);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::vector<uint8_t> fileBytes_;
};

// The record of the end-to-end case: code 7; inputs LW 100-101 (the test macro's mode word and one
// more) and a double in LW 300-303; outputs LW 200-201, a 3-bit LB 50-52 and a double in
// LW 400-403.
inline pb::MacroRecord addOneRecord(uint32_t code = 7) {
  pb::MacroRecord m;
  m.code = code;
  m.in[2] = entry(2, {lwReg(100, 2)});
  m.in[3] = entry(2, {lwReg(300, 4)});
  m.out[0] = entry(3, {lbReg(50, 3)});
  m.out[2] = entry(2, {lwReg(200, 2)});
  m.out[3] = entry(2, {lwReg(400, 4)});
  return m;
}

// A double's eight bytes as the registers hold them: its two 32-bit halves exchanged.
inline std::vector<uint16_t> doubleWords(double d) {
  uint8_t b[8];
  std::memcpy(b, &d, 8);
  std::vector<uint16_t> w(4);
  for (int i = 0; i < 4; ++i) {
    const int src = (i < 2 ? 4 : 0) + 2 * (i % 2);
    w[static_cast<size_t>(i)] = static_cast<uint16_t>(b[src] | (b[src + 1] << 8));
  }
  return w;
}

}  // namespace macro_test
