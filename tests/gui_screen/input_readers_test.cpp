// The panel-key, mouse and keyboard readers: the records each turns into messages, reads that are
// cut short or interrupted, a device that vanishes, and the key ring's two writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VMsg.h"
#include "gui/base/VTimer.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/screen/VMouseKeyBoard.h"
#include "platform/board.h"
#include "tests/gui_regcomm/regcomm_board.h"

namespace {

using namespace std::chrono_literals;

// Discards what the ring holds by taking until take() reports that nothing is left.
template <class Ring>
void drain(Ring& ring) {
  VMsg m;
  while (ring.take(&m)) {
  }
}

// Empties the ring and returns its messages in the order they were taken, so a second call
// straight afterwards returns only what was posted in between.
template <class Ring>
std::vector<VMsg> takeAll(Ring& ring) {
  std::vector<VMsg> out;
  VMsg m;
  while (ring.take(&m)) out.push_back(m);
  return out;
}

// The board's root is read once per process, so every suite here runs on the fixture's board.
class KeyBoardCtl : public regcomm_test::RegcommBoard {};
class KeyReader : public regcomm_test::RegcommBoard {};
class KeyRing : public regcomm_test::RegcommBoard {};
class KeyboardReader : public regcomm_test::RegcommBoard {};
class MouseCtl : public regcomm_test::RegcommBoard {};
class MouseReader : public regcomm_test::RegcommBoard {};
class KeyDevice : public regcomm_test::RegcommBoard {};
class ConsoleDevice : public regcomm_test::RegcommBoard {};

// The three rings, the key-hold state and the tick counter are globals shared by the tests of this
// process. Without this reset, a message left by one test would turn up in the next one's
// takeAll(), and an armed hold would add repeats.
void resetInput() {
  drain(keyMsgList);
  drain(mouseMsgList);
  drain(keybdMsgList);
  VMsg::keyHoldProg.invalidateKeyHold();
  timer_info.store(0);
}

// Stands in for an input device: a reader gets `r`, the test writes bytes to `w`. It owns both
// descriptors. If pipe() fails, both stay -1 and nothing is closed.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    closeWrite();
    if (r >= 0) ::close(r);
  }
  // Ends the device as its reader sees it: once the buffered bytes are consumed, read() returns 0.
  // Setting `w` to -1 lets the destructor call this again without closing a descriptor number that
  // may have been reused.
  void closeWrite() {
    if (w >= 0) ::close(w);
    w = -1;
  }
  // The ASSERT leaves only this function. The calling test is marked as failed but runs on, so a
  // reader thread it started still gets joined.
  void put(const std::vector<uint8_t>& b) const {
    ASSERT_EQ(::write(w, b.data(), b.size()), ssize_t(b.size()));
  }
  void put(const std::string& s) const { put(std::vector<uint8_t>(s.begin(), s.end())); }
};

// ---- panel keys ----

struct KeyStep {
  uint32_t tick;
  // Four bytes: the state (1 is pressed), the key code, and two bytes that further identify the
  // key.
  std::vector<uint8_t> rec;
};
struct KeyOut {
  uint32_t tick;
  int kind;
  uint8_t code;
  bool operator==(const KeyOut&) const = default;
};
std::ostream& operator<<(std::ostream& os, const KeyOut& k) {
  // The code is widened to int because a uint8_t would be printed as a character.
  return os << "{tick " << k.tick << ", kind " << k.kind << ", code " << int(k.code) << "}";
}

std::vector<uint8_t> pressed(uint8_t code) { return {1, code, 0, 0}; }
std::vector<uint8_t> released(uint8_t code) { return {0, code, 0, 0}; }

// A pressed record of the key every tick from 0 to `last`, then its release.
std::vector<KeyStep> heldEveryTick(uint8_t code, uint32_t last) {
  std::vector<KeyStep> s;
  for (uint32_t t = 0; t <= last; ++t) s.push_back({t, pressed(code)});
  // The release shares its tick with the last press: `last` = 3 gives presses at ticks 0, 1, 2 and
  // 3 and the release at 3 as well.
  s.push_back({last, released(code)});
  return s;
}

