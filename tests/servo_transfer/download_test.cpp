// Downloads on the launcher's state: what 16, 17 and 18 answer, what lands in the working directory
// or on a medium, and what a failed transfer leaves (nothing new, the old file, no temporary).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/storage.h"
#include "servo/board_io.h"
#include "servo/fb.h"
#include "servo/screens.h"
#include "shared/pclink_word.h"
#include "shared/sram_map.h"
#include "tests/servo_transfer/transfer_fixture.h"

namespace servo_transfer_test {
namespace {

using namespace servo;

TEST_F(Transfer, ARepeatedPacketIsStoredOnceAndAnsweredEachTime) {
  const Bytes file = pattern(10 * 100);
  ASSERT_EQ(run(startFrame("data.bin", uint32_t(file.size()), 12)), std::vector{standard(16, 1)});
  for (uint16_t p = 1; p <= 10; ++p) {
    const Bytes piece(file.begin() + (p - 1) * 100, file.begin() + p * 100);
    EXPECT_EQ(run(numbered(17, p, piece)), std::vector{transfer(17, p, 1)});
    // Packet 5 again, and then an older one: answered, not stored.
    if (p == 5) {
      EXPECT_EQ(run(numbered(17, 5, piece)), std::vector{transfer(17, 5, 1)});
    }
    if (p == 7) {
      EXPECT_EQ(run(numbered(17, 3, Bytes(100, 0xEE))), std::vector{transfer(17, 3, 1)});
    }
  }
  const auto end = run(endFrame(11, byteSum32(file)));
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), transfer(18, 11, 1));
  EXPECT_EQ(workBytes("data.bin"), file);
}

TEST_F(Transfer, TwoWholeBlocksGiveThreeProgressAnswersAndARepeatedEndDoesNothing) {
  const Bytes file = pattern(32768);
  const Run r = download("font_2.ttf", file);
  EXPECT_EQ(r.start, std::vector{standard(16, 1)});
  const uint16_t last = uint16_t(r.data.size() + 1);
  EXPECT_EQ(r.end, (std::vector{transfer(18, last, 2), progress(2, 0), progress(2, 1), progress(2, 2),
                                transfer(18, last, 1)}));
  EXPECT_EQ(workBytes("font_2.ttf"), file);
  EXPECT_TRUE(temporaries().empty());
  EXPECT_NE(console_.find("send ok"), std::string::npos);
  EXPECT_TRUE(link_.repeatArmed()) << "the final answer is repeated until the PC speaks";

  // The end again: no answer, no write.
  fs::remove(path("work/font_2.ttf"));
  EXPECT_TRUE(run(endFrame(last, byteSum32(file))).empty());
  EXPECT_FALSE(fs::exists(path("work/font_2.ttf")));
  // A file below two blocks writes its remainder alone.
  const Run small = download("font_3.ttf", pattern(16385));
  ASSERT_EQ(small.end.size(), 4u);
  EXPECT_EQ(small.end[1], progress(1, 0));
  EXPECT_EQ(small.end[2], progress(1, 1));
}

