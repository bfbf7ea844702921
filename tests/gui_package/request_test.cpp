// The file-copy job: requests from the local words, recipe files, and copy and move of disk files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "gui/base/VMutex.h"
#include "tests/gui_package/package_board.h"

namespace package_test {
namespace {

using Requests = PackageBoard;

// The name typed in the browser becomes the job's path: trailing blanks go, and .pkg or .rcp is
// added by the command unless the name already ends in it. "line3     " as a recipe store thus
// becomes /disk/usb1/line3.rcp, and "line3.pkg" keeps a single extension.
TEST_F(Requests, StoreRequestsGetTheirExtension) {
  struct Case {
    int command;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {VCpyParam::kStoreProject, "line3", "/disk/usb1/line3.pkg"},
      {VCpyParam::kStoreRecipes, "line3", "/disk/usb1/line3.rcp"},
      {VCpyParam::kStoreProject, "line3.pkg", "/disk/usb1/line3.pkg"},
      {VCpyParam::kStoreRecipes, "line3.rcp", "/disk/usb1/line3.rcp"},
      {VCpyParam::kStoreRecipes, "line3     ", "/disk/usb1/line3.rcp"},
  };
  // With this bit set the folder is taken from the local words. SetUp empties CurrentUsbDir, so
  // finding /disk/usb1/ there at the end of a case shows that the request carried it over.
  ASSERT_GT(lw().setLBDat(sysreg::kLbCopyFromLw9300, 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileCpyObj.init();
    request(c.command);
    browserTexts("/disk/usb1/", c.name);
    ASSERT_EQ(FileCpyObj.exe(), 1);
    EXPECT_STREQ(FileCpyObj.job().path, c.path);
    // Only the end is waited for, not its outcome. The wait must succeed before the next case
    // calls init() on the same job object.
    ASSERT_TRUE(waitEnd());
    EXPECT_STREQ(VFolderShare::CurrentUsbDir, "/disk/usb1/");
  }
}

// A refused request gives -1, raises the message and leaves the job idle with its thread slot
// free, so the refusal comes before any worker exists.
TEST_F(Requests, InvalidRequestsRaiseInvalidFileAndStartNothing) {
  struct Case {
    const char* what;
    int command;
    std::string folder;  // into CurrentUsbDir directly (LB 9159 clear)
    std::string name;
  };
  const Case cases[] = {
      {"climbing out of the disk", VCpyParam::kStoreProject, "/disk/sd/../../etc/init.d/", "rcS"},
      {"a root inside another path", VCpyParam::kStoreRecipes, "/x/disk/sd/", "a"},
      {"a name with a slash", VCpyParam::kStoreRecipes, "/disk/usb1/", "../work/a"},
      {"an empty name", VCpyParam::kStoreRecipes, "/disk/usb1/", ""},
      {"a blank name", VCpyParam::kStoreRecipes, "/disk/usb1/", "    "},
      {"command 0", 0, "/disk/usb1/", "a"},
      {"command 5", 5, "/disk/usb1/", "a"},
      {"command 6", 6, "/disk/usb1/", "a"},
      {"command 7", 7, "/disk/usb1/", "a"},
      {"300 characters", VCpyParam::kStoreRecipes, "/disk/usb1/" + std::string(240, 'f') + "/",
       std::string(49, 'n')},
      {"255 characters before the extension", VCpyParam::kStoreProject,
       "/disk/usb1/" + std::string(200, 'f') + "/", std::string(40, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileCpyObj.init();
    // The message would stay up from the case before and hide one that raises nothing.
    VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kMsgInvalidFile);
    request(c.command);
    std::snprintf(VFolderShare::CurrentUsbDir, sizeof VFolderShare::CurrentUsbDir, "%s", c.folder.c_str());
    // The folder word holds a text that is no path: with the bit clear, the folder comes from
    // CurrentUsbDir, set just above.
    browserTexts("ignored", c.name);
    EXPECT_EQ(FileCpyObj.exe(), -1);
    EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgInvalidFile), 1);
    EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kIdle);
    EXPECT_EQ(isSlotBusy(kSlotFileCopy), 0);
  }
  EXPECT_TRUE(usb1Names().empty());
  EXPECT_FALSE(exists("etc/init.d/rcS"));
}

// exe() tells three outcomes apart: 1 for a started job, 0 while another one runs, -1 for a
// refused request.
TEST_F(Requests, ASecondRequestWhileOneRunsChangesNothing) {
  // A load with a launcher that never answers keeps the worker busy for most of a second.
  for (const char* f : {"work/fifo.1", "work/fifo.2"}) ASSERT_EQ(::mkfifo(at(f).c_str(), 0600), 0);
  // Linux opens a FIFO for both directions without waiting for a peer. While this descriptor is
  // held, an open of either end of fifo.2 finds one, but nothing is ever read or answered. It
  // stays open until the worker has ended.
  const int launcher = ::open(at("work/fifo.2").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(launcher, 0);
  putBytes("media/sda1/a.pkg", Bytes(8, 0));
  request(VCpyParam::kLoadProject, 4);
  std::snprintf(VFolderShare::CurrentUsbDir, sizeof VFolderShare::CurrentUsbDir, "/disk/usb1/");
  browserTexts("", "a.pkg");
  ASSERT_EQ(FileCpyObj.exe(), 1);
  // The project falls back to its default 0 in the local words, so the 4 expected below shows that
  // the running job keeps its own values and does not follow the registers.
  request(VCpyParam::kStoreRecipes);
  browserTexts("", "other");
  EXPECT_EQ(FileCpyObj.exe(), 0);
  EXPECT_STREQ(FileCpyObj.job().path, "/disk/usb1/a.pkg");
  EXPECT_EQ(FileCpyObj.job().command, VCpyParam::kLoadProject);
  EXPECT_EQ(FileCpyObj.job().project, 4);
  ASSERT_TRUE(waitEnd());
  EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kFailed) << "nobody answered";
  ::close(launcher);
}

// Recipes fill the SRAM from byte 1024 to its end, here 131,072 - 1,024 = 130,048 bytes. The size
// is checked against the board's model, since the offsets in these tests depend on it.
class Recipes : public PackageBoard {
 protected:
  static constexpr size_t kSram = 131072;
  void SetUp() override {
    PackageBoard::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked for here.
    if (HasFatalFailure()) return;
    ASSERT_EQ(VInComObj::sramSize(), int(kSram));
  }
};

TEST_F(Recipes, StoreThenLoadRoundTrip) {
  const Bytes recipes = pattern(kSram - 1024, 42);
  putSram(1024, recipes);
  ASSERT_EQ(StoreRcp("/disk/usb1/r.rcp"), 0);
  EXPECT_EQ(bytesOf("media/sda1/r.rcp"), recipes);
  EXPECT_EQ(modeOf("media/sda1/r.rcp"), 0600);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSramOverflow), 0);
  const Bytes head = sramBytes(0, 1024);
  // Cleared between store and load, so that a load that writes nothing cannot pass.
  putSram(1024, Bytes(kSram - 1024, 0));
  ASSERT_EQ(LoadRcp("/disk/usb1/r.rcp"), 0);
  EXPECT_EQ(sramBytes(1024, kSram - 1024), recipes);
  EXPECT_EQ(sramBytes(0, 1024), head) << "nothing below 1024 moves";
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSramOverflow), 0);
}

