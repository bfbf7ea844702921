// The entry components' base: what every component through which an operator types a value
// shares. The keypad record and the placement of its window, the entry option words, the input
// cycle (one entry takes input at a time in the whole program: start, keypad window, end), the
// input order of a window, painting with the edit area and printing, and the editing operations
// the kinds override.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/components/VCmpBitmode.h"
#include "gui/graphics/VMemory.h"

// Where an entry's keypad window pops up (16 bytes, little-endian).
struct KeypadRecord {
  static constexpr size_t kSize = 16;
  static constexpr uint32_t kHasWindow = 0x1;
  // Placements: 0 left or top edge, 1 centred, 2 right or bottom edge, other values as recorded.
  enum Place : int32_t { kStart = 0, kCentre = 1, kEnd = 2 };

  uint32_t options = 0;
  int32_t winNo = -1;
  int32_t horizontal = 0;
  int32_t vertical = 0;

  static KeypadRecord decode(const uint8_t* p);
  void encode(uint8_t* p) const;
  // The keypad window number, -1 when option bit 0 is clear.
  int keypadNo() const { return (options & kHasWindow) ? winNo : -1; }
  // The window rectangle (as its record puts it) placed on the screen rectangle; the size stays.
  VRect place(const VRect& window, const VRect& screen) const;
};

// The two option words of an entry record.
struct EntryOptions {
  uint32_t numeric = 0;
  uint32_t text = 0;

  static constexpr uint32_t kDynamicBound = 0x1, kUpflowBlink = 0x2, kDownflowBlink = 0x4, kDispSign = 0x8;
  static constexpr uint32_t kRevsTxt = 0x1, kUnicode = 0x2, kExAsc = 0x4, kRevsWord = 0x8;
  static constexpr uint32_t kWriteReg = 0x100, kNoKeypad = 0x200, kInSequence = 0x400;

  bool isDynamicBound() const { return numeric & kDynamicBound; }
  bool isUpflowBlink() const { return numeric & kUpflowBlink; }
  bool isDownflowBlink() const { return numeric & kDownflowBlink; }
  bool isDispSign() const { return numeric & kDispSign; }
  // Decimals of the display upper and lower limits (bits 24-27 and 28-31).
  int upperDecimals() const { return static_cast<int>((numeric >> 24) & 0xF); }
  int lowerDecimals() const { return static_cast<int>((numeric >> 28) & 0xF); }
  bool isRevsTxt() const { return text & kRevsTxt; }
  // lb9137: the panel-wide byte-swap option.
  bool isRevsBytes(bool lb9137) const { return (text & kRevsTxt) || lb9137; }
  bool isRevsWords(int mainElemBytes) const { return (text & kRevsTxt) && mainElemBytes == 4; }
  bool isUnicodeTxt() const { return text & kUnicode; }
  bool isExAsc() const { return text & kExAsc; }
  bool isRevsWord() const { return text & kRevsWord; }
  int visibleLines() const { return static_cast<int>(text >> 24); }
  bool either(uint32_t bit) const { return ((numeric | text) & bit) != 0; }
  bool hasWriteReg() const { return either(kWriteReg); }
  bool isKeyBdValid() const { return !either(kNoKeypad); }
  bool isSeqValid() const { return either(kInSequence); }
};

class VCmpInput : public VCmpBitmode {
 public:
  // Projects up to this format version carry an activation register; later ones an enable
  // condition in the control block.
  static constexpr uint32_t kActivationUpToVersion = 24;
  // Only projects from this format version end an entry record with the keypad tail.
  static constexpr uint32_t kTailFromVersion = 26;
  static constexpr int kGroupWrite = 1;
  static constexpr int kGroupActivation = kGroupEnable;
  static constexpr int kHeadSize = 24;  // activation register and edit rectangle
  static constexpr int kTailSize = 24;  // keypad record offset, write register, sequence number
  // The text kinds carry text options from this format version on.
  static constexpr uint32_t kTextOptionsFromVersion = 22;
  static constexpr int kControlBlockSize = 16;
  // State bits of the flag word besides the widget's.
  static constexpr uint32_t kBlinking = 0x400;
  static constexpr uint32_t kBlinkPhase = 0x2000;  // the edit area is not painted
  // Process and window messages.
  static constexpr int kMsgAccepted = 201;
  static constexpr int kMsgRefused = 202;
  static constexpr int kErrInputFailed = 19;  // "Data Input Failed"
  // Results of the input operations.
  static constexpr int kTaken = 1;
  static constexpr int kRefused = 2;