TEST_F(Transfer, AWrongSumWritesNothingAndLeavesTheLoadTarget) {
  write("work/HMI0.hmi", "old project");
  insertMedium("sda1", "   8     1    3915744 sda1\n");
  for (const std::string name : {"HMI0.hmi", "/disk/usb1/HMI0.hmi"}) {
    const Bytes file = pattern(5000);
    const Run r = download(name, file, 4000, kLinkUdp, byteSum32(file) + 1);
    ASSERT_EQ(r.start, std::vector{standard(16, 1)}) << name;
    EXPECT_EQ(r.end, std::vector{transfer(18, 3, 240)}) << name;
    EXPECT_EQ(sramWord(SramMap::kProjectMedium), 0) << name;
  }
  EXPECT_EQ(workFile("HMI0.hmi"), "old project");
  EXPECT_FALSE(fs::exists(path("media/sda1/HMI0.hmi")));
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(Transfer, NamesAreBareOrAMediumsProject) {
  struct Case {
    std::string name;
    int status;
  } cases[] = {
      {"HMI0.hmi", 1},
      {"gui", 1},
      {"drv_p3.so", 1},
      {"a-b_c.9", 1},
      {std::string(20, 'n'), 1},
      {std::string(21, 'n'), 240},
      {"/etc/init.d/rcS", 240},
      {"../x", 240},
      {"a/b", 240},
      {".", 240},
      {"..", 240},
      {"", 240},
      {"x y", 240},
      {"sdHMI0.hmi", 240},  // would choose the SD card and write elsewhere
      {"usb1HMI0.hmi", 240},
      {"/disk/sd/HMI0.hmi", 240},  // no card
      {"/disk/usb1/HMI0.hmi", 240},
      {"/disk/usb1/../../x", 240},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(startFrame(c.name, 10, 3)), std::vector{standard(16, uint8_t(c.status))}) << c.name;
  // A zero byte ends the name.
  EXPECT_EQ(run(startFrame(std::string("ok.txt\0../../x", 14), 10, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(st_.download.up_down_load_filename, "ok.txt");
}

TEST_F(Transfer, AProjectForAUsbDiskGoesThereAndBecomesTheLoadTarget) {
  const Bytes file = pattern(9000, 3);
  EXPECT_FALSE(downloaded("/disk/usb1/HMI0.hmi", file)) << "no disk";
  insertMedium("sda1", "   8     1    3915744 sda1\n");
  ASSERT_TRUE(downloaded("/disk/usb1/HMI0.hmi", file));
  EXPECT_EQ(file, this->file("media/sda1/HMI0.hmi"));
  EXPECT_FALSE(fs::exists(path("work/HMI0.hmi")));
  EXPECT_EQ(sramWord(SramMap::kProjectMedium), 2);
  EXPECT_NE(text("log/mount.log").find("mount /dev/sda1 /disk/usb1 vfat"), std::string::npos);
  // Back to flash.
  ASSERT_TRUE(downloaded("HMI0.hmi", file));
  EXPECT_EQ(sramWord(SramMap::kProjectMedium), 0);
}

TEST_F(Transfer, TheUserFileSystemMustHoldTheFile) {
  write("work/HMI0.hmi", std::string(3000, 'p'));
  write("dev/mtd3.statfs", "100 2 4096\n");  // 8192 bytes free
  for (const char* partition : {"/dev/mtd3", "/dev/mtdblock3"}) {
    board::FsFigures f;
    ASSERT_EQ(board::statfs(partition, &f), 0) << partition;
    EXPECT_EQ(f.blocks * 10 + f.free, 1002u);
    EXPECT_EQ(f.bsize, 4096u);
  }
  struct Case {
    std::string name;
    uint32_t size;
    int status;
  } cases[] = {
      {"HMI0.hmi", 8192 + 3000 - 1, 1},  // the present project makes room
      {"HMI0.hmi", 8192 + 3000, 240},   {"other.bin", 8191, 1}, {"other.bin", 8192, 240},
      {"big.pkg", 0xFFFFFFFF, 240},     {"gui", 9000, 240},
  };
  for (const Case& c : cases) {
    const uint16_t count = uint16_t(std::min<uint64_t>(0xFFFF, c.size / 4000 + 3));
    EXPECT_EQ(run(startFrame(c.name, c.size, count)), std::vector{standard(16, uint8_t(c.status))})
        << c.name << " " << c.size;
  }
}

// The packet count only drives the bar: a count small for the size is taken as given (the space,
// the memory and the medium are the only reasons to refuse a start), and data packets past it are
// stored as long as they stay within the announced size.
TEST_F(Transfer, ASmallPacketCountIsTakenAsGivenAndTheSizeStillHoldsTheData) {
  for (uint16_t count : {0, 1, 2, 8})
    EXPECT_EQ(run(startFrame("small.bin", 32768, count)), std::vector{standard(16, 1)}) << count;
  const Bytes file = pattern(32768, 5);
  ASSERT_EQ(run(startFrame("small.bin", uint32_t(file.size()), 8)), std::vector{standard(16, 1)});
  for (uint16_t p = 1; p <= 8; ++p) {
    const Bytes piece(file.begin() + (p - 1) * 4096, file.begin() + p * 4096);
    EXPECT_EQ(run(numbered(17, p, piece)), std::vector{transfer(17, p, 1)}) << p;
  }
  EXPECT_EQ(run(numbered(17, 9, Bytes(1, 0x77))), std::vector{transfer(17, 9, 240)}) << "past the size";
  const auto end = run(endFrame(9, byteSum32(file)));
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), transfer(18, 9, 1));
  EXPECT_EQ(workBytes("small.bin"), file);
}

// What cut transfers left (the file being written when servo stopped) goes before the next
// download, in the folder that download writes to; other files and folders stay.
TEST_F(Transfer, StaleTemporariesGoBeforeEachDownload) {
  write("work/.download.Xy12Ab", "cut");
  write("work/.download.notes/keep", "a folder");
  write("work/.downloaded.txt", "not a temporary");
  ASSERT_EQ(::symlink(path("work/.downloaded.txt").c_str(), path("work/.download.Zz99Zz").c_str()), 0);
  insertMedium("sda1", "   8     1    3915744 sda1\n");
  write("media/sda1/.download.Qq77Qq", "cut on the disk");
  ASSERT_TRUE(downloaded("data.bin", pattern(100)));
  std::vector<std::string> left = temporaries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{path("work/.download.notes"), path("work/.downloaded.txt")}));
  EXPECT_EQ(workFile(".downloaded.txt"), "not a temporary") << "the link went, not what it names";
  EXPECT_TRUE(fs::exists(path("media/sda1/.download.Qq77Qq"))) << "another folder";
  ASSERT_TRUE(downloaded("/disk/usb1/HMI0.hmi", pattern(100)));
  EXPECT_FALSE(fs::exists(path("media/sda1/.download.Qq77Qq")));
  EXPECT_NE(console_.find(".download.Xy12Ab left by a cut transfer, removed"), std::string::npos);
}

