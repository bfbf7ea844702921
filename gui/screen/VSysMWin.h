// The panel's own windows, built by code rather than from a project record: the information window
// of the system messages, the pinyin candidate window, the mouse-cursor window and the off-screen
// print window. Each is a singleton opened once at start-up with number -1, appended to the current
// top-level list, and afterwards only shown and hidden.
#pragma once

#include <array>
#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/graphics/VString.h"
#include "gui/regcomm/VInfoMWinIf.h"
#include "gui/screen/VWindow.h"

class VText;
class VCmpStaticText;

// The project's own texts of the system messages: the "sitx" block (tag, flags, count, text kind,
// then count record offsets, 0 = none) at the file offset of the settings.
class VSysInfTxt : public VKvGui {
 public:
  static constexpr uint32_t kPresent = 0x1;
  static constexpr int kMaxCount = 255;
  static constexpr int kHeadSize = 16;

  // A missing or malformed block (another tag, flag bit 0 clear, a count outside 0-255) leaves
  // the table empty; a text offset outside the file leaves its slot empty.
  explicit VSysInfTxt(int fileOffset);
  ~VSysInfTxt() override;
  VSysInfTxt(const VSysInfTxt&) = delete;
  VSysInfTxt& operator=(const VSysInfTxt&) = delete;

  // The text of system message n; null without one (n outside 0 .. count - 1 included).
  VText* getTxt(int n) const;

  // ---- members, in their fixed order ----
  uint32_t flags = 0;
  int32_t count = 0;
  int32_t kind = 0;  // 1 label, 2 library, 3 picture texts
  VText** texts = nullptr;
};

class VInfoMWin : public VManageWindow {
 public:
  static constexpr int kWidth = 240, kHeight = 60, kBorder = 8;
  static constexpr VColor kTextColour = 0x001F;
  static constexpr int kTextHeight = 16;
  static constexpr int kTextsAboveVersion = 25;

  static VInfoMWin& Instance();
  VInfoMWin();
  // Deletes the texts and unbinds the system messages.
  ~VInfoMWin() override;

  // Centred 240 x 60 with an 8-pixel frame, the message label and the drag item over it, hidden;
  // the project's texts loaded above format version 25. Binds the system messages. 1.
  int open(int winNo) override;
  void move(int dx, int dy) override;  // the operator may drag it aside

  VText* getInfTxt(int n) const;

  // What the system messages call (the window's own maximize/minimize answer ints).
  struct Binding final : VInfoMWinIf {
    explicit Binding(VInfoMWin* w) : win(w) {}
    bool getInfTxt(int n, VInfoText* out) override;
    void setInfoLabel(const uint16_t* chars, int count, uint32_t colour, const VInfoBrush& brush) override;
    void maximize() override { win->maximize(); }
    void minimize() override { win->minimize(); }
    VInfoMWin* win;
    uint16_t units[VString::kSaveUnits] = {};
  };

  // ---- members after the window's ----
  VSysInfTxt* sysTxt = nullptr;
  VCmpStaticText* label = nullptr;
  Binding binding{this};
};

class VSpellMWin : public VManageWindow {
 public:
  static constexpr int kButtons = 8;
  static VSpellMWin& Instance();
  VSpellMWin() = default;
  // The pinyin state forgets the buttons that go with the window.
  ~VSpellMWin() override;
  // At spellWinRect with a 4-pixel frame and eight candidate buttons, hidden. 1.
  int open(int winNo) override;
  void move(int dx, int dy) override;
};

class VMouseMWin : public VManageWindow {
 public:
  static constexpr int kSide = 24;
  static constexpr int kRowBytes = 3;
  static constexpr int kBitmapBytes = kRowBytes * kSide;  // 72
  static constexpr int kShapes = 2;
  // Per shape: the bitmap drawn in colour 1 (black), then the one drawn in white.
  static const std::array<uint8_t, 288> icons;
  static_assert(kShapes * 2 * kBitmapBytes == 288);

  static VMouseMWin& Instance();
  // Hidden until a mouse is found.
  VMouseMWin();

  // The shape of the mouse state (0 for 2 and above) drawn when it changed.
  int update() override;
  int open(int winNo) override;
  // The hot point (top-left corner) stays on the screen below its top row: an axis that would leave
  // it is moved back.
  void move(int dx, int dy) override;
  int transparence() const override { return 1; }

  // Once per main-loop turn: the show or hide that the mouse check asked for (cursorWinRequest).
  void applyRequest();

  int32_t shape = 3;  // shown; 3 at first so that the first update draws
};

class VPrintMWin : public VManageWindow {
 public:
  static VPrintMWin& Instance();
  // Hidden; never opened.
  VPrintMWin();
};
