// A board folder per test with copies of the simulated PLC driver loaded from its work folder.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datahub/drv_abi.h"
#include "plugins/sim_plc/sim_plc_control.h"
#include "shared/plc_driver.h"
#include "tests/support/board_dir.h"

// The entry points the port workers use, plus the handle and the driver's own information entry.
struct LoadedDriver : datahub::DriverEntries {
  void* handle = nullptr;
  zq_plc_driver_info_fn driver_info = nullptr;
};

class SimPlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("sim_plc_test");
    ASSERT_TRUE(folder_->ok());
    // Each test loads fresh copies from a fresh folder, so every copy reads this root anew.
    board_ = folder_->root();
    std::filesystem::create_directories(board_ + "/work");
    plc_ = sim_plc::SimPlc(board_);
    // A PLC that answers at once and logs, as the tests read it; a test may take the file away.
    ASSERT_TRUE(plc_.set_all_ports_control(sim_plc::Control{}));
  }
  void TearDown() override {
    for (void* h : handles_) dlclose(h);
    folder_.reset();
  }

  // Installs the driver as work/<name> (by default sim_drv_p<port>.so) and loads it.
  LoadedDriver load(int port, const std::string& name = "") {
    std::string file = name.empty() ? "sim_drv_p" + std::to_string(port) + ".so" : name;
    std::string path = board_ + "/work/" + file;
    if (name.empty()) {
      EXPECT_TRUE(plc_.install(SIM_PLC_DRIVER, port));
    } else {
      std::filesystem::copy_file(SIM_PLC_DRIVER, path, std::filesystem::copy_options::overwrite_existing);
    }
    return open(path);
  }
  LoadedDriver open(const std::string& path) {
    LoadedDriver d;
    d.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(d.handle, nullptr) << dlerror();
    if (d.handle == nullptr) return d;
    handles_.push_back(d.handle);
    d.init = reinterpret_cast<zq_plc_init_fn>(dlsym(d.handle, kZqPlcInit));
    d.init2 = reinterpret_cast<zq_plc_init2_fn>(dlsym(d.handle, kZqPlcInit2));
    d.read = reinterpret_cast<zq_plc_read_fn>(dlsym(d.handle, kZqPlcRead));
    d.write = reinterpret_cast<zq_plc_write_fn>(dlsym(d.handle, kZqPlcWrite));
    d.slave_main = reinterpret_cast<zq_plc_slave_main_fn>(dlsym(d.handle, kZqPlcSlaveMain));
    d.omron_read = reinterpret_cast<zq_OMRON_plc_read_fn>(dlsym(d.handle, kZqOmronPlcRead));
    d.omron_register = reinterpret_cast<zq_OMRON_plc_register_fn>(dlsym(d.handle, kZqOmronPlcRegister));
    d.canopen_read = reinterpret_cast<zq_CANOPEN_plc_read_fn>(dlsym(d.handle, kZqCanopenPlcRead));
    d.driver_info = reinterpret_cast<zq_plc_driver_info_fn>(dlsym(d.handle, kZqPlcDriverInfo));
    return d;
  }

  static DrvRegRequest request(int station, int elem, int type, int address, int offset = 0) {
    DrvRegRequest r;
    r.station = uint16_t(station);
    r.elemSize = uint8_t(elem);
    r.regType = uint8_t(type);
    r.address = address;
    r.byteOffset = int16_t(offset);
    return r;
  }

  // Reads count elements into a buffer that starts filled with 0xEE.
  int read(const LoadedDriver& d, DrvRegRequest req, int count, std::vector<uint8_t>& buf,
           DrvPortInfo* info = nullptr, pthread_mutex_t* m = nullptr) {
    DrvPortInfo local;
    DrvDataDesc desc;
    desc.count = count;
    desc.data = buf.data();
    return d.read(&req, &desc, info ? info : &local, m);
  }
  int write(const LoadedDriver& d, DrvRegRequest req, int count, std::vector<uint8_t> data,
            DrvPortInfo* info = nullptr) {
    DrvPortInfo local;
    DrvDataDesc desc;
    desc.count = count;
    desc.data = data.data();
    return d.write(&req, &desc, info ? info : &local, nullptr);
  }

  std::optional<test_support::BoardDir> folder_;
  std::string board_;
  sim_plc::SimPlc plc_{""};
  std::vector<void*> handles_;
};

inline long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                  .count());
}
