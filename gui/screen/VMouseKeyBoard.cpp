/*
 * Turns the raw bytes of the panel keys, the mouse and the keyboard into VMsg records and posts
 * them to the message rings. Each device has a thread function that reads, decodes and posts in a
 * loop. The key and mouse decoders live as long as their loop, since they need the previous key or
 * button state, while the keyboard decoder is built anew for each read and knows only that one
 * buffer. Mouse records carry relative movement until mouseStep turns them into a cursor position.
 */
#include "gui/screen/VMouseKeyBoard.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTimer.h"
#include "gui/screen/VSysMWin.h"
#include "platform/board.h"

namespace {

constexpr uint8_t kPressed = 1;
constexpr uint8_t kEsc = 27;
// The key codes that models 233 and 234 repeat for as long as they are held.
constexpr uint8_t kRepeatCodeA = 100;
constexpr uint8_t kRepeatCodeB = 101;

void sleepMs(long ms) {
  // nanosleep writes the remaining time back into ts, so a sleep interrupted by a signal goes on
  // for the rest only.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Byte 0 is the pressed state and is left out; bytes 1-3 identify the key.
bool sameKey(const uint8_t* a, const uint8_t* b) { return std::memcmp(a + 1, b + 1, 3) == 0; }

VMsg valueMsg(int kind, int value) {
  VMsg m;
  m.x = static_cast<int16_t>(value);
  m.kind = kind;
  return m;
}

// The key number sits in the high byte of x: F5 gives 5 << 8 = 1280.
VMsg funcKeyMsg(int key) { return valueMsg(kKbFuncKey, key << 8); }

}  // namespace

// ---- panel keys ----

VMsg keyRecordMsg(const uint8_t* rec, int kind) {
  // Both words are low byte first, so the pressed state stays in x: the record 1, 30, 0, 0 gives x
  // = 0x1E01 and y = 0.
  VMsg m;
  m.x = static_cast<int16_t>(rec[0] | (rec[1] << 8));
  m.y = static_cast<int16_t>(rec[2] | (rec[3] << 8));
  m.kind = kind;
  return m;
}

VKeyReader::VKeyReader(int model) : multiKey_(model == 233 || model == 234) {}

// prev_ holds the last accepted press, or zeros when no key is down. A new press is posted, a held
// key repeats when the schedule says so, and a different key during a hold counts only on the
// multi-key models. Returns the kind posted, or 0 when nothing was posted.
int VKeyReader::onRecord(const uint8_t* rec) {
  // The value 1 (pressed, code 0) is no key.
  if (rec[0] == 1 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0) return 0;
  int kind = 0;
  if (rec[0] == kPressed) {
    if (prev_[0] != kPressed) {
      kind = kMsgPress;
    } else if (sameKey(prev_, rec)) {
      // Held: the schedule is asked first, so that a repeat always uses up its step.
      const bool due = VMsg::keyHoldProg.isKeepDoing() != 0;
      if (due || (multiKey_ && (rec[1] == kRepeatCodeA || rec[1] == kRepeatCodeB))) kind = kMsgPress;
    } else if (multiKey_) {
      kind = kMsgPress;
    }
    if (kind == kMsgNone) return 0;
    // Stored before posting, so a press that the ring refuses still gets its release later.
    std::memcpy(prev_, rec, kRecordSize);
    return postKeyMsg(keyRecordMsg(rec, kMsgPress)) ? kMsgPress : 0;
  }
  if (prev_[0] != kPressed) return 0;
  // Built from the stored press, so the release names the key that went down whatever code the
  // current record carries.
  const VMsg release = keyRecordMsg(prev_, kMsgRelease);
  std::memset(prev_, 0, kRecordSize);
  return postKeyMsg(release) ? kMsgRelease : 0;
}

void keyReaderLoop(int fd, int model) {
  VKeyReader reader(model);
  uint8_t rec[VKeyReader::kRecordSize];
  for (;;) {
    size_t got = 0;
    // A read may deliver part of a record; the loop collects the rest so that onRecord sees whole
    // ones.
    while (got < sizeof rec) {
      const ssize_t n = board::device_read(fd, rec + got, sizeof rec - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // a failed read or the device's end
      }
    }
    reader.onRecord(rec);
  }
}

void* keyThreadFunc(void*) {
  const int fd = board::open_device("/dev/gpio_keyboard", O_RDONLY);
  if (fd < 0) VSysMsg::trigErrorInfo(VSysMsg::kMsgDeviceError);
  // Without the device the first read fails and ends the reader.
  keyReaderLoop(fd, panelModel());
  if (fd >= 0) board::close_device(fd);
  return nullptr;
}

// ---- mouse ----

VMsg VMouseCtl::cvtBuf2Msg(const unsigned char* packet) {
  // PS/2 movement is a nine-bit two's complement number with its sign in byte 0: 254 with the sign
  // bit is -2. The y axis is negated because the mouse counts upwards and the screen downwards, so
  // 5 becomes -5.
  const int dx = packet[1] - ((packet[0] & 0x10) ? 256 : 0);
  const int dy = (packet[0] & 0x20) ? 256 - packet[2] : -packet[2];
  const uint32_t buttons = packet[0] & 7u;
  VMsg m;
  m.x = static_cast<int16_t>(dx);
  m.y = static_cast<int16_t>(dy);
  m.kind = kMsgNone;
  // Any movement forgets the last press, so a double click needs a mouse at rest between its two
  // presses.
  if (dx != 0 || dy != 0) lastPressTick = 0;
  // The wheel is looked at first and keeps its kind over a plain move; a change of the left button
  // replaces it below.
  if (packet[3] != 0) m.kind = (packet[3] & 0x80) ? kMsgWheelBack : kMsgWheelFwd;
  if (buttons == lastButtons) {
    if (m.kind == kMsgNone) m.kind = (buttons & 1) ? kMsgMovePressed : kMsgHover;
    return m;
  }
  const bool leftWas = (lastButtons & 1) != 0, leftIs = (buttons & 1) != 0;
  if (leftIs && !leftWas) {
    const uint32_t now = timer_info.load(std::memory_order_acquire);
    // A second press within 2 ticks is a double click: after a press at tick 100, one at 102
    // doubles and one at 103 starts anew. The unsigned difference stays right when the counter
    // wraps.
    if (now - lastPressTick > 2) {
      m.kind = kMsgPress;
      lastPressTick = now;
    } else {
      m.kind = kMsgDblClick;
      // Reset so that a third quick press is a plain press again.
      lastPressTick = 0;
    }
  } else if (!leftIs && leftWas) {
    m.kind = kMsgRelease;
  }
  lastButtons = buttons;
  return m;
}

int readFromMouse(int fd, unsigned char* buf) {
  size_t got = 0;
  while (got < 4) {
    const ssize_t n = board::device_read(fd, buf + got, 4 - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // The pause keeps the endless loop of mouseThreadFunc from spinning while the device fails.
      sleepMs(100);
      return 0;
    }
  }
  return 1;
}

int mouseReaderStep(int fd, VMouseCtl* ctl) {
  unsigned char packet[4];
  if (!readFromMouse(fd, packet)) return 0;
  // Bits 6 and 7 are the PS/2 overflow marks; such a packet is dropped before the decoder sees it.
  if (packet[0] & 0xC0) return 0;
  return mouseMsgList.post(ctl->cvtBuf2Msg(packet));
}

void* mouseThreadFunc(void* arg) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  board::device_write(fd, kMouseInitBytes, sizeof kMouseInitBytes);
  VMouseCtl ctl;
  for (;;) mouseReaderStep(fd, &ctl);
  return nullptr;
}