  // The bit-mode part, then the activation register (used up to version 24) and the edit
  // rectangle; the kind's own fields follow at kindRecordAt().
  explicit VCmpInput(int recordOffset);
  // Ends the input when this entry is current (its keypad window closed), then frees the edit
  // image.
  ~VCmpInput() override;
  VCmpInput(const VCmpInput&) = delete;
  VCmpInput& operator=(const VCmpInput&) = delete;

  // ---- slots overridden ----
  // Starts the entry on a release when it is not current (dealButtonDown), then the released look.
  int dealButtonUp() override;
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  // Picture, vector drawing and text of state 0 whatever the print groups; with flags bit 0 also
  // the edit image at its place (thresholded with bit 16): 1 then.
  int collectPrintData(VMemory& out, int flags) override;
  // As the component base, with the frame inverted on focus and the edit area over it (unless the
  // blink phase hides it) and the caret of the current entry.
  int paint(VKvWidget* target) override;
  void inverseDispMemEx(VMemory& m) override;  // the edit rectangle inverted
  void display() override;                     // edit image cleared, state 0
  // Pressing an entry never asks for confirmation (the Enter key takes entryConfirmTime()).
  int maxConfirmTime() const override { return 0; }
  // The bit-mode look; the text alpha colour survives.
  int dispState(int state) override;
  // The base's record with flag bit 0: a confirmation runs dealEnter, a cancel or time-out
  // dealEsc. Its time is the entry's own confirm time.
  VOpConfirmCtrl getOpCnfmInf() const override;
  void go2Init() override;

  // ---- slots added here, in their fixed order (base answers in brackets) ----
  // A pinyin letter onto the letters typed so far (at most 31, a further one replaces the last),
  // published to LW 9152 [1].
  virtual int inputHzk(int letter);
  virtual int inputUnicode(int ch);     // [2: refused]
  virtual int inputOrientChar(int ch);  // a GB2312 pair, low byte in bits 0-7 [nothing: 2]
  virtual int inputASC(int ch);         // [1]
  virtual int dealEnter();              // [1]
  virtual void dealBackSpace();         // [nothing]
  virtual void dealClear();             // [nothing]
  virtual void dealEsc();               // [nothing]
  virtual void outPutEditor();          // publishes the text being edited [nothing]

  // ---- options ----
  bool isDynamicBound() const { return options.isDynamicBound(); }
  bool isUpflowBlink() const { return options.isUpflowBlink(); }
  bool isDownflowBlink() const { return options.isDownflowBlink(); }
  bool isDispSign() const { return options.isDispSign(); }
  bool isRevsTxt() const { return options.isRevsTxt(); }
  bool isRevsBytes() const;
  bool isRevsWords() const;
  bool isUnicodeTxt() const { return options.isUnicodeTxt(); }
  bool isExAsc() const { return options.isExAsc(); }
  bool isRevsWord() const { return options.isRevsWord(); }
  bool hasWriteReg() const { return options.hasWriteReg(); }
  bool isKeyBdValid() const { return options.isKeyBdValid(); }
  bool isSeqValid() const { return options.isSeqValid(); }
  // This entry is the current entry (the saved entry record names it).
  bool isInputNow() const;
  // The current entry, null while none takes input.
  static VCmpInput* current();
  // The confirm time of the entry's extended control (units of 10 ticks), 0 without one: what
  // the Enter key asks for before dealEnter.
  int entryConfirmTime() const { return VCmpMessage::maxConfirmTime(); }