// Plays the steps through a fresh reader and returns each posted message with the tick of the step
// that caused it. The ring is emptied after every record; draining once at the end would lose that
// link.
std::vector<KeyOut> runKeys(int model, bool armed, const std::vector<KeyStep>& steps) {
  resetInput();
  if (armed) VMsg::keyHoldProg.validateKeyHold(1);  // at tick 0
  VKeyReader reader(model);
  std::vector<KeyOut> out;
  for (const KeyStep& s : steps) {
    // The tick must be set before the record is handed over, because the repeats of a held key are
    // timed by it.
    timer_info.store(s.tick);
    reader.onRecord(s.rec.data());
    for (const VMsg& m : takeAll(keyMsgList)) {
      EXPECT_EQ(m.window, -1);
      EXPECT_EQ(m.x2, 0);
      out.push_back({s.tick, m.kind, m.key1()});
    }
  }
  // The hold state outlives this call, so it is disarmed here and not left to the next user.
  VMsg::keyHoldProg.invalidateKeyHold();
  return out;
}

TEST_F(KeyReader, RecordSequencesOnBothKindsOfModel) {
  // With the hold armed, the press at tick 0 is repeated first after 5 ticks and then every 3: 5,
  // 8, 11, 14. The next would be due at 17, but the release comes at 15.
  const std::vector<KeyOut> fiveEightEleven = {{0, 1, 7},  {5, 1, 7},  {8, 1, 7},
                                               {11, 1, 7}, {14, 1, 7}, {15, 2, 7}};
  // Codes 100 and 101 on models 233 and 234 post a press for every record, with no hold armed. On
  // model 44 the same records give one press and one release.
  std::vector<KeyOut> everyTick;
  for (uint32_t t = 0; t <= 15; ++t) everyTick.push_back({t, 1, 100});
  everyTick.push_back({15, 2, 100});
  // On model 44 one key is tracked at a time: while 7 is down, presses of 9 are ignored, and the
  // release of 9 at tick 3 is posted as the release of 7. Only then does 9 count as a new press.
  // On model 233 key 9 is posted at once, and its release carries code 9.
  struct Case {
    const char* name;
    int model;
    bool armed;
    std::vector<KeyStep> steps;
    std::vector<KeyOut> want;
  } cases[] = {
      {"press and release", 44, false, {{0, pressed(7)}, {1, released(7)}}, {{0, 1, 7}, {1, 2, 7}}},
      {"held, armed in mode 1", 44, true, heldEveryTick(7, 15), fiveEightEleven},
      {"held, armed, model 233", 233, true, heldEveryTick(7, 15), fiveEightEleven},
      {"held, not armed", 44, false, heldEveryTick(7, 15), {{0, 1, 7}, {15, 2, 7}}},
      {"code 100 held on 233", 233, false, heldEveryTick(100, 15), everyTick},
      {"code 101 held on 234",
       234,
       false,
       heldEveryTick(101, 3),
       {{0, 1, 101}, {1, 1, 101}, {2, 1, 101}, {3, 1, 101}, {3, 2, 101}}},
      {"code 100 held on 44", 44, false, heldEveryTick(100, 15), {{0, 1, 100}, {15, 2, 100}}},
      {"second key on 44",
       44,
       false,
       {{0, pressed(7)}, {1, pressed(9)}, {2, pressed(9)}, {3, released(9)}, {4, pressed(9)}},
       {{0, 1, 7}, {3, 2, 7}, {4, 1, 9}}},
      {"second key on 233",
       233,
       false,
       {{0, pressed(7)}, {1, pressed(9)}, {2, released(9)}},
       {{0, 1, 7}, {1, 1, 9}, {2, 2, 9}}},
      {"same code, other identification",
       44,
       false,
       {{0, pressed(7)}, {1, {1, 7, 0, 1}}, {2, released(7)}},
       {{0, 1, 7}, {2, 2, 7}}},
      {"release without press", 44, false, {{0, released(7)}, {1, {2, 7, 0, 0}}}, {}},
      {"value 1 is no key", 44, false, {{0, {1, 0, 0, 0}}, {1, released(0)}, {2, pressed(7)}}, {{2, 1, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runKeys(c.model, c.armed, c.steps), c.want);
  }
}

// A release carries the whole record of the pressed key; any state byte but 1 releases.
TEST_F(KeyReader, ReleaseCarriesThePressedRecord) {
  resetInput();
  VKeyReader reader(44);
  // The message takes the bytes in pairs, low byte first: 1, 0x21 become x = 0x2101 and 0x34, 0x56
  // become y = 0x5634. The release is sent with state 5, yet its message must still have 1 in the
  // low byte of x, which shows that the stored press is what gets posted.
  const uint8_t press[4] = {1, 0x21, 0x34, 0x56}, release[4] = {5, 0x21, 0x34, 0x56};
  EXPECT_EQ(reader.onRecord(press), kMsgPress);
  EXPECT_EQ(reader.onRecord(release), kMsgRelease);
  const std::vector<VMsg> got = takeAll(keyMsgList);
  ASSERT_EQ(got.size(), 2u);
  for (const VMsg& m : got) {
    EXPECT_EQ(uint16_t(m.x), 0x2101);
    EXPECT_EQ(uint16_t(m.y), 0x5634);
  }
  EXPECT_EQ(got[1].kind, kMsgRelease);
}

// Does nothing, but has to exist: SIGUSR1 would end the process by default, and an ignored signal
// would not interrupt a read.
void onSignal(int) {}

// Records split over writes are put together, a read interrupted by a signal is repeated, and the
// device's end stops the reader.
TEST_F(KeyReader, ShortAndInterruptedReadsAreCompleted) {
  resetInput();
  struct sigaction sa {};
  sa.sa_handler = onSignal;  // no SA_RESTART: the blocked read returns EINTR
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  Pipe p;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    keyReaderLoop(p.r, 44);
    ended = true;
  });
  // Gives the thread time to block in read(), so that the signal interrupts a read that has no
  // bytes yet. The second signal arrives with half a record already read.
  std::this_thread::sleep_for(50ms);
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  p.put(std::vector<uint8_t>{1, 7});
  std::this_thread::sleep_for(50ms);
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(20ms);
  // The first two bytes complete the press {1, 7, 0, 0}; the other four are the whole release {0,
  // 7, 0, 0}.
  p.put(std::vector<uint8_t>{0, 0, 0, 7, 0, 0});
  EXPECT_FALSE(ended.load());
  // The loop returns only at the end of the device, so the write end must be closed before join()
  // or the test would hang.
  p.closeWrite();
  reader.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  const std::vector<VMsg> got = takeAll(keyMsgList);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, kMsgPress);
  EXPECT_EQ(got[0].key1(), 7);
  EXPECT_EQ(got[1].kind, kMsgRelease);
}

