// The main state machine on recorded process operations: what each state starts and kills, in which
// order, the package-load retries, the start modes, the CPU LED and the gui watchdog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/gpio_sim.h"
#include "platform/serial_sim.h"
#include "servo/main_loop.h"
#include "servo/package.h"
#include "servo/pc_link.h"
#include "servo/process.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "tests/servo_program/program_fixture.h"

namespace servo_program_test {
namespace {

using namespace servo;
using Events = std::vector<std::string>;

// Drives the state machine one case at a time: a test sets main_status, calls step and compares
// the recorded starts and kills, the console text and the state that follows. No program runs, so
// what a program would do, such as beat or end, is set by hand in the segment or in the fake.
class States : public ProgramBoard {
 protected:
  // Runs the state's case once, console captured.
  std::string step() {
    return console([&] { run_state(st_); });
  }
  // gui and datahub as MAIN_LAUNCH leaves them.
  void launched() {
    // Also empties the event list, so a test that begins with this sees only its own starts and
    // kills. A failed ASSERT here leaves only this helper, not the calling test.
    st_.main_status = MAIN_LAUNCH;
    step();
    ASSERT_EQ(st_.main_status, MAIN_SERVE);
    ASSERT_EQ(fake_.takeEvents(), (Events{"start datahub 0", "start pixrelay 0", "start gui 0"}));
  }
};

// Launches twice. The first launch finds nothing to stop; the second has to end gui and datahub
// before it starts them again.
TEST_F(States, LaunchStartsDatahubPixrelayGuiAndRelaunchWaitsForDatahub) {
  const std::string out = [&] {
    st_.main_status = MAIN_LAUNCH;
    return step();
  }();
  // The fake records a start before it looks whether the program is missing, so pixrelay appears
  // here although its spawn fails with ENOENT.
  EXPECT_EQ(fake_.takeEvents(), (Events{"start datahub 0", "start pixrelay 0", "start gui 0"}));
  EXPECT_NE(out.find("Launch datahub & gui"), std::string::npos);
  EXPECT_NE(out.find("./pixrelay: cannot start"), std::string::npos) << out;
  EXPECT_NE(
      out.find("launch gui " + std::to_string(st_.shmid) + "," + std::to_string(st_.semid) + ", sysRet = 0"),
      std::string::npos)
      << out;
  EXPECT_EQ(fake_.argvs.back(),
            (std::vector<std::string>{"./gui", "0", std::to_string(st_.shmid), std::to_string(st_.semid)}));
  EXPECT_EQ(st_.HostSlaveMode, 1);
  EXPECT_FALSE(st_.container_check_pending);
  EXPECT_EQ(st_.main_status, MAIN_SERVE);

  // Forgets the pauses of the first launch, so the 2 s found below can only come from the
  // relaunch.
  fake_.slept_us.clear();
  st_.main_status = MAIN_LAUNCH;
  step();
  EXPECT_EQ(fake_.takeEvents(),
            (Events{"kill gui", "kill datahub", "start datahub 0", "start pixrelay 0", "start gui 0"}));
  // 2000000 microseconds are the 2 s a relaunch pauses. Pauses and events are recorded in separate
  // lists, so this shows that the pause happens, not where it falls between kill and start.
  EXPECT_NE(std::find(fake_.slept_us.begin(), fake_.slept_us.end(), 2000000u), fake_.slept_us.end());
}

// Goes through setup, simulation and download on one state without resetting it, so each step
// depends on which programs the one before left running.
TEST_F(States, SetupSimulationAndDownloadStopAndStartInOrder) {
  launched();
  fake_.slept_us.clear();
  st_.main_status = MAIN_SETUP;
  const std::string setup = step();
  EXPECT_NE(setup.find("SETUP: lauch gui with 1 mode \n"), std::string::npos);
  EXPECT_EQ(fake_.takeEvents(),
            (Events{"kill gui", "kill datahub", "start datahub 0", "start pixrelay 0", "start gui 1"}));
  EXPECT_EQ(fake_.slept_us.front(), 1000u) << "1 ms after datahub";
  EXPECT_EQ(st_.main_status, MAIN_SERVE);

  // Set to 1 by hand, so that the 0 expected below must have been written by the simulation state.
  st_.HostSlaveMode = 1;
  st_.main_status = MAIN_SIMULATION;
  step();
  // Simulation starts datahub and pixrelay in mode 1 and leaves the gui stopped.
  EXPECT_EQ(fake_.takeEvents(), (Events{"kill gui", "kill datahub", "start datahub 1", "start pixrelay 1"}));
  EXPECT_EQ(st_.HostSlaveMode, 0);
  EXPECT_FALSE(st_.container_check_pending);
  EXPECT_EQ(st_.gui_running, 0);
  EXPECT_EQ(st_.datahub_running, 1);

  // Simulation stops datahub whether or not gui runs; download stops only what runs.
  st_.main_status = MAIN_DOWNLOAD;
  const std::string download = step();
  EXPECT_EQ(fake_.takeEvents(), (Events{"kill datahub"}));
  EXPECT_NE(download.find("enter downloading mode"), std::string::npos);
  // Download makes the container check pending again, so the next launch looks at the driver files
  // that may have arrived.
  EXPECT_TRUE(st_.container_check_pending);
  EXPECT_EQ(st_.main_status, MAIN_SERVE);
  st_.main_status = MAIN_DOWNLOAD;
  step();
  // A second download finds neither program running and must signal nothing.
  EXPECT_TRUE(fake_.takeEvents().empty());

  st_.main_status = MAIN_SIMULATION;
  const std::string sim = step();
  EXPECT_EQ(fake_.takeEvents(), (Events{"start datahub 1", "start pixrelay 1"}));
  // The stop of datahub is attempted although none runs. Without a remembered pid it ends in this
  // message, and the fake sees no kill.
  EXPECT_NE(sim.find("process id not find"), std::string::npos) << "nothing remembered, nothing signalled";
}

// A package loader that answers from a script.
class ScriptedLoader : public PackageLoader {
 public:
  // Hands out the given results one per call and 0 once they are used up. It also records what it
  // was asked to load and close, so a test can tell retries from a fresh load.
  explicit ScriptedLoader(std::vector<int> results) : results_(std::move(results)) {}
  int LoadPrj(ServoState&, const PackageSource& pkg, int hmi_no) override {
    calls.push_back({pkg.fd, hmi_no});
    const int r = next_ < results_.size() ? results_[next_] : 0;
    ++next_;
    return r;
  }
  // The descriptor is noted before the package is reset, as it would be lost afterwards. Nothing
  // is really closed: the test's descriptor 7 is only a number.
  void closePackage(ServoState&, PackageSource& pkg) override {
    closed.push_back(pkg.fd);
    pkg = PackageSource{};
  }
  std::vector<std::pair<int, int>> calls;
  std::vector<int> closed;