// Of the 200,000 bytes the first 130,048 are loaded and the rest is dropped, still with result 0.
// The short file then replaces bytes 1024 to 1033 only, so byte 1034 still holds byte 10 of the
// long file; the order of the two loads matters.
TEST_F(Recipes, ALongerFileIsCutAtTheSramEndAShorterOneLeavesTheRest) {
  const Bytes longer = pattern(200000, 3);
  putBytes("media/sda1/long.rcp", longer);
  ASSERT_EQ(LoadRcp("/disk/usb1/long.rcp"), 0);
  EXPECT_EQ(sramBytes(1024, kSram - 1024), slice(longer, 0, kSram - 1024));
  EXPECT_EQ(fs::file_size(sramPath()), kSram);

  putBytes("media/sda1/short.rcp", Bytes(10, 0xEE));
  ASSERT_EQ(LoadRcp("/disk/usb1/short.rcp"), 0);
  EXPECT_EQ(sramBytes(1024, 10), Bytes(10, 0xEE));
  EXPECT_EQ(sramBytes(1034, 100), slice(longer, 10, 100));
}

TEST_F(Recipes, FailuresAreReported) {
  // A folder can be opened for reading, but reading from it fails, which reaches the error path
  // behind a successful open.
  fs::create_directories(at("media/sda1/folder.rcp"));
  EXPECT_EQ(LoadRcp("/disk/usb1/folder.rcp"), -1) << "a read error";
  EXPECT_EQ(LoadRcp("/disk/usb1/missing.rcp"), -1);
  EXPECT_EQ(LoadRcp("/disk/usb1/../../dev/sram-mmap"), -1);
  EXPECT_EQ(StoreRcp("/disk/usb1/../../work/HMI0.rcp"), -1);
  EXPECT_EQ(StoreRcp("/disk/usb1/nofolder/r.rcp"), -1);
  // No SRAM device: the read fails, nothing is left.
  fs::remove(sramPath());
  EXPECT_EQ(StoreRcp("/disk/usb1/r.rcp"), -1);
  // Folders are not listed by usb1Names(), so folder.rcp from above does not count.
  EXPECT_TRUE(usb1Names().empty());
}

TEST_F(Recipes, AModelWithoutSramBehind1024StoresAnEmptyFile) {
  // Looks for the first model whose SRAM ends at or before 1024; the bound of 256 ends the search
  // if there is none.
  int model = 0;
  while (model < 256 && panel::sramSize(model) > 1024) ++model;
  ASSERT_LT(model, 256);
  setModel(model);
  ASSERT_LE(VInComObj::sramSize(), 1024);
  // With no bytes behind 1024 the store still succeeds and creates the file, with length 0.
  ASSERT_EQ(StoreRcp("/disk/usb1/empty.rcp"), 0);
  EXPECT_EQ(fs::file_size(at("media/sda1/empty.rcp")), 0u);
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgSramOverflow), 0);
}

