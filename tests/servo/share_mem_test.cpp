/*
 * Runs the launcher's shared-memory code against real System V objects and a simulated board. The
 * fixture makes a segment and a semaphore before a test body starts; a test then writes a project
 * file, at times changes SRAM or EEPROM bytes too, and has `fill` publish the ports into the
 * segment. Results are read back as decoded records, as raw bytes at fixed offsets, as GPIO levels
 * or log lines, and as console text. Fixed offsets matter because other programs read the same
 * segment, which the last test shows with a spawned reader.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/gpio_sim.h"
#include "servo/board_io.h"
#include "servo/i2c.h"
#include "servo/serial.h"
#include "servo/share_mem.h"
#include "shared/sram_map.h"
#include "tests/servo/servo_fixture.h"
#include "tools/projectbuilder/project_builder.h"

// POSIX leaves the declaration of this variable to the program; `posix_spawn` below hands it on as
// the reader's environment.
extern char** environ;

namespace servo_test {
namespace {

using namespace servo;

// Goes into the project file as its checksum. The operator settings test puts the same value, or
// the value plus one, into SRAM to make the stamps agree or differ.
constexpr uint32_t kStamp = 0x0BADCAFE;

// A record whose settings bytes the launcher only copies: each carries its own pattern.
ComPortRecord port(uint8_t device, uint8_t mode, uint32_t baud = 9600, uint16_t driver = 3) {
  ComPortRecord r;
  r.deviceNo = device;
  r.workingMode = mode;
  r.dataBits = 8;
  r.parity = 2;
  r.baud = baud;
  r.stopBits = 1;
  // Adding the device number makes records of different devices differ here and in the settings
  // below, so a copy taken from the wrong record shows: device 2 gives 0x92 and 0x10101002. The
  // flag is nonzero by default; a test that wants the PC link on a serial port sets it to 0.
  r.slaveFlag = uint8_t(0x90 + device);
  r.driverNo = driver;
  r.setting12 = 0x0C0C0C00u + device;
  r.setting16 = 0x10101000u + device;
  r.setting20 = 0x14141400u + device;
  r.station = int16_t(0x1800 + device);
  r.maxWords = 0x1A00;
  r.maxBits = 0x1C00;
  r.wordGap = 0x1E;
  r.bitGap = 0x1F;
  return r;
}

// Adds the two IPC objects to the base fixture's bare board. Their ids live in `st_`, and the
// base's `release` removes them by those ids, on a remake as well as at the end.
class ServoShareMem : public ServoBoard {
 protected:
  void SetUp() override {
    ServoBoard::SetUp();
    create();
  }
  // Console output is captured and dropped, so the creation messages stay out of the test log.
  void create() {
    testing::internal::CaptureStdout();
    ASSERT_EQ(create_shared_memory(st_), 1);
    ASSERT_EQ(create_semaphore(st_), 1);
    testing::internal::GetCapturedStdout();
  }
  // A remake replaces `st_` as a whole and removes the old objects first, so a test that needs
  // another model has to create the segment and semaphore again before it touches `seg()`.
  void remakeWithSegment(int model) {
    remake(model);
    create();
  }
  // The default datahub port 5020 differs on purpose from 4660, the value published when no
  // project is usable, so the port alone tells which source was taken.
  bool writeProject(const std::vector<ComPortRecord>& ports, const std::string& name = "HMI0.hmi",
                    uint16_t datahub = 5020) const {
    project_builder::Project p;
    p.checksum = int32_t(kStamp);
    p.network.datahubPort = datahub;
    for (const auto& r : ports) p.addPort(r);
    std::string error;
    bool ok = p.writeFile(path("work/" + name), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // init_shared_info_area with its console output.
  std::string fill(int mode) {
    testing::internal::CaptureStdout();
    // A non-fatal check, so the capture is always ended; gtest allows only one stdout capture at a
    // time, and a second start would abort.
    EXPECT_EQ(init_shared_info_area(st_, mode), 1);
    return testing::internal::GetCapturedStdout();
  }
  // Valid only between `create` and the next release, since the segment object is dereferenced
  // unchecked.
  ShareMemSeg& seg() { return *st_.seg; }
  // Returns a copy, so later publishing does not change it. The range must lie inside the segment;
  // nothing here checks it.
  std::vector<uint8_t> bytes(size_t off, size_t n) {
    auto b = seg().bytes();
    return std::vector<uint8_t>(b.begin() + long(off), b.begin() + long(off + n));
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Operator settings of COM0/COM1 in SRAM.
  void sramSettings(int device, uint8_t mode, uint32_t baud, uint8_t data, uint8_t parity,
                    uint8_t stop) const {
    // Each device has its own block, one stride apart: device 1 starts at the base plus one
    // stride.
    const uint32_t base = SramMap::kPortSettings + SramMap::kPortSettingsStride * uint32_t(device);
    // Thirteen 16-bit words, stored low byte first. The baud rate takes two of them, low half
    // first: 38400 becomes 0x9600 and 0. The words from 0x0606 on are patterns that `withSram`
    // expects to find again in the record.
    const uint16_t words[13] = {mode,   uint16_t(baud), uint16_t(baud >> 16),
                                data,   parity,         stop,
                                0x0606, 0x0707,         0x0808,
                                0x0909, 0x0A0A,         0x0B0B,
                                0x0C0C};
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
      b.push_back(uint8_t(w));
      b.push_back(uint8_t(w >> 8));
    }
    setSram(base, b);
  }
  // The record expected once the SRAM words have replaced the project's settings. Paired words
  // join with the first as the low half, so 0x0707 and 0x0808 give 0x08080707. Device number,
  // driver, slave flag, limits and gaps keep the project's values.
  static ComPortRecord withSram(ComPortRecord r, uint8_t mode, uint32_t baud, uint8_t data, uint8_t parity,
                                uint8_t stop) {
    r.workingMode = mode;
    r.baud = baud;
    r.dataBits = data;
    r.parity = parity;
    r.stopBits = stop;
    r.station = 0x0606;
    r.setting12 = 0x08080707;
    r.setting16 = 0x0A0A0909;
    r.setting20 = 0x0C0C0B0B;
    return r;
  }
};

TEST_F(ServoShareMem, CreatedPrivateZeroedWithHeader) {
  shmid_ds ds{};
  ASSERT_EQ(shmctl(st_.shmid, IPC_STAT, &ds), 0);
  // The mask drops the status bits the kernel keeps in the same field, leaving the permissions:
  // owner only.
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_segsz, 21550u);
  // After the total size come pairs of offset and length, each area starting where the one before
  // ends: 36 + 264 = 300, 300 + 20000 = 20300, 20300 + 1250 = 21550. The last area is empty.
  const uint32_t header[9] = {21550, 36, 264, 300, 20000, 20300, 1250, 21550, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(byteio::get_u32le(st_.shmbuff() + 4 * i), header[i]) << i;
  // The nine header words take 36 bytes; all that follows must start as zero.
  const auto rest = bytes(36, ShareMemSeg::kSize - 36);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; }));

  semid_ds sds{};
  ASSERT_EQ(semctl(st_.semid, 0, IPC_STAT, &sds), 0);
  EXPECT_EQ(sds.sem_perm.mode & 0777, 0600u);
  EXPECT_EQ(sds.sem_nsems, 1u);
  EXPECT_EQ(semctl(st_.semid, 0, GETVAL), 1);
}

// The first value does not go when the creator ends, and a holder that is killed gives it back.
TEST_F(ServoShareMem, SemaphoreOutlivesItsCreator) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A state of its own, so the child makes a separate semaphore and leaves the fixture's alone.
    // `P` runs only if the creation succeeded.
    ServoState s;
    int ok = create_semaphore(s) == 1 && ShareMemSem(s.semid).P() == 0;
    int id = ok ? s.semid : -1;
    (void)!::write(fds[1], &id, sizeof id);
    // Leaves without running destructors, exit handlers or the fixture's teardown, which would
    // remove the parent's IPC objects.
    _exit(0);  // ends holding it
  }
  // With the parent's copy of the write end closed, the read below returns 0 instead of blocking
  // if the child dies before it writes.
  close(fds[1]);
  int id = -1;
  ASSERT_EQ(read(fds[0], &id, sizeof id), ssize_t(sizeof id));
  close(fds[0]);
  int status = 0;
  // The kernel gives the semaphore back when the child exits, so the value is read only after the
  // wait. A 1 shows both that the child's take was undone and that the initial value was not.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_GE(id, 0);
  EXPECT_EQ(semctl(id, 0, GETVAL), 1);
  // This id is not in `st_`, so the fixture would not remove it, and a System V semaphore outlives
  // its processes.
  semctl(id, 0, IPC_RMID);
}

TEST_F(ServoShareMem, LocalBitsAndWords) {
  // Bit 9145 is bit 1 of byte 1143 in the bit area, because 1143 * 8 = 9144. Bit 9144 shares that
  // byte, so clearing one must leave the other set.
  SetLB(st_, 9145);
  EXPECT_EQ(ReadLB(st_, 9145), 1);
  EXPECT_EQ(st_.shmbuff()[20300 + 9145 / 8], 1u << (9145 % 8));
  // Another program's bit in the same byte survives.
  st_.shmbuff()[20300 + 9144 / 8] |= 1u << (9144 % 8);
  ClrLB(st_, 9145);
  EXPECT_EQ(ReadLB(st_, 9145), 0);
  EXPECT_EQ(ReadLB(st_, 9144), 1);
  // Words start at offset 300, two bytes each, which puts word 9034 at 18368. A double word takes
  // its low half from the lower number.
  SetLW(st_, 9034, 0x1234);
  SetLW(st_, 9035, 0xABCD);
  EXPECT_EQ(byteio::get_u16le(st_.shmbuff() + 300 + 2 * 9034), 0x1234);
  EXPECT_EQ(Read2LW(st_, 9034), 0xABCD1234u);
}

TEST_F(ServoShareMem, DefaultsWithoutAProject) {
  const std::string out = fill(0);
  EXPECT_NE(out.find("dat file not find!use default instead"), std::string::npos);
  // The port area starts with two little-endian words: 0x1234, which is 4660, and the record count
  // 2. The records follow at 48, 32 bytes apart.
  EXPECT_EQ(bytes(36, 4), (std::vector<uint8_t>{0x34, 0x12, 2, 0}));
  const std::vector<uint8_t> rec0 = {0, 0, 8, 0, 0x80, 0x25, 0, 0, 1, 0, 1,   0, 5,    0, 0, 0,
                                     0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 120, 0, 0xE8, 3, 4, 32};
  std::vector<uint8_t> rec1 = rec0;
  rec1[0] = 1;
  EXPECT_EQ(bytes(48, 32), rec0);
  EXPECT_EQ(bytes(80, 32), rec1);
  // A semaphore left at 0 would block the next program that wants the segment.
  EXPECT_EQ(semctl(st_.semid, 0, GETVAL), 1) << "released";
}

TEST_F(ServoShareMem, BrokenChainIsNoProject) {
  // The links followed here are the ones the launcher needs: offset 20 leads to the segment table,
  // its first entry to the global table, and that one to the network block and, 4 bytes on, to the
  // port table. The port table holds a count, then one link per record.
  ASSERT_TRUE(writeProject({port(0, 0), port(1, 0)}));
  auto f = file("work/HMI0.hmi");
  const uint32_t seg_tab = byteio::get_u32le(f.data() + 20);
  const uint32_t glob = byteio::get_u32le(f.data() + seg_tab);
  const uint32_t table = byteio::get_u32le(f.data() + glob + 4);
  // `at` is the file offset that gets overwritten with `value`. Some values start inside the file
  // but leave too little room: size - 16 leaves 16 bytes for a record, size - 2 only half of a
  // 32-bit count. 0xFFFFFFF0 wraps to a small number if 16 or more is added in 32 bits.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"second record past the end", table + 8, uint32_t(f.size()) + 100},
      {"record ending past the end", table + 4, uint32_t(f.size()) - 16},
      {"count past the end", table, 0xFFFF},
      {"port table past the end", glob + 4, uint32_t(f.size()) - 2},
      {"network past the end", glob, 0xFFFFFFF0u},
      {"segment table past the end", 20, uint32_t(f.size())},
      // Offset 0 means "none": read from the file's start it would publish port 0.
      {"segment table link 0", 20, 0},
      {"global table link 0", seg_tab, 0},
      {"network link 0", glob, 0},
      {"port table link 0", glob + 4, 0},
      {"record link 0", table + 4, 0},
      {"all zero", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the intact file each time, so a case carries only its own damage.
    auto broken = f;
    byteio::put_u32le(broken.data() + c.at, c.value);
    if (std::string(c.what) == "all zero") std::fill(broken.begin(), broken.end(), 0);
    write("work/HMI0.hmi", std::string(broken.begin(), broken.end()));
    const std::string out = fill(0);
    EXPECT_NE(out.find("dat file not find!use default instead"), std::string::npos);
    EXPECT_EQ(seg().datahubPort(), 4660);
    // Nothing of a damaged project is published, not even a first record that is still readable.
    EXPECT_EQ(seg().ports(), default_ports());
  }
}

TEST_F(ServoShareMem, ProjectWithoutADatahubPortPublishesTheDefaultPort) {
  ASSERT_TRUE(writeProject({port(0, 0), port(1, 2)}));
  auto f = file("work/HMI0.hmi");
  const uint32_t glob = byteio::get_u32le(f.data() + byteio::get_u32le(f.data() + 20));
  // Clears the 16-bit port 12 bytes into the network block. Only the port falls back to its
  // default; the records still come from the project.
  byteio::put_u16le(f.data() + byteio::get_u32le(f.data() + glob) + 12, 0);
  write("work/HMI0.hmi", std::string(f.begin(), f.end()));
  fill(0);
  EXPECT_EQ(seg().datahubPort(), 4660);
  EXPECT_EQ(seg().ports(), (std::vector<ComPortRecord>{port(0, 0), port(1, 2)}));
}

TEST_F(ServoShareMem, PcLinkRecordInTheMiddleIsLeftOutAndTheRestCompacted) {
  ComPortRecord pc = port(2, ComPortRecord::kModePcLink);
  pc.slaveFlag = 0;  // the PC link runs on this serial port
  ASSERT_TRUE(writeProject({port(0, 0), pc, port(1, 2), port(4, 0x10)}));
  // Word 0 lies right behind the port area, so a clear or copy that runs too far would destroy it.
  SetLW(st_, 0, 0xBEEF);
  const std::string out = fill(0);
  EXPECT_EQ(seg().datahubPort(), 5020);
  EXPECT_EQ(seg().storedPortCount(), 3);
  EXPECT_EQ(seg().ports(), (std::vector<ComPortRecord>{port(0, 0), port(1, 2), port(4, 0x10)}));
  // Three records are stored, so slots 3 to 6 of the seven must be zero.
  EXPECT_EQ(bytes(48 + 3 * 32, 4 * 32), std::vector<uint8_t>(128, 0)) << "no stale slots";
  EXPECT_EQ(st_.IsSerialCom, 1);
  EXPECT_EQ(st_.loop_usleep_time, kLoopBusyUsec);
  EXPECT_NE(out.find("working_mode:2, baud:9600"), std::string::npos);
  EXPECT_NE(out.find("#Servo: release semop"), std::string::npos);
  EXPECT_EQ(seg().lw(0), 0xBEEF);
}

TEST_F(ServoShareMem, PcLinkOverEthernetKeepsTheLoopIdle) {
  // Same kind of record, but with a nonzero slave flag: it is still left out of the list, yet no
  // serial link is noted and the loop keeps its idle time.
  ComPortRecord pc = port(2, ComPortRecord::kModePcLink);
  pc.slaveFlag = 1;
  ASSERT_TRUE(writeProject({pc, port(0, 0)}));
  fill(0);
  EXPECT_EQ(seg().ports(), std::vector<ComPortRecord>{port(0, 0)});
  EXPECT_EQ(st_.IsSerialCom, 0);
  EXPECT_EQ(st_.loop_usleep_time, kLoopIdleUsec);
}

TEST_F(ServoShareMem, AtMostSevenRecordsAndLw0Untouched) {
  // The port area ends at 300. A 12-byte head and seven 32-byte records reach from 36 to 272,
  // which leaves 28 bytes; an eighth record would end at 304 and overwrite words 0 and 1.
  std::vector<ComPortRecord> nine;
  for (uint8_t i = 0; i < 9; ++i) nine.push_back(port(uint8_t(6 + i), 0x10, 1000u * i));
  ASSERT_TRUE(writeProject(nine));
  for (int n = 0; n < 4; ++n) SetLW(st_, n, uint16_t(0xA000 + n));
  const std::string out = fill(0);
  EXPECT_EQ(seg().storedPortCount(), 7);
  // The count is a little-endian word at 38, so its low byte alone gives the same number.
  EXPECT_EQ(st_.shmbuff()[38], 7) << "a one-byte reader agrees";
  EXPECT_EQ(seg().ports(), std::vector<ComPortRecord>(nine.begin(), nine.begin() + 7));
  // Once for each of the two records that did not fit.
  EXPECT_EQ(count(out, "cut"), 2u);
  EXPECT_EQ(bytes(272, 28), std::vector<uint8_t>(28, 0));
  for (int n = 0; n < 4; ++n) EXPECT_EQ(seg().lw(n), 0xA000 + n);
}

TEST_F(ServoShareMem, OperatorSettingsFromSram) {
  sramSettings(0, 1, 19200, 7, 1, 2);
  sramSettings(1, 2, 38400, 8, 0, 1);
  // Only the first two records may take SRAM settings. The third belongs to device 2, and the
  // fourth keeps its own although its device is 0, because of its mode.
  const std::vector<ComPortRecord> project = {port(0, 0), port(1, 0), port(2, 0, 9600, 0xFFFF),
                                              port(0, ComPortRecord::kModeFixedLine)};
  const std::vector<ComPortRecord> from_sram = {withSram(port(0, 0), 1, 19200, 7, 1, 2),
                                                withSram(port(1, 0), 2, 38400, 8, 0, 1), project[2],
                                                project[3]};
  // Settings are taken if the stamps agree or a setup project is loaded. The listed hardware ids
  // 32, 35, 230, 231 and 0xFFFF rule them out regardless, even in setup mode as with 35; 36 is
  // allowed again.
  struct Case {
    const char* what;
    uint32_t sram_stamp;
    int mode;
    uint16_t hardware_id;
    bool taken;
  } cases[] = {
      {"stamp equal", kStamp, 0, 1, true},        {"stamp differs", kStamp + 1, 0, 1, false},
      {"setup project", kStamp + 1, 1, 1, true},  {"hardware id 32", kStamp, 0, 32, false},
      {"hardware id 35", kStamp, 1, 35, false},   {"hardware id 230", kStamp, 0, 230, false},
      {"hardware id 231", kStamp, 0, 231, false}, {"hardware id 0xFFFF", kStamp, 0, 0xFFFF, false},
      {"hardware id 36", kStamp, 0, 36, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeProject(project, c.mode == 1 ? "setup.hmi" : "HMI0.hmi"));
    setSram32(SramMap::kProjectStamp, c.sram_stamp);
    byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kHardwareId, c.hardware_id);
    const std::string out = fill(c.mode);
    EXPECT_EQ(seg().ports(), c.taken ? from_sram : project);
    EXPECT_EQ(count(out, "#Servo: load comminfo from sram!"), c.taken ? 2u : 0u);
    // Both names are removed, so the next case cannot pick up a project left by this one.
    std::filesystem::remove(path("work/setup.hmi"));
    std::filesystem::remove(path("work/HMI0.hmi"));
  }
}

TEST_F(ServoShareMem, SetupModeReadsTheProjectGuiRuns) {
  remakeWithSegment(100);
  ASSERT_TRUE(writeProject({port(4, 0x10)}, "setup.hmi", 1111));
  ASSERT_TRUE(writeProject({port(5, 0x10)}, "s100.hmi", 2222));
  fill(1);
  EXPECT_EQ(seg().datahubPort(), 1111);
  // Once an idmap names a file for model 100, that file is read instead of `setup.hmi`; the two
  // datahub ports tell them apart.
  write("work/idmap", "$100,s100.hmi\n#");
  fill(1);
  EXPECT_EQ(seg().datahubPort(), 2222);
  EXPECT_EQ(seg().ports(), std::vector<ComPortRecord>{port(5, 0x10)});
}

// COM0 then COM1 lines follow their records; with the swap word COM0 follows record 1, COM1 record 0.
TEST_F(ServoShareMem, LineDriversAndComSwap) {
  remakeWithSegment(95);  // COM0 lines 103, 51; COM1 lines 98, 100
  ASSERT_TRUE(writeProject({port(0, 1), port(1, 2)}));
  // COM0's two lines first, then COM1's. Mode 1 shows as 0, 1 and mode 2 as 0, 0, so exchanging
  // the records exchanges the pairs.
  auto levels = [] {
    using board::sim::gpio_line_level;
    return std::vector<int>{*gpio_line_level(0, 103), *gpio_line_level(0, 51), *gpio_line_level(0, 98),
                            *gpio_line_level(0, 100)};
  };
  fill(0);
  EXPECT_EQ(levels(), (std::vector<int>{0, 1, 0, 0}));  // COM0 RS-422, COM1 RS-485
  setSramWord(SramMap::kComSwapWord, 1);
  fill(0);
  EXPECT_EQ(levels(), (std::vector<int>{0, 0, 0, 1}));  // COM0 RS-485, COM1 RS-422
  EXPECT_EQ(seg().ports(), (std::vector<ComPortRecord>{port(0, 1), port(1, 2)}))
      << "records stay as they are";
}

TEST_F(ServoShareMem, FourSerialRecordsProgramTheExtensionUart) {
  auto mcrWrites = [&] {
    std::vector<std::string> out;
    // The log is the outer loop, so matches come out in the order they were written and the
    // comparison below checks the sequence too.
    for (const auto& l : lines("log/gpio.log"))
      for (int off : {8, 40, 24, 56}) {
        char want[32];
        snprintf(want, sizeof want, "word 0x%08x ", 0x08000000u + unsigned(off));
        if (l.rfind(want, 0) == 0) out.push_back(l);
      }
    return out;
  };
  ASSERT_TRUE(writeProject({port(0, 0), port(1, 0), port(3, 1), port(5, 2)}));
  clearLog("gpio.log");
  fill(0);
  EXPECT_EQ(mcrWrites(),
            (std::vector<std::string>{"word 0x08000008 0x00000080", "word 0x08000028 0x00000082",
                                      "word 0x08000018 0x00000080", "word 0x08000038 0x00000082"}));
  // Mode 0x10 does not count as serial, so the fourth record no longer brings the total to four.
  ASSERT_TRUE(writeProject({port(0, 0), port(1, 0), port(3, 1), port(5, 0x10)}));
  clearLog("gpio.log");
  fill(0);
  EXPECT_TRUE(mcrWrites().empty()) << "three serial records leave the chip alone";
}

TEST_F(ServoShareMem, PlcOnThePcLinkPortClosesIt) {
  for (uint16_t driver : {uint16_t(0xFFFF), uint16_t(7)}) {
    SCOPED_TRACE(driver);
    // The write end of a pipe plays the open PC link port.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    st_.pc_com_fd = fds[1];
    ASSERT_TRUE(writeProject({port(2, 0, 9600, driver)}));
    fill(0);
    if (driver == 0xFFFF) {
      EXPECT_EQ(st_.pc_com_fd, fds[1]);
      close(fds[1]);
      // Already closed here; left in the state, the number would be closed a second time by
      // `release`.
      st_.pc_com_fd = -1;
    } else {
      EXPECT_EQ(st_.pc_com_fd, -1);
      EXPECT_EQ(fcntl(fds[1], F_GETFD), -1) << "closed";
    }
  }
}

TEST_F(ServoShareMem, PublishPortsForThePcsPortSettings) {
  remakeWithSegment(95);
  std::vector<ComPortRecord> recs = {port(2, ComPortRecord::kModePcLink), port(1, 2), port(0, 0)};
  EXPECT_EQ(publish_ports(st_, 7000, recs), 2);
  EXPECT_EQ(seg().datahubPort(), 7000);
  EXPECT_EQ(seg().ports(), (std::vector<ComPortRecord>{port(1, 2), port(0, 0)}));
  EXPECT_EQ(board::sim::gpio_line_level(0, 98), 0);
  EXPECT_EQ(board::sim::gpio_line_level(0, 103), 1);
}

// The launcher's start: EEPROM into SRAM, segment and semaphore, ports published; another process
// attaches by id and reads what datahub reads.
TEST_F(ServoShareMem, SecondProcessReadsThePublishedPorts) {
  // Drops the segment made by `SetUp`, so the steps can run in the launcher's order.
  remake(100);
  ASSERT_EQ(get_ee_shadow(st_, 1), 1);
  // Zeroed first, so the comparison can succeed only through the copy.
  setSram(0, std::vector<uint8_t>(256, 0));
  ASSERT_EQ(ee_shadow_to_sram(st_), 1);
  EXPECT_EQ(sram(0, 256), file("dev/eeprom"));
  create();
  const std::vector<ComPortRecord> recs = {port(0, 0), port(1, 1), port(7, 0x10)};
  ASSERT_TRUE(writeProject(recs, "HMI0.hmi", 6001));
  fill(0);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  // Named variables, because `argv` points into these strings until the spawn.
  const std::string shmid = std::to_string(st_.shmid), semid = std::to_string(st_.semid);
  char* argv[] = {const_cast<char*>(SERVO_PORT_READER), const_cast<char*>(shmid.c_str()),
                  const_cast<char*>(semid.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, SERVO_PORT_READER, &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The read loop ends only when no write end is open any more, the parent's included.
  close(out[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The reader's expected text: the nine header values, port and count, then one line per record
  // with its encoded bytes in hex.
  std::string want = "header 21550 36 264 300 20000 20300 1250 21550 0\nport 6001\ncount 3\n";
  for (const auto& r : recs) {
    want += "record";
    char hex[4];
    for (uint8_t b : r.encode()) {
      snprintf(hex, sizeof hex, " %02x", b);
      want += hex;
    }
    want += "\n";
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace servo_test
