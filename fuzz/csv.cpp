// CSV files read back from a disk (VCsvInf::load): the first byte picks fixed-name mode, the rest
// is the file. Rows are read from the first on until one is refused, into a text buffer of exactly
// the size readers hand over.
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "fuzz/fuzz_support.h"
#include "gui/services/VCsvFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int fixedMode = data[0] & 1;
  const char* name = fixedMode != 0 ? "fx.csv" : "20270305.csv";
  const std::string path = fuzz::writeTemp(name, std::span<const uint8_t>(data + 1, size - 1));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  {
    VCsvInf inf;
    auto text = std::make_unique<uint8_t[]>(kCsvTextBytes);
    short stamp[7];
    for (int row = 0; row < 512; ++row)
      if (inf.load(fd, name, stamp, text.get(), row, fixedMode) < 0) break;
    // A row far past the end, and a negative one.
    inf.load(fd, name, stamp, text.get(), 1 << 30, fixedMode);
    inf.load(fd, name, stamp, text.get(), -1, fixedMode);
  }
  close(fd);
  return 0;
}
