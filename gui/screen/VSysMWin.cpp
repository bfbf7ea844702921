/*
 * Sets up the windows the panel needs for itself, each a singleton built on first use. The message
 * window and the candidate window are laid out and then hidden by their open methods, and leave
 * pointers to their own parts in shared state, which their destructors withdraw. System messages
 * work through the message window's binding: one call fetches the project's text, another puts
 * text, colour and brush into the label. The cursor window redraws one of two built-in shapes when
 * the mouse state changes, and takes show and hide requests from an atomic variable.
 */
#include "gui/screen/VSysMWin.h"

#include <new>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VCursorRequest.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VCmpSpellItem.h"
#include "gui/display/VCmpStaticText.h"
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VUsbDev.h"
#include "shared/byteio.h"

namespace {

VRect screenRect() { return VRect(0, 0, system_info.lcdWidth, system_info.lcdHeight); }

VPoint centreOf(const VRect& r) { return VPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// ---- cursor shapes ----
// Art rows of 24 characters: 'B' black, 'W' white, anything else transparent.
using Art = const char* const[VMouseMWin::kSide];

constexpr Art kArrow = {
    "B.......................", "BB......................", "BWB.....................",
    "BWWB....................", "BWWWB...................", "BWWWWB..................",
    "BWWWWWB.................", "BWWWWWWB................", "BWWWWWWWB...............",
    "BWWWWWWWWB..............", "BWWWWWWWWWB.............", "BWWWWWWBBBBB............",
    "BWWWBWWB................", "BWWBBWWB................", "BWB..BWWB...............",
    "BB...BWWB...............", "B.....BWWB..............", "......BWWB..............",
    ".......BB...............", "........................", "........................",
    "........................", "........................", "........................",
};

constexpr Art kHand = {
    "....BB..................", "...BWWB.................", "...BWWB.................",
    "...BWWB.................", "...BWWBBB...............", "...BWWBWWBBB............",
    "...BWWBWWBWWBB..........", "BBBBWWBWWBWWBWB.........", "BWWBWWWWWWWWBWWB........",
    "BWWBWWWWWWWWWWWB........", ".BWWWWWWWWWWWWWB........", "..BWWWWWWWWWWWWB........",
    "..BWWWWWWWWWWWB.........", "...BWWWWWWWWWWB.........", "...BWWWWWWWWWB..........",
    "....BWWWWWWWWB..........", "....BWWWWWWWWB..........", "....BBBBBBBBBB..........",
    "........................", "........................", "........................",
    "........................", "........................", "........................",
};

// Bit 0 of a row's first byte is its leftmost pixel.
constexpr void putBitmap(std::array<uint8_t, 288>& out, int at, const Art& art, char c) {
  // Each pixel sets one bit, and at is the byte where the bitmap begins. With at = 0, the pixel x
  // = 10, y = 2 goes to byte 2 * 3 + 10 / 8 = 7 as bit 10 % 8 = 2, mask 0x04.
  for (int y = 0; y < VMouseMWin::kSide; ++y)
    for (int x = 0; x < VMouseMWin::kSide; ++x)
      if (art[y][x] == c)
        out[static_cast<size_t>(at + y * VMouseMWin::kRowBytes + x / 8)] |=
            static_cast<uint8_t>(1u << (x % 8));
}

constexpr std::array<uint8_t, 288> makeIcons() {
  // Starts all zero because putBitmap only sets bits. The four bitmaps of 72 bytes begin at 0, 72,
  // 144 and 216, the order in which VMouseMWin::update looks them up.
  std::array<uint8_t, 288> out{};
  putBitmap(out, 0, kArrow, 'B');
  putBitmap(out, VMouseMWin::kBitmapBytes, kArrow, 'W');
  putBitmap(out, 2 * VMouseMWin::kBitmapBytes, kHand, 'B');
  putBitmap(out, 3 * VMouseMWin::kBitmapBytes, kHand, 'W');
  return out;
}

}  // namespace

// ---- system-message texts ----

VSysInfTxt::VSysInfTxt(int fileOffset) {
  const PrjBytes f;
  uint8_t head[kHeadSize];
  if (fileOffset <= 0 || !f.at(fileOffset, head, sizeof head)) return;
  if (head[0] != 's' || head[1] != 'i' || head[2] != 't' || head[3] != 'x') return;
  flags = byteio::get_u32le(head + 4);
  count = byteio::get_i32le(head + 8);
  kind = byteio::get_i32le(head + 12);
  // A block refused here has already filled flags and count, so a null texts is what marks the
  // table as empty; getTxt and the destructor both test it before they use count.
  if (!(flags & kPresent) || count < 0 || count > kMaxCount) return;
  // The trailing parentheses null every slot. The loop below may stop early or skip entries, and
  // the destructor deletes all count slots.
  texts = new (std::nothrow) VText*[static_cast<size_t>(count)]();
  if (texts == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    int32_t off = 0;
    // Offset i stands behind the 16-byte head: entry 2 is read at fileOffset + 16 + 8. The sum is
    // made in 64 bits so that a large file offset cannot overflow. A failed read ends the loop and
    // keeps the texts already loaded.
    if (!f.i32(int64_t{fileOffset} + kHeadSize + 4 * int64_t{i}, &off)) break;
    // A text whose record lies outside the file stays out: the built-in text shows.
    if (off > 0 && f.holds(off, kTextRecordHead)) texts[i] = newTextOfKind(kind, off);
  }
}

VSysInfTxt::~VSysInfTxt() {
  if (texts != nullptr)
    for (int32_t i = 0; i < count; ++i) delete texts[i];
  delete[] texts;
  texts = nullptr;
  flags = 0;
  count = 0;
  kind = 0;
}

VText* VSysInfTxt::getTxt(int n) const {
  // The unsigned comparison also turns away a negative n: -1 becomes 4294967295, which is beyond
  // any accepted count. The returned text still belongs to the table.
  if (!(flags & kPresent) || texts == nullptr || static_cast<uint32_t>(n) >= static_cast<uint32_t>(count))
    return nullptr;
  return texts[n];
}

// ---- information window ----

VInfoMWin& VInfoMWin::Instance() {
  static VInfoMWin w;
  return w;
}

VInfoMWin::VInfoMWin() = default;

VInfoMWin::~VInfoMWin() {
  // Unbinds only its own binding, so one that another window has registered since stays in force.
  if (VPLCErrInfo::infoWin() == &binding) VPLCErrInfo::bindInfoWin(nullptr);
  // The label goes with its component.
  if (label != nullptr && VPLCErrInfo::pLabTextErrorInfo == label->text)
    VPLCErrInfo::pLabTextErrorInfo = nullptr;
  delete sysTxt;
  sysTxt = nullptr;
}

int VInfoMWin::open(int) {
  VRect win(0, 0, kWidth, kHeight);
  win.moveCenter(centreOf(screenRect()));
  // The area inside the border: 224 x 44 at (8, 8). The label and the drag item both take it as
  // their frame.
  const VRect text(kBorder, kBorder, kWidth - 2 * kBorder, kHeight - 2 * kBorder);
  for (int i = 0; i < VPLCErrInfo::kInfoCount; ++i) VPLCErrInfo::sysInfoList[i].index = i;
  auto* lab = new VLabeltext();
  if (lab != nullptr) {
    lab->rect = VRect(0, 0, text.width(), text.height());
    lab->font = VFont(kTextColour, 0, kTextHeight, 0);
  }
  // The same text object is shared with the system messages and, further down, handed to the label
  // component; whoever removes that component must also clear this pointer, as the destructor
  // does.
  VPLCErrInfo::pLabTextErrorInfo = lab;
  header.frameByte = kBorder;
  header.frameColour = 0xFFFF;
  header.brush = VBrush(2, 0xFFFF, 1);
  frame = win;
  localRect = VRect(0, 0, frame.width(), frame.height());
  CurOperMWin(this);
  // Matches the two components inserted below, the label and the drag item.
  header.cmpCount = 2;
  // The message, and over it an item that drags the window.
  label = new VCmpStaticText();
  if (label != nullptr) {
    label->frame = text;
    label->localRect = VRect(0, 0, text.width(), text.height());
    label->text = lab;
    label->initObjMem();
    label->insert(&cmpList);
  } else {
    delete lab;
    VPLCErrInfo::pLabTextErrorInfo = nullptr;
  }
  if (auto* drag = new VCmpSpellItem()) {
    drag->frame = text;
    drag->localRect = VRect(0, 0, text.width(), text.height());
    drag->insert(&cmpList);
  }
  initObjMem();
  addWindowFrame();
  minimize();
  const int32_t at = glob_append_info.i32At(glob_field::kSysInfoTexts);
  // Version 26 is the first whose texts are loaded, and offset 0 means the project has none. The
  // old table is deleted first, so opening again does not leak it.
  if (static_cast<int32_t>(glob_start_area.formatVersion()) > kTextsAboveVersion && at != 0) {
    delete sysTxt;
    sysTxt = new VSysInfTxt(at);
  }
  // Bound last, when the label and the project's texts are already in place for the first message.
  VPLCErrInfo::bindInfoWin(&binding);
  return 1;
}

void VInfoMWin::move(int dx, int dy) { moving(dx, dy); }

VText* VInfoMWin::getInfTxt(int n) const { return sysTxt != nullptr ? sysTxt->getTxt(n) : nullptr; }

bool VInfoMWin::Binding::getInfTxt(int n, VInfoText* out) {
  VText* const t = win->getInfTxt(n);
  if (t == nullptr || out == nullptr) return false;
  out->count = t->loadText(units, VString::kSaveUnits);
  // Points into the binding's own buffer, so the next call overwrites the characters handed out
  // here.
  out->chars = units;
  out->colour = t->getTextFont().colour();
  return true;
}

void VInfoMWin::Binding::setInfoLabel(const uint16_t* chars, int count, uint32_t colour,
                                      const VInfoBrush& brush) {
  VCmpStaticText* const c = win->label;
  if (c == nullptr || c->text == nullptr) return;
  // The cast holds because open gives the label a VLabeltext; putting another kind of text there
  // would break it.
  auto* const lab = static_cast<VLabeltext*>(c->text);
  lab->str.setText(chars, count);
  lab->setTextFontColor(colour);
  win->header.brush =
      VBrush(static_cast<BrushStyle>(brush.style), VColor(brush.foreColour), VColor(brush.backColour));
  // The brush fills the whole client, which the label covers.
  win->invalidCount = kInvalidMax;
  c->readyToRedraw();
  c->display();
  win->updateInvalidRects(c);
}

// ---- pinyin window ----

VSpellMWin& VSpellMWin::Instance() {
  static VSpellMWin w;
  return w;
}

int VSpellMWin::open(int) {
  header.frameByte = 4;
  header.frameColour = 0xFFFF;
  header.brush = VBrush(1, 0xFFFF, 1);
  // The position is read only here, so spellWinRect must be set before the window is opened.
  frame = spellWinRect;
  localRect = VRect(0, 0, frame.width(), frame.height());
  header.cmpCount = kButtons;
  CurOperMWin(this);
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new VCmpSpellItem();
    if (b == nullptr) continue;
    // Buttons stand side by side without a gap inside the 4-pixel border: the first starts at x =
    // 4, the eighth at 4 + 24 * 7 = 172 and ends at 196.
    b->frame = VRect(4 + 24 * i, 4, 24, 24);
    b->localRect = VRect(0, 0, 24, 24);
    b->initObjMem();
    b->readyToRedraw();
    b->insert(&cmpList);
    hzkSpellInfo.buttons[i] = b;
  }
  initObjMem();
  addWindowFrame();
  minimize();
  return 1;
}