TEST_F(KeyDevice, MissingDeviceRaisesDeviceErrorAndTheReaderEnds) {
  resetInput();
  // The file has to be gone before the reader opens it. The check for 0 below then proves that the
  // error is raised by the reader and was not already set.
  std::filesystem::remove(board_.path("dev/gpio_keyboard"));
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgDeviceError), 0);
  EXPECT_EQ(keyThreadFunc(nullptr), nullptr);  // returns at its first read
  EXPECT_EQ(VPLCErrInfo::isErrorInfo(VPLCErrInfo::kMsgDeviceError), 1);
  EXPECT_TRUE(keyMsgList.empty());
}

// ---- mouse ----

struct MouseStep {
  uint32_t tick;
  std::vector<uint8_t> packet;
  int kind, dx, dy;
};

// The first packet byte holds the left button in bit 0 and the signs of x and y in 0x10 and 0x20;
// then come x, y and the wheel. With its sign bit set, 0xE2 is 226 - 256 = -30. The y axis is
// turned round: 0xEC with its sign is -20 and gives dy = 20. Presses at ticks 10 and 12 make a
// double click (4), at 10 and 13 two presses (1). A press right after a double click is a plain
// one again.
TEST_F(MouseCtl, PacketsGiveTheirMessages) {
  struct Case {
    const char* name;
    std::vector<MouseStep> steps;
  } cases[] = {
      {"signs",
       {{10, {0x08, 30, 0, 0}, 5, 30, 0},
        {10, {0x18, 0xE2, 0, 0}, 5, -30, 0},
        {10, {0x08, 0, 20, 0}, 5, 0, -20},
        {10, {0x28, 0, 0xEC, 0}, 5, 0, 20},
        {10, {0x38, 0x01, 0x01, 0}, 5, -255, 255}}},
      {"wheel with unchanged buttons",
       {{10, {0x08, 0, 0, 0xFF}, 6, 0, 0},
        {10, {0x08, 0, 0, 0x01}, 7, 0, 0},
        {10, {0x09, 0, 0, 0}, 1, 0, 0},
        {10, {0x09, 0, 0, 0x80}, 6, 0, 0},
        {10, {0x09, 3, 0, 0}, 3, 3, 0}}},
      {"wheel with a left change: the button wins",
       {{10, {0x09, 0, 0, 0x01}, 1, 0, 0}, {11, {0x08, 0, 0, 0xFF}, 2, 0, 0}}},
      {"press again after 2 ticks: double click",
       {{10, {0x09, 0, 0, 0}, 1, 0, 0},
        {11, {0x08, 0, 0, 0}, 2, 0, 0},
        {12, {0x09, 0, 0, 0}, 4, 0, 0},
        {12, {0x08, 0, 0, 0}, 2, 0, 0},
        {13, {0x09, 0, 0, 0}, 1, 0, 0}}},
      {"press again after 3 ticks: two presses",
       {{10, {0x09, 0, 0, 0}, 1, 0, 0}, {11, {0x08, 0, 0, 0}, 2, 0, 0}, {13, {0x09, 0, 0, 0}, 1, 0, 0}}},
      {"movement between: a press",
       {{10, {0x09, 0, 0, 0}, 1, 0, 0}, {11, {0x08, 2, 0, 0}, 2, 2, 0}, {12, {0x09, 0, 0, 0}, 1, 0, 0}}},
      {"another button alone", {{10, {0x0A, 0, 0, 0}, 0, 0, 0}, {10, {0x08, 0, 0, 0}, 0, 0, 0}}},
      {"first press within 2 ticks of the start", {{1, {0x09, 0, 0, 0}, 4, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own converter, since the button state and the time of the last press
    // carry over from one packet to the next.
    VMouseCtl ctl;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const MouseStep& s = c.steps[i];
      SCOPED_TRACE(i);
      timer_info.store(s.tick);
      const VMsg m = ctl.cvtBuf2Msg(s.packet.data());
      EXPECT_EQ(m.kind, s.kind);
      EXPECT_EQ(m.x, s.dx);
      EXPECT_EQ(m.y, s.dy);
      EXPECT_EQ(m.window, -1);
    }
  }
  timer_info.store(0);
}

TEST_F(MouseReader, SplitPacketIsOnePacketAndOverflowIsDropped) {
  resetInput();
  Pipe p;
  timer_info.store(50);
  VMouseCtl ctl;
  // -1 means that the step has not returned yet; it cannot be confused with the 0 or 1 it returns.
  std::atomic<int> posted{-1};
  std::thread reader([&] { posted = mouseReaderStep(p.r, &ctl); });
  // 0x29 is the left button (0x01) plus the y sign (0x20) and 0x08. The 0xFB sent later is thus
  // 251 - 256 = -5, which is turned round to y = 5.
  p.put(std::vector<uint8_t>{0x29, 12});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(posted.load(), -1) << "half a packet is no packet";
  p.put(std::vector<uint8_t>{0xFB, 0});
  reader.join();
  EXPECT_EQ(posted.load(), 1);
  std::vector<VMsg> got = takeAll(mouseMsgList);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kMsgPress);
  EXPECT_EQ(got[0].x, 12);
  EXPECT_EQ(got[0].y, 5);

  // Overflow bits drop the packet, and it changes nothing of the state.
  p.put(std::vector<uint8_t>{0x48, 0, 0, 0, 0x88, 0, 0, 0});
  EXPECT_EQ(mouseReaderStep(p.r, &ctl), 0);
  EXPECT_EQ(mouseReaderStep(p.r, &ctl), 0);
  EXPECT_TRUE(mouseMsgList.empty());
  // Both dropped packets had the left button bit clear. Had either been applied, this would be 0
  // and the next packet would be judged against the wrong buttons.
  EXPECT_EQ(ctl.lastButtons, 1u);
  timer_info.store(0);
}

TEST_F(MouseReader, AClosedDeviceDoesNotMakeItSpin) {
  resetInput();
  Pipe p;
  p.put(std::vector<uint8_t>{0x08, 1});  // a part packet, then the end
  p.closeWrite();
  VMouseCtl ctl;
  int reads = 0;
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(mouseReaderStep(p.r, &ctl), 0);
    ++reads;
  }
  // A step that finds the device ended has to wait before it returns. About 100 ms each gives ten
  // steps in the second, with one to spare; a step that returned at once would run up a huge
  // count.
  EXPECT_LE(reads, 11);
  EXPECT_TRUE(mouseMsgList.empty()) << "the part packet is not converted";
}

