// The UTF-16 string of every text object: loaded from the project file, counted in rows (CR
// separates them), measured in a font, and expanded in place with the live fields the editor
// writes into texts: local words as numbers, as two characters or as scaled decimals, and the
// current date and time. Expansion never changes the length; the owner keeps a copy of the
// unexpanded text to put back before the next expansion.
#pragma once

#include <cstdint>
#include <ctime>

#include "gui/base/VRect.h"
#include "gui/graphics/VFont.h"

class VString {
 public:
  static constexpr uint16_t kCR = 13;
  // Units of the save block owners pass (512 bytes).
  static constexpr int kSaveUnits = 256;

  // Fields in their fixed order. An empty string has length 0, owned 1, rows 0 and no buffer.
  uint16_t length = 0;
  uint8_t owned = 1;  // the buffer is freed with the string
  uint8_t rows = 0;   // 255 stands for 255 rows or more
  uint16_t* text = nullptr;

  VString() = default;
  ~VString() { clear(); }
  VString(const VString&) = delete;
  VString& operator=(const VString&) = delete;

  // At offset of the project file: a 32-bit count (its low 16 bits count) and the units behind
  // it; the file position ends behind the units. 1 loaded; 0 leaves the string empty (nothing
  // there, or a text the file does not hold in full).
  int initLabelString(int offset);
  // At offset: a 32-bit count and the 32-bit file offset of the units.
  int initLibString(int offset);
  // A copy of n units (owners that build texts in code); 1, or 0 for an empty text.
  int setText(const uint16_t* units, int n);
  // Frees an owned buffer; the string is empty again.
  void clear();

  // 0 for n < 1, else 1 + the CR units before the last unit.
  static int strRows(const uint16_t* text, int n);
  // Row height: the font height, or for TrueType the height of the first character that has one.
  int charHeit(const VFont& font) const;
  // (0, 0, widest row, (lineGap + row height) x rows) in the corner-and-size form; every unit of a
  // row counts charGap + its width.
  VRect strRegion(const VFont& font, int lineGap, int charGap) const;

  // Copies the text into save (kSaveUnits units) when given, then expands the live fields; 1 when
  // one was replaced. Up to format version 22 only %NNd exists. A text longer than the save block
  // is left as it is when a save block is given (0).
  int parseFormatStr(uint16_t* save);
  // The expansion of format versions above 22: %NNd, %NNs, %NNfDd, date and time.
  int prsFmtStr2(uint16_t* save);
  // Blanks the two '^' marks of every pair that encloses at least one unit; 1 when one was found.
  int prsExFmtStr();

  // Where date and time fields read the clock (tests fix it).
  using ClockFn = std::time_t (*)();
  static ClockFn clockSource;

 private:
  bool takeUnits(uint32_t offset, uint32_t count);
  bool save(uint16_t* block) const;
  bool isField(int i) const;
  void putText(int i, const char* s, int width);
  void putNumber(int i, int value);
  int readLw(int i) const;
};
