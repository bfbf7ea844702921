// A temporary folder for a test's board or files: made fresh under /tmp, removed with everything in
// it when it goes, also after a failed test. As the board of this process (root()), PANEL_ROOT names
// it until it goes, and then names again what it named before.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

class BoardDir {
 public:
  // `prefix`: the start of the folder's name, so that one left by a crashed test tells whose it is.
  explicit BoardDir(const std::string& prefix = "panel_test") {
    std::string tmpl = "/tmp/" + prefix + ".XXXXXX";
    const char* made = ::mkdtemp(tmpl.data());
    path_ = made != nullptr ? made : "";
  }
  ~BoardDir() {
    if (root_) {
      if (*root_)
        ::setenv("PANEL_ROOT", (*root_)->c_str(), 1);
      else
        ::unsetenv("PANEL_ROOT");
    }
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BoardDir(const BoardDir&) = delete;
  BoardDir& operator=(const BoardDir&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Makes `sub` (the folder itself when empty) the board root of this process, and returns its path.
  std::string root(const std::string& sub = "") {
    const std::string dir = sub.empty() ? path_ : path_ + "/" + sub;
    if (!root_) {
      const char* before = ::getenv("PANEL_ROOT");
      root_.emplace(before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    }
    ::setenv("PANEL_ROOT", dir.c_str(), 1);
    return dir;
  }

 private:
  std::string path_;
  // Set once root() was called: what PANEL_ROOT named before (nothing: it was unset).
  std::optional<std::optional<std::string>> root_;
};

}  // namespace test_support
