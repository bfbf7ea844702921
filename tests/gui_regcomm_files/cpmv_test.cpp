// The file browser's copy, cut and paste (LW 9366) and the copy job's watch (LB 9150) on disks
// mounted by the disk watcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui_regcomm_files/files_board.h"

namespace files_test {
namespace {

namespace fs = std::filesystem;

// Runs copy (1), cut (2) and paste (3) from the browser's command word and checks the logged
// command lines, the files on both disks and the job's end state. browser() sets the folder and
// file words; command() writes the command, runs one turn and, if a job started, waits for it and
// runs a second turn that brings FileCpyObj back to idle. The source remembered by a copy or cut
// lives outside the fixture, so a paste depends on the commands before it, and SetUp forgets it.
// The copy job tests watch the same FileCpyObj, started by a bit instead of the command word.
class CpMv : public FilesBoard {};

TEST_F(CpMv, ACutPastedOnceMovesTheFileAndASecondPasteDoesNothing) {
  // The name holds spaces, a semicolon and quotes. Passed through a shell unquoted it would fall
  // apart at the semicolon, so its arrival under the same name shows that it stays one argument.
  put("media/part5/data/a; b 'c'.txt", "payload");
  fs::create_directories(at("media/sda1/dst"));
  browser("/disk/sd/data/", "a; b 'c'.txt");
  command(2);
  EXPECT_TRUE(newCommands().empty()) << "a cut only remembers";
  EXPECT_TRUE(exists("media/part5/data/a; b 'c'.txt"));

  browser("/disk/usb1/dst/", "");
  command(3);
  EXPECT_EQ(lastEnd_, VPrjRcpCpy::kDone);
  EXPECT_EQ(newCommands(), (std::vector<std::string>{"mv -f /disk/sd/data/a; b 'c'.txt /disk/usb1/dst/"}));
  EXPECT_FALSE(exists("media/part5/data/a; b 'c'.txt"));
  EXPECT_EQ(slurp("media/sda1/dst/a; b 'c'.txt"), "payload");

  // command() stores lastEnd_ only when a job has left the idle state, so a surviving -1 proves
  // that no job was started.
  lastEnd_ = -1;
  command(3);
  EXPECT_EQ(lastEnd_, -1) << "the moved source is forgotten";
  EXPECT_TRUE(newCommands().empty());
  // A paste with nothing remembered is silent; message 23 belongs to pastes that are refused.
  EXPECT_FALSE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgInvalidFile));
}

TEST_F(CpMv, ACopyPastesAgainIntoOtherFolders) {
  put("media/part5/a.txt", "one");
  fs::create_directories(at("media/sda1/x"));
  fs::create_directories(at("media/sda1/y"));
  browser("/disk/sd/", "a.txt");
  command(1);
  for (const char* dest : {"x", "y"}) {
    SCOPED_TRACE(dest);
    // This overwrites the folder and file words that named the source, so the paste can only work
    // from what command 1 remembered. Unlike a cut, the copy keeps its source after the first
    // paste.
    browser(std::string("/disk/usb1/") + dest + "/", "");
    command(3);
    EXPECT_EQ(lastEnd_, VPrjRcpCpy::kDone);
    EXPECT_EQ(slurp(std::string("media/sda1/") + dest + "/a.txt"), "one");
  }
  EXPECT_EQ(slurp("media/part5/a.txt"), "one");
  EXPECT_EQ(newCommands(), (std::vector<std::string>{"cp -f /disk/sd/a.txt /disk/usb1/x/",
                                                     "cp -f /disk/sd/a.txt /disk/usb1/y/"}));
}

TEST_F(CpMv, AFolderWithoutFileIsCopiedOrMovedWhole) {
  put("media/part5/logs/1.csv", "1");
  put("media/part5/logs/sub/2.csv", "2");
  // With an empty file word the folder itself is the source. It keeps its last name at the
  // destination: /disk/sd/logs pasted into /disk/usb1/ becomes /disk/usb1/logs.
  browser("/disk/sd/logs", "");
  command(1);
  browser("/disk/usb1/", "");
  command(3);
  EXPECT_EQ(slurp("media/sda1/logs/sub/2.csv"), "2");
  EXPECT_TRUE(exists("media/part5/logs/1.csv"));

  browser("/disk/sd/logs", "");
  command(2);
  // The copy already stands at /disk/usb1/logs, so the move gets a folder of its own where its
  // arrival cannot be mistaken for the earlier copy.
  fs::create_directories(at("media/sda1/moved"));
  browser("/disk/usb1/moved/", "");
  command(3);
  EXPECT_EQ(slurp("media/sda1/moved/logs/1.csv"), "1");
  EXPECT_FALSE(exists("media/part5/logs"));
  EXPECT_EQ(newCommands(), (std::vector<std::string>{"cp -rf /disk/sd/logs /disk/usb1/",
                                                     "mv -f /disk/sd/logs /disk/usb1/moved/"}));
}

TEST_F(CpMv, APasteWithoutSourceAndOtherValuesOnlyClearTheCommand) {
  browser("/disk/usb1/", "");
  for (int cmd : {3, 4, 99}) {
    SCOPED_TRACE(cmd);
    word(sysreg::kLwFileCommand, cmd);
    // The paste is answered with 1 although it has nothing to do; 4 and 99 are answered with 0.
    // The command word goes back to 0 in each case.
    EXPECT_EQ(lw().CpMvFiles(), cmd == 3 ? 1 : 0);
    EXPECT_EQ(lw().readLwDat(sysreg::kLwFileCommand), 0);
    EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
  }
  // A negative command is no command and stays.
  word(sysreg::kLwFileCommand, -1);
  EXPECT_EQ(lw().CpMvFiles(), 0);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwFileCommand), -1);
  // A copy with no folder remembers nothing.
  browser("", "a.txt");
  command(1);
  browser("/disk/usb1/", "");
  command(3);
  EXPECT_TRUE(newCommands().empty());
  EXPECT_FALSE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgInvalidFile));
}

