// External-file records: the file a record names on the SD card or a USB disk, and the names that
// would leave the disk.
#include <cstring>

#include "gui/base/VExFileInf.h"
#include "shared/byteio.h"
#include "tests/gui_prjfile/prjfile_board.h"

namespace prjfile_test {
namespace {

// A 44-byte record; the name's bytes as given (up to 32, NUL-padded), so a name can lack its NUL.
std::vector<uint8_t> record(uint32_t diskWord, const std::string& name, const char* tag = "exfl") {
  std::vector<uint8_t> r(VExFileInf::kSize, 0);
  std::memcpy(r.data() + 4, tag, 4);
  byteio::put_u32le(r.data() + 8, diskWord);
  std::memcpy(r.data() + 12, name.data(), std::min<size_t>(name.size(), 32));
  return r;
}

class ExFile : public PrjBoard {};

TEST_F(ExFile, NamesTheFileBelowItsDiskRoot) {
  struct Case {
    uint32_t disk;
    std::string name;
    std::string expected;  // relative to the board root; empty: refused
  } cases[] = {
      {1, "a.bmp", "disk/sd/a.bmp"},
      {2, "logo.bmp", "disk/usb1/logo.bmp"},
      {3, "pics/p.jpg", "disk/usb2/pics/p.jpg"},
      {0x0A, "logo.bmp", "disk/usb1/logo.bmp"},                        // only the low 3 bits are the disk
      {2, "..x", "disk/usb1/..x"},                                     // a name that merely starts with dots
      {2, std::string(31, 'n'), "disk/usb1/" + std::string(31, 'n')},  // the longest name
      {0, "a.bmp", ""},
      {4, "a.bmp", ""},
      {5, "a.bmp", ""},
      {6, "a.bmp", ""},
      {7, "a.bmp", ""},
      {8, "a.bmp", ""},  // low bits 0
      {2, "../x", ""},
      {2, "/x", ""},
      {2, "a/../../x", ""},
      {2, "a/..", ""},
      {2, "..", ""},
      {2, "", ""},
      {2, std::string(32, 'n'), ""},  // no NUL in the 32 bytes
  };
  for (const Case& c : cases) {
    const auto r = record(c.disk, c.name);
    char dst[256];
    std::memset(dst, 'Z', sizeof dst);
    const std::string expected = c.expected.empty() ? "" : at(c.expected);
    const int result = VExFileInf(r.data()).loadFileName(dst, sizeof dst);
    if (expected.empty()) {
      EXPECT_EQ(result, 0) << c.disk << " " << c.name;
      EXPECT_EQ(dst[0], 'Z') << "nothing written for " << c.name;
    } else {
      EXPECT_EQ(result, 1) << c.disk << " " << c.name;
      EXPECT_EQ(std::string(dst), expected);
    }
  }
}

TEST_F(ExFile, PanelPathAndDestinationSize) {
  const auto r = record(2, "logo.bmp");
  const VExFileInf inf(r.data());
  EXPECT_EQ(inf.isValid(), 1);
  EXPECT_EQ(inf.diskNo(), 2);
  // On the board the panel's "/disk/usb1/logo.bmp".
  const std::string full = board::path("/disk/usb1/logo.bmp");
  EXPECT_EQ(full, at("disk/usb1/logo.bmp"));
  std::vector<char> dst(full.size() + 1, 'Z');
  EXPECT_EQ(inf.loadFileName(dst.data(), dst.size()), 1);
  EXPECT_EQ(std::string(dst.data()), full);
  // One byte short: nothing is written.
  std::vector<char> small(full.size(), 'Z');
  EXPECT_EQ(inf.loadFileName(small.data(), small.size()), 0);
  EXPECT_EQ(small, std::vector<char>(full.size(), 'Z'));
  EXPECT_EQ(inf.loadFileName(nullptr, 256), 0);
  // The raw-record form that the picture reader takes.
  char out[256] = {};
  EXPECT_EQ(VExFileInfName(r.data(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), full);
  EXPECT_EQ(VExFileInfName(nullptr, out, sizeof out), 0);
}

TEST_F(ExFile, TagMarksTheRecord) {
  EXPECT_EQ(VExFileInf(record(1, "a", "exfl").data()).isValid(), 1);
  EXPECT_EQ(VExFileInf(record(1, "a", "exfL").data()).isValid(), 0);
  EXPECT_EQ(VExFileInf(record(1, "a", "\0\0\0\0").data()).isValid(), 0);
}

}  // namespace
}  // namespace prjfile_test
