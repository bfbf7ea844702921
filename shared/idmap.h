// The setup-project list `idmap` of the working directory, read by servo and by gui: entries
// "$" number "," name, the number one to four decimal digits compared with the panel model code, the
// name running to the next CR, LF, "#" or "$"; a "#" outside an entry ends the list, anything else
// between entries is skipped. The names are downloaded data.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace idmap {

inline constexpr const char* kIdmapName = "idmap";
inline constexpr const char* kSetupProjectName = "setup.hmi";
// The name buffer of the readers holds this many characters and a terminating zero.
inline constexpr size_t kSetupNameMax = 31;
// Bytes of the file that are looked at; a longer file is cut there.
inline constexpr size_t kIdmapMax = 64 * 1024;

// The reader, over the file's bytes.
class IdmapReader {
 public:
  explicit IdmapReader(std::string text) : text_(std::move(text)) {}
  // The next byte, or -1 at the end.
  int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
  void unget() {
    if (pos_ > 0) --pos_;
  }
  void rewind() { pos_ = 0; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  size_t pos_ = 0;
};

bool IsDecAscii(int c);
// Up to four decimal digits; the first other character is stepped back over. 0 when none.
int GetNo(IdmapReader& r);
// The next entry "$" number "," name: its number, with the whole name in *name (which may be longer
// than kSetupNameMax); -1 when "#" or the end ends the list. An entry without "," is skipped.
int FindSetupName(IdmapReader& r, std::string* name);
// The name of the first entry of `model`; false when the list ends first.
bool FindModelEntry(IdmapReader& r, int model, std::string* name);
// A name that may be opened or deleted in the working directory: 1 to 31 characters, no "/", not "."
// or "..".
bool IsBareSetupName(std::string_view name);

// The first kIdmapMax bytes of the open file `fd` (read from its start).
std::string ReadIdmap(int fd);
// The list "idmap" of the working directory; nullopt when it cannot be opened.
std::optional<IdmapReader> OpenIdmap();

}  // namespace idmap
