/*
 * Builds a simulated board in one folder shared by the whole process and gives tests access to its
 * settings, device output and ioctl log. SetUp recreates the board, empties the log folder and
 * keeps the resulting board.conf as the base from which setConf writes each variant.
 */
#include "tests/gui_media/media_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/media/audio.h"
#include "platform/board.h"
#include "tests/support/board_dir.h"
#include "tools/board/board_tool.h"

namespace fs = std::filesystem;

namespace media_test {
namespace {

// The process's board: PANEL_ROOT is read once, so every test shares it; it goes at exit.
const std::string& folder() {
  static test_support::BoardDir dir("gui_media");
  static const std::string root = dir.root();
  return root;
}

// Set by SetUp before its first setConf call, which builds on it.
std::string baseConf;

}  // namespace

void resetOutput() {
  // A finish command is sent only while a descriptor is open.
  if (sfd >= 0) {
    AudioControl c;
    audio_control_init(&c, AUDIO_COMMAND_FINISH);
    audio_oss(&c);
  }
  audio_pcm = nullptr;
  left_dither = {};
  right_dither = {};
}

void SoundBoard::SetUp() {
  std::string error;
  ASSERT_TRUE(board_tool::makeBoard(folder(), board_tool::BoardSpec{}, &error)) << error;
  std::error_code ec;
  fs::remove_all(folder() + "/log", ec);
  fs::create_directories(folder() + "/log");
  std::ifstream in(folder() + "/board.conf");
  std::stringstream ss;
  ss << in.rdbuf();
  baseConf = ss.str();
  setConf("");
  resetOutput();
}

void SoundBoard::TearDown() { resetOutput(); }

// Starts from the base text each time, so a second call replaces the first call's extra lines
// instead of adding to them.
void SoundBoard::setConf(const std::string& extra) {
  std::string text = baseConf;
  if (extra.find("dsp_paced=") == std::string::npos) text += "dsp_paced=0\n";
  text += extra;
  if (!text.empty() && text.back() != '\n') text += '\n';
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the settings are reloaded.
  std::ofstream(folder() + "/board.conf") << text;
  board::reload_settings();
}

std::string SoundBoard::root() { return folder(); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> SoundBoard::fileBytes(const std::string& rel) {
  std::ifstream in(folder() + "/" + rel, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SoundBoard::ioctlLog() {
  std::ifstream in(folder() + "/log/ioctl.log");
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> SoundBoard::logLines(const std::string& what) {
  std::vector<std::string> out;
  for (auto& l : ioctlLog()) {
    if (l.find(what) != std::string::npos) out.push_back(l);
  }
  return out;
}

}  // namespace media_test
