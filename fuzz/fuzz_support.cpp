#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/board.h"
#include "shared/sharemem.h"
#include "tools/board/board_tool.h"

namespace fuzz {

namespace {

struct TempFolder {
  std::string path;
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/panel-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& tempDir() {
  static TempFolder folder;
  if (folder.path.empty()) {
    std::fprintf(stderr, "fuzz: no temporary folder\n");
    std::abort();
  }
  return folder.path;
}

std::string writeTemp(const std::string& name, std::span<const uint8_t> bytes) {
  const std::string path = tempDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? path : std::string();
}

std::FILE* openProjectBytes(std::span<const uint8_t> bytes) {
  const std::string path = writeTemp("project.hmi", bytes);
  return path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
}

const std::string& board() {
  static const std::string root = [] {
    const std::string dir = tempDir() + "/board";
    // Named before anything asks the platform layer for its root, which it reads once: a run
    // without it would reach the host itself (its clock, its network, its reboot).
    setenv("PANEL_ROOT", dir.c_str(), 1);
    std::string error;
    if (!board_tool::makeBoard(dir, board_tool::BoardSpec{}, &error)) {
      std::fprintf(stderr, "fuzz: no board: %s\n", error.c_str());
      std::abort();
    }
    if (!board::simulated() || board::root() != dir) {
      std::fprintf(stderr, "fuzz: the platform layer does not run on the board %s\n", dir.c_str());
      std::abort();
    }
    // The user file system answers with a panel's figures (64 MB, all free), not the host disk's: a
    // download announcing gigabytes is refused as on the panel instead of being buffered here.
    std::ofstream(dir + "/dev/mtd3.statfs") << "16384 16384 4096\n";
    if (chdir((dir + "/work").c_str()) != 0) std::abort();
    return dir;
  }();
  return root;
}

KeptFile::KeptFile(const std::string& boardPath) : path_(board() + boardPath) {
  std::ifstream in(path_, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void KeptFile::restore() const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

std::span<uint8_t> segment() {
  static std::vector<uint8_t> seg(ShareMemSeg::kSize);
  return seg;
}

void mustHold(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz
