// The real servo on a simulated board: it starts the real datahub and a stand-in gui, brings back a
// gui whose heartbeat stops, boots in the mode its keys and SRAM choose, and leaves nothing behind
// when it is told to end.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/gpio_sim.h"
#include "shared/byteio.h"
#include "shared/panel_models.h"
#include "shared/regpack.h"
#include "shared/sharemem.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "tests/datahub_integration/datahub_run.h"
#include "tests/servo_program/servo_run.h"
#include "tests/support/finger.h"
#include "tests/support/launcher_fixture.h"
#include "tests/support/netns.h"
#include "tools/board/board_tool.h"
#include "tools/projectbuilder/project_builder.h"

namespace servo_program_test {
namespace {

using test_support::kSkewedMap;
using test_support::Point;
using test_support::RawMap;
using test_support::VirtualFinger;

// Follows one gui through its life: the launch, its pid in the shared segment, one request through
// the real datahub, a frozen heartbeat and the replacement. The programs' own pids and launch
// lines are compared with servo's console, so neither side is taken at its word alone.
TEST_F(ServoRun, LaunchesDatahubAndGuiAndBringsBackAHungGui) {
  makeBoard(100);
  const uint16_t port = writeProject();
  install(DATAHUB_PROGRAM, "datahub");
  install(STANDIN_PROGRAM, "gui");
  startServo();
  ASSERT_TRUE(consoleHas("Launch datahub & gui", 10s)) << console();

  // The test attaches to the same segment as the programs and polls it live. seg works on the
  // bytes of att, so att has to stay attached as long as seg is used.
  auto att = ShareMemAttach::attach(shmid_);
  ASSERT_TRUE(att);
  auto seg = ShareMemSeg::open(att->bytes());
  ASSERT_TRUE(seg);
  // A pid slot reads 0 until its program has started and written itself in, so both must be
  // non-zero before the pids are compared with anything.
  ASSERT_TRUE(waitFor([&] { return seg->guiPid() != 0 && seg->datahubPid() != 0; }, 10s)) << console();
  const pid_t gui = pid_t(seg->guiPid()), datahub = pid_t(seg->datahubPid());
  EXPECT_NE(console().find("./datahub started, pid=" + std::to_string(datahub)), std::string::npos)
      << console();
  // The test installs no pixrelay. Its failed start must be reported but must not hold up the gui,
  // whose launch line is checked next.
  EXPECT_NE(console().find("./pixrelay: cannot start"), std::string::npos);
  EXPECT_NE(
      console().find("launch gui " + std::to_string(shmid_) + "," + std::to_string(semid_) + ", sysRet = 0"),
      std::string::npos);
  ASSERT_TRUE(waitFor([&] { return launchesOf("gui").size() == 1; }, 5s));
  const Launch first = launchesOf("gui")[0];
  EXPECT_EQ(first.mode, 0);
  EXPECT_EQ(first.shmid, shmid_);
  EXPECT_EQ(first.semid, semid_);
  EXPECT_EQ(first.pid, gui);
  for (const char* fifo : {"/fifo.1", "/fifo.2"}) {
    struct stat s {};
    EXPECT_TRUE(::stat((board_.workDir() + fifo).c_str(), &s) == 0 && S_ISFIFO(s.st_mode)) << fifo;
  }
  EXPECT_EQ(seg->datahubPort(), port);

  // datahub serves the published port.
  datahub_it::Client client;
  ASSERT_TRUE(client.connect(port, 10s));
  // writeProject leaves port 0 without a driver, so the request asks only for the registration to
  // be acknowledged and not for a device's value.
  VRegAddr a;
  a.devicePort = 0;
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = 3;
  a.address = 100;
  a.count = 1;
  auto answer =
      client.ask(regpack::encodeRequest(regpack::Request::list(regpack::REG_REGISTER, std::vector{a})));
  ASSERT_TRUE(answer) << console();
  EXPECT_EQ(*answer, regpack::encodeAnswer(regpack::Answer::ack(regpack::REG_REGISTER)));
  client.close();

  // A heartbeat that stops brings a new gui in mode 0.
  ASSERT_EQ(::kill(gui, SIGUSR1), 0);
  // The watchdog compares more than 4 s apart, and the first comparison after the freeze may still
  // see beats made before it. Detection can therefore take two comparisons, a little over 8 s,
  // which the 12 s cover.
  EXPECT_TRUE(consoleHas("\npid=" + std::to_string(gui) + "\n", 12s)) << console();
  ASSERT_TRUE(waitFor([&] { return launchesOf("gui").size() == 2; }, 5s)) << console();
  const Launch second = launchesOf("gui")[1];
  EXPECT_EQ(second.mode, 0);
  EXPECT_NE(second.pid, gui);
  EXPECT_TRUE(waitFor([&] { return gone(gui); }, 3s));
  EXPECT_TRUE(waitFor([&] { return seg->guiPid() == uint32_t(second.pid); }, 3s));
  // Only the gui is replaced. Had datahub been restarted as well, its clients would have lost
  // their connections.
  EXPECT_FALSE(gone(datahub)) << "datahub keeps running";

  // The segment goes away only when its last attachment does. If the test stayed attached, the
  // check that the segment is removed would fail, so the view is dropped first and then the
  // attachment.
  seg.reset();
  att.reset();
  endAndCheckNothingLeft({datahub, second.pid});
}

// A closed terminal sends SIGHUP to the run command, and SIGQUIT is the terminal's other stop key:
// either ends servo as SIGTERM does, with its programs, segment and semaphore.
TEST_F(ServoRun, HangUpAndQuitEndServoAsTerminateDoes) {
  for (int sig : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    makeBoard(100);
    writeProject();
    install(STANDIN_PROGRAM, "datahub");
    install(STANDIN_PROGRAM, "gui");
    startServo();
    // The pids are taken from element 0 of each list below, so both lists must be non-empty first.
    ASSERT_TRUE(waitFor([&] { return !launchesOf("gui").empty() && !launchesOf("datahub").empty(); }, 15s))
        << console();
    // The check wants a normal exit with status 0. A servo killed by the signal's default action
    // would fail it even if nothing were left behind.
    endAndCheckNothingLeft({launchesOf("gui")[0].pid, launchesOf("datahub")[0].pid}, sig);
  }
}

// An SRAM file shorter than the model's SRAM (a battery that lost its charge) is reported and grown
// with zeros to the model's size before anything is written to it, so the recipe words at its end
// work through datahub.
TEST_F(ServoRun, ShortSramIsReportedAndExtendedToTheModelsSize) {
  makeBoard(100);
  const uint16_t port = writeProject();
  install(DATAHUB_PROGRAM, "datahub");
  install(STANDIN_PROGRAM, "gui");
  // The file is cut before servo starts, because the size is looked at during the boot.
  fs::resize_file(board_.path("dev/sram-mmap"), 40);
  startServo();
  const uint32_t size = panel::sramSize(100);
  ASSERT_TRUE(
      consoleHas("SRAM holds 40 bytes, model 100 has " + std::to_string(size) + ": extended with zeros", 10s))
      << console();
  ASSERT_TRUE(consoleHas("Launch datahub & gui", 10s)) << console();
  EXPECT_EQ(fs::file_size(board_.path("dev/sram-mmap")), size);
  datahub_it::Client client;
  ASSERT_TRUE(client.connect(port, 10s)) << console();
  VRegAddr last;  // the last recipe word: type 253, word (size - 1024) / 2 - 1
  last.addrUnit = 2;
  last.elemBytes = 2;
  last.regType = 253;
  // The index counts 16-bit words from the start of the recipe area. For a size of 65536 it would
  // be (65536 - 1024) / 2 - 1 = 32255, whose bytes are 65534 and 65535, the last two of the SRAM.
  last.address = (size - SramMap::kRecipeArea) / 2 - 1;
  last.count = 1;
  // Two different non-zero bytes: a lost write would read back as the zeros of the extension, and
  // a swapped word would not compare equal either.
  const uint8_t value[2] = {0x34, 0x12};
  auto a = client.ask(regpack::encodeRequest(regpack::Request::write(last, value)));
  ASSERT_TRUE(a) << console();
  EXPECT_EQ(*a, regpack::encodeAnswer(regpack::Answer::statusOf(regpack::REALTIME_WRITE, 1, 0)));
  a = client.ask(regpack::encodeRequest(regpack::Request::single(regpack::REG_READ, last)));
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, regpack::encodeAnswer(regpack::Answer::dataOf(regpack::REG_READ, value)));
  client.close();
  // The real datahub writes no line to launch.log, so the gui's pid is the only one this test can
  // take from there.
  ASSERT_TRUE(waitFor([&] { return !launchesOf("gui").empty(); }, 10s)) << console();
  endAndCheckNothingLeft({launchesOf("gui")[0].pid});
}

// A project whose chain is zeroed or damaged is no project: servo publishes the defaults, port 4660
// among them (never port 0, where nobody would look), and datahub answers there. servo runs in a
// network namespace of its own, where port 4660 is nobody else's.
TEST_F(ServoRun, DamagedProjectsPublishTheDefaultPortAndDatahubAnswersThere) {
  test_support::NetnsPair net;
  std::string why;
  // Creating a namespace can be refused by the system. The test is then skipped, as port 4660
  // might belong to another process.
  if (!net.make_alone(&why)) GTEST_SKIP() << why;
  makeBoard(100);
  writeProject();
  const std::string project = board_.workDir() + "/HMI0.hmi";
  std::ifstream in(project, std::ios::binary);
  // The intact file is kept in memory, so every case can start from it after the board has been
  // made anew.
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), {});
  // Walks the chain as the file stores it: the word at byte 20 leads to the segment table, whose
  // first word leads to the global table. There the first word leads to the network record and the
  // one 4 bytes on to the port table.
  const uint32_t seg_tab = byteio::get_u32le(good.data() + 20),
                 glob = byteio::get_u32le(good.data() + seg_tab);
  const uint32_t network = byteio::get_u32le(good.data() + glob);
  // The cases cut the chain one link further down each time, and the last leaves all links whole
  // but sets the port itself to 0. The lambdas refer to the offsets above, so they can only run
  // inside this test.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"all zero", [](std::vector<uint8_t>& f) { std::fill(f.begin(), f.end(), 0); }},
      {"segment table link 0", [](std::vector<uint8_t>& f) { byteio::put_u32le(f.data() + 20, 0); }},
      {"global table link 0", [&](std::vector<uint8_t>& f) { byteio::put_u32le(f.data() + seg_tab, 0); }},
      {"network link 0", [&](std::vector<uint8_t>& f) { byteio::put_u32le(f.data() + glob, 0); }},
      {"port table link 0", [&](std::vector<uint8_t>& f) { byteio::put_u32le(f.data() + glob + 4, 0); }},
      {"datahub port 0", [&](std::vector<uint8_t>& f) { byteio::put_u16le(f.data() + network + 12, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeBoard(100);
    // A fresh copy for each case, so that the damages do not add up.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    // The temporary stream is closed at the end of the statement, so the damaged file is complete
    // on disk before servo starts.
    std::ofstream(project, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    install(DATAHUB_PROGRAM, "datahub");
    install(STANDIN_PROGRAM, "gui");
    {
      // A child inherits the namespace of the thread that starts it, so servo and its datahub stay
      // inside after this block has returned the test to its own.
      test_support::InNetns inside(net.panel());
      ASSERT_TRUE(inside.ok());
      startServo();
    }
    ASSERT_TRUE(consoleHas("Launch datahub & gui", 10s)) << console();
    datahub_it::Client client;
    {
      // A socket belongs to the namespace it was made in. Only the connect has to run inside; the
      // requests below work from outside.
      test_support::InNetns inside(net.panel());
      ASSERT_TRUE(client.connect(4660, 10s)) << console();
    }
    auto a = client.ask(
        regpack::encodeRequest(regpack::Request::list(regpack::REG_UNREGISTER, std::vector<VRegAddr>(1))));
    ASSERT_TRUE(a) << console();
    EXPECT_EQ(*a, regpack::encodeAnswer(regpack::Answer::ack(regpack::REG_UNREGISTER)));
    client.close();
    {
      // The block releases the lock, the view and the attachment, in that order, before the end
      // check. An attachment still held would keep the segment alive.
      auto att = ShareMemAttach::attach(shmid_);
      ASSERT_TRUE(att);
      auto seg = ShareMemSeg::open(att->bytes());
      ASSERT_TRUE(seg);
      ShareMemLock lock{ShareMemSem(semid_)};
      EXPECT_EQ(seg->datahubPort(), 4660);
    }
    ASSERT_TRUE(waitFor([&] { return !launchesOf("gui").empty(); }, 10s)) << console();
    endAndCheckNothingLeft({launchesOf("gui")[0].pid});
  }
}

// How a board boots, by model, keys, SRAM word and EEPROM.
struct Boot {
  const char* name;
  int model;
  // Runs after the board is made and the programs are installed, but before servo starts, so it
  // can still change keys, SRAM, EEPROM and files.
  std::function<void(ServoRun*, test_support::LauncherBoard&)> prepare;
  // True when the virtual finger touches the screen, which also means longer waits and a look at
  // the stored calibration. A boot that starts calibrating but is never touched has false here.
  bool calibrates;
  int gui_mode;  // -1: nothing is launched
  const char* console;
};

class BootVariants : public ServoRun, public ::testing::WithParamInterface<Boot> {
 public:
  // Opens the protected patchEeprom to the prepare functions, which stand outside the class. They
  // receive a ServoRun pointer and cast it back, which holds because the test passes itself.
  void patch(uint32_t at, const std::vector<uint8_t>& bytes) { patchEeprom(at, bytes); }
};

void holdKey(test_support::LauncherBoard& b, int key) {
  std::string error;
  ASSERT_TRUE(board_tool::holdStartKey(b.root(), key, 0, &error)) << error;
}

// Boots the board each parameter describes and waits for its console text. Then it expects either
// no launch at all or a gui in the given mode beside a datahub in mode 0.
TEST_P(BootVariants, StartsAsTheBoardSays) {
  const Boot& c = GetParam();
  makeBoard(c.model);
  install(STANDIN_PROGRAM, "datahub");
  install(STANDIN_PROGRAM, "gui");
  c.prepare(this, board_);
  // The finger reports raw points through a skewed map, so a calibration that merely kept the raw
  // values would not pass the mapping check below.
  VirtualFinger finger(board_.root(), 800, 480, kSkewedMap);
  if (c.calibrates) finger.start();
  startServo();
  ASSERT_TRUE(consoleHas(c.console, c.calibrates ? 60s : 15s)) << console();
  if (c.gui_mode < 0) {
    // Give it time it would need to launch; nothing comes.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(launches().empty());
    EXPECT_EQ(console().find("launch gui"), std::string::npos) << console();
    endAndCheckNothingLeft({});
    return;
  }
  ASSERT_TRUE(waitFor([&] { return !launchesOf("gui").empty() && !launchesOf("datahub").empty(); },
                      c.calibrates ? 60s : 15s))
      << console();
  finger.stop();
  EXPECT_EQ(launchesOf("datahub")[0].mode, 0);
  EXPECT_EQ(launchesOf("gui")[0].mode, c.gui_mode);
  if (c.calibrates) {
    EXPECT_EQ(finger.touched().size(), 10u);
    EXPECT_NE(console().find("TP adjust success!"), std::string::npos);
    // The new calibration is in the EEPROM.
    std::ifstream ee(board_.path("dev/eeprom"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(ee)), {});
    auto blk = EeTouchBlock::decode(std::span<const uint8_t>(bytes).subspan(SramMap::kTouchBlock));
    ASSERT_TRUE(blk);
    EXPECT_TRUE(blk->sumValid());
    // The raw reading for point (123, 321) must come back as exactly that point, which shows that
    // the stored matrix undoes the skew.
    EXPECT_EQ(blk->matrix.map(kSkewedMap.raw({123, 321})), (Point{123, 321}));
  }
  endAndCheckNothingLeft({launchesOf("gui")[0].pid, launchesOf("datahub")[0].pid});
}

INSTANTIATE_TEST_SUITE_P(
    Servo, BootVariants,
    ::testing::Values(
        Boot{"BothKeysHeld", 100,
             [](ServoRun*, test_support::LauncherBoard& b) {
               holdKey(b, 0);
               holdKey(b, 1);
             },
             false, 1, "SETUP: lauch gui with 1 mode "},
        Boot{"KeyBHeld", 100, [](ServoRun*, test_support::LauncherBoard& b) { holdKey(b, 1); }, true, 0,
             "adjusting tp..."},
        // Nobody touches the screen: the calibration waits, and SIGTERM still ends servo cleanly.
        Boot{"StoppedWhileCalibrating", 100, [](ServoRun*, test_support::LauncherBoard& b) { holdKey(b, 1); },
             false, -1, "adjusting tp..."},
        Boot{"Model232Word1", 232,
             [](ServoRun*, test_support::LauncherBoard& b) {
               // Opened for reading and writing so that the file is not truncated and only the
               // word changes. The explicit length 2 is needed because the word 0x0001 contains a
               // zero byte.
               std::fstream f(b.path("dev/sram-mmap"), std::ios::in | std::ios::out | std::ios::binary);
               f.seekp(SramMap::kStartModeWord);
               f.write("\x01\x00", 2);
             },
             false, 1, "SETUP: lauch gui with 1 mode "},
        Boot{"Model232Word2", 232,
             [](ServoRun*, test_support::LauncherBoard& b) {
               std::fstream f(b.path("dev/sram-mmap"), std::ios::in | std::ios::out | std::ios::binary);
               f.seekp(SramMap::kStartModeWord);
               f.write("\x02\x00", 2);
             },
             false, 0, "Launch datahub & gui"},
        Boot{"OldGui", 100,
             [](ServoRun* t, test_support::LauncherBoard&) {
               // Low byte first: 0x07CF = 7 * 256 + 207 = 1999.
               static_cast<BootVariants*>(t)->patch(SramMap::kGuiVersion, {0xCF, 0x07});  // 1999
             },
             false, -1, "enter version illegal"},
        // A FIFO where the project belongs would block the first open; it counts as no project.
        Boot{"ProjectIsAFifo", 100,
             [](ServoRun*, test_support::LauncherBoard& b) {
               // The name is freed first, because mkfifo fails when something already exists
               // there.
               const std::string p = b.workDir() + "/HMI0.hmi";
               ::unlink(p.c_str());
               ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
             },
             false, 0, "dat file not find!use default instead"},
        Boot{"BadTouchSum", 100,
             [](ServoRun* t, test_support::LauncherBoard&) {
               // Overwrites the four bytes 36 into the touch block, after which its sum no longer
               // fits. servo must then calibrate afresh before it launches.
               static_cast<BootVariants*>(t)->patch(SramMap::kTouchBlock + 36, {0x12, 0x34, 0x56, 0x78});
             },
             true, 0, "tp_info error. re_adjust!"}),
    [](const ::testing::TestParamInfo<Boot>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace servo_program_test