// ---- keyboard ----

struct KbOut {
  int kind;
  int value;
  bool operator==(const KbOut&) const = default;
};
std::ostream& operator<<(std::ostream& os, const KbOut& k) {
  return os << "{" << k.kind << ", " << k.value << "}";
}

// Splits the bytes into messages until the converter has nothing left. The guard of 100 turns a
// converter that stops advancing into a failed check instead of an endless loop.
std::vector<KbOut> tokens(const std::string& bytes) {
  std::vector<KbOut> out;
  VKeyBoardCtl ctl(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  for (int guard = 0; ctl.isValid() && guard < 100; ++guard) {
    const VMsg m = ctl.cvtBuf2Msg();
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.window, -1);
    // Read as unsigned 16 bits, the byte 0xe4 must come out as 228; a sign-extended character
    // would show as 0xffe4.
    out.push_back({m.kind, uint16_t(m.x)});
  }
  EXPECT_FALSE(ctl.isValid());
  return out;
}

// Function key n is carried as n << 8, the high byte of x. Escape sequences that are not
// recognised still give one message, of kind 0. A character ahead of a sequence is dropped ("x"
// before the up arrow), and twelve plain characters give only three messages.
TEST_F(KeyBoardCtl, TokensGiveTheirMessages) {
  const int fk = kKbFuncKey;
  struct Case {
    std::string bytes;
    std::vector<KbOut> want;
  } cases[] = {
      {"x\x1b[A", {{kKbCaret, 0}}},
      {"\x1b[B", {{kKbCaret, 1}}},
      {"\x1b[C", {{kKbCaret, 3}}},
      {"\x1b[D", {{kKbCaret, 2}}},
      {"\x1b[1~", {{kKbCaret, 4}}},
      {"\x1b[4~", {{kKbCaret, 5}}},
      {"\x1b[3~", {{kKbDelete, 0}}},
      {"\x1b[22~", {{fk, 0}}},
      {"\x1b[[A", {{fk, 1 << 8}}},
      {"\x1b[[B", {{fk, 2 << 8}}},
      {"\x1b[[C", {{fk, 3 << 8}}},
      {"\x1b[[D", {{fk, 4 << 8}}},
      {"\x1b[[E", {{fk, 5 << 8}}},
      {"\x1b[17~", {{fk, 6 << 8}}},
      {"\x1b[18~", {{fk, 7 << 8}}},
      {"\x1b[19~", {{fk, 8 << 8}}},
      {"\x1b[20~", {{fk, 9 << 8}}},
      {"\x1b[21~", {{fk, 10 << 8}}},
      {"\x1b[23~", {{fk, 11 << 8}}},
      {"\x1b[24~", {{fk, 12 << 8}}},
      {"\x1b[[F", {{0, 0}}},
      {"\x1b[15~", {{0, 0}}},
      {"\x1bOP", {{0, 0}}},
      {"\x1b[2~", {{0, 0}}},
      {"\x1b[A\x1b[B", {{kKbCaret, 0}, {kKbCaret, 1}}},
      {std::string(12, 'a'), {{kKbChar, 'a'}, {kKbChar, 'a'}, {kKbChar, 'a'}}},
      {"ab", {{kKbChar, 'a'}, {kKbChar, 'b'}}},
      {"\x03", {{kKbClipboard, 0}}},
      {"\t", {{kKbTab, 0}}},
      {"\r", {{kKbEnter, 0}}},
      {"\x16", {{kKbClipboard, 2}}},
      {"\x18", {{kKbClipboard, 1}}},
      {"\x1b", {{kKbEscape, 0}}},
      {"\x7f", {{kKbBackspace, 0}}},
      {"\xe4", {{kKbChar, 0xe4}}},
  };
  for (const Case& c : cases) {
    // The byte strings contain control characters, so they are printed in escaped form.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(tokens(c.bytes), c.want);
  }
}