 private:
  std::vector<int> results_;
  size_t next_ = 0;
};

// With -2 four times, the first try and three retries use up four turns, and the error is shown
// without asking for the fifth result, a 0. With -4 and then 0, the second turn already succeeds.
TEST_F(States, PackageLoadRetriesThreeTimesThenShowsTheResultAndRelaunches) {
  struct Case {
    std::vector<int> results;
    int turns;
    const char* shown;
  } cases[] = {
      {{-2, -2, -2, -2, 0}, 4, "LOAD PKG ERROR!"},
      {{-4, 0}, 2, "LOAD PKG OK!"},
      {{0}, 1, "LOAD PKG OK!"},
  };
  for (const auto& c : cases) {
    ScriptedLoader loader(c.results);
    // The loader lives only for this pass of the loop, so the pointer is cleared again at the end
    // of the pass.
    st_.loader = &loader;
    st_.package = PackageSource::file(7);
    st_.HmiNo = 2;
    st_.main_status = MAIN_LDPRJ;
    st_.container_check_pending = false;
    std::string out;
    for (int t = 0; t < c.turns; ++t) {
      // A failed try must leave the state where it is, one try per turn, so that the loop goes on
      // serving between the tries.
      ASSERT_EQ(st_.main_status, MAIN_LDPRJ) << "turn " << t;
      out += step();
    }
    EXPECT_EQ(st_.main_status, MAIN_LAUNCH);
    const std::vector<std::pair<int, int>> calls(size_t(c.turns), {7, 2});
    EXPECT_EQ(loader.calls, calls);
    // Closed exactly once, after the last try. Closing it between retries would leave the next one
    // without its package.
    EXPECT_EQ(loader.closed, std::vector<int>{7});
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_NE(out.find("enter ldprj mode"), std::string::npos);
    EXPECT_FALSE(st_.package.open());
    EXPECT_EQ(st_.HmiNo, 0);
    // The count must be back at 0, or the next package would start with fewer retries.
    EXPECT_EQ(st_.ldprj_retries, 0);
    EXPECT_TRUE(st_.container_check_pending);
    st_.loader = nullptr;
  }
}

// Checks the two things that can stop a launch before anything is started: a gui version that is
// too old for the model and a container among the drivers.
TEST_F(States, OldGuiAndDriverContainersStopTheLaunch) {
  remakeBoard(100);
  // Written to the copy in memory, because prepare has already run and the launch checks that
  // copy.
  byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kGuiVersion, 1999);
  st_.main_status = MAIN_LAUNCH;
  step();
  // The refusal takes two turns: the first only changes the state, the second prints the message
  // and goes on to serve. No program is started in either.
  EXPECT_EQ(st_.main_status, MAIN_VERSION_ILLEGAL);
  const std::string out = step();
  EXPECT_NE(out.find("enter version illegal"), std::string::npos);
  EXPECT_EQ(st_.main_status, MAIN_SERVE);
  EXPECT_TRUE(fake_.events.empty());
  // The same version on a model outside 90-109 is fine.
  remakeBoard(150);
  byteio::put_u16le(st_.eeprom_shadow.data() + SramMap::kGuiVersion, 1999);
  EXPECT_EQ(CheckGuiVersion(st_), 0);

