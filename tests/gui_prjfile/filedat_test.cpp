// The web page's snapshot extension switched in place, and the flipped-display flag.
#include "gui/registers/VInComObj.h"
#include "gui/services/VFileDat.h"
#include "shared/byteio.h"
#include "tests/gui_prjfile/prjfile_board.h"

namespace prjfile_test {
namespace {

class FileDat : public PrjBoard {
 protected:
  static std::string indexHtml() { return board::path("/var/") + "index.html"; }
};

TEST_F(FileDat, SwitchesTheSnapshotInTheWebPage) {
  const std::string page = "<html><img src=\"hmi.jpg\"></html>\n";
  put(indexHtml(), page);
  EXPECT_EQ(ReplaceFileDat(indexHtml().c_str(), "hmi.jpg", "hmi.gif"), 1);
  std::string expected = page;
  expected.replace(expected.find("jpg"), 3, "gif");
  EXPECT_EQ(slurp(indexHtml()), expected);
  // And back; a text no longer there is not found.
  EXPECT_EQ(ReplaceFileDat(indexHtml().c_str(), "hmi.jpg", "hmi.gif"), 0);
  EXPECT_EQ(ReplaceFileDat(indexHtml().c_str(), "gif", "jpg"), 1);
  EXPECT_EQ(slurp(indexHtml()), page);
}

TEST_F(FileDat, OnlyTheFirst1024BytesAreSearched) {
  for (size_t pad : {size_t{1024}, size_t{1020}, size_t{1017}}) {
    const std::string page = std::string(pad, ' ') + "hmi.jpg\n";
    put(indexHtml(), page);
    // At 1017 the text ends exactly at byte 1024; from 1018 on it reaches past the head.
    EXPECT_EQ(ReplaceFileDat(indexHtml().c_str(), "hmi.jpg", "hmi.gif"), pad == 1017 ? 1 : 0) << pad;
    if (pad != 1017) {
      EXPECT_EQ(slurp(indexHtml()), page);
    }
  }
}

TEST_F(FileDat, NothingToReplace) {
  EXPECT_EQ(ReplaceFileDat(at("var/missing.html").c_str(), "jpg", "gif"), 0);
  put(indexHtml(), "jpg");
  EXPECT_EQ(ReplaceFileDat(indexHtml().c_str(), "", "gif"), 0);
  EXPECT_EQ(slurp(indexHtml()), "jpg");
}

TEST_F(FileDat, FlipOnlyOnModels110And111WithTheMark) {
  for (int model : {100, 110, 111}) {
    makeBoard(model);
    for (uint16_t mark : {uint16_t{120}, uint16_t{121}}) {
      uint8_t w[2];
      byteio::put_u16le(w, mark);
      ASSERT_EQ(VInComObj::writingSRamData(w, 2, 2), 2);
      EXPECT_EQ(IsHwFlip(), (model != 100 && mark == 121) ? 1 : 0) << model << " " << mark;
    }
  }
}

}  // namespace
}  // namespace prjfile_test
