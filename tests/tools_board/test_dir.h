// A temporary folder removed when the test ends, also when it fails.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class TestDir {
 public:
  TestDir() {
    char tmpl[] = "/tmp/panel_test.XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~TestDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};
