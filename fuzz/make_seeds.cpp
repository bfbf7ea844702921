// Writes the seed corpus of every fuzz target with the project's own encoders and builder:
//   fuzz_make_seeds <folder>     (one subfolder per target)
// Deterministic: the same build writes the same files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/seeds.h"

namespace fuzz::seeds {

namespace {
std::filesystem::path root;
}

void put(const std::string& target, const std::string& name, std::span<const uint8_t> bytes) {
  const std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
    std::exit(1);
  }
}

Bytes cat(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fuzz::seeds

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds FOLDER\n");
    return 2;
  }
  // Absolute: the seeds of board files are made on a board, which changes the working folder.
  fuzz::seeds::root = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(fuzz::seeds::root);
  fuzz::seeds::pictures();
  fuzz::seeds::regpack();
  fuzz::seeds::pclinkSeeds();
  fuzz::seeds::projectSeeds();
  fuzz::seeds::fileSeeds();
  fuzz::seeds::servoSeeds();
  fuzz::seeds::storeSeeds();
  fuzz::seeds::mediaSeeds();
  return 0;
}
