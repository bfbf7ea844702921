// Replays inputs through a fuzz target without libFuzzer: every file named, and every file of every
// folder named, goes once through LLVMFuzzerTestOneInput. Folders that do not exist are skipped, so
// a target without regression files needs none; no input at all is a failure.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of its own, so that a read beyond the input trips the address checker.
  auto* copy = new uint8_t[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), copy);
  std::fprintf(stderr, "replaying %s\n", p.c_str());
  LLVMFuzzerTestOneInput(copy, bytes.size());
  delete[] copy;
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute first: targets that work on a board change the working folder.
  std::vector<std::filesystem::path> args;
  for (int i = 1; i < argc; ++i) args.push_back(std::filesystem::absolute(argv[i]));
  size_t n = 0;
  for (const auto& arg : args) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(arg, ec)) {
      runFile(arg);
      ++n;
      continue;
    }
    if (!std::filesystem::is_directory(arg, ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(arg))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) runFile(f);
    n += files.size();
  }
  std::printf("replayed %zu inputs\n", n);
  return n > 0 ? 0 : 1;
}