  // A container among the drivers (number 255 or below) sends the launch to download mode.
  remakeBoard(100);
  // A container by its first bytes, but its number 300 lies above 255, so it does not count.
  write("work/drv_p300.so", "SOEX....");
  // The number fits here, but the content is an ordinary ELF file. The literal is split because E
  // is a hex digit and would otherwise be taken into the \x7f escape.
  write("work/sim_drv_p2.so",
        "\x7f"
        "ELF");
  EXPECT_EQ(ParseExSoFiles(st_), 1);
  // Number 255 is the highest that counts, and the return value turns from 1 to 0. The explicit
  // length 8 keeps the zero bytes in the string.
  write("work/sim_drv_p255.so", std::string("SOEX\0\0\0\0", 8));
  EXPECT_EQ(ParseExSoFiles(st_), 0);
  st_.main_status = MAIN_LAUNCH;
  step();
  EXPECT_EQ(st_.main_status, MAIN_DOWNLOAD);
  EXPECT_TRUE(fake_.takeEvents().empty());
  // Without a pending check the containers are not looked at.
  st_.container_check_pending = false;
  // The container is still in the folder, so only the cleared flag lets this launch through.
  st_.main_status = MAIN_LAUNCH;
  step();
  EXPECT_EQ(st_.main_status, MAIN_SERVE);
}

TEST_F(States, ProjectDataVersionFollowsTheProject) {
  // The 32-bit word at byte 8 holds 0x1a = 26, and the version stored for it is 126, which is 100
  // more. It must reach the copy in memory, the SRAM and the EEPROM file alike.
  write("work/HMI0.hmi", std::string("\0\0\0\0\0\0\0\0\x1a\0\0\0", 12));  // format 26
  EXPECT_EQ(SetUserDatVersion(st_), 1);
  EXPECT_EQ(byteio::get_u16le(st_.eeprom_shadow.data() + SramMap::kProjectDataVersion), 126);
  EXPECT_EQ(sramWord(SramMap::kProjectDataVersion), 126);
  EXPECT_EQ(byteio::get_u16le(file("dev/eeprom").data() + SramMap::kProjectDataVersion), 126);
  std::filesystem::remove(path("work/HMI0.hmi"));
  // Without a project the function reports 0.
  EXPECT_EQ(SetUserDatVersion(st_), 0);
}

TEST_F(States, StartModeFromKeysOrTheSramWord) {
  // One boot decision. On models with ordinary keys a level of 0 means held: both held gives
  // setup, key b alone the touch calibration, and key a alone a normal launch. In the rows for
  // models 232 and 53 the SRAM word decides: 1 gives setup, 0 or 2 a launch.
  struct Case {
    int model;
    int key_a, key_b;  // levels as the board drives them; -1: as made
    int sram_word;     // -1: not written
    int32_t want;
  } cases[] = {
      {100, 0, 0, -1, MAIN_SETUP},    {100, 1, 0, -1, MAIN_ADJUST_TP}, {100, 0, 1, -1, MAIN_LAUNCH},
      {100, -1, -1, -1, MAIN_LAUNCH}, {150, 0, 0, -1, MAIN_SETUP},     {112, 1, 0, -1, MAIN_ADJUST_TP},
      {233, 1, 1, -1, MAIN_SETUP},  // inverted keys: high is held
      {233, -1, -1, -1, MAIN_LAUNCH}, {232, 0, 0, 1, MAIN_SETUP},      {232, 0, 0, 2, MAIN_LAUNCH},
      {53, -1, -1, 1, MAIN_SETUP},    {53, -1, -1, 0, MAIN_LAUNCH},
  };
  for (const auto& c : cases) {
    remakeBoard(c.model);
    const int unit = board::sim::gpio_unit_for_model(c.model);
    // The lines are taken from the constants of the model just made, since they differ between
    // models. A level of -1 leaves the line as the new board drives it.
    if (c.key_a >= 0) board::sim::gpio_drive_line(unit, st_.consts.start_key_a, c.key_a);
    if (c.key_b >= 0) board::sim::gpio_drive_line(unit, st_.consts.start_key_b, c.key_b);
    if (c.sram_word >= 0) setSramWord(SramMap::kStartModeWord, uint16_t(c.sram_word));
    int32_t got = -1;
    console([&] { got = start_mode(st_); });
    EXPECT_EQ(got, c.want) << "model " << c.model << " keys " << c.key_a << c.key_b << " word "
                           << c.sram_word;
  }
}

// Counts changes of the LED line for each model's own line, first blinking, then held off, then
// blinking again.
TEST_F(States, LedBlinksEveryTurnUnlessLb9160HoldsItOff) {
  struct Case {
    int model;
    int line;
  } cases[] = {{100, 27}, {150, 19}, {20, 19}, {112, 37}};
  for (const auto& c : cases) {
    remakeBoard(c.model);
    const int unit = board::sim::gpio_unit_for_model(c.model);
    // A line that has not been driven yet may have no count, which is taken as 0.
    const uint32_t before = board::sim::gpio_line_changes(unit, c.line).value_or(0);
    for (int i = 0; i < 6; ++i) housekeeping(st_);
    // The first turn clears a line that is low already; every later one changes it.
    EXPECT_EQ(board::sim::gpio_line_changes(unit, c.line).value_or(0) - before, 5u) << "model " << c.model;
    // Six turns have given low, high, low, high, low, high, so the line is high now. The next turn
    // takes it low, and the count read after that turn must then stand still.
    SetLB(st_, sysreg::kLbCpuLedOff);
    housekeeping(st_);
    const uint32_t held = board::sim::gpio_line_changes(unit, c.line).value_or(0);
    for (int i = 0; i < 6; ++i) housekeeping(st_);
    EXPECT_EQ(board::sim::gpio_line_changes(unit, c.line).value_or(0), held) << "model " << c.model;
    EXPECT_EQ(board::sim::gpio_line_level(unit, c.line), 0);
    ClrLB(st_, sysreg::kLbCpuLedOff);
    housekeeping(st_);
    housekeeping(st_);
    // From the low level the two turns go high and low again, which makes two changes.
    EXPECT_EQ(board::sim::gpio_line_changes(unit, c.line).value_or(0), held + 2);
  }
  // A model without an LED line drives none of them.
  remakeBoard(5);
  // The log is emptied after the board is made, so any line in it would come from this one turn.
  clearLog("gpio.log");
  housekeeping(st_);
  EXPECT_TRUE(lines("log/gpio.log").empty());
}

// Sleeping is faked, so the 200 turns run through far faster than one per millisecond, and a LED
// changed on every turn would go well over the limit.
TEST_F(States, WhileADownloadStreamsTheLedChangesAtMostOnceAMillisecond) {
  remakeBoard(100);
  const int unit = board::sim::gpio_unit_for_model(100);
  st_.download.download_status = FileDownload::Phase::kReceiving;
  const uint32_t before = board::sim::gpio_line_changes(unit, 27).value_or(0);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) housekeeping(st_);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const uint32_t changes = board::sim::gpio_line_changes(unit, 27).value_or(0) - before;
  // The limit follows the time really taken: if the turns need 3 ms, at most 4 changes are
  // allowed, the extra one for a change right at the start.
  EXPECT_LE(changes, uint32_t(ms.count()) + 1) << "in " << ms.count() << " ms";
  // Once the download has ended, every turn again.
  st_.download.download_status = FileDownload::Phase::kEnded;
  const uint32_t ended = board::sim::gpio_line_changes(unit, 27).value_or(0);
  for (int i = 0; i < 4; ++i) housekeeping(st_);
  // Three of four are enough, because the first turn may write the level the line already has.
  EXPECT_GE(board::sim::gpio_line_changes(unit, 27).value_or(0) - ended, 3u);
}

