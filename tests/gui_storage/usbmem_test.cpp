// The directory walker on a mounted card: path steps, listings with their icon codes, numbered and
// hold files, deletion, and the disk path check.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "gui/services/VStrList.h"
#include "gui/services/VUsbMem.h"
#include "platform/board.h"
#include "tests/gui_storage/storage_board.h"

namespace storage_test {
namespace {

// Drives VUsbMem and checkDiskPath over a card mounted on the simulated board, checking both the
// results returned and the files left behind. Each test meets the same folder under two names:
// "/disk/sd/" is what the code under test is given, while "media/part5/" is what helpers such as
// put, exists, slurp and modeOf use to prepare and inspect it. The listing tests share list_: a
// listing fills it, rows turns it into comparable text, and it is freed before the next listing
// whose rows are read. Names come in directory order, which is not fixed, so rows compared as a
// whole are sorted first.
class Walker : public StorageBoard {
 protected:
  void SetUp() override {
    StorageBoard::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the mount
    // would go on with a half-built board.
    if (HasFatalFailure()) return;
    partitions(kSdPart5);
    medium("part5");
    // The partition row and the medium's folder must be there before this call, which is expected
    // to report 1 for the new disk.
    ASSERT_EQ(UsbDev.checkBlkStore(), 1);
  }
  void TearDown() override {
    // Freed here as well as in the tests, because a test stopped by an ASSERT never reaches its
    // own Free.
    VStrList::Free(&list_);
    StorageBoard::TearDown();
  }
  // The list as "name:codes" in directory order.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // The list is circular with list_ as its head, so the walk ends when it comes back to list_;
    // an empty list gives no rows.
    for (VListHead* l = list_.next; l != &list_; l = l->next) {
      const VStrList* e = VStrList::fromLink(l);
      std::string codes;
      // The codes end at the first 0 and are joined without a separator, so 4 followed by 7 reads
      // "47".
      for (int i = 0; e->icons[i] != 0; ++i) codes += std::to_string(e->icons[i]);
      out.push_back(std::string(e->text()) + ":" + codes);
    }
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  VListHead list_;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST_F(Walker, PathSteps) {
  VUsbMem m("/disk/usb1/trend/");
  EXPECT_EQ(m.esc(), 1);
  EXPECT_STREQ(m.path, "/disk/usb1/");
  // Each esc drops the last step and keeps the slash before it: "/disk/usb1/" becomes "/disk/",
  // then "/". At the root it returns 0 and leaves the path alone.
  EXPECT_EQ(m.esc(), 1);
  EXPECT_EQ(m.esc(), 1);
  EXPECT_STREQ(m.path, "/");
  EXPECT_EQ(m.esc(), 0);
  EXPECT_STREQ(m.path, "/");
  EXPECT_EQ(m.isEqualTo("/"), 1);

  // ent takes exactly one step, with or without one closing slash, and appends it unchanged. Only
  // a whole "." or ".." is refused, so "..x/" and "x.." pass.
  struct Case {
    std::string name;
    int ok;
  } cases[] = {
      {"trend/", 1}, {"a", 1}, {"..", 0},  {"../", 0},  {".", 0},   {"./", 0},   {"a/b/", 0},
      {"/a/", 0},    {"", 0},  {"a//", 0}, {"..x/", 1}, {"x..", 1}, {"a b/", 1}, {"\xe4\xb8\xad/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VUsbMem w("/disk/sd/");
    EXPECT_EQ(w.ent(c.name.c_str()), c.ok);
    EXPECT_EQ(std::string(w.path), c.ok ? "/disk/sd/" + c.name : "/disk/sd/");
  }
  // To 255 characters, and one more.
  VUsbMem w("/disk/sd/");
  // "/disk/sd/" is 9 characters, so 9 + 245 + 1 gives 255.
  const std::string fill = repeat('f', 255 - 9 - 1) + "/";  // 255 in all
  EXPECT_EQ(w.ent(fill.c_str()), 1);
  EXPECT_EQ(std::strlen(w.path), 255u);
  VUsbMem v("/disk/sd/");
  const std::string over = repeat('f', 255 - 9) + "/";  // 256 in all
  // A step that does not fit must leave the old path whole, not a shortened one.
  EXPECT_EQ(v.ent(over.c_str()), 0);
  EXPECT_STREQ(v.path, "/disk/sd/");
  // go takes 255, not 256.
  EXPECT_EQ(v.go(("/" + repeat('g', 254)).c_str()), 1);
  // go replaces the whole path, and the refused call keeps the 255 characters of the call before
  // it.
  EXPECT_EQ(v.go(("/" + repeat('g', 255)).c_str()), 0);
  EXPECT_EQ(std::strlen(v.path), 255u);
  // Room for the longest path, 255 characters, and its closing zero; loadDirs is passed no size.
  char copy[256];
  v.loadDirs(copy);
  EXPECT_STREQ(copy, v.path);
}

TEST_F(Walker, CountsAndListsFoldersWithTheirIconCodes) {
  fs::create_directories(at("media/part5/a"));
  fs::create_directories(at("media/part5/b"));
  put("media/part5/c.txt", "x");
  fs::create_symlink(at("media/part5/a"), at("media/part5/link"));  // a folder by its target
  VUsbMem m("/disk/sd/");
  // a, b, link, ".", "..", and the six standard folders.
  EXPECT_EQ(m.folders(), 11);
  EXPECT_EQ(m.files(), 1);

  // kSkipDot drops "." but keeps "..", so 11 becomes 10. The parent folder has icon code 3, the
  // others 2, and a link to a folder counts as a folder.
  EXPECT_EQ(m.getFolderList(&list_, VUsbMem::kSkipDot | VUsbMem::kAddFolderIcon), 10);
  const auto r = sorted(rows());
  EXPECT_EQ(r, sorted({"../:3", "a/:2", "b/:2", "link/:2", "historystore/:2", "trend/:2", "event/:2",
                       "exmem/:2", "log/:2", "scr/:2"}));
  VStrList::Free(&list_);
  // 9 is the three folders made here plus the six standard ones, with neither "." nor "..".
  EXPECT_EQ(m.getFolderList(&list_, 0x603), 9);  // the tree's top level
  for (const std::string& row : rows()) EXPECT_EQ(row.substr(row.find(':')), ":47") << row;
  VStrList::Free(&list_);
  EXPECT_EQ(m.getFolderList(&list_, 0), 11);
  for (const std::string& row : rows()) EXPECT_EQ(row.back(), ':') << row;  // no codes

  VUsbMem none("/disk/sd/missing/");
  EXPECT_EQ(none.folders(), 0);
  EXPECT_EQ(none.files(), 0);
  // list_ goes into this call still holding the last listing, so the 0 counts what this call
  // found. A missing folder reads as an empty one.
  EXPECT_EQ(none.getFolderList(&list_, 0), 0);
}

TEST_F(Walker, ListsFilesByTheirPostfix) {
  fs::create_directories(at("media/part5/p"));
  // "d.rcp.bak" shows that a postfix matches anywhere in the name, not just at its end.
  for (const char* f : {"a.pkg", "b.rcp", "c.txt", "d.rcp.bak"}) put("media/part5/p/" + std::string(f), "x");
  fs::create_directories(at("media/part5/p/e.pkg"));  // a folder is never listed as a file
  VUsbMem m("/disk/sd/p/");
  // Each postfix array is closed by an empty string, so {""} is an empty list. The expected rows
  // are written in sorted order, as only the listed side is sorted below.
  struct Case {
    std::vector<const char*> postfixes;
    std::vector<std::string> rows;
  } cases[] = {
      {{".pkg", ".rcp", ""}, {"a.pkg:8", "b.rcp:9", "d.rcp.bak:9"}},
      {{".bmp", ""}, {}},
      {{".rcp", ""}, {"b.rcp:9", "d.rcp.bak:9"}},
      {{".txt", ".pkg", ""}, {"a.pkg:8"}},  // only the two postfixes ever match
      {{""}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.postfixes.front());
    VStrList::Free(&list_);
    EXPECT_EQ(m.getFileList(&list_, c.postfixes.data()), static_cast<int>(c.rows.size()));
    EXPECT_EQ(sorted(rows()), c.rows);
  }
  EXPECT_EQ(m.getFileList(&list_, nullptr), 0);
  const char* both[] = {".pkg", ".rcp", ""};
  // The name holds both postfixes, and the order of the array decides: ".pkg" first gives 8,
  // ".rcp" first gives 9.
  EXPECT_EQ(VUsbMem::IsPostfixMatched(both, "x.rcp.pkg"), 8);
  const char* rcpFirst[] = {".rcp", ".pkg", ""};
  EXPECT_EQ(VUsbMem::IsPostfixMatched(rcpFirst, "x.rcp.pkg"), 9);
  const char* txtFirst[] = {".txt", ".pkg", ""};
  // The first postfix found in the name settles the result. ".txt" has no code, so the answer is 0
  // although ".pkg" would match next; without ".txt" in the name the search reaches ".pkg" and
  // gives 8.
  EXPECT_EQ(VUsbMem::IsPostfixMatched(txtFirst, "x.txt.pkg"), 0);
  EXPECT_EQ(VUsbMem::IsPostfixMatched(txtFirst, "x.pkg"), 8);
}

TEST_F(Walker, NumberedFiles) {
  fs::create_directories(at("media/part5/log/op"));
  VUsbMem m("/disk/sd/log/op/");
  // An empty folder starts at 0, while a missing one gives -1, so the two can be told apart.
  EXPECT_EQ(m.getNewFileNo("htrd"), 0);
  for (const char* f : {"htrd0000.trd", "htrd0007.trd", "hevt0042.evt", "htrdx.trd"})
    put("media/part5/log/op/" + std::string(f), "x");
  // One above the highest number, 7 + 1; the gap from 1 to 6 is not filled. "hevt0042.evt" has
  // another prefix and "htrdx.trd" has no digits, so neither counts.
  EXPECT_EQ(m.getNewFileNo("htrd"), 8);
  EXPECT_EQ(VUsbMem("/disk/sd/none/").getNewFileNo("htrd"), -1);

  for (int d = 20240101; d < 20240101 + 30; ++d) put("media/part5/log/op/" + std::to_string(d) + ".csv", "x");
  int numbers[1024];
  EXPECT_EQ(m.getFileNos(numbers, 1024, ".csv"), 30);
  // Thirty distinct values show that no file was reported twice.
  EXPECT_EQ(std::set<int>(numbers, numbers + 30).size(), 30u);
  EXPECT_EQ(*std::min_element(numbers, numbers + 30), 20240101);
  int few[8] = {};
  // The size argument caps the result: 8 of the 30 names, and none for size 0.
  EXPECT_EQ(m.getFileNos(few, 8, ".csv"), 8);
  EXPECT_EQ(m.getFileNos(few, 0, ".csv"), 0);
}

// Builds heads that differ only in owner, which is enough to make them belong to different hold
// files. The tag is four bytes without a closing zero, and it also appears as the file's ending.
VFileStoreHead trendHead(uint32_t owner) {
  VFileStoreHead h;
  std::memcpy(h.tag, ".trd", 4);
  h.owner = owner;
  h.stamp = 0x12345678;
  h.medium = 1;
  return h;
}

TEST_F(Walker, HoldFilesRoundTripAndEachHeadHasItsOwn) {
  VUsbMem m("/disk/sd/historystore/");
  const VFileStoreHead a = trendHead(100), b = trendHead(200);
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  // The last argument is an offset in the file, and 16 is the first byte after the head. Eight
  // bytes there make the 24-byte file checked below.
  EXPECT_EQ(m.storeHold(a, data.data(), 8, 16), 1);
  EXPECT_TRUE(exists("media/part5/historystore/h0000.trd"));
  EXPECT_EQ(modeOf("media/part5/historystore/h0000.trd"), 0600);
  std::vector<uint8_t> back(8);
  EXPECT_EQ(m.loadHold(a, back.data(), 8), 8);
  EXPECT_EQ(back, data);
  // The file: the head, then the data, little-endian.
  const std::string bytes = slurp("media/part5/historystore/h0000.trd");
  ASSERT_EQ(bytes.size(), 24u);
  uint8_t head[16];
  a.encode(head);
  EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<char*>(head), 16));
  // The owner lies at bytes 4 to 7: 100 is 0x64, low byte first. The explicit length keeps the
  // zero bytes in the string.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x64\0\0\0", 4));

