// The setup-project list: the file's bytes read as servo and gui read them (ReadIdmap from a board
// file, then the entries one by one, the entry of a model, the names' check).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "shared/idmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::writeTemp("idmap", std::span<const uint8_t>(data, size));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::string text = idmap::ReadIdmap(fd);
  close(fd);
  fuzz::mustHold(text.size() <= idmap::kIdmapMax && text.size() <= size, "idmap read beyond its limit");
  idmap::IdmapReader r(text);
  std::string name;
  for (int guard = 0; idmap::FindSetupName(r, &name) >= 0 && guard <= static_cast<int>(text.size()); ++guard)
    idmap::IsBareSetupName(name);
  for (int model : {0, 100, 9999}) {
    r.rewind();
    if (idmap::FindModelEntry(r, model, &name)) idmap::IsBareSetupName(name);
  }
  return 0;
}