// FakeOps provides no wait_input, so the pause arrives as a plain sleep and its length can be read
// from the record: 500000 microseconds idle, 10 busy.
TEST_F(States, LoopPauseFollowsTheLinkState) {
  st_.loop_usleep_time = kLoopIdleUsec;
  housekeeping(st_);
  st_.loop_usleep_time = kLoopBusyUsec;
  housekeeping(st_);
  EXPECT_EQ(fake_.slept_us, (std::vector<uint64_t>{500000, 10}));
}

// The pause tells which links have input; a link it found quiet is not read in the turn behind it,
// and a frame that came meanwhile is answered one turn later.
TEST_F(States, ALinkThePauseFoundQuietIsReadOneTurnLater) {
  int gui_side[2], answers[2];
  // Non-blocking, so that reading an answer that has not come returns at once instead of hanging
  // the test.
  ASSERT_EQ(::pipe2(gui_side, O_NONBLOCK | O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(answers, O_NONBLOCK | O_CLOEXEC), 0);
  st_.FifoRd = gui_side[0];
  st_.FifoWr = answers[1];
  st_.loop_usleep_time = kLoopBusyUsec;
  // The real wait is needed here, because the pause has to look at the pipes themselves to learn
  // which one has input.
  st_.ops.wait_input = real_process_ops().wait_input;
  PcLinkFrame f;
  f.command = 68;
  const std::vector<uint8_t> request = f.encode().value();
  const auto answer = PcLinkFrame::standardAnswer(68, 1);
  // The link's part of one turn: receive, dispatch, then whatever was written back. An empty
  // result means that no answer was sent.
  auto serve = [&] {
    console([&] {
      pc_link(st_).receive(st_);
      pc_link(st_).dispatch(st_);
    });
    std::vector<uint8_t> got(64);
    const ssize_t n = ::read(answers[0], got.data(), got.size());
    got.resize(n > 0 ? size_t(n) : 0);
    return got;
  };
  // Queued before the pause: answered in the turn behind it.
  ASSERT_EQ(::write(gui_side[1], request.data(), request.size()), ssize_t(request.size()));
  console([&] { housekeeping(st_); });
  EXPECT_EQ(serve(), std::vector<uint8_t>(answer.begin(), answer.end()));
  // Come after a pause that saw nothing: the next turn.
  console([&] { housekeeping(st_); });
  ASSERT_EQ(::write(gui_side[1], request.data(), request.size()), ssize_t(request.size()));
  // The frame is already in the pipe, but the pause before it saw none, so it stays unread. The
  // next pause notices it and the following turn answers.
  EXPECT_TRUE(serve().empty());
  console([&] { housekeeping(st_); });
  EXPECT_EQ(serve(), std::vector<uint8_t>(answer.begin(), answer.end()));
  // TearDown closes any descriptor still set in the state. Clearing them first keeps the pipe ends
  // from being closed twice.
  st_.FifoRd = st_.FifoWr = -1;
  for (int fd : {gui_side[0], gui_side[1], answers[0], answers[1]}) ::close(fd);
}

TEST_F(States, StraightModeOpensBothSidesOfThePassThrough) {
  // The master sides stay open for the whole test, so that the three serial devices can be opened
  // behind them.
  std::vector<int> masters;
  for (const char* dev : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}) {
    masters.push_back(board::sim::open_serial_pty(dev));
    ASSERT_GE(masters.back(), 0) << dev;
  }
  // A default record for the device with only the working mode changed, so the cases differ in
  // nothing but device and mode.
  auto port = [](uint8_t device, uint8_t mode) {
    ComPortRecord r = ComPortRecord::launcherDefault(device);
    r.workingMode = mode;
    return r;
  };
  struct Case {
    ComPortRecord pc, device;
    bool pc_port_open;
  } cases[] = {
      {port(0, 0), port(1, 0), true},    // PC on a serial port: that port is the PC link
      {port(0, 15), port(1, 2), true},   // PC on UDP: the default PC-link port comes back
      {port(0, 14), port(2, 0), false},  // the device side takes the default port itself
  };
  for (const auto& c : cases) {
    st_.DirectComInfs = {c.pc, c.device};
    // Set to 1 in each case, so that the 0 expected after the step must come from the straight
    // state.
    st_.HostSlaveMode = 1;
    st_.main_status = MAIN_STRAIGHT;
    const std::string out = step();
    EXPECT_NE(out.find("enter straight mode"), std::string::npos);
    EXPECT_EQ(st_.pc_com_fd >= 0, c.pc_port_open) << out;
    EXPECT_GE(st_.straight_fd, 0) << out;
    EXPECT_EQ(st_.HostSlaveMode, 0);
    EXPECT_EQ(st_.main_status, MAIN_SERVE);
  }
  // straight_fd is also closed by TearDown when it is still set, so it goes back to -1 here.
  for (int* fd : {&st_.pc_com_fd, &st_.straight_fd}) {
    if (*fd >= 0) board::close_device(*fd);
    *fd = -1;
  }
  for (int m : masters) ::close(m);
}

