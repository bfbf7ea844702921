// The base of the tables of a screen: the operation log, the event history and the accounts. A
// table shows one row per item under a title row: up to three fixed columns (row number, date,
// time), the extra columns of the kind, and one content column. The history tables take their rows
// from a CSV history file of one day that the main register chooses. Wider or taller than its area,
// the table is browsed in pixels sideways and in whole rows downwards by the browse bars the
// factory puts beside it, with a frame around it.
//
// Record (little-endian): the word-state component record, then the 48-byte table record
// (VReportFormData: flags, grid pen, row gap, cell margin, frame width and colour, background,
// title background, date format and separator, time format), then the kind's own fields.
#pragma once

#include <cstdint>

#include "gui/components/VCmpMultimode.h"
#include "gui/components/VReportFormData.h"

class VCsvFile;
class VText;
struct VFont;

class VCmpFormDisp : public VCmpMultimode {
 public:
  static constexpr int kTitleSlots = 8;
  // Title slots: the fixed columns, the content column, then the kind's own.
  enum TitleSlot { kNumberTitle = 0, kDateTitle = 1, kTimeTitle = 2, kContentTitle = 3, kFirstExTitle = 4 };
  static constexpr uint32_t kNewestFirst = 0x10;  // rows of the file in reverse order
  static constexpr uint32_t kByDate = 0x20;       // the main value is the file's date number
  static constexpr int kTextBytes = 8192;         // a row's text buffer

  // A row's size in pixels; (0, 0) while not measured.
  struct RowSize {
    int width = 0;
    int height = 0;
  };

  // Reads the word-state part and the table record behind it; the rectangle shrunk by the frame
  // width (the frame is drawn outside by the factory's frame component). Prints with group 1.
  VCmpFormDisp(int recordOffset, int titleSlots, VCsvFile* source);
  // Deletes the titles.
  ~VCmpFormDisp() override;

  // ---- widget and component slots ----
  // Style 1, the record's frame width and colour.
  FrameInfo getFrame() const override;
  // Each offset clamped into the table (at most total - component size, at least 0); both stored.
  // 1 when one changed (the table is redrawn), else 0.
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  BrowseInfo getBrowseInfo() const override;
  // A sixteenth of the width (at least 1 pixel) sideways; one row downwards.
  int stepBrowsH(int step) const override;
  int stepBrowsV(int step) const override;
  // Background, titles and the visible rows, drawn into a memory of the component's size with the
  // table shifted by the browse offset.
  int update() override;
  // Background and titles only.
  void display() override;
  // Item count and totals, then the main value; a changed one drops the measured row size. 1.
  int isRefreshCmp() override;

  // ---- slots added here, in their fixed order ----
  // The kind's cells of one row at x; may take the front of the row text (text, length in
  // characters). The x behind them.
  virtual int dispExInfo(int x, int y, const void*& text, int& length);
  // The kind's column titles at x; the x behind them.
  virtual int dispExTitle(const VRect& grid, int x, int y) const;
  // The size of the kind's column group; (0, 0) without one.
  virtual VSize exInfSz() const;
  // Rows of the current history file; 0 without a source.
  virtual int items() const;

  // ---- operations ----
  // The row size: measured, and kept while the digit heights of the fonts are at least 1.
  RowSize lineSize() const;
  // The item count (a change redraws) and the totals: (items + 2) rows, the title and a spare one.
  void getBrwsInf();
  // Background, grid and titles into memory (drawObj's target), the table starting at -browse x.
  void drawBackGrd(VMemory& memory) const;
  const VReportFormData& formPrm() const { return form; }
  // The file row that data row k (below the title) shows.
  int fileRow(int k) const;
  // The history file: the main value (0 when negative) and whether it is a date number.
  int fileNo() const { return lastValue < 0 ? 0 : lastValue; }

  // Whether the file last read holds UTF-16 text.
  bool fileUnicode() const;
  // A cell at x of width w in the row at y, vertically centred by the digit height of font.
  VRect cellRect(const VFont& font, int x, int y, int w) const;
  // A vertical grid line after a column at x, when the record asks for them.
  void columnLine(int x) const;
  // A column title at x + margin / 2, w wide, vertically centred in the title row, and the grid
  // line behind the column; the x behind it (x + margin + w).
  int titleCell(VText* title, int x, int w) const;
  // The row text's visible font: as the title's, centred (2) drawn as 3.
  static VFont cellFont(const VText* title);
  // Width and height of the digit "0" in font.
  static VSize digitSize(const VFont& font);

  VReportFormData form;
  int titleSlots = 0;
  VText* titles[kTitleSlots] = {};  // owned; null: the column is absent
  mutable RowSize rowSize;          // cached
  int browseX = 0, browseY = 0;
  int totalW = 1, totalH = 1;
  VCsvFile* source = nullptr;  // not owned; null for the account table
  int itemCount = 0;

 protected:
  // The content column's width: the widest field of the file in digits, and the title.
  virtual int contentWidth() const;
  // Draws the rows' text: the number, date and time cells, the kind's cells and the content.
  virtual void drawRows();
  // Rows visible under the title (the title row is row 0).
  int visibleRows() const;
  // Marks the table dirty: measured again and redrawn.
  void dirty();

 private:
  void drawInto(bool withRows);
};
