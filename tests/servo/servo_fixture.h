// A simulated board from the board tool for the launcher's procedures, remade for each test (and
// for each row of a table that needs another model), with a fresh launcher state whose EEPROM image
// is the board's. Whatever a test opened or created through the state goes when it ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board.h"
#include "platform/gpio_sim.h"
#include "platform/i2c_sim.h"
#include "servo/servo_state.h"
#include "shared/byteio.h"
#include "tests/support/launcher_fixture.h"

namespace servo_test {

class ServoBoard : public ::testing::Test {
 protected:
  void SetUp() override { remake(100); }
  void TearDown() override {
    release();
    board_.tearDown();
  }

  // A fresh board of `model` and a fresh state as the launcher has it after reading the EEPROM.
  void remake(int model, uint16_t pc_link_port = 4661) {
    release();
    test_support::LauncherOptions o;
    o.board.model = model;
    o.board.pcLinkPort = pc_link_port;
    std::string error;
    ASSERT_TRUE(board_.setUp(o, &error)) << error;
    ASSERT_TRUE(board::sim::init_gpio_file(model));
    st_ = servo::ServoState{};
    servo::set_panel_model(st_, model);
    auto ee = file("dev/eeprom");
    ASSERT_EQ(ee.size(), 256u);
    std::copy(ee.begin(), ee.end(), st_.eeprom_shadow.begin());
  }

  // Closes what the state holds and removes the IPC objects it created.
  void release() {
    for (int* fd : {&st_.pc_com_fd, &st_.sock_descriptor, &st_.usb_fd, &st_.i2c_fd}) {
      if (*fd >= 0) board::close_device(*fd);
      *fd = -1;
    }
    st_.seg.reset();
    st_.shm_attach.reset();
    if (st_.shmid >= 0) shmctl(st_.shmid, IPC_RMID, nullptr);
    if (st_.semid >= 0) semctl(st_.semid, 0, IPC_RMID);
    st_.shmid = st_.semid = -1;
  }

  std::string path(const std::string& rel) const { return board_.path(rel); }
  std::vector<uint8_t> file(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  std::string text(const std::string& rel) const {
    auto b = file(rel);
    return std::string(b.begin(), b.end());
  }
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::istringstream in(text(rel));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  void write(const std::string& rel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary | std::ios::trunc) << content;
  }
  void clearLog(const std::string& name) const { std::filesystem::remove(path("log/" + name)); }
  std::vector<uint8_t> sram(uint32_t off, size_t n) const {
    auto s = file("dev/sram-mmap");
    if (off + n > s.size()) return {};
    return std::vector<uint8_t>(s.begin() + off, s.begin() + off + n);
  }
  uint16_t sramWord(uint32_t off) const {
    auto b = sram(off, 2);
    return b.size() == 2 ? byteio::get_u16le(b.data()) : 0xDEAD;
  }
  void setSram(uint32_t off, const std::vector<uint8_t>& bytes) const {
    std::fstream f(path("dev/sram-mmap"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(off);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void setSramWord(uint32_t off, uint16_t v) const { setSram(off, {uint8_t(v), uint8_t(v >> 8)}); }
  void setSram32(uint32_t off, uint32_t v) const {
    setSram(off, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }

  test_support::LauncherBoard board_;
  servo::ServoState st_;
};

}  // namespace servo_test