// Pastes that must run nothing: message 23, the files as they were.
struct Refused {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Folder and file are written before the cut; dest is written as the folder before the paste.
  const char* srcFolder;
  const char* srcFile;
  const char* dest;
};

class CpMvRefused : public FilesBoard, public ::testing::WithParamInterface<Refused> {};

TEST_P(CpMvRefused, RaisesMessage23AndRunsNothing) {
  const Refused& c = GetParam();
  put("media/part5/a.txt", "one");
  fs::create_directories(at("media/sda1/dst"));
  fs::create_directories(at("outside"));
  // As text this path lies on USB disk 1, but its target is outside both disks, so the refusal
  // needs the link resolved.
  fs::create_symlink(at("outside"), at("media/sda1/out"));
  put("outside/b.txt", "secret");
  fs::create_symlink(at("outside/b.txt"), at("media/part5/b.txt"));
  // Moves the log mark past whatever the setup wrote, so the later check sees lines of the cut and
  // paste alone.
  newCommands();
  browser(c.srcFolder, c.srcFile);
  // A cut shows more than a copy would: a paste wrongly let through would also take the source
  // away. The message is read only after the paste, so a row does not fix which of the two
  // commands raises it.
  command(2);
  browser(c.dest, "");
  // The step is called directly instead of through command(), so that its return value and the
  // state right after it can be checked.
  word(sysreg::kLwFileCommand, 3);
  EXPECT_EQ(lw().CpMvFiles(), 1);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwFileCommand), 0);
  EXPECT_TRUE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgInvalidFile));
  EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
  EXPECT_TRUE(newCommands().empty());
  EXPECT_EQ(slurp("media/part5/a.txt"), "one");
  EXPECT_EQ(slurp("outside/b.txt"), "secret");
  EXPECT_TRUE(fs::is_empty(at("media/sda1/dst")));
  EXPECT_FALSE(exists("outside/a.txt"));
}

// Read as text, the DotDotDest path comes out at /disk/sd/ and the DotDotSource folder at
// /disk/usb1/, both mounted disks, and they are refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Paths, CpMvRefused,
    ::testing::Values(Refused{"DiskRoot", "/disk/sd/", "a.txt", "/disk/"},
                      Refused{"DotDotDest", "/disk/sd/", "a.txt", "/disk/usb1/dst/../../sd/"},
                      Refused{"LinkOutOfDisk", "/disk/sd/", "a.txt", "/disk/usb1/out/"},
                      Refused{"DotDotSource", "/disk/sd/../usb1/", "dst", "/disk/usb1/dst/"},
                      Refused{"SourceLinkOut", "/disk/sd/", "b.txt", "/disk/usb1/dst/"},
                      Refused{"NoDisk", "/work/", "a.txt", "/disk/usb1/dst/"}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy job of LB 9150 watched to its end.
class CopyJob : public FilesBoard {
 protected:
  // The words are all written before the first turn, which starts the job and clears its bit. The
  // second turn handles the ended job and resets the state, so the end state must be saved between
  // the two.
  void job(int function, const std::string& file) {
    bit(sysreg::kLbCopyFromLw9300, 1);
    browser("/disk/usb1/", file);
    word(sysreg::kLwBrowserFunction, function);
    bit(sysreg::kLbCopyJob, 1);
    turn();
    EXPECT_EQ(lw().readLBDat(sysreg::kLbCopyJob, 1), 0);
    ASSERT_TRUE(waitEnd());
    lastEnd_ = FileCpyObj.state();
    turn();
  }
};

TEST_F(CopyJob, ADoneJobClosesTheBrowserAndGoesIdle) {
  job(VCpyParam::kStoreRecipes, "r1");
  EXPECT_EQ(lastEnd_, VPrjRcpCpy::kDone);
  EXPECT_TRUE(exists("media/sda1/r1.rcp"));
  EXPECT_EQ(rec.closes, 1);
  EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
  EXPECT_FALSE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyFailed));
  // The state is idle by now, so another turn must not close the browser a second time.
  turn();
  EXPECT_EQ(rec.closes, 1);
}

TEST_F(CopyJob, AFailedJobRaisesMessage22AndGoesIdle) {
  job(VCpyParam::kLoadRecipes, "missing.rcp");
  EXPECT_EQ(lastEnd_, VPrjRcpCpy::kFailed);
  EXPECT_TRUE(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyFailed));
  // A failed job leaves the browser open.
  EXPECT_EQ(rec.closes, 0);
  EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
}

// LB 9152: the open browser opened again once per change, its folder and file cleared; when no
// browser was opened again they stay.
TEST_F(CopyJob, TheFolderSwitchReopensTheBrowser) {
  browser("/disk/sd/", "a.txt");
  bit(sysreg::kLbFolderTree, 1);
  turn();
  // The bit has not changed since the turn before, so this one must not open the browser again.
  turn();
  EXPECT_EQ(rec.reopens, (std::vector<int>{1}));
  EXPECT_EQ(lw().readLwDat(sysreg::kLwUsbDir), 0);
  EXPECT_EQ(lw().readLwDat(sysreg::kLwUsbFile), 0);
  browser("/disk/sd/", "a.txt");
  rec.reopenResult = 0;
  bit(sysreg::kLbFolderTree, 0);
  turn();
  EXPECT_EQ(rec.reopens, (std::vector<int>{1, 0}));
  EXPECT_NE(lw().readLwDat(sysreg::kLwUsbDir), 0);
}

}  // namespace
}  // namespace files_test
