// The readers of the panel keys, the PS/2 wheel mouse and the console keyboard. Each runs on its own
// thread and turns its device's bytes into VMsg records for the main loop: panel keys into
// keyMsgList (through postKeyMsg, the ring has a second writer), mouse packets into mouseMsgList,
// keyboard tokens into keybdMsgList. Nothing read is ever printed: keystrokes include passwords.
#pragma once

#include <cstdint>

#include "gui/base/VMsg.h"

// Kinds of the panel-key and mouse messages.
enum InputMsgKind : int32_t {
  kMsgNone = 0,
  kMsgPress = 1,
  kMsgRelease = 2,
  kMsgMovePressed = 3,
  kMsgDblClick = 4,
  kMsgHover = 5,
  kMsgWheelBack = 6,
  kMsgWheelFwd = 7,
};

// Kinds of the keyboard messages (the value in x).
enum KeyboardMsgKind : int32_t {
  kKbEnter = 257,
  kKbBackspace = 258,
  kKbDelete = 259,
  kKbEscape = 260,
  kKbChar = 261,       // low byte: the character
  kKbCaret = 262,      // low byte: 0 up, 1 down, 2 left, 3 right, 4 home, 5 end
  kKbClipboard = 264,  // low byte: 0 copy, 1 cut, 2 paste
  kKbTab = 265,
  kKbFuncKey = 266,  // byte 1: the key number 1-12, 0 when not recognised
};

// ---- panel keys ----

// The key reader's state over its records (4 bytes: state 1 pressed, key code, two identification
// bytes). A held key repeats on the key-hold schedule; models 233 and 234 take a second key while one
// is held and always repeat key codes 100 and 101.
class VKeyReader {
 public:
  static constexpr int kRecordSize = 4;

  explicit VKeyReader(int model);
  // Takes one record and posts its message, if any, to keyMsgList; the kind posted (0 none, or the
  // ring was full and the message is dropped).
  int onRecord(const uint8_t* rec);

 private:
  bool multiKey_;
  uint8_t prev_[kRecordSize] = {};
};

// The message of a key record: x = bytes 0-1, y = bytes 2-3 (key1() is the key code).
VMsg keyRecordMsg(const uint8_t* rec, int kind);

// Reads whole records from fd into the reader until a read fails or the device ends; a read cut
// short is completed, one interrupted by a signal repeated.
void keyReaderLoop(int fd, int model);

// Thread body of slot 11: opens "/dev/gpio_keyboard" (system message 20 when it does not open, and
// the reader ends at its first read), then keyReaderLoop on the model from eeHwInfo.
void* keyThreadFunc(void* arg);

// ---- mouse ----

// The mouse reader's state: the last button bits and the tick of the last left press.
struct VMouseCtl {
  uint32_t lastButtons = 0;
  uint32_t lastPressTick = 0;

  // The message of one 4-byte packet (dx, dy in screen pixels, y downwards); updates the state.
  VMsg cvtBuf2Msg(const unsigned char* packet);
};

// Gathers one 4-byte packet; 1 when it is whole. A failed read or the device's end waits 100 ms and
// gives 0 (what was gathered is dropped), so a vanished device does not make the reader spin.
int readFromMouse(int fd, unsigned char* buf);

// The mouse's set-up: sample rates 200, 100, 80 switch a PS/2 mouse to 4-byte wheel packets.
inline constexpr unsigned char kMouseInitBytes[6] = {0xF3, 0xC8, 0xF3, 0x64, 0xF3, 0x50};

// One packet's turn of the mouse reader: reads it, drops it when an overflow bit is set, else
// converts and posts it to mouseMsgList. 1 when a message was posted.
int mouseReaderStep(int fd, VMouseCtl* ctl);

// Thread body of slot 15; arg is the open descriptor of "/dev/mouse" (an intptr_t).
void* mouseThreadFunc(void* arg);

// The mouse step of the dispatch (main loop): moves the cursor window by the message's (dx, dy)
// (an axis that would take it off the screen stays) and makes the message's point the cursor's
// tip, (left, top - 1) of its frame, just outside the cursor window itself.
void mouseStep(VMsg* msg);

// ---- keyboard ----

// The keyboard converter over one read buffer.
class VKeyBoardCtl {
 public:
  VKeyBoardCtl(const unsigned char* buffer, int length) : buffer_(buffer), length_(length) {}

  // The message of the next token; the position moves past it.
  VMsg cvtBuf2Msg();
  bool isValid() const { return position_ < length_; }
  // Finds the next token: sets the position to its start and gives its length.
  int findKeyCodes();
  static VMsg cvtCode2Msg(unsigned char b);
  static VMsg cvtCodes2Msg(const unsigned char* seq, int len);

  int position() const { return position_; }

 private:
  const unsigned char* buffer_;
  int length_;
  int position_ = 0;
};

// Bytes per keyboard read.
inline constexpr int kKeyboardRead = 12;

// The console's set-up: raw input without signal keys or echo, at least 12 bytes a read or 0.1 s,
// translated keyboard mode. 1 when both requests succeeded.
int setupKeyboard(int fd);
// One read of the keyboard reader: every token of it posted to keybdMsgList; the tokens posted.
int keyboardReaderStep(int fd);

// Thread body of slot 16; arg is the open descriptor of "/dev/tty1" (an intptr_t).
void* keyboardThreadFunc(void* arg);
