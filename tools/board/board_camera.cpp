/*
 * Adds a simulated camera to a board folder by writing its test frames under dev/ first and its
 * board.conf line second, so a failed frame write leaves the configuration untouched.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/video_sim.h"
#include "tools/board/board_files.h"
#include "tools/board/board_tool.h"

namespace board_tool {

using detail::setError;

bool makeCamera(const std::string& dir, int node, int width, int height, int frames, std::string* error) {
  if (node != 0 && node != 1) {
    setError(error, "camera node must be 0 or 1");
    return false;
  }
  if (width < 1 || width > 4096 || height < 1 || height > 4096 || frames < 1 || frames > 1000) {
    setError(error, "camera size must be WxH with sides 1-4096, and 1-1000 frames");
    return false;
  }
  const std::string root = std::filesystem::path(dir).lexically_normal().string();
  const std::string key = "video" + std::to_string(node);
  if (!board::sim::write_test_frames(root + "/dev/" + key, width, height, frames)) {
    setError(error, "cannot write " + root + "/dev/" + key);
    return false;
  }
  std::ifstream in(root + "/board.conf");
  std::string conf;
  // Drops this node's old entry and keeps other keys, so a repeated call replaces the setting: for
  // node 0, "video0=..." goes and "video1=..." stays. A board.conf that cannot be opened yields no
  // lines.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) != 0) conf += line + "\n";
  conf += key + "=" + std::to_string(width) + "x" + std::to_string(height) + ",palettes=3,frames=2\n";
  return detail::writeText(root + "/board.conf", conf, error);
}

}  // namespace board_tool