// The PC link as MAIN_SERVE drives it, recorded.
class LinkSpy : public PcLinkService {
 public:
  void receive(ServoState&) override { calls.push_back("receive"); }
  void receiveUsb(ServoState&) override { calls.push_back("usb"); }
  void dispatch(ServoState&) override { calls.push_back("dispatch"); }
  std::vector<std::string> calls;
};

// Follows the USB link through opening, normal reading, a suspension and the return. The models
// differ in the ioctl numbers they use, so each case brings its own expected log text.
TEST_F(States, ServeOpensTheUsbLinkAndWaitsOutASuspension) {
  struct Case {
    int model;
    const char* reconnect;
    const char* status;
  } cases[] = {{100, "/dev/ttygserial 0x7f01", "/dev/ttygserial 0x80047f00"},
               {50, "/dev/ttygserial 0x1", "/dev/ttygserial 0x0"}};
  for (const auto& c : cases) {
    remakeBoard(c.model);
    const int master = board::sim::open_serial_pty("/dev/ttygserial");
    ASSERT_GE(master, 0);
    LinkSpy spy;
    st_.pc_link = &spy;
    st_.main_status = MAIN_SERVE;
    // Rewrites the controller's status text with a new frame number. A number that moves is the
    // sign that the host is talking again.
    auto udc = [&](const std::string& frame) { write("proc/driver/udc", "ufnr=" + frame + " x\n"); };
    auto reconnects = [&] {
      const auto l = lines("log/ioctl.log");
      // Whole lines are compared, so only the reconnect request of this model is counted and not a
      // longer line that contains it.
      return std::count(l.begin(), l.end(), std::string(c.reconnect));
    };
    udc("00001");
    clearLog("ioctl.log");

    step();  // opens the link and asks it to reconnect
    EXPECT_GE(st_.usb_fd, 0);
    EXPECT_EQ(reconnects(), 1);
    // The turn that opens the link does not read it yet; usb first appears in the next turn,
    // between receive and dispatch.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"receive", "dispatch"}));
    spy.calls.clear();
    step();  // open and not suspended: read
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"receive", "usb", "dispatch"}));
    EXPECT_NE(text("log/ioctl.log").find(std::string(c.status) + " 0"), std::string::npos);

    write("dev/usb.state", "1");
    step();  // suspended: the frame number is taken
    step();  // it has not moved: wait, no read
    EXPECT_TRUE(st_.usb_suspended);
    // Still only the request from the opening: as long as the frame number stands still, no new
    // one is made.
    EXPECT_EQ(reconnects(), 1);
    write("dev/usb.state", "0");
    udc("00002");
    spy.calls.clear();
    step();  // moved: reopened and reconnected
    EXPECT_FALSE(st_.usb_suspended);
    EXPECT_EQ(reconnects(), 2);
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"receive", "dispatch"}));
    // The spy ends with this pass of the loop, so the state must let go of it before the next
    // board is made.
    st_.pc_link = nullptr;
    board::close_device(st_.usb_fd);
    st_.usb_fd = -1;
    ::close(master);
  }
}

