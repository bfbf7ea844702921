/*
 * Checks how the launcher finds removable media, mounts the one chosen as load target, opens the
 * project on it, and thins out the setup projects listed in an idmap file. Partition table, media
 * and mount points are plain files, folders and links below the simulated board's root, so a test
 * sets a scene by writing them and then reads the mount log and the file tree. The load target
 * comes from an SRAM word. Much of the weight lies on what must stay untouched: files on the
 * media, and files outside the working directory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/storage.h"
#include "servo/board_io.h"
#include "servo/storage.h"
#include "shared/sram_map.h"
#include "tests/servo/servo_fixture.h"

namespace servo_test {
namespace {

using namespace servo;
namespace fs = std::filesystem;

// Heading and blank line as in Linux's `/proc/partitions`; the parser has to pass over both.
constexpr const char* kHead = "major minor  #blocks  name\n\n";

// A partition counts from 1000 blocks up: 999 is absent, 1000 present. The mask adds 1 for the SD
// card, 2 for sda1 and 4 for sdb1, so both USB sticks give 6. Part 5 of the card wins over part 1
// if it is large enough itself, and rows for whole disks do not count.
TEST(ServoPartitions, PresenceRule) {
  struct Case {
    const char* text;
    int mask;
    const char* sd;
  } cases[] = {
      {" 179     1        999 mmcblk0p1\n", 0, ""},
      {" 179     1    7744512 mmcblk0p1\n", 1, "/dev/mmc/blk0/part1"},
      {" 179     1       1000 mmcblk0p1\n", 1, "/dev/mmc/blk0/part1"},
      {" 179     1    7744512 mmcblk0p1\n 179     5    3872256 mmcblk0p5\n", 1, "/dev/mmc/blk0/part5"},
      {" 179     1    7744512 mmcblk0p1\n 179     5        512 mmcblk0p5\n", 1, "/dev/mmc/blk0/part1"},
      {" 179     0    7745536 mmcblk0\n", 0, ""},
      {"   8     1    3915744 sda1\n", 2, ""},
      {"   8    17    3915744 sdb1\n   8     1    3915744 sda1\n", 6, ""},
      {"   8     0    3915776 sda\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    board::MassStorage m = board::parse_partitions(std::string(kHead) + c.text);
    EXPECT_EQ(m.mask, c.mask);
    EXPECT_EQ(m.sd_device, c.sd);
  }
}

// Helpers that set a scene in three independent steps: the folder that plays a medium, the row
// that lists it, and the SRAM word that selects it. Leaving one out gives the failure cases.
class ServoStorage : public ServoBoard {
 protected:
  // An empty `project` makes a medium without a project file.
  void medium(const std::string& name, const std::string& project) const {
    fs::create_directories(path("media/" + name));
    if (!project.empty()) write("media/" + name + "/HMI0.hmi", project);
  }
  void partitions(const std::string& rows) const { write("proc/partitions", std::string(kHead) + rows); }
  void target(int t) const { setSramWord(SramMap::kProjectMedium, uint16_t(t)); }
  // Reads what the launcher would load, so a test can tell by the text which source won. The
  // buffer holds 64 bytes, more than the texts used here.
  std::string project() const {
    int fd = OpenHmiFile();
    if (fd < 0) return "(none)";
    char buf[64] = {};
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return std::string(buf, n > 0 ? size_t(n) : 0);
  }
  static constexpr const char* kAll =
      " 179     5    7744512 mmcblk0p5\n   8     1    3915744 sda1\n   8    17    3915744 sdb1\n";
};

TEST_F(ServoStorage, MediaNeedTheirFolderOnASimulatedBoard) {
  partitions(kAll);
  // Preset to a value that must be overwritten: with no medium the device name comes back empty.
  std::string sd = "x";
  EXPECT_EQ(testMass(&sd), 0);
  EXPECT_EQ(sd, "");
  medium("part5", "");
  medium("sdb1", "");
  // All three are listed, but sda1 has no folder, which leaves 1 + 4.
  EXPECT_EQ(testMass(&sd), 5);
  EXPECT_EQ(sd, "/dev/mmc/blk0/part5");
  fs::remove(path("proc/partitions"));
  EXPECT_EQ(testMass(&sd), 0);
}

TEST_F(ServoStorage, MountsTheLoadTargetsMedium) {
  partitions(kAll);
  medium("part5", "sd project");
  medium("sda1", "usb1 project");
  medium("sdb1", "usb2 project");
  write("work/HMI0.hmi", "flash project");
  // Targets 1 to 3 select the SD card and the two USB sticks; 0 and the unknown 7 mount nothing
  // and leave the project in flash. Model 150 mounts with flags 0x0 where model 100 uses 0x10.
  struct Case {
    int model, target;
    const char* log;  // the mount recorded, "" for none
    const char* project;
  } cases[] = {
      {100, 0, "", "flash project"},
      {100, 1, "mount /dev/mmc/blk0/part5 /disk/sd vfat 0x10 iocharset=cp936 ok", "sd project"},
      {100, 2, "mount /dev/sda1 /disk/usb1 vfat 0x10 iocharset=cp936 ok", "usb1 project"},
      {100, 3, "mount /dev/sdb1 /disk/usb2 vfat 0x10 iocharset=cp936 ok", "usb2 project"},
      {150, 2, "mount /dev/sda1 /disk/usb1 vfat 0x0 iocharset=cp936 ok", "usb1 project"},
      {100, 7, "", "flash project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " target " << c.target);
    set_panel_model(st_, c.model);
    // Clears the mount point of the case before, and only then the log, so the log holds this
    // case's mount alone.
    RmvExDirs();
    clearLog("mount.log");
    target(c.target);
    EXPECT_EQ(MountFs(st_), 1);
    const auto log = lines("log/mount.log");
    if (*c.log == '\0') {
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_EQ(log, std::vector<std::string>{c.log});
      struct stat sb {};
      // Targets count from 1 and the table from 0. `lstat` looks at the link itself, where `stat`
      // would follow it to the folder.
      ASSERT_EQ(lstat(path(DirName_UsbLocals[size_t(c.target - 1)]).c_str(), &sb), 0);
      EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the mount point leads to the medium";
    }
    EXPECT_EQ(project(), c.project);
  }
}

TEST_F(ServoStorage, WriteProtectedMediumMountsReadOnly) {
  partitions(kAll);
  medium("sda1", "usb1 project");
  // This marker makes the simulated medium refuse a writable mount. The second attempt differs
  // only in the lowest flag bit, 0x11 instead of 0x10.
  write("media/sda1.ro", "");
  target(2);
  EXPECT_EQ(MountFs(st_), 1);
  EXPECT_EQ(lines("log/mount.log"),
            (std::vector<std::string>{"mount /dev/sda1 /disk/usb1 vfat 0x10 iocharset=cp936 refused",
                                      "mount /dev/sda1 /disk/usb1 vfat 0x11 iocharset=cp936 ok"}));
  EXPECT_EQ(project(), "usb1 project");
}

TEST_F(ServoStorage, MissingOrUnmountableMediumFails) {
  write("work/HMI0.hmi", "flash project");
  partitions("   8    17    3915744 sdb1\n");
  write("media/sdb1", "not a file system");  // present, but nothing mounts
  target(2);                                 // sda1 is not listed at all
  EXPECT_EQ(MountFs(st_), 0);
  // A medium that is not listed fails before any mount is tried, so no log is even started.
  EXPECT_FALSE(fs::exists(path("log/mount.log")));
  EXPECT_EQ(project(), "flash project");

  target(3);
  EXPECT_EQ(MountFs(st_), 0);
  // Both attempts and the clean-up are recorded. Afterwards the mount point is gone and the flash
  // project is still the one opened.
  EXPECT_EQ(lines("log/mount.log"),
            (std::vector<std::string>{"mount /dev/sdb1 /disk/usb2 vfat 0x10 iocharset=cp936 refused",
                                      "mount /dev/sdb1 /disk/usb2 vfat 0x11 iocharset=cp936 refused",
                                      "umount /disk/usb2 refused"}));
  EXPECT_FALSE(fs::exists(path("disk/usb2"))) << "the mount point goes again";
  EXPECT_EQ(project(), "flash project");

  fs::remove(path("work/HMI0.hmi"));
  EXPECT_EQ(OpenHmiFile(), -1);
}

// Only a regular file is a project: a FIFO there (which would block the open until someone writes
// to it) or a folder counts as none, on the medium and in the working directory alike.
TEST_F(ServoStorage, AProjectThatIsNoRegularFileIsMissing) {
  const std::string fifo = path("work/HMI0.hmi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // -2 means the call has not returned yet; -1 is already a valid result.
  std::atomic<int> fd{-2};
  // Runs in its own thread, so an open that blocks on the FIFO fails the test after three seconds
  // instead of hanging it.
  std::thread opener([&] { fd = OpenHmiFile(); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (fd == -2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returned = fd != -2;
  // A blocked reader goes on once a writer opens the FIFO; without this the join would never
  // return. `O_NONBLOCK` keeps this open from blocking in turn.
  if (!returned) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked open go on
  opener.join();
  EXPECT_TRUE(returned) << "the open blocked";
  EXPECT_EQ(fd, -1);
  if (fd >= 0) ::close(fd);
  fs::remove(fifo);
  // The same name as a folder, which can be opened for reading but is no project either.
  fs::create_directories(fifo);
  EXPECT_EQ(OpenHmiFile(), -1);
  fs::remove(fifo);
  write("work/HMI0.hmi", "flash project");
  EXPECT_EQ(project(), "flash project");
  // A setup project likewise.
  ASSERT_EQ(::mkfifo(path("work/setup.hmi").c_str(), 0600), 0);
  EXPECT_EQ(open_setup_project(100), -1);
}

TEST_F(ServoStorage, MountPointIsAFolderWithItsSearchBit) {
  partitions(kAll);
  medium("sda1", "usb1 project");
  target(2);
  ASSERT_EQ(MountFs(st_), 1);
  // Unmounting uncovers the folder made for the mount. Without its search bit an ordinary owner
  // could not reach anything below it.
  ASSERT_EQ(board::umount("/disk/usb1"), 0);
  struct stat sb {};
  ASSERT_EQ(stat(path("disk/usb1").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISDIR(sb.st_mode));
  EXPECT_EQ(sb.st_mode & 0777, 0700u);
}

TEST_F(ServoStorage, RemovingStaleMountPointsSparesTheMedia) {
  partitions(kAll);
  medium("part5", "sd project");
  // Three kinds of leftovers are set up: a mounted card, a folder tree with a link leading out,
  // and a bare link to a medium. Links must be removed as links, never followed.
  target(1);
  ASSERT_EQ(MountFs(st_), 1);
  // A leftover mount point with files, and a link in it that leads out of it.
  write("disk/usb1/old/file.txt", "stale");
  write("outside/keep.txt", "keep");
  fs::create_symlink(path("outside"), path("disk/usb1/old/link"));
  fs::create_symlink(path("media/part5"), path("disk/usb2"));

  RmvExDirs();
  // The status is taken without following links, as a link whose target is gone would otherwise
  // pass for removed.
  for (const char* p : {"disk/sd", "disk/usb1", "disk/usb2"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(path(p)))) << p;
  EXPECT_EQ(text("media/part5/HMI0.hmi"), "sd project");
  EXPECT_EQ(text("outside/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(path("disk")));
}

class ServoIdmap : public ServoBoard {
 protected:
  // The content repeats the name; the tests look mainly at which files remain.
  void projects(const std::vector<std::string>& names) const {
    for (const auto& n : names) write("work/" + n, "project " + n);
  }
  bool present(const std::string& rel) const { return fs::exists(fs::symlink_status(path(rel))); }
};

TEST_F(ServoIdmap, Reader) {
  // Text before the first `$` is skipped and leading zeros do not matter. A name ends at a line
  // end, at the next `$` or at `#`, and that character still counts: `$5` is found right after
  // `hundred.hmi`, and `$6` behind the `#` is never reached.
  IdmapReader r("junk$0012,twelve.hmi\r\n$7x,bad$100,hundred.hmi$5,five#$6,six.hmi");
  std::string name;
  EXPECT_EQ(FindSetupName(r, &name), 12);
  EXPECT_EQ(name, "twelve.hmi");
  EXPECT_EQ(FindSetupName(r, &name), 100) << "an entry without a comma is skipped";
  EXPECT_EQ(name, "hundred.hmi");
  EXPECT_EQ(FindSetupName(r, &name), 5);
  EXPECT_EQ(name, "five");
  EXPECT_EQ(FindSetupName(r, &name), -1) << "# ends the list";

  // A number has at most four digits; the fifth stays in the reader for the next call.
  IdmapReader digits("123456,x");
  EXPECT_EQ(GetNo(digits), 1234);
  EXPECT_EQ(digits.get(), '5');
  IdmapReader trailing("$12");
  EXPECT_EQ(FindSetupName(trailing, &name), -1);

  // A `*` after the closing `#` marks a list that has been dealt with.
  EXPECT_EQ(IsNewIdmap(IdmapReader("$1,a\n#")), 1);
  EXPECT_EQ(IsNewIdmap(IdmapReader("$1,a\n#*")), 0);
  for (const char* ok : {"a.hmi", "setup_012.hmi", "x"}) EXPECT_TRUE(IsBareSetupName(ok)) << ok;
  // Refused are the empty name, the two dot names, anything with a slash, and a name of 40
  // characters.
  for (const char* bad : {"", ".", "..", "../x", "/x", "a/b", "0123456789012345678901234567890123456789"})
    EXPECT_FALSE(IsBareSetupName(bad)) << bad;
}

TEST_F(ServoIdmap, KeepsOnlyTheModelsSetupProject) {
  remake(12);
  projects({"s12.hmi", "s13.hmi", "s121.hmi", "s14.hmi"});
  // Entries are compared as numbers: `$0012` is model 12, while 121 only begins with the same
  // digits and is deleted.
  write("work/idmap", "$0012,s12.hmi\n$13,s13.hmi\n$121,s121.hmi\n$14,s14.hmi\n#\n");
  DelOtherHmiFiles(12);
  EXPECT_TRUE(present("work/s12.hmi"));
  for (const char* gone : {"work/s13.hmi", "work/s121.hmi", "work/s14.hmi"})
    EXPECT_FALSE(present(gone)) << gone;
  EXPECT_EQ(text("work/idmap").back(), '*');
  EXPECT_EQ(setup_project_name(12), "s12.hmi");

  // Marked: a later start leaves everything alone.
  projects({"s13.hmi"});
  // The file is back, but the `*` from the first run stops this one before it deletes, and no
  // second mark is added.
  DelOtherHmiFiles(12);
  EXPECT_TRUE(present("work/s13.hmi"));
  EXPECT_EQ(text("work/idmap"), "$0012,s12.hmi\n$13,s13.hmi\n$121,s121.hmi\n$14,s14.hmi\n#\n*");
}

TEST_F(ServoIdmap, ModelMissingDeletesNothingButMarks) {
  remake(50);
  projects({"a.hmi", "b.hmi"});
  // Model 50 stands only behind the `#`, where the list has ended, so it counts as missing. Its
  // setup project is then the default `setup.hmi`.
  write("work/idmap", "$1,a.hmi\n$2,b.hmi\n#\n$50,late.hmi\n");
  DelOtherHmiFiles(50);
  EXPECT_TRUE(present("work/a.hmi"));
  EXPECT_TRUE(present("work/b.hmi"));
  EXPECT_EQ(text("work/idmap").back(), '*');
  EXPECT_EQ(setup_project_name(50), "setup.hmi");
  fs::remove(path("work/idmap"));
  DelOtherHmiFiles(50);  // no idmap: nothing happens
  EXPECT_FALSE(present("work/idmap"));
  EXPECT_EQ(setup_project_name(50), "setup.hmi");
}

TEST_F(ServoIdmap, DeletesOnlyBareNamesOfTheWorkingDirectory) {
  remake(100);
  const std::string forty(40, 'n');
  // The last file is named like the first 31 characters of the 40-character entry. If the name
  // were cut to that length before deletion, this unrelated file would go.
  projects({"mine.hmi", "other.hmi", forty.substr(0, 31)});
  // From the working directory, `../x` leads to this file.
  write("x", "outside the working directory");
  write("etc/passwd", "outside");
  write("work/idmap",
        "$100,mine.hmi\n$1,../x\n$2,/etc/passwd\n$3," + forty + "\n$4,other.hmi\n$5,..\n$6,sub/a.hmi\n#");
  write("work/sub/a.hmi", "in a folder");
  DelOtherHmiFiles(100);
  EXPECT_TRUE(present("work/mine.hmi"));
  EXPECT_FALSE(present("work/other.hmi"));
  EXPECT_TRUE(present("x"));
  EXPECT_TRUE(present("etc/passwd"));
  EXPECT_TRUE(present("work/" + forty.substr(0, 31))) << "never deleted by a cut name";
  EXPECT_TRUE(present("work/sub/a.hmi"));
  EXPECT_TRUE(present("work"));
}

TEST_F(ServoIdmap, ModelsOwnEntryNotBareDeletesNothing) {
  remake(100);
  projects({"a.hmi"});
  // The model is listed, but under a name that cannot be used, so the other model's project must
  // stay as well.
  write("work/idmap", "$100,../x\n$1,a.hmi\n#");
  DelOtherHmiFiles(100);
  EXPECT_TRUE(present("work/a.hmi"));
}

TEST_F(ServoIdmap, SetupProjectIsTheOneGuiOpens) {
  remake(100);
  // 6 + 34 = 40 characters. For opening, the name is cut to 31 and that file is used, whereas
  // deletion leaves a file with such a cut name alone.
  const std::string forty = "setup_" + std::string(34, 'z');
  write("work/idmap", "$99,a.hmi\n$100," + forty + "\n#");
  EXPECT_EQ(setup_project_name(100), forty.substr(0, 31));
  write("work/" + forty.substr(0, 31), "cut");
  int fd = open_setup_project(100);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The file exists one level up, but the name is not bare, so the open is refused.
  write("work/idmap", "$100,../x\n#");
  write("x", "outside");
  EXPECT_EQ(open_setup_project(100), -1);
}

}  // namespace
}  // namespace servo_test