  // Another head: a file of its own, and the first one untouched.
  const std::vector<uint8_t> other = {9, 9};
  EXPECT_EQ(m.storeHold(b, other.data(), 2, 20), 1);
  EXPECT_TRUE(exists("media/part5/historystore/h0001.trd"));
  EXPECT_EQ(m.loadHold(a, back.data(), 8), 8);
  EXPECT_EQ(back, data);
  std::vector<uint8_t> six(6);
  EXPECT_EQ(m.loadHold(b, six.data(), 6), 6);  // 4 zero bytes, then the two written at 20
  EXPECT_EQ(six, (std::vector<uint8_t>{0, 0, 0, 0, 9, 9}));
  // A read past the end gives what there is.
  std::vector<uint8_t> big(64);
  EXPECT_EQ(m.loadHold(a, big.data(), 64), 8);

  // No folder: no file.
  VUsbMem none("/disk/sd/none/");
  EXPECT_EQ(none.storeHold(a, data.data(), 8, 16), 0);
  EXPECT_EQ(none.loadHold(a, back.data(), 8), -1);
  // A head whose tag cannot name a file.
  VFileStoreHead bad = trendHead(1);
  std::memcpy(bad.tag, "./..", 4);
  EXPECT_EQ(m.lookupHoldFile(bad), -1);
}

TEST_F(Walker, HoldFileNumbersGoOnPastTenThousand) {
  VUsbMem m("/disk/sd/historystore/");
  // As long as a head but equal to none, so this file takes up its number without ever being
  // chosen for a store.
  put("media/part5/historystore/h9999.trd", std::string(16, 'x'));
  EXPECT_EQ(m.getNewFileNo("h"), 10000);
  const std::vector<uint8_t> one = {1};
  EXPECT_EQ(m.storeHold(trendHead(1), one.data(), 1, 16), 1);
  EXPECT_TRUE(exists("media/part5/historystore/h10000.trd"));
  // Numbers must be compared as values: as text "h10000" sorts before "h9999", and 10000 would be
  // handed out twice.
  EXPECT_EQ(m.getNewFileNo("h"), 10001);
  EXPECT_EQ(m.storeHold(trendHead(2), one.data(), 1, 16), 1);
  EXPECT_TRUE(exists("media/part5/historystore/h10001.trd"));
  // The first store still finds its own file.
  EXPECT_EQ(m.storeHold(trendHead(1), one.data(), 1, 17), 1);
  // 16 bytes of head and one byte at each of offsets 16 and 17 make 18.
  EXPECT_EQ(slurp("media/part5/historystore/h10000.trd").size(), 18u);
  EXPECT_EQ(slurp("media/part5/historystore/h9999.trd"), std::string(16, 'x'));
}

TEST_F(Walker, HoldFilesAreNumberedAboveEveryHName) {
  VUsbMem m("/disk/sd/historystore/");
  const std::vector<uint8_t> one = {1};
  // An event file's number counts for the trend files too; a file of the older "htrd" naming is
  // still found by its head, and its name holds no number after "h".
  put("media/part5/historystore/h0007.evt", std::string(16, 'e'));
  uint8_t head[16];
  trendHead(5).encode(head);
  put("media/part5/historystore/htrd0003.trd", std::string(reinterpret_cast<char*>(head), 16));
  EXPECT_EQ(m.storeHold(trendHead(5), one.data(), 1, 16), 1);
  // The head matched, so the byte was added to this file, 16 + 1, and no new one was made.
  EXPECT_EQ(slurp("media/part5/historystore/htrd0003.trd").size(), 17u);
  EXPECT_EQ(m.storeHold(trendHead(6), one.data(), 1, 16), 1);
  // No head has owner 6, so a new file is made with 7 + 1; the 3 in "htrd0003" does not count.
  EXPECT_TRUE(exists("media/part5/historystore/h0008.trd"));
  EXPECT_EQ(modeOf("media/part5/historystore/h0008.trd"), 0600);
}

TEST_F(Walker, FoldersAndFileHandles) {
  VUsbMem m("/disk/sd/trend/");
  // openDir makes the missing folder, open to its owner only, and steps into it.
  EXPECT_EQ(m.openDir("name/"), 1);
  EXPECT_STREQ(m.path, "/disk/sd/trend/name/");
  EXPECT_EQ(modeOf("media/part5/trend/name"), 0700);
  EXPECT_EQ(m.openDir("../"), 0);
  EXPECT_STREQ(m.path, "/disk/sd/trend/name/");
  put("media/part5/plain", "x");
  VUsbMem f("/disk/sd/");
  EXPECT_EQ(f.openDir("plain/"), 0);  // a file is no folder

  VUsbMem h("/disk/sd/trend/name/");
  EXPECT_EQ(h.getFileHand("20240101.csv", 1), -1);  // bit 0: open only
  const int fd = h.getFileHand("20240101.csv", 0);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(modeOf("media/part5/trend/name/20240101.csv"), 0600);
  const int again = h.getFileHand("20240101.csv", 1);
  EXPECT_GE(again, 0);
  ::close(again);
  // Refused even with creation allowed, since the name would lead out of the folder.
  EXPECT_EQ(h.getFileHand("../x.csv", 0), -1);
}

TEST_F(Walker, DeletesOneLevelDeepAndNeverThroughALink) {
  for (const char* f : {"trend/a.csv", "trend/keep.txt", "trend/n1/b.csv", "trend/n1/deep/c.csv", "top.csv"})
    put("media/part5/" + std::string(f), "x");
  const std::string outside = board_.path("outside");
  put("outside/o.csv", "x");
  // If links were followed, o.csv would lie one level down and be deleted like n1/b.csv.
  fs::create_symlink(outside, at("media/part5/trend/link"));
  VUsbMem m("/disk/sd/trend/");
  EXPECT_EQ(m.delAllFiles(".csv"), 1);
  EXPECT_FALSE(exists("media/part5/trend/a.csv"));
  EXPECT_FALSE(exists("media/part5/trend/n1/b.csv"));
  EXPECT_TRUE(exists("media/part5/trend/keep.txt"));
  EXPECT_TRUE(exists("media/part5/trend/n1/deep/c.csv"));
  EXPECT_TRUE(exists("media/part5/top.csv"));
  EXPECT_TRUE(exists("outside/o.csv"));
  EXPECT_TRUE(exists("media/part5/trend/link"));

  // With no postfix given every file in the folder goes, but its subfolders stay.
  EXPECT_EQ(VUsbMem("/disk/sd/trend/").delCurDirFiles(nullptr), 1);
  EXPECT_FALSE(exists("media/part5/trend/keep.txt"));
  EXPECT_TRUE(exists("media/part5/trend/n1"));
}

TEST_F(Walker, DiskPathCheck) {
  fs::create_directories(at("media/part5/a"));
  put("media/part5/a/b.rcp", "x");
  fs::create_directories(board_.path("outside"));
  fs::create_symlink(board_.path("outside"), at("media/part5/out"));
  fs::create_symlink("/etc", at("media/part5/etc"));
  fs::create_symlink(at("media/part5/a"), at("media/part5/alias"));  // a link that stays inside
  // The target is inside the card but does not exist. Such a link is refused, while a plain
  // missing name like "new.rcp" passes.
  fs::create_symlink(at("media/part5/missing"), at("media/part5/dangling"));
  // The folder is inside and only the last step leads out, so that step must be resolved too.
  fs::create_symlink("/etc/passwd", at("media/part5/a/pw.rcp"));
  // The cases cover both the text, such as dot steps, double slashes, length and an embedded zero,
  // and where its links lead. The length 12 keeps the zero and the "b" after it, which a plain
  // literal would lose.
  struct Case {
    std::string text;
    int disk;
  } cases[] = {
      {"/disk/sd", 1},
      {"/disk/sd/", 1},
      {"/disk/sd/a/b.rcp", 1},
      {"/disk/sd/a/new.rcp", 1},      // a store target whose folder exists
      {"/disk/sd/new/sub/x.rcp", 1},  // one whose folder does not
      {"/disk/sd/alias/b.rcp", 1},
      {"/disk/sdx/a", 0},
      {"/disk/sd/../etc/x", 0},
      {"/disk/sd/a/./b", 0},
      {"/disk/sd//a", 0},
      {"/x/disk/sd/a", 0},
      {"disk/sd/a", 0},
      {"/disk/usb1/a", 0},  // not mounted: no real folder
      {"/disk/sd/out/x", 0},
      {"/disk/sd/etc/passwd", 0},
      {"/disk/sd/etc", 0},
      {"/disk/sd/dangling", 0},
      {"/disk/sd/a/pw.rcp", 0},
      {"/disk/sd/a/b.rcp/x", 0},
      {"/disk/sd/" + repeat('n', 246), 1},  // 255 characters
      {"/disk/sd/" + repeat('n', 247), 0},  // 256
      {std::string("/disk/sd/a\0b", 12), 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string p;
    EXPECT_EQ(checkDiskPath(c.text, &p), c.disk);
    // p is compared only for accepted texts; nothing is required of it after a refusal.
    if (c.disk != 0) {
      EXPECT_EQ(p, board::path(c.text));
    }
  }
}

}  // namespace
}  // namespace storage_test
