/*
 * Keeps a current folder as a panel path and lists, opens, numbers and deletes files in it. go,
 * ent, esc and openDir move the path; the other methods turn it into a board path for each call,
 * so they see the folder as it is then. Names are joined to path without a separator, so path is
 * expected to end in "/". Hold files are found by a fixed head at their start, not by name, and
 * both loadHold and storeHold go through lookupHoldFile. checkDiskPath stands apart: it checks a
 * whole path text against the disk roots, links included.
 */
#include "gui/services/VUsbMem.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VHmiFile.h"
#include "gui/services/VStrList.h"
#include "platform/board.h"
#include "shared/byteio.h"

// The fields go to fixed little-endian offsets, so the bytes do not depend on the struct's layout
// and checkHoldFile can compare heads with memcmp. An owner of 0x01020304 is stored as 04 03 02
// 01.
void VFileStoreHead::encode(uint8_t* out) const {
  std::memcpy(out, tag, sizeof tag);
  byteio::put_u32le(out + 4, owner);
  byteio::put_u32le(out + 8, stamp);
  byteio::put_u32le(out + 12, medium);
}

VFileStoreHead VFileStoreHead::decode(const uint8_t* in) {
  VFileStoreHead h;
  std::memcpy(h.tag, in, sizeof h.tag);
  h.owner = byteio::get_u32le(in + 4);
  h.stamp = byteio::get_u32le(in + 8);
  h.medium = byteio::get_u32le(in + 12);
  return h;
}