VSpellMWin::~VSpellMWin() {
  // Runs before the base class destructor, while the window is still whole. The owner test leaves
  // alone any button that another window has entered since.
  for (auto*& b : hzkSpellInfo.buttons)
    if (b != nullptr && b->ownerWin() == this) b = nullptr;
}

void VSpellMWin::move(int dx, int dy) { moving(dx, dy); }

// ---- mouse-cursor window ----

constinit const std::array<uint8_t, 288> VMouseMWin::icons = makeIcons();

VMouseMWin& VMouseMWin::Instance() {
  static VMouseMWin w;
  return w;
}

VMouseMWin::VMouseMWin() { flags &= ~kShown; }

int VMouseMWin::open(int) {
  frame = VRect(0, 0, kSide, kSide);
  localRect = VRect(0, 0, kSide, kSide);
  initObjMem();
  return 1;
}

int VMouseMWin::update() {
  int s = UsbDev.mouseState.load(std::memory_order_acquire);
  // Only shapes 0 and 1 have bitmaps; any other state must become 0 before it is used as an index
  // into icons.
  if (s >= 2 || s < 0) s = 0;
  if (s == shape) return 0;
  readyToRedraw();
  const VRect cell(0, 0, kSide, kSide);
  // Two bitmaps per shape: for shape 1 the black one starts at byte 144 and the white one 72 bytes
  // later, at 216.
  const uint8_t* const bits = icons.data() + static_cast<size_t>(s) * 2 * kBitmapBytes;
  dispChar(drawObj, bits, 1, cell, kRowBytes);
  dispChar(drawObj, bits + kBitmapBytes, 0xFFFF, cell, kRowBytes);
  invalidCount = 0;
  appendSelfRect();
  shape = s;
  return 1;
}

void VMouseMWin::move(int dx, int dy) {
  moving(dx, dy);
  const VRect s = screenRect();
  // The whole step of an axis is undone, not shortened to the edge, and the other axis keeps its
  // own. On a screen 800 wide, a cursor at x = 790 moved by (20, 5) stays at 790 but still goes
  // down 5.
  if (frame.left < s.left || frame.left > s.right) moving(-dx, 0);
  if (frame.top < s.top + 1 || frame.top > s.bottom) moving(0, -dy);
}

void VMouseMWin::applyRequest() {
  // Reading and resetting in one atomic step handles a request once and cannot wipe out one posted
  // in between. If several were posted since the last turn, only the latest counts.
  const int32_t r = cursorWinRequest.exchange(kCursorNoRequest, std::memory_order_acq_rel);
  if (r == kCursorShow)
    maximize();
  else if (r == kCursorHide)
    minimize();
}

// ---- print window ----

VPrintMWin& VPrintMWin::Instance() {
  static VPrintMWin w;
  return w;
}

// Starts without the shown flag; renderWindow in the printing code sets it just while the page is
// collected and then clears it again.
VPrintMWin::VPrintMWin() { flags &= ~kShown; }
