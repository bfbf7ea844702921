// Packages and driver containers. The first byte picks the case: bit 7 clear, the rest is a package
// held in memory (as one that came over the PC link) and project (byte & 0x7F) is loaded out of it
// into the board's working folder (PkgLoader::LoadPrj, then closePackage); bit 7 set, the rest is a
// driver container "drv_p3.so" of the working folder, unpacked by ParseOneExSoFile. No plug-in runs.
#include <cstring>
#include <fstream>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "fuzz/servo_env.h"
#include "servo/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::ServoEnv env;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 0x80) == 0) {
    auto mem = std::make_shared<servo::MemFile>();
    mem->data = std::make_unique<uint8_t[]>(rest.size() + 1);
    std::memcpy(mem->data.get(), rest.data(), rest.size());
    mem->size = rest.size();
    servo::PackageSource pkg = servo::PackageSource::memory(mem);
    servo::PkgLoader loader;
    loader.LoadPrj(env.st, pkg, data[0] & 0x7F);
    loader.closePackage(env.st, pkg);
  } else {
    {
      std::ofstream out("drv_p3.so", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }
    servo::ParseOneExSoFile(env.st, "drv_p3.so");
  }
  return 0;
}