class CopyMove : public PackageBoard {
 protected:
  void SetUp() override {
    PackageBoard::SetUp();
    if (HasFatalFailure()) return;
    put("media/sda1/a.txt", "A");
    put("media/sda1/dir/b.txt", "B");
    put("media/sda1/dir/sub/c.txt", "C");
    fs::create_directories(at("media/sda1/dst"));
  }
  static VCpyParam job(int operation, const char* src, const char* dest) {
    VCpyParam j;
    j.command = VCpyParam::kCopyMove;
    j.operation = operation;
    std::snprintf(j.path, sizeof j.path, "%s", src);
    std::snprintf(j.dest, sizeof j.dest, "%s", dest);
    return j;
  }
  // The last command line the runner got, or an empty text if it has run none.
  std::string lastCommand() const {
    const auto lines = logLines("commands.log");
    return lines.empty() ? "" : lines.back();
  }
};

// The steps build on each other: the first copy leaves "A" in dst/a.txt, which the later move has
// to replace with "A2".
TEST_F(CopyMove, TheFourOperations) {
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFile, "/disk/usb1/a.txt", "/disk/usb1/dst/")), 0);
  EXPECT_EQ(lastCommand(), "cp -f /disk/usb1/a.txt /disk/usb1/dst/");
  EXPECT_EQ(slurp("media/sda1/dst/a.txt"), "A");
  EXPECT_TRUE(exists("media/sda1/a.txt"));

  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFolder, "/disk/usb1/dir", "/disk/usb1/dst/")), 0);
  EXPECT_EQ(lastCommand(), "cp -rf /disk/usb1/dir /disk/usb1/dst/");
  EXPECT_EQ(slurp("media/sda1/dst/dir/sub/c.txt"), "C");
  EXPECT_TRUE(exists("media/sda1/dir/b.txt"));

  // Overwriting without asking.
  put("media/sda1/a.txt", "A2");
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kMoveFile, "/disk/usb1/a.txt", "/disk/usb1/dst")), 0);
  EXPECT_EQ(lastCommand(), "mv -f /disk/usb1/a.txt /disk/usb1/dst");
  EXPECT_EQ(slurp("media/sda1/dst/a.txt"), "A2");
  EXPECT_FALSE(exists("media/sda1/a.txt"));

  // A new target, because dst already holds a filled dir from the copy and mv does not replace a
  // folder that is not empty.
  fs::create_directories(at("media/sda1/other"));
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kMoveFolder, "/disk/usb1/dir", "/disk/usb1/other/")), 0);
  EXPECT_EQ(slurp("media/sda1/other/dir/sub/c.txt"), "C");
  EXPECT_FALSE(exists("media/sda1/dir"));
}

TEST_F(CopyMove, FailuresAreFailures) {
  EXPECT_LT(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFolder, "/disk/usb1/dir", "/disk/usb1/dir/sub/")), 0);
  EXPECT_FALSE(exists("media/sda1/dir/sub/dir"));
  EXPECT_LT(VPrjRcpCpy::CopyFile(job(VCpyParam::kMoveFolder, "/disk/usb1/dir", "/disk/usb1/dir/sub/")), 0);
  EXPECT_TRUE(exists("media/sda1/dir/sub/c.txt"));
  // The file copy runs cp without -r, which refuses folders.
  EXPECT_LT(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFile, "/disk/usb1/dir", "/disk/usb1/dst/")), 0)
      << "a folder is not a file";
  EXPECT_LT(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFile, "/disk/usb1/none.txt", "/disk/usb1/dst/")), 0);
  // Paths from the registers that leave the disks never reach the runner.
  const size_t before = logLines("commands.log").size();
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFile, "/disk/usb1/../../work/servo", "/disk/usb1/dst/")),
            -1);
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(VCpyParam::kCopyFile, "/disk/usb1/a.txt", "/disk/usb1/../../work")), -1);
  // Operation 0 is none of the four and is refused like a bad path; the unchanged log length below
  // covers all three calls.
  EXPECT_EQ(VPrjRcpCpy::CopyFile(job(0, "/disk/usb1/a.txt", "/disk/usb1/dst")), -1);
  EXPECT_EQ(logLines("commands.log").size(), before);

  // A failing paste started as the file browser starts it ends in state 3.
  static VCpyParam paste = job(VCpyParam::kCopyFile, "/disk/usb1/none.txt", "/disk/usb1/dst/");
  FileCpyObj.init();
  // This start bypasses exe(), hence the init() before it. The thread gets a pointer to the
  // parameters, which are static so that they outlive this function even if the wait fails.
  ASSERT_EQ(createSlotThread(kSlotCpMvFiles, VPrjRcpCpy::FileCopyThread, &paste, 1), 1);
  ASSERT_TRUE(waitEnd());
  EXPECT_EQ(FileCpyObj.state(), VPrjRcpCpy::kFailed);
  // The copying message must not stay up after a job that failed.
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgCopyingFile), 0);
}

}  // namespace
}  // namespace package_test
