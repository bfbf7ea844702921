// The sample data list: a trend sampler's samples as a table, one row per sample with an optional
// row number, date and time, then a text column per labelled channel. Rows come from the store in
// memory, or (history mode) from the day's CSV file of the sampler that a register selects. The
// factory puts a frame around it and both browse bars beside it; it browses in pixels sideways
// and in whole rows downwards.
//
// Threads: the main loop only; the rows of the store are drawn under the sampler's mutex.
#pragma once

#include <cstdint>

#include "gui/base/VRect.h"
#include "gui/components/VReportFormData.h"
#include "gui/history/VCmpDiagram.h"

class VText;
class VMemory;

class VCmpSampDataList : public VCmpDiagram {
 public:
  // Record offsets behind the rectangle and the browse-control register.
  static constexpr int kUnusedAt = 24;  // an address the list does not use
  static constexpr int kIndexAt = 40;
  static constexpr int kChartAt = 42;
  // Table flags.
  static constexpr uint32_t kColumnLines = 0x02, kHistory = 0x04, kNumbers = 0x08, kNewestFirst = 0x10,
                            kByDate = 0x20;
  // A CSV field is drawn with at most this many characters.
  static constexpr int kFieldChars = 63;
  // A cell's text: the widest column (255 integer and 255 decimal digits and the point) and its
  // terminator.
  static constexpr int kCellChars = 255 + 255 + 1;
  // The fixed columns: row number, date, time.
  enum Fixed { kNumberTitle, kDateTitle, kTimeTitle, kFixed };

  explicit VCmpSampDataList(int recordOffset);
  ~VCmpSampDataList() override;

  // ---- slots ----
  FrameInfo getFrame() const override;
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  BrowseInfo getBrowseInfo() const override;
  int stepBrowsH(int step) const override;
  int stepBrowsV(int step) const override;
  int update() override;
  void display() override;
  int isRefreshCmp() override;
  void redraw() override;

  // ---- the table ----
  // Row width and height; kept once every font gives a digit height of at least 1.
  VSize lineSize() const;
  // Background, grid and titles into target (drawObj's memory).
  void drawBackGrd(VMemory& target) const;
  void drawCurrent();
  void drawHistory();
  const VReportFormData& formPrm() const { return form; }

  // The text of one value as a column of `chars` characters with `decimals` digits behind the
  // point shows it: formatted by its type, '*'s when longer. Its length.
  static int cellText(const VGraphChannel& ch, const uint8_t* value, char* out, int size);
  // Text fitted to a column: unchanged when it fits, else `chars` '*' with '.' at the integer
  // digits' position when there are decimals.
  static void fitColumn(char* text, int size, int chars, int intDigits, int decimals);
  // Characters of channel c's value column; 0 without one.
  int columnChars(int c) const;
  // Rows of data below the title row.
  int dataRows() const;

  // ---- members, in their order ----
  VReportFormData form;
  VText* dateTitle = nullptr;    // owned
  VText* timeTitle = nullptr;    // owned
  VText* numberTitle = nullptr;  // owned
  mutable VSize line{0, 0};
  int32_t selection = 0;
  BrowseInfo browse{0, 0, 1, 1};
  int16_t index = 0;

 private:
  void drawInto(bool rows);
  // The x behind the fixed columns, as drawn or left empty.
  int fixedWidth() const;
  // Channel c's cell at x of the row at y: the x behind it.
  int drawCell(int c, const char* text, int x, int y) const;
  int columnWidth(int c) const;
  void ranges();
  int browseRow() const;
  // Where the table starts in the memory drawn into: left of it when browsed sideways.
  int dx_ = 0;
};