  // ---- the input cycle ----
  // Whether the entry may start or keep input: LB 9135 with another entry current forbids it;
  // then the activation register's bit 0 (up to version 24) or the enable condition.
  int isTrigInputActive();
  // 0 when this entry already is current; else the current one ends (its typed text discarded,
  // its keypad window closed unless both share it), the keypad window opens (or the position bits
  // are set), and this entry becomes current: 1.
  int tryStartInput();
  // 0 no keypad or the window did not open, -1 no keypad window set, 1 opened.
  int openKeyWin();
  // -1 no keypad or no keypad window, 0 not open, 1 close posted.
  int closeKeyWin() const;
  // For the current entry: 0 while it stays active, else the input ends (1).
  int tryEndInput();
  // The keypad window's rectangle on the screen: its record's frame placed by the keypad record.
  // False when the window has no record.
  bool keypadRect(VRect* out) const;

  // ---- the input order ----
  // Into the window's input list before the first entry of a greater number (only with the
  // input-order option).
  void insertSeqNd(VListHead* head);
  uint32_t seqNo() const { return isSeqValid() ? sequence : 0; }
  static VCmpInput* fromSeqNode(const VListHead* n) { return VOwnedLink<VCmpInput>::ownerOf(n); }
  // The factory's hook: the entry into its window's input list.
  static void enterInputList(VListHead* inputList, VCmpBase* entry);
  // The confirmation's hooks: dealEnter on a confirm, dealEsc on a cancel or time-out, and the
  // activity test before either acts.
  static int confirmEnter(VCmpBase* c);
  static int confirmEsc(VCmpBase* c);
  static int confirmActive(VCmpBase* c);

  // The memory into which a kind draws its text: the text plane when doTtfAlpha prepares one for
  // rect (window coordinates), else the edit image, cleared.
  VMemory* getInnerMem(const VFont& font, const VRect& rect);
  // The edit rectangle in window coordinates.
  VRect editRectInWindow() const;
  // Where the kind's fields start: behind the activation register and the edit rectangle.
  int kindRecordAt() const { return kindFieldsAt() + kHeadSize; }
  // The format-26 tail at offset: the keypad record (through its offset word), the write
  // register (group 1 with the write-register option) and the sequence number. The file is left
  // behind the tail. 1 when read.
  int readTail(int offset);
  // What follows a text kind's own fields at offset: the text options (from format 22), the
  // sound record, the control block and the format-26 tail.
  void readTextKindTail(int offset);
  // The write register at offset: group 1's part with the write-register option; 1 when made.
  int initWriteReg(int offset);
  // Where the kinds write: group 1's part with the write-register option, else the main part.
  VCommParts* getWriteReg() const;
  // ---- what the kinds share ----
  // The end of this entry's input by Enter or Esc: finishInput, then its keypad window closed.
  void quitInput();
  // The caret over the single-line text of `length` cells (caret one "0" of font wide, the edit
  // rectangle's height).
  void startCaret(unsigned char* text, const VFont& font, int length);
  // The value (n words, at most 8) queued for getWriteReg(): 1 when the order was taken.
  int writeWords(const int* words, int n) const;
  // A window message (201 accepted, 202 refused) to the window's mode-set records.
  void tellWindow(int msg) const;

  // The edited flag of the saved entry record (0 until the operator changed the text).
  static bool edited();
  static void setEdited(bool e);

  // ---- members, in their fixed order ----
  VOwnedLink<VCmpInput> seqNode{this};              // self-linked while in no input list
  VRect editRect = VRect::fromEdges(0, 0, -1, -1);  // component coordinates
  VMemory editImage;
  EntryOptions options;  // numeric and text option words
  KeypadRecord keypad;
  uint32_t sequence = 0;
};

// Ends the entry in progress: the saved entry record cleared, LW 9060 cleared, the position bits
// reset, the caret cancelled, the pinyin entry flag cleared and pinyin mode ended. Installed as
// VKvHmiScr::finishInput at start-up.
void finishInput();
