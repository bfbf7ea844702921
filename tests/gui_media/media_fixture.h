// A simulated board for the sound tests. PANEL_ROOT is read once per process, so one folder serves
// the whole program; each test gets a fresh board in it, an empty dev/dsp and the output module closed
// with zeroed dither states.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace media_test {

class SoundBoard : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // board.conf of a fresh board plus `extra` lines (dsp_paced=0 unless `extra` sets it).
  static void setConf(const std::string& extra);
  static std::string root();
  static std::vector<uint8_t> fileBytes(const std::string& rel);
  static std::vector<std::string> ioctlLog();
  // The log lines that contain `what`.
  static std::vector<std::string> logLines(const std::string& what);
};

// The module back to its start: device closed, no encoder, dither states zero.
void resetOutput();

}  // namespace media_test