namespace {

constexpr size_t kNumberPrefixMax = 63;
// Digits of a hold-file number that still fit an int.
constexpr int kFileNoDigitsMax = 9;

bool isDots(std::string_view part) { return part == "." || part == ".."; }

// The parts of a name to append below a folder: none empty (a final "/" aside), "." or "..".
// innerSlash false allows no "/" but a final one.
bool validAppend(const char* name, bool innerSlash) {
  if (name == nullptr || name[0] == '\0') return false;
  std::string_view s(name);
  if (s.front() == '/') {
    if (!innerSlash) return false;
    s.remove_prefix(1);
  }
  // "a/b/" yields a and b and then ends on the empty rest, which is why a final "/" passes; "a//b"
  // yields an empty part and is refused.
  while (!s.empty()) {
    const size_t slash = s.find('/');
    const std::string_view part = s.substr(0, slash);
    if (part.empty() || isDots(part)) return false;
    if (slash == std::string_view::npos) break;
    // A slash is the final one when nothing follows it: in "sub/" it is at 3 and 3 + 1 is the
    // size, in "a/b" it is at 1 and 2 is not 3.
    if (!innerSlash && slash + 1 != s.size()) return false;
    s.remove_prefix(slash + 1);
  }
  return true;
}

// Every entry of the folder at the board path p, in directory order; false when it cannot be
// opened. fn returns false to stop.
template <typename Fn>
bool eachEntry(const std::string& p, Fn fn) {
  DIR* d = p.empty() ? nullptr : ::opendir(p.c_str());
  if (d == nullptr) return false;
  // The entry may be overwritten by the next readdir, so fn must copy a name it wants to keep. A
  // stop by fn still counts as opened.
  while (const dirent* e = ::readdir(d)) {
    if (!fn(e)) break;
  }
  ::closedir(d);
  return true;
}

// A real folder, not a link to one.
bool isRealFolder(const dirent* e, const std::string& boardFolder) {
  if (e->d_type == DT_DIR) return true;
  // Some file systems report no type, and only then is lstat asked. A link has its own type and is
  // refused without a lookup.
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  const std::string p = boardFolder + "/" + e->d_name;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const dirent* e, const std::string& boardFolder) {
  if (e->d_type == DT_REG) return true;
  // Unlike isRealFolder this follows links: stat looks at the target, so a link to a regular file
  // counts as one.
  if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
  struct stat st {};
  const std::string p = boardFolder + "/" + e->d_name;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The four bytes of a tag as a name part: printable and without "/".
bool tagUsable(const uint8_t* tag) {
  for (int i = 0; i < 4; ++i) {
    if (tag[i] <= ' ' || tag[i] > '~' || tag[i] == '/') return false;
  }
  return true;
}

}  // namespace

VUsbMem::VUsbMem(const char* root) { go(root); }

int VUsbMem::go(const char* p) {
  // The length is measured only as far as the buffer reaches. A refused path leaves the current
  // one as it was.
  if (p == nullptr || ::strnlen(p, sizeof path) > static_cast<size_t>(kMaxPath)) return 0;
  std::strcpy(path, p);
  return 1;
}

int VUsbMem::ent(const char* name) {
  // One part is taken, with or without its final "/", and none is added here; a caller that wants
  // to go on below the folder must pass the "/". Whether the folder exists is not asked.
  if (!validAppend(name, false)) return 0;
  const size_t have = std::strlen(path);
  if (have + ::strnlen(name, sizeof path) > static_cast<size_t>(kMaxPath)) return 0;
  std::strcat(path, name);
  return 1;
}

int VUsbMem::esc() {
  const size_t len = std::strlen(path);
  if (len <= 1) return 0;
  // The search begins before the last character to pass over the final "/". For "/disk/a/" it
  // starts at index 6, finds the slash at 5 and leaves "/disk/"; "/" alone has no parent and gives
  // 0.
  for (size_t i = len - 1; i-- > 0;) {
    if (path[i] == '/') {
      path[i + 1] = '\0';
      return 1;
    }
  }
  return 0;
}

int VUsbMem::isEqualTo(const char* p) const { return p != nullptr && std::strcmp(path, p) == 0 ? 1 : 0; }

void VUsbMem::loadDirs(char* dst) const {
  // No size is passed, so dst must have room for the whole path and its NUL.
  if (dst != nullptr) std::memcpy(dst, path, std::strlen(path) + 1);
}

std::string VUsbMem::boardPath(const char* name) const { return board::path(std::string(path) + name); }

int VUsbMem::IsFolder(const dirent* entry, const char* folder) {
  if (entry == nullptr || folder == nullptr) return 0;
  if (entry->d_type == DT_DIR) return 1;
  // Links and unknown types are settled by stat, which follows a link, so a link to a folder is a
  // folder here. A dangling link is not.
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return 0;
  const std::string p = board::path(std::string(folder) + entry->d_name);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int VUsbMem::folders() const {
  int n = 0;
  eachEntry(boardPath(), [&](const dirent* e) {
    n += IsFolder(e, path);
    return true;
  });
  return n;
}

int VUsbMem::files() const {
  int n = 0;
  eachEntry(boardPath(), [&](const dirent* e) {
    // Whatever is not a folder counts as a file, dangling links and devices included.
    n += IsFolder(e, path) ? 0 : 1;
    return true;
  });
  return n;
}

int VUsbMem::getFolderList(VListHead* list, int flags) const {
  if (list == nullptr) return 0;
  OutputTmpString("_dirs:%s\n", path);
  int n = 0;
  eachEntry(boardPath(), [&](const dirent* e) {
    if (!IsFolder(e, path)) return true;
    const bool dot = std::strcmp(e->d_name, ".") == 0;
    const bool dotdot = std::strcmp(e->d_name, "..") == 0;
    if ((dot && (flags & kSkipDot)) || (dotdot && (flags & kSkipDotDot))) return true;
    // At most three codes are set, so the last byte stays 0 and ends the list for the VStrList
    // constructor.
    char icons[4] = {};
    int k = 0;
    if (flags & kAddFoldedIcon) icons[k++] = static_cast<char>(VStrList::kFolded);
    if (flags & kAddClosedIcon) icons[k++] = static_cast<char>(VStrList::kClosedFolder);
    if (flags & kAddFolderIcon)
      icons[k++] = static_cast<char>(dotdot ? VStrList::kFolderUp : VStrList::kFolder);
    // The final "/" lets the name be handed to ent, or joined by LoadLayerStr, without adding a
    // separator.
    const std::string name = std::string(e->d_name) + "/";
    // The entry links itself into list, which holds it from then on; VStrList::Free gives it back.
    if (new VStrList(list, name.c_str(), icons) != nullptr) ++n;
    return true;
  });
  return n;
}

int VUsbMem::IsPostfixMatched(const char** postfixes, const char* name) {
  if (postfixes == nullptr || name == nullptr) return 0;
  for (const char** p = postfixes; *p != nullptr && (*p)[0] != '\0'; ++p) {
    // The postfix may stand anywhere in the name, so "a.pkg.bak" contains ".pkg". With ".rcp"
    // listed before ".pkg", "x.pkg.rcp" gives kRcpFile.
    if (std::strstr(name, *p) == nullptr) continue;
    // The first postfix the name contains decides.
    if (std::strcmp(*p, ".pkg") == 0) return VStrList::kPkgFile;
    if (std::strcmp(*p, ".rcp") == 0) return VStrList::kRcpFile;
    // A match on some other postfix has no icon code, and getFileList leaves out names that give
    // 0.
    return 0;
  }
  return 0;
}

int VUsbMem::getFileList(VListHead* list, const char** postfixes) const {
  if (list == nullptr || postfixes == nullptr) return 0;
  int n = 0;
  eachEntry(boardPath(), [&](const dirent* e) {
    if (IsFolder(e, path)) return true;
    const int code = IsPostfixMatched(postfixes, e->d_name);
    if (code == 0) return true;
    const char icons[2] = {static_cast<char>(code), 0};
    if (new VStrList(list, e->d_name, icons) != nullptr) ++n;
    return true;
  });
  return n;
}

int VUsbMem::openDir(const char* sub) {
  if (!validAppend(sub, true)) return 0;
  if (std::strlen(path) + ::strnlen(sub, sizeof path) > static_cast<size_t>(kMaxPath)) return 0;
  // The move comes before the lookup, so from here on path keeps sub whatever the result. A
  // missing folder is made one level deep; mkdir fails when its parent is missing too.
  std::strcat(path, sub);
  const std::string p = boardPath();
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
  // A folder needs its search bit: 0700.
  return ::mkdir(p.c_str(), 0700) == 0 ? 1 : 0;
}

int VUsbMem::getFileHand(const char* file, int mode) {
  if (!validAppend(file, true) || std::strlen(path) + std::strlen(file) > static_cast<size_t>(kMaxPath))
    return -1;
  const std::string p = boardPath(file);
  if (p.empty()) return -1;
  // An existing file is opened first and keeps its contents. Only if that fails, and bit 0 of mode
  // is clear, is a file created. The caller closes the descriptor.
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (mode & 1) == 0) fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd;
}

int VUsbMem::getFileNos(int* numbers, int capacity, const char* postfix) const {
  if (numbers == nullptr || capacity <= 0 || postfix == nullptr) return 0;
  int n = 0;
  eachEntry(boardPath(), [&](const dirent* e) {
    if (n >= capacity) return false;
    if (IsFolder(e, path)) return true;
    const char* at = std::strstr(e->d_name, postfix);
    if (at == nullptr) return true;
    char digits[kNumberPrefixMax + 1] = {};
    // The text before the postfix is the number: "12.rcp" with ".rcp" gives 12. strtoll stops at
    // the first other character, so a name that starts with a letter gives 0.
    const size_t len = std::min(static_cast<size_t>(at - e->d_name), kNumberPrefixMax);
    std::memcpy(digits, e->d_name, len);
    const long long v = std::strtoll(digits, nullptr, 10);
    // Values beyond an int are held at its limits, since a plain cast would turn a long number
    // into an unrelated one.
    numbers[n++] = static_cast<int>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
    return true;
  });
  return n;
}

int VUsbMem::getNewFileNo(const char* prefix) const {
  if (prefix == nullptr) return -1;
  const size_t plen = std::strlen(prefix);
  int highest = -1;
  const bool opened = eachEntry(boardPath(), [&](const dirent* e) {
    if (std::strncmp(e->d_name, prefix, plen) != 0) return true;
    // Every digit up to the extension: "%04d" writes five of them from 10000 on.
    const char* d = e->d_name + plen;
    int digits = 0;
    while (d[digits] >= '0' && d[digits] <= '9') ++digits;
    // Nine digits reach 999999999, so neither v nor highest + 1 can overflow an int. Names with
    // more digits are passed over.
    if (digits == 0 || digits > kFileNoDigitsMax) return true;
    int v = 0;
    for (int i = 0; i < digits; ++i) v = v * 10 + (d[i] - '0');
    if (v > highest) highest = v;
    return true;
  });
  if (!opened) return -1;
  // Gaps are not filled: numbers 3 and 7 give 8. A folder without a matching name gives 0, which
  // differs from the -1 of a folder that cannot be opened.
  return highest + 1;
}

int VUsbMem::checkHoldFile(const dirent* entry, const VFileStoreHead& head) const {
  if (entry == nullptr) return -1;
  const std::string p = boardPath(entry->d_name);
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fd;
  uint8_t want[VFileStoreHead::kSize], got[VFileStoreHead::kSize];
  head.encode(want);
  // A file shorter than the head cannot match. On a match the descriptor goes to the caller open
  // and set back to the start; otherwise it is closed below.
  if (ReadUpToAt(fd, got, sizeof got, 0) == static_cast<ssize_t>(sizeof got) &&
      std::memcmp(want, got, sizeof got) == 0 && ::lseek(fd, 0, SEEK_SET) == 0)
    return fd;
  ::close(fd);
  return -1;
}

int VUsbMem::getMatchedFile(const VFileStoreHead& head) const {
  const std::string folder = boardPath();
  int fd = -1;
  eachEntry(folder, [&](const dirent* e) {
    // Regular files only: a FIFO would block the head's read.
    if (!isRegularFile(e, folder)) return true;
    fd = checkHoldFile(e, head);
    // The search ends at the first match, so at most one descriptor is left open; with several
    // equal heads the directory order decides.
    return fd < 0;
  });
  return fd;
}

int VUsbMem::lookupHoldFile(const VFileStoreHead& head) {
  const int fd = getMatchedFile(head);
  if (fd >= 0) return fd;
  // The tag becomes the file's extension, so one that cannot be part of a name is refused before
  // anything is created. An existing match needs no such test.
  if (!tagUsable(head.tag)) return -1;
  // Numbered one above every "h" name of the folder, whatever its tag.
  const char ext[5] = {static_cast<char>(head.tag[0]), static_cast<char>(head.tag[1]),
                       static_cast<char>(head.tag[2]), static_cast<char>(head.tag[3]), 0};
  const int no = getNewFileNo("h");
  if (no < 0) return -1;
  char name[kMaxPath + 1 + 32];
  const int n = std::snprintf(name, sizeof name, "%sh%04d%s", path, no, ext);
  // snprintf gives the length the name would need, so a name that was cut is noticed here as well.
  if (n < 0 || n > kMaxPath) return -1;
  const std::string p = board::path(name);
  if (p.empty()) return -1;
  return ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

int VUsbMem::loadHold(const VFileStoreHead& head, void* data, int len) {
  if (len < 0 || (len > 0 && data == nullptr)) return -1;
  const int fd = lookupHoldFile(head);
  if (fd < 0) return -1;
  uint8_t h[VFileStoreHead::kSize];
  head.encode(h);
  // The head is written on loading too: a file that lookupHoldFile has just created is empty, and
  // without its head the next lookup would not find it and would create another.
  if (!WriteAllAt(fd, h, sizeof h, 0)) {
    SyncClose(fd);
    return -1;
  }
  // The data starts right behind the head. A file just created has nothing there, and fewer than
  // len bytes may come back.
  const ssize_t got = ReadUpToAt(fd, data, static_cast<size_t>(len), VFileStoreHead::kSize);
  SyncClose(fd);
  return static_cast<int>(got);
}

int VUsbMem::storeHold(const VFileStoreHead& head, const void* data, int len, int offset) {
  if (len < 0 || offset < 0 || (len > 0 && data == nullptr)) return 0;
  const int fd = lookupHoldFile(head);
  if (fd < 0) return 0;
  uint8_t h[VFileStoreHead::kSize];
  head.encode(h);
  // offset is a position in the file, counted from its start and not from the end of the head;
  // loadHold reads from kSize on.
  bool ok = WriteAllAt(fd, h, sizeof h, 0) && WriteAllAt(fd, data, static_cast<size_t>(len), offset);
  // A failed close counts as a failed store, because the written data may not have reached the
  // medium.
  if (SyncClose(fd) != 0) ok = false;
  return ok ? 1 : 0;
}

int VUsbMem::delCurDirFiles(const char* part) {
  const std::string folder = boardPath();
  std::vector<std::string> doomed;
  eachEntry(folder, [&](const dirent* e) {
    if (IsFolder(e, path)) return true;
    // A null part selects every file; otherwise the text may stand anywhere in the name. Names are
    // gathered first because deleting while readdir runs can change what it still lists.
    if (part == nullptr || std::strstr(e->d_name, part) != nullptr) doomed.emplace_back(e->d_name);
    return true;
  });
  for (const std::string& name : doomed) ::unlink((folder + "/" + name).c_str());
  return 1;
}

int VUsbMem::delAllFiles(const char* part) {
  delCurDirFiles(part);
  const std::string folder = boardPath();
  std::vector<std::string> subs;
  eachEntry(folder, [&](const dirent* e) {
    // Links to folders are left out, so the deletion does not follow them to a place outside this
    // folder.
    if (!isDots(e->d_name) && isRealFolder(e, folder)) subs.push_back(std::string(e->d_name) + "/");
    return true;
  });
  for (const std::string& s : subs) {
    // A separate object goes into the subfolder, so the path of this one does not move. Only one
    // level is visited, the folders themselves stay, and one whose path would be too long is
    // passed over.
    VUsbMem sub(path);
    if (sub.ent(s.c_str())) sub.delCurDirFiles(part);
  }
  return 1;
}

// ---- the path check ----

namespace {

std::string realPath(const std::string& p) {
  // realpath requires a buffer of PATH_MAX bytes when one is given. An empty result stands for
  // every failure.
  char buf[PATH_MAX];
  return (!p.empty() && ::realpath(p.c_str(), buf) != nullptr) ? std::string(buf) : std::string();
}

}  // namespace

int checkDiskPath(std::string_view text, std::string* boardPath) {
  if (text.empty() || text.size() > static_cast<size_t>(VUsbMem::kMaxPath) ||
      text.find('\0') != std::string_view::npos)
    return 0;
  int disk = 0;
  std::string_view rest;
  for (size_t i = 0; i < DirName_UsbLocals.size(); ++i) {
    const std::string_view root = DirName_UsbLocals[i];
    if (text.substr(0, root.size()) != root) continue;
    // The root must end at a part boundary: a root "/disk/a" must not accept "/disk/ab". It also
    // ensures that a non-empty rest starts with "/".
    if (text.size() > root.size() && text[root.size()] != '/') continue;
    disk = static_cast<int>(i) + 1;
    rest = text.substr(root.size());
    break;
  }
  if (disk == 0) return 0;

  // The parts below the root: none empty but a final one, none "." or "..".
  std::vector<std::string_view> parts;
  if (!rest.empty()) {
    std::string_view s = rest.substr(1);
    for (;;) {
      const size_t slash = s.find('/');
      const std::string_view part = s.substr(0, slash);
      const bool last = slash == std::string_view::npos;
      // For a rest of "/x/y/" the parts are x, y and a last empty one, which is allowed; "/x//y"
      // has an empty part in the middle and gives 0.
      if ((part.empty() && !last) || isDots(part)) return 0;
      if (!part.empty()) parts.push_back(part);
      if (last) break;
      s.remove_prefix(slash + 1);
    }
  }

  const std::string root = board::path(DirName_UsbLocals[static_cast<size_t>(disk - 1)]);
  const std::string realRoot = realPath(root);
  // A root that does not resolve, such as a mount point that was removed, makes every path below
  // it invalid.
  if (realRoot.empty()) return 0;
  // The deepest part that exists (as anything, a link too) must resolve inside the root.
  std::string cur = root;
  for (std::string_view part : parts) {
    const std::string next = cur + "/" + std::string(part);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      // Parts that do not exist yet are accepted, so a path about to be created passes; the loop
      // stops at the last one found. Any other error leaves the path unproven and gives 0.
      if (errno == ENOENT) break;
      return 0;
    }
    cur = next;
  }
  const std::string real = realPath(cur);
  if (real.empty()) return 0;  // a dangling link
  // The added "/" keeps a neighbour out: with the root "/m/a", "/m/ab/x" shares the first letters
  // but is not inside.
  if (real != realRoot && real.compare(0, realRoot.size() + 1, realRoot + "/") != 0) return 0;
  // Written only on success, and made from the text as given, not from the resolved path.
  if (boardPath != nullptr) *boardPath = board::path(text);
  return disk;
}
