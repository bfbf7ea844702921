/*
 * Scans the bytes of a setup list one at a time for entries and looks a name up by its number.
 * OpenIdmap loads the file into an IdmapReader; FindModelEntry then steps through it with
 * FindSetupName, which takes the digits with GetNo. They share the reader's position, so a search
 * resumes where the last one stopped until the reader is rewound.
 */
#include "shared/idmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace idmap {

bool IsDecAscii(int c) { return c >= '0' && c <= '9'; }

int GetNo(IdmapReader& r) {
  int no = 0;
  for (int i = 0; i < 4; ++i) {
    int c = r.get();
    if (!IsDecAscii(c)) {
      if (c >= 0) r.unget();
      break;
    }
    no = no * 10 + (c - '0');
  }
  return no;
}

int FindSetupName(IdmapReader& r, std::string* name) {
  for (;;) {
    int c = r.get();
    while (c >= 0 && c != '$' && c != '#') c = r.get();
    if (c != '$') return -1;
    // At most four digits are taken, so "$12345,x" gives 1234, the next byte "5" is no comma and
    // the whole entry is skipped.
    const int no = GetNo(r);
    c = r.get();
    if (c != ',') {
      if (c >= 0) r.unget();  // "$" or "#" starts or ends the next search
      continue;
    }
    name->clear();
    for (c = r.get(); c >= 0 && c != '\n' && c != '\r' && c != '$' && c != '#'; c = r.get())
      name->push_back(char(c));
    if (c >= 0) r.unget();  // the next search sees the terminator
    return no;
  }
}

bool FindModelEntry(IdmapReader& r, int model, std::string* name) {
  for (;;) {
    const int no = FindSetupName(r, name);
    if (no < 0) return false;
    if (no == model) return true;
  }
}

bool IsBareSetupName(std::string_view name) {
  return !name.empty() && name.size() <= kSetupNameMax && name.find('/') == std::string_view::npos &&
         name != "." && name != "..";
}

std::string ReadIdmap(int fd) {
  std::string text;
  char buf[4096];
  while (text.size() < kIdmapMax) {
    ssize_t r = ::pread(fd, buf, sizeof buf, off_t(text.size()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    text.append(buf, size_t(r));
  }
  // After short reads the last 4096-byte read can run past the limit; the excess is cut here.
  if (text.size() > kIdmapMax) text.resize(kIdmapMax);
  return text;
}

std::optional<IdmapReader> OpenIdmap() {
  const int fd = ::open(kIdmapName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  IdmapReader r(ReadIdmap(fd));
  ::close(fd);
  return r;
}

}  // namespace idmap
