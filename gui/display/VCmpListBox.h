// The list box: the base of every component that shows a vertical list of text rows (the state
// lists, the file browser's lists). Its rows are a tree of VStrList entries drawn top-down in
// pre-order, each with its icons and indented by its depth, one of them selected; it scrolls by
// whole rows vertically and by pixels horizontally through the browse operations, which the browse
// bars and the mouse wheel call. The base reads no register: what fills the rows and what a touch
// does belongs to the kinds.
#pragma once

#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/components/VCmpMultimode.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VMemory.h"

class VStrList;

class VCmpListBox : public VCmpMultimode {
 public:
  // Print passes: bit 0 prints the rows as well; the monochrome bit is the component's.
  static constexpr int kPrintRows = 0x1;

  ~VCmpListBox() override;
  VCmpListBox(const VCmpListBox&) = delete;
  VCmpListBox& operator=(const VCmpListBox&) = delete;

  // ---- widget slots ----
  // y is limited to the vertical extent less the height, x to the content less the width and to
  // 0; the top row becomes the nearest whole row. 1 and marked for update when anything moved.
  int browseTo(int x, int y) override;
  int browseBy(int dx, int dy) override;
  // {offset, top row x pitch, content width, (rows + 1) x pitch}, extents at least 1: one row more
  // than there are, so that the last row can be scrolled clear of the bottom edge.
  BrowseInfo getBrowseInfo() const override;
  int stepBrowsH(int step) const override;  // the width of the rows' character cell
  int stepBrowsV(int step) const override;  // the pitch
  int wheel(int direction) override;        // direction x one pitch
  int hotRects(VRect* rects, int capacity) override { return capacity > 0 ? loadHotRects(rects) : 0; }
  // State 0's face for printing; with pass bit 0 the rows over it as well (1 then).
  int collectPrintData(VMemory& page, int pass) override;
  int update() override { return dispState(0); }

  // ---- component slots ----
  // 0: no register of a list box goes into the window's buffer.
  int getCommServerID(unsigned int* ids) override;
  // State n's face, then the rows over it. The face's result.
  int dispState(int state) override;

  // ---- slot added here ----
  // Rebuilds the rows; here it only frees them.
  virtual void init();

  // ---- operations ----
  // The row pitch: row height and gap, at least 1 (a gap of -30 under a font of 20 pixels must not
  // divide by zero).
  int pitch() const;
  // The row under a point of the component: -1 below the last row (or above the first), 1 when the
  // selection moved there (marked for update), 0 when it was already there.
  int chgSelNo(const VPoint& p);
  // The row under a point of the component, or -1.
  int rowAt(const VPoint& p) const;
  // The row under curMsg's point, or -1.
  int touchedRow() const;
  void delStrList();
  // The widest row in characters (icons and each level of depth count two).
  int strLenMax();
  // The selected row's entry, null when none.
  VStrList* getSelStr();
  // The rows of list from rowNumber + 1 on into target at depth: 1 as soon as the area is full,
  // else 0. Rows above the top row are counted but not drawn.
  int redraw(VMemory& target, VListHead* list, int& rowNumber, int depth);
  // The content width of the widest row in the font's character width.
  int rowsWidth();

  // ---- members, in their fixed order ----
  VFont font;
  int32_t topRow = 0;
  int32_t hOffset = 0;
  int32_t rowCount = 0;
  int32_t contentWidth = 0;
  int32_t selected = -1;
  VListHead rows;
  int32_t rowHeight = 0;
  int32_t rowGap = 0;

 protected:
  // The record and the multi-state part, then the font at the kind's fields.
  explicit VCmpListBox(int recordOffset);

 private:
  // The memories of one drawing: a row and the text of an entry, made once and reused.
  struct Scratch {
    VMemory row;
    VMemory text;
  };
  int redrawRows(VMemory& target, VListHead* list, int& rowNumber, int depth, Scratch& s);
};