class Watchdog : public States {
 protected:
  void beat(uint32_t v) { st_.seg->set2Lw(sysreg::kLwHeartbeat, v); }
  // Runs the watchdog at a given second, so the tests need not wait. 1 means that gui was left
  // alone, 0 that it was killed and started again.
  int check(int64_t now) {
    int r = 0;
    console([&] { r = TestGui(st_, now); });
    return r;
  }
};

// The heartbeat stands at 7 for 195 simulated seconds, far beyond any comparison interval, yet
// without the enable bit the gui is left alone.
TEST_F(Watchdog, ClearEnableBitNeverRestarts) {
  launched();
  beat(7);
  for (int64_t t = 0; t < 200; t += 5) EXPECT_EQ(check(1000 + t), 1);
  EXPECT_TRUE(fake_.events.empty());
}

TEST_F(Watchdog, MovingHeartbeatKeepsGuiAndStallIsCaughtAtTheSecondComparison) {
  launched();
  // The gui sets this bit itself when it runs; here no program does, so the test sets it.
  SetLB(st_, sysreg::kLbWatchdogEnable);
  uint32_t v = 100;
  beat(v);
  EXPECT_EQ(check(1000), 1) << "the first comparison only records";
  for (int64_t t = 1005; t <= 1100; t += 5) {
    beat(++v);
    EXPECT_EQ(check(t), 1);
  }
  EXPECT_TRUE(fake_.events.empty());
  // Stalled after the last comparison: caught at the next one, which comes only more than 4 s later.
  EXPECT_EQ(check(1101), 1);
  // The last comparison was at 1100. At 1104 exactly 4 s have passed, which is not yet more than
  // 4; at 1105 it is 5 s, and the unchanged value is found.
  EXPECT_EQ(check(1104), 1);
  EXPECT_TRUE(fake_.events.empty());
  EXPECT_EQ(check(1105), 0);
  // Only the gui is replaced; datahub gets no event.
  EXPECT_EQ(fake_.takeEvents(), (Events{"kill gui", "start gui 0"}));
  EXPECT_EQ(st_.gui_running, 1);
  // A clock that jumps back (the monotonic one never does; an injected one may) waits, never
  // compares early.
  beat(++v);
  EXPECT_EQ(check(900), 1);
  EXPECT_TRUE(fake_.events.empty());
}

