// LZW_Decode: a 16-bit output size and a 16-bit stored length, then the codes. The output buffer
// is exactly the size given, the input exactly the bytes there are, so any step past either trips
// the address checker; the stored length may claim fewer bytes than there are, never more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gui/graphics/VLzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint32_t outLen = in.u16();
  const uint32_t stored = in.u16();
  const auto codes = in.rest();
  const uint32_t inLen = stored < codes.size() ? stored : static_cast<uint32_t>(codes.size());
  std::vector<uint8_t> input(codes.begin(), codes.begin() + inLen);
  auto out = std::make_unique<uint8_t[]>(outLen == 0 ? 1 : outLen);
  auto lzw = std::make_unique<VLzw>();
  const uint32_t n = lzw->LZW_Decode(input.empty() ? nullptr : input.data(), inLen, out.get(), outLen);
  fuzz::mustHold(n <= outLen, "LZW_Decode wrote past the output");
  return 0;
}