void mouseStep(VMsg* msg) {
  VMouseMWin& cursor = VMouseMWin::Instance();
  // The offsets must be used up here, since the next two lines overwrite them with the cursor's
  // position; y is one less than the frame's top.
  cursor.move(msg->x, msg->y);
  msg->x = static_cast<int16_t>(cursor.frame.left);
  msg->y = static_cast<int16_t>(cursor.frame.top - 1);
}

// ---- keyboard ----

int VKeyBoardCtl::findKeyCodes() {
  // Moves position_ to the start of the next key and returns its length in bytes, 0 at the end of
  // the buffer.
  const int rest = length_ - position_;
  if (rest <= 1) return rest;
  const unsigned char b = buffer_[position_];
  // With the byte that cvtBuf2Msg then consumes, a step takes five bytes: ten equal bytes give two
  // messages, and so do seven.
  if (std::all_of(buffer_ + position_, buffer_ + length_, [b](unsigned char c) { return c == b; })) {
    // A burst of one repeated key: about one message per five bytes.
    position_ = std::min(position_ + 4, length_ - 1);
    return 1;
  }
  const unsigned char* end = buffer_ + length_;
  const unsigned char* esc = std::find(buffer_ + position_, end, kEsc);
  if (esc == end) return 1;
  // A sequence lasts until the next escape or the end of the buffer, so two arrow keys in one read
  // come out as three bytes each.
  const unsigned char* next = std::find(esc + 1, end, kEsc);
  position_ = static_cast<int>(esc - buffer_);
  return static_cast<int>(next - esc);
}

