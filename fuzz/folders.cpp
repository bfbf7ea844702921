// The folders of a USB disk as the file browser and the folder lists walk them: the input makes a
// tree under the board's /disk/usb1/ (entries of long names with any bytes a file system takes,
// nested deep, files with a few bytes of content, links to the folder itself, its parent or a
// sibling), which is then walked as the folder tree unfolds it: every folder's sub-folders as
// rows, entered and left again, its files by postfix, its numbered and hold files, and every row
// of the tree joined into its path and gone to.
//   per entry: a byte (bits 0-1: 0 file, 1 folder entered, 2 back up one folder, 3 link; bits 2-7
//   the link's target or the file's length), a length byte and the name's bytes, then a file's
//   content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "gui/base/VList.h"
#include "gui/services/VStrList.h"
#include "gui/services/VUsbDev.h"
#include "gui/services/VUsbMem.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisk = "/disk/usb1/";
constexpr int kMostEntries = 96;
constexpr int kMostDepth = 48;
// Folders the walk enters per input: links to a folder itself make a tree without end, which the
// path's 255 characters end; this keeps a wide one quick.
constexpr int kMostVisits = 64;

const fs::path& diskRoot() {
  static const fs::path p = fs::path(fuzz::board()) / "disk" / "usb1";
  return p;
}

std::string nameOf(std::span<const uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  for (char& c : s) {
    if (c == '/') c = '_';
    if (c == '\0') c = '\x01';
  }
  return s;
}

void makeTree(fuzz::Input& in) {
  std::error_code ec;
  fs::remove_all(diskRoot(), ec);
  fs::create_directories(diskRoot(), ec);
  std::vector<fs::path> at{diskRoot()};
  std::vector<std::string> siblings;
  for (int n = 0; n < kMostEntries && !in.empty(); ++n) {
    const uint8_t op = in.u8();
    if ((op & 3) == 2) {
      if (at.size() > 1) at.pop_back();
      continue;
    }
    const std::string name = nameOf(in.take(in.u8()));
    if (name.empty() || name == "." || name == "..") continue;
    const fs::path p = at.back() / name;
    switch (op & 3) {
      case 0: {
        const auto content = in.take(op >> 2);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        break;
      }
      case 1:
        if (fs::create_directory(p, ec) && at.size() < kMostDepth) at.push_back(p);
        break;
      default: {
        // Targets inside the board only: the folder itself, its parent, a sibling, nothing.
        const int t = (op >> 2) % 4;
        const std::string target = t == 0   ? "."
                                   : t == 1 ? ".."
                                   : t == 2 ? (siblings.empty() ? "missing" : siblings.back())
                                            : "missing";
        fs::create_symlink(target, p, ec);
        break;
      }
    }
    siblings.push_back(name);
  }
}

void checkRows(VListHead* rows, int n) {
  int seen = 0;
  for (VListHead* l = rows->next; l != rows; l = l->next, ++seen) {
    const VStrList* e = VStrList::fromLink(l);
    const size_t len = std::strlen(e->text());
    fuzz::mustHold(len > 0 && len <= 256 && e->text()[len - 1] == '/', "a folder row");
    fuzz::mustHold(e->iconCount() <= VStrList::kMaxIcons, "icons past the row's seven");
  }
  fuzz::mustHold(seen == n, "rows other than counted");
}

// The folder of m: its rows into `rows`, each sub-folder entered, walked into the row's children
// and left again.
void walk(const VUsbMem& m, VListHead* rows, int& visits) {
  if (++visits > kMostVisits) return;
  fuzz::mustHold(std::strlen(m.path) <= VUsbMem::kMaxPath, "a path past 255 characters");
  (void)m.folders();
  (void)m.files();
  char dir[VUsbMem::kMaxPath + 1];
  m.loadDirs(dir);
  VUsbDev::PreReadUsbFile(dir);
  const int n = m.getFolderList(rows, VUsbMem::kSkipDot | VUsbMem::kAddFolderIcon | VUsbMem::kAddClosedIcon);
  checkRows(rows, n);
  for (VListHead* l = rows->next; l != rows; l = l->next) {
    VStrList* e = VStrList::fromLink(l);
    if (std::strcmp(e->text(), "../") == 0) continue;
    VUsbMem sub = m;
    if (sub.ent(e->text()) != 1) {
      fuzz::mustHold(sub.isEqualTo(m.path) == 1, "a refused folder changed the path");
      continue;
    }
    walk(sub, &e->children, visits);
    fuzz::mustHold(sub.esc() == 1 && sub.isEqualTo(m.path) == 1, "up again is not the folder left");
  }
  VListHead files;
  const char* postfixes[] = {".pkg", ".rcp", ".PKG", ""};
  const int nf = m.getFileList(&files, postfixes);
  fuzz::mustHold(nf >= 0 && VStrList::Items(&files) == nf, "file rows other than counted");
  VStrList::Free(&files);
  int numbers[16];
  const int got = m.getFileNos(numbers, 16, ".csv");
  fuzz::mustHold(got >= 0 && got <= 16, "more file numbers than room");
  (void)m.getNewFileNo("h");
  VFileStoreHead head;
  std::memcpy(head.tag, ".trd", 4);
  head.stamp = 0x01020304;
  head.medium = 2;
  const int fd = m.getMatchedFile(head);
  if (fd >= 0) ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::board();
  fuzz::Input in(data, size);
  makeTree(in);
  VListHead tree;
  int visits = 0;
  walk(VUsbMem(kDisk), &tree, visits);
  // Every row of the tree as the folder tree takes it: its names joined into the path it goes to.
  const int items = VStrList::Items(&tree);
  (void)VStrList::MaxStrLen(&tree, 0);
  for (int pos = 0; pos <= items; ++pos) {
    char layer[VUsbMem::kMaxPath + 1];
    const int ok = VStrList::LoadLayerStr(&tree, pos, layer, sizeof layer);
    if (pos == items) fuzz::mustHold(ok == 0 && layer[0] == '\0', "a row past the tree");
    fuzz::mustHold(std::strlen(layer) < sizeof layer, "a joined path past its buffer");
    if (ok != 1) continue;
    VUsbMem g(kDisk);
    const std::string to = std::string(kDisk) + layer;
    if (g.go(to.c_str()) == 1) (void)g.folders();
  }
  VStrList::Free(&tree);
  return 0;
}
