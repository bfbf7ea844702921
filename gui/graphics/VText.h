// Text objects: the texts components, alarms, events and windows carry, each made from its text
// record in the project file. A label holds one string; a library text one string and one font per
// project language and follows the language switch at every call; a picture text holds the
// editor's one-bit rendering of its rectangle. output draws into drawObj's current target.
#pragma once

#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VString.h"

// The record head: own rectangle (four signed 16-bit edges), then the VFont.
inline constexpr int kTextRecordHead = 16;
inline constexpr int kTextLanguages = 32;

class VText : public VKvGui {
 public:
  VText() = default;
  // Reads the record head at offset of the project file; an unreadable head keeps the defaults.
  explicit VText(int offset);
  VText(const VText&) = delete;
  VText& operator=(const VText&) = delete;

  // The virtual operations in their table order.
  // Draws into rect; fit intersects it with the own rectangle and centres vertically. The height used.
  virtual int output(const VRect& rect, int lineGap, int charGap, int fit) = 0;
  virtual int parseExFmtStr() { return 0; }
  // save: VString::kSaveUnits units.
  virtual int parseFormatString(uint16_t* save) {
    (void)save;
    return 0;
  }
  virtual void resumeFormatString(const uint16_t* saved) { (void)saved; }
  virtual int dispHeight(int lineGap) {
    (void)lineGap;
    return rect.height();
  }
  // Copies at most max units into dest; their count.
  virtual int loadText(uint16_t* dest, int max = VString::kSaveUnits) {
    (void)dest;
    (void)max;
    return 0;
  }
  virtual VRect dispRect(int lineGap, int charGap) {
    (void)lineGap;
    (void)charGap;
    return rect;
  }
  ~VText() override = default;
  virtual VFont& getTextFont() { return font; }
  // The whole first word of the font: colour and TrueType number together.
  virtual void setTextFontColor(VColor c) { getTextFont().colorWord = c; }

  VRect rect = VRect::Zero();
  VFont font;
};

// Texts drawn glyph by glyph.
class VNonPictext : public VText {
 public:
  VNonPictext() = default;
  explicit VNonPictext(int offset) : VText(offset) {}

  // Lines of s in rect in the object's font (see output); the height used.
  int outputTextSpace(const VString& s, const VRect& rect, int lineGap, int charGap, int fit);
  // One line of n units of a bitmap font from rect's top-left, cut with ".." when shorten is set.
  void dispOneLine(const VRect& rect, const uint16_t* units, int n, int charGap, bool shorten);
  // Lines of s through TrueType from rect's top + yOffset; the height used.
  int dispTtfText(const VString& s, const VRect& rect, int lineGap, int charGap, int yOffset);
};

class VLabeltext : public VNonPictext {
 public:
  VLabeltext() = default;
  // Head, then a 32-bit unit count and the units; the file position ends behind them.
  explicit VLabeltext(int offset);

  int output(const VRect& rect, int lineGap, int charGap, int fit) override;
  int parseExFmtStr() override { return str.prsExFmtStr(); }
  int parseFormatString(uint16_t* save) override { return str.parseFormatStr(save); }
  void resumeFormatString(const uint16_t* saved) override;
  int dispHeight(int lineGap) override;
  int loadText(uint16_t* dest, int max = VString::kSaveUnits) override;
  VRect dispRect(int lineGap, int charGap) override { return str.strRegion(font, lineGap, charGap); }

  VString str;
};

class VLibtext : public VNonPictext {
 public:
  VLibtext() = default;
  // Head, bitmap text table, and above format version 24 the TrueType text table and the font
  // table; the file position ends behind these fixed fields.
  explicit VLibtext(int offset);

  // The language in use: byte 28 of the settings block, language 0 when it is not below the
  // project's language count (byte 30) or 32.
  static int currentLanguage();

  int output(const VRect& rect, int lineGap, int charGap, int fit) override;
  int parseExFmtStr() override { return strs[currentLanguage()].prsExFmtStr(); }
  int parseFormatString(uint16_t* save) override { return strs[currentLanguage()].parseFormatStr(save); }
  void resumeFormatString(const uint16_t* saved) override;
  int dispHeight(int lineGap) override;
  int loadText(uint16_t* dest, int max = VString::kSaveUnits) override;
  VRect dispRect(int lineGap, int charGap) override;
  VFont& getTextFont() override { return fonts[currentLanguage()]; }

  VString strs[kTextLanguages];
  VFont fonts[kTextLanguages];
};

class VPictext : public VText {
 public:
  VPictext() = default;
  // Head, then the file offset of the picture block (32-bit size, the bytes); the file position
  // ends behind the offset field.
  explicit VPictext(int offset);
  ~VPictext() override;

  int output(const VRect& rect, int lineGap, int charGap, int fit) override;
  // Bytes of one picture row.
  int rowBytes() const { return (rect.width() + 31) / 32 * 4; }

  uint8_t* bits = nullptr;
  uint32_t size = 0;  // bytes held

 private:
  uint32_t alloc_ = 0;
};

// The text kinds a record names.
enum VTextKind : int { kTextLabel = 1, kTextLibrary = 2, kTextPicture = 3 };
// The text of that kind read from the record at offset; null for any other kind (or no memory).
VText* newTextOfKind(int kind, int offset);