TEST_F(Watchdog, GuiComesBackInMode0AfterTheSetupProject) {
  st_.main_status = MAIN_SETUP;
  step();
  ASSERT_EQ(fake_.takeEvents().back(), "start gui 1");
  SetLB(st_, sysreg::kLbWatchdogEnable);
  beat(5);
  // The first look only records the value 5. The second, 5 s later, finds it unchanged and
  // restarts the gui, in mode 0 although it last ran in mode 1.
  EXPECT_EQ(check(50), 1);
  EXPECT_EQ(check(55), 0);
  EXPECT_EQ(fake_.takeEvents(), (Events{"kill gui", "start gui 0"}));
  // A killed gui (download mode) is not watched.
  st_.main_status = MAIN_DOWNLOAD;
  step();
  fake_.takeEvents();
  // The heartbeat is still unchanged and the enable bit was never cleared, but with no gui running
  // there is nothing to bring back.
  EXPECT_EQ(check(100), 1);
  EXPECT_EQ(check(200), 1);
  EXPECT_TRUE(fake_.events.empty());
}

TEST_F(Watchdog, ATurnRunsItAndReapsAGuiThatEnded) {
  launched();
  const pid_t gui = fake_.pidOf("gui");
  // Makes the fake's wait report the pid, as the system does for a child that has ended by itself.
  fake_.exited.insert(gui);
  housekeeping(st_);
  EXPECT_EQ(st_.child_pid[kChildGui], -1) << "reaped, forgotten";
  const std::string out = console([&] { kill_gui_process(st_); });
  EXPECT_NE(out.find("process id not find"), std::string::npos);
  // The system may give a freed pid to another process, so after the reaping no signal may go to
  // the old number.
  EXPECT_TRUE(fake_.events.empty()) << "a reaped pid is never signalled";
}

class Fifos : public States {};