VMsg VKeyBoardCtl::cvtBuf2Msg() {
  const int len = findKeyCodes();
  if (len <= 0) return VMsg{};
  const VMsg m = len == 1 ? cvtCode2Msg(buffer_[position_]) : cvtCodes2Msg(buffer_ + position_, len);
  // Moves on by at least one byte, which is what ends the loop in keyboardReaderStep.
  position_ += len;
  return m;
}

VMsg VKeyBoardCtl::cvtCode2Msg(unsigned char b) {
  // 3, 24 and 22 are the control codes of Ctrl+C, Ctrl+X and Ctrl+V.
  switch (b) {
    case 3:
      return valueMsg(kKbClipboard, 0);
    case 9:
      return valueMsg(kKbTab, 0);
    case 13:
      return valueMsg(kKbEnter, 0);
    case 22:
      return valueMsg(kKbClipboard, 2);
    case 24:
      return valueMsg(kKbClipboard, 1);
    case kEsc:
      return valueMsg(kKbEscape, 0);
    case 127:
      return valueMsg(kKbBackspace, 0);
    default:
      return valueMsg(kKbChar, b);
  }
}

VMsg VKeyBoardCtl::cvtCodes2Msg(const unsigned char* seq, int len) {
  if (len < 3 || seq[0] != kEsc || seq[1] != '[') return VMsg{};  // kind 0
  switch (seq[2]) {
    case 'A':
      return valueMsg(kKbCaret, 0);
    case 'B':
      return valueMsg(kKbCaret, 1);
    case 'C':
      return valueMsg(kKbCaret, 3);
    case 'D':
      return valueMsg(kKbCaret, 2);
    case '3':
      return valueMsg(kKbDelete, 0);
    case '4':
      return valueMsg(kKbCaret, 5);
    case '1':
      if (len == 4 && seq[3] == '~') return valueMsg(kKbCaret, 4);
      // The Linux console sends F6-F8 as 17 to 19 before the tilde, so '7' - '1' = 6 gives the key
      // number. F9-F12 follow as 20, 21, 23 and 24, with a gap that rules out plain arithmetic.
      if (len == 5 && seq[4] == '~' && seq[3] >= '7' && seq[3] <= '9') return funcKeyMsg(seq[3] - '1');
      break;
    case '2':
      if (len == 5 && seq[4] == '~') {
        switch (seq[3]) {
          case '0':
            return funcKeyMsg(9);
          case '1':
            return funcKeyMsg(10);
          case '3':
            return funcKeyMsg(11);
          case '4':
            return funcKeyMsg(12);
          default:
            return funcKeyMsg(0);
        }
      }
      break;
    case '[':
      // F1-F5 come as a second bracket and a letter: 'A' gives 1 and 'E' gives 5.
      if (len >= 4 && seq[3] >= 'A' && seq[3] <= 'E') return funcKeyMsg(seq[3] - 'A' + 1);
      break;
    default:
      break;
  }
  return VMsg{};
}

int setupKeyboard(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);  // a FIFO of the simulated board has none: the settings below are whole
  t.c_iflag = 0;
  // With ISIG on, Ctrl+C would raise a signal instead of arriving as byte 3; with ICANON on, keys
  // would wait for the end of a line.
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
  // A read returns with a full buffer or after a gap of 0.1 s behind the last byte. That keeps an
  // escape sequence together, which the decoder needs because it carries nothing over to the next
  // read.
  t.c_cc[VMIN] = kKeyboardRead;
  t.c_cc[VTIME] = 1;
  const bool term = board::device_tcsetattr(fd, "/dev/tty1", TCSAFLUSH, &t) == 0;
  // K_XLATE delivers characters translated by the keymap, which the decoder expects, instead of
  // raw scan codes.
  const bool mode = board::device_ioctl(fd, "/dev/tty1", KDSKBMODE, reinterpret_cast<void*>(K_XLATE)) == 0;
  return term && mode ? 1 : 0;
}

int keyboardReaderStep(int fd) {
  unsigned char buf[kKeyboardRead];
  const ssize_t n = board::device_read(fd, buf, sizeof buf);
  int posted = 0;
  if (n > 0) {
    VKeyBoardCtl ctl(buf, static_cast<int>(n));
    while (ctl.isValid()) posted += keybdMsgList.post(ctl.cvtBuf2Msg());
  }
  return posted;
}

void* keyboardThreadFunc(void* arg) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  setupKeyboard(fd);
  for (;;) {
    keyboardReaderStep(fd);
    // Limits the loop to about 100 rounds a second when reads return at once with nothing.
    sleepMs(10);
  }
  return nullptr;
}