TEST_F(KeyboardReader, OneReadIsPostedTokenByToken) {
  resetInput();
  Pipe p;
  p.put(std::string("q\x1b[[A"));
  // The step returns the number of messages posted: 1 here because "q" is dropped ahead of the F1
  // sequence, 3 for "hi" and Enter, and 0 once the write end is closed.
  EXPECT_EQ(keyboardReaderStep(p.r), 1);
  std::vector<VMsg> got = takeAll(keybdMsgList);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kKbFuncKey);
  EXPECT_EQ(got[0].key1(), 1);
  p.put(std::string("hi\r"));
  EXPECT_EQ(keyboardReaderStep(p.r), 3);
  got = takeAll(keybdMsgList);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].kind, kKbEnter);
  p.closeWrite();
  EXPECT_EQ(keyboardReaderStep(p.r), 0);
}

// The console set-up on the board's FIFO: both requests recorded, both successful.
TEST_F(ConsoleDevice, TerminalAndKeyboardModeAreRecorded) {
  // On Linux, opening a FIFO with O_RDWR does not wait for a peer, so this cannot block.
  const int fd = board::open_device("/dev/tty1", O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(setupKeyboard(fd), 1);
  board::close_device(fd);
  const std::vector<std::string> log = logLines("ioctl.log");
  EXPECT_NE(std::find(log.begin(), log.end(), "/dev/tty1 tcsetattr " + std::to_string(TCSAFLUSH)), log.end());
  char mode[64];
  // The log holds this request in hexadecimal, and the search compares whole lines, so the text
  // must match exactly.
  std::snprintf(mode, sizeof mode, "/dev/tty1 0x%lx", static_cast<unsigned long>(KDSKBMODE));
  EXPECT_NE(std::find(log.begin(), log.end(), mode), log.end());
}

// ---- the key ring's two writers ----

// The key reader and a thread posting function-key pairs as the main loop does write keyMsgList at
// once while it is drained: every record arrives whole, once, in its writer's order, and nothing is
// lost but what a full ring refused.
TEST_F(KeyRing, TwoWritersLoseNothingButFullRingDrops) {
  // A lost race is rare in any one round: three rounds of 100,000 records.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    resetInput();
    // Each writer sends 25,000 press and release pairs. The pair number travels in the 16 bits of
    // y, so more than 65,536 pairs would wrap and be counted as disorder.
    constexpr int kPerWriter = 50000;
    std::atomic<int> writersDone{0};
    std::atomic<int> postedByReader{0}, postedByLoop{0};
    std::atomic<int> ready{0};
    // Both writers start together and wait while the ring is full, so that they race for each slot
    // the reader frees instead of running one after the other.
    auto startTogether = [&] {
      // Three threads must pass here once each: both writers and the draining test thread. With
      // one missing, the others would spin for ever.
      ++ready;
      while (ready.load() < 3) {
      }
    };
    // Only improves the odds: the other writer may take the free slot first, and a pair needs two.
    // Posts can still be refused, which is why each writer counts those that were accepted.
    auto waitForRoom = [] {
      while (keyMsgList.full()) {
      }
    };

    std::thread keys([&] {
      VKeyReader reader(44);
      int posted = 0;
      startTogether();
      for (int s = 0; s < kPerWriter / 2; ++s) {
        waitForRoom();
        // Codes run from 1 to 200 and leave out 0, because a pressed record with code 0 is not
        // taken as a key.
        const uint8_t code = uint8_t(1 + s % 200);
        const uint8_t press[4] = {1, code, uint8_t(s), uint8_t(s >> 8)};
        const uint8_t release[4] = {0, code, uint8_t(s), uint8_t(s >> 8)};
        posted += reader.onRecord(press) != 0;
        posted += reader.onRecord(release) != 0;
      }
      postedByReader = posted;
      ++writersDone;
    });
    std::thread loop([&] {
      int posted = 0;
      startTogether();
      for (int s = 0; s < kPerWriter / 2; ++s) {
        waitForRoom();
        VMsg m;
        // Everything in the record follows from `s`, so the checker can recompute x from y. Window
        // 1 marks this writer; the key reader posts with -1.
        m.x = int16_t((1 + s % 12) << 8);
        m.y = int16_t(s);
        m.window = 1;
        m.kind = kMsgPress;
        posted += postKeyMsg(m);
        m.kind = kMsgRelease;
        posted += postKeyMsg(m);
      }
      postedByLoop = posted;
      ++writersDone;
    });

    int fromReader = 0, fromLoop = 0, torn = 0, disorder = 0;
    long lastReader = -1, lastLoop = -1;
    auto check = [&](const VMsg& m) {
      const int seq = uint16_t(m.y);
      // Gives every record of a writer a rising number: pair 3 is 6 for the press and 7 for the
      // release. A refused record leaves a gap, which is allowed; a duplicate or a swap does not
      // rise and counts as disorder.
      const long order = long(seq) * 2 + (m.kind == kMsgRelease ? 1 : 0);
      if (m.x2 != 0 || m.y2 != 0 || (m.kind != kMsgPress && m.kind != kMsgRelease)) {
        ++torn;
      } else if (m.window == -1) {
        // For pair 300 the code is 1 + 300 % 200 = 101, so x must be 0x6501. The low byte is 1 for
        // releases too, since they carry the pressed record.
        if (uint16_t(m.x) != (1 | (1 + seq % 200) << 8)) ++torn;
        if (order <= lastReader) ++disorder;
        lastReader = order;
        ++fromReader;
      } else if (m.window == 1) {
        if (m.x != int16_t((1 + seq % 12) << 8)) ++torn;
        if (order <= lastLoop) ++disorder;
        lastLoop = order;
        ++fromLoop;
      } else {
        ++torn;
      }
    };
    VMsg m;
    startTogether();
    // Draining has to go on while the writers run, or they would wait on a full ring for ever.
    // Once both are done nothing more is added, and the loop after this one can empty the ring for
    // good.
    while (writersDone.load() < 2) {
      if (keyMsgList.take(&m)) check(m);
    }
    while (keyMsgList.take(&m)) check(m);
    keys.join();
    loop.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(disorder, 0);
    // Records taken must equal records accepted, so a lost or doubled one shows even when the
    // order looks right.
    EXPECT_EQ(fromReader, postedByReader.load());
    EXPECT_EQ(fromLoop, postedByLoop.load());
    // Keeps the test from passing on nothing: with no record posted, all the checks above would
    // hold as well.
    EXPECT_GT(fromReader + fromLoop, 0);
  }
}

}  // namespace