TEST_F(Transfer, DataNeedAnOpenTransferAndStopAtTheAnnouncedSize) {
  EXPECT_EQ(run(numbered(17, 1, Bytes(10, 1))), std::vector{transfer(17, 1, 241)});
  EXPECT_EQ(run(endFrame(2, 10)), std::vector{transfer(18, 2, 241)});
  ASSERT_EQ(run(startFrame("ten.bin", 10, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(numbered(17, 1, Bytes(11, 1))), std::vector{transfer(17, 1, 240)}) << "past the size";
  EXPECT_EQ(run(numbered(17, 1, Bytes(6, 1))), std::vector{transfer(17, 1, 1)}) << "not taken as received";
  EXPECT_EQ(run(numbered(17, 2, Bytes(5, 1))), std::vector{transfer(17, 2, 240)});
  // Short of its size: refused like a wrong sum, whatever the sum says.
  EXPECT_EQ(run(endFrame(3, 6)), std::vector{transfer(18, 3, 240)});
  EXPECT_FALSE(fs::exists(path("work/ten.bin")));

  // The end of a session frees an unfinished transfer.
  ASSERT_EQ(run(startFrame("ten.bin", 10, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(pclink::frame(69)), std::vector{standard(69, 1)});
  EXPECT_EQ(run(numbered(17, 1, Bytes(10, 1))), std::vector{transfer(17, 1, 241)});
  // A new start drops what the last one collected.
  ASSERT_EQ(run(startFrame("a.bin", 10, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(numbered(17, 1, Bytes(10, 1))), std::vector{transfer(17, 1, 1)});
  ASSERT_EQ(run(startFrame("b.bin", 3, 3)), std::vector{standard(16, 1)});
  EXPECT_EQ(run(numbered(17, 1, Bytes{7, 8, 9})), std::vector{transfer(17, 1, 1)});
  EXPECT_EQ(run(endFrame(2, 24)).back(), transfer(18, 2, 1));
  EXPECT_EQ(workBytes("b.bin"), (Bytes{7, 8, 9}));
  EXPECT_FALSE(fs::exists(path("work/a.bin")));
}

TEST_F(Transfer, ProgramsGetTheirSearchBitsAndOtherFilesNot) {
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"gui", 0755},        {"datahub", 0755},   {"servo", 0755},      {"servo.bak", 0755},
               {"pixrelay", 0755},   {"drv_p0.so", 0755}, {"macro_3.so", 0755}, {"HMI0.hmi", 0644},
               {"font_1.ttf", 0644}, {"guide.txt", 0644}, {"gui.cfg", 0644}};
  for (const Case& c : cases) {
    ASSERT_TRUE(downloaded(c.name, pattern(100))) << c.name;
    struct stat s {};
    ASSERT_EQ(::stat(path(std::string("work/") + c.name).c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, c.mode) << c.name;
  }
}

TEST_F(Transfer, APanelThatKeepsItsProgramsAcknowledgesAndWritesNothingUntilAllowed) {
  remakeFor(27);
  // The download handshake of model 27 disallows both programs.
  run(pclink::handshakeRequest(1, 2, kDefaultPcLinkWord));
  ASSERT_EQ(st_.IsWriteGui + st_.IsWriteServo, 0);
  for (const char* name : {"gui", "servo.bak"}) {
    const Run r = download(name, pattern(500));
    EXPECT_EQ(r.end, std::vector{transfer(18, 0, 1)}) << name;
    EXPECT_FALSE(fs::exists(path(std::string("work/") + name))) << name;
  }
  EXPECT_NE(console_.find("gui not written"), std::string::npos);
  EXPECT_EQ(run(pclink::frame(65)), std::vector{standard(65, 1)});
  EXPECT_TRUE(downloaded("gui", pattern(500)));
  EXPECT_EQ(workBytes("gui"), pattern(500));
}

TEST_F(Transfer, APackageGoesToTheLoaderInMemory) {
  const Bytes pkg = pattern(20000, 9);
  const Run r = download("new.PKG", pkg);
  EXPECT_EQ(r.end, std::vector{transfer(18, 0, 1)});
  EXPECT_EQ(st_.main_status, MAIN_LDPRJ);
  EXPECT_EQ(st_.HmiNo, 0);
  ASSERT_EQ(st_.package.kind, PackageSource::Kind::kMemory);
  ASSERT_TRUE(st_.package.mem);
  EXPECT_EQ(st_.package.mem->position, 0u);
  EXPECT_EQ(Bytes(st_.package.mem->data.get(), st_.package.mem->data.get() + st_.package.mem->size), pkg);
  EXPECT_FALSE(fs::exists(path("work/new.PKG")));
}

// A write that the file-size limit cuts short, in a child so that the limit stays there.
TEST_F(Transfer, AWriteCutShortKeepsTheOldFileAndLeavesNoTemporary) {
  write("work/datahub", "the old datahub");
  const Bytes file = pattern(40000);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    rlimit limit{20000, 20000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Run r = download("datahub", file);
    // The first block fits under the limit, the second does not.
    const bool ok = r.start == std::vector{standard(16, 1)} &&
                    r.end == std::vector{transfer(18, 11, 2), progress(2, 0), transfer(18, 11, 242)} &&
                    console_.find("Write flash error,send 0x12-f2 package") != std::string::npos;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the answers of the cut write";
  EXPECT_EQ(workFile("datahub"), "the old datahub");
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(Transfer, TheBarFollowsTheTransferWhileGuiIsStopped) {
  ASSERT_TRUE(fb_open(st_.fb));
  set_progress_bar_geometry(st_);
  const int left = st_.bar_left, top = st_.bar_top, w = st_.bar_width, h = st_.bar_height;
  auto pixel = [&](int x, int y) {
    const size_t at = st_.fb.offset + size_t(y) * st_.fb.line_length + size_t(x) * 2;
    return uint16_t(st_.fb.map[at] | st_.fb.map[at + 1] << 8);
  };
  const Bytes file = pattern(8 * 1000);
  ASSERT_EQ(run(startFrame("bar.bin", uint32_t(file.size()), 10)), std::vector{standard(16, 1)});
  EXPECT_EQ(pixel(left, top), kBlack);
  EXPECT_EQ(pixel(left + 1, top + h / 2), kWhite) << "empty";
  for (uint16_t p = 1; p <= 4; ++p)
    run(numbered(17, p, Bytes(file.begin() + (p - 1) * 1000, file.begin() + p * 1000)));
  // Packet 4 of 8 data packets: half of the inside.
  const int fill = 4 * (w - 2) / 8 + left;
  EXPECT_EQ(pixel(fill, top + h / 2), kBlack);
  EXPECT_EQ(pixel(fill + 2, top + h / 2), kWhite);
  fb_release(st_.fb);
}

}  // namespace
}  // namespace servo_transfer_test