// The models sit on both sides of each limit: 89 and 90, 229 and 230. Where FIFOs exist, a second
// launch must replace them, and closeFifo must remove both files.
TEST_F(Fifos, OnlyModels90To229HaveThemAndEachLaunchMakesThemAnew) {
  struct Case {
    int model;
    bool fifos;
  } cases[] = {{100, true}, {90, true}, {229, true}, {89, false}, {230, false}, {50, false}};
  for (const auto& c : cases) {
    remakeBoard(c.model);
    console([&] { launch_gui_process(st_, 0); });
    struct stat s1 {
    }, s2{};
    const bool have = ::stat(path("work/fifo.1").c_str(), &s1) == 0 && S_ISFIFO(s1.st_mode) &&
                      ::stat(path("work/fifo.2").c_str(), &s2) == 0 && S_ISFIFO(s2.st_mode);
    EXPECT_EQ(have, c.fifos) << "model " << c.model;
    EXPECT_EQ(st_.FifoRd >= 0 && st_.FifoWr >= 0, c.fifos) << "model " << c.model;
    if (!c.fifos) continue;
    // The mask can only be read by setting it, so it is set to 0 for a moment and put back on the
    // next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The 0644 asked for loses the bits of the mask: with 022 it stays 0644, with 077 it becomes
    // 0600.
    EXPECT_EQ(s1.st_mode & 0777, 0644u & ~mask);
    // Bytes left for the old gui are gone with the old FIFO.
    ASSERT_EQ(::write(st_.FifoWr, "old", 3), 3);
    console([&] { launch_gui_process(st_, 0); });
    char buf[8];
    const int fd = ::open(path("work/fifo.1").c_str(), O_RDONLY | O_NONBLOCK);
    // Either result is fine, 0 for no writer or -1 for no data. Had the old FIFO survived, the
    // three bytes would be read here.
    EXPECT_LE(::read(fd, buf, sizeof buf), 0);
    ::close(fd);
    closeFifo(st_);
    EXPECT_FALSE(std::filesystem::exists(path("work/fifo.1")));
    EXPECT_FALSE(std::filesystem::exists(path("work/fifo.2")));
    EXPECT_EQ(st_.FifoRd, -1);
  }
}

TEST_F(Fifos, CloseVideoSendsTheFortyBytesToTheModelsDecoder) {
  struct Case {
    int model;
    const char* dev;
  } cases[] = {{100, "/dev/5150a"}, {230, "/dev/tw2835"}, {33, "/dev/tw2835"}, {36, "/dev/5150a"}};
  for (const auto& c : cases) {
    remakeBoard(c.model);
    const auto rec = close_video_record(st_);
    // The record is 12 bytes of window followed by 28 bytes of the hardware block from the EEPROM
    // copy.
    ASSERT_EQ(rec.size(), 40u);
    const std::vector<uint8_t> window = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0, 30, 0, 10, 0};
    EXPECT_TRUE(std::equal(window.begin(), window.end(), rec.begin()));
    EXPECT_TRUE(std::equal(rec.begin() + 12, rec.end(), st_.eeprom_shadow.begin() + SramMap::kHwInfo));
    // Byte 6 of the hardware block, byte 18 of the record.
    EXPECT_EQ(rec[12 + 6], c.model) << "the hardware block with the model code";
    clearLog("ioctl.log");
    EXPECT_EQ(closeVideo(st_), 1);
    std::string hex;
    for (uint8_t b : rec) {
      char h[3];
      std::snprintf(h, sizeof h, "%02x", b);
      hex += h;
    }
    // The log shows the device, the request number and the 40 bytes as 80 hex digits. Comparing
    // the whole list also rules out a second call.
    EXPECT_EQ(lines("log/ioctl.log"), std::vector<std::string>{std::string(c.dev) + " 0x0 " + hex});
    // Killing gui closes the video window too.
    clearLog("ioctl.log");
    console([&] { kill_gui_process(st_); });
    // No gui was launched in this test, so the window is closed even when there is no process to
    // kill.
    EXPECT_EQ(lines("log/ioctl.log").size(), 1u);
    // Dropping the leading slash turns the device name into a path below the board's root.
    std::filesystem::remove(path(std::string(c.dev).substr(1)));
    EXPECT_EQ(closeVideo(st_), 0) << "no decoder device";
  }
}

}  // namespace
}  // namespace servo_program_test
