// One entry of the browsers' trees of names: a name with up to seven small icons in front and a
// list of child entries. The static operations walk a whole tree by the pre-order position of its
// entries (an entry, then its children, then its next sibling), which is how the list components
// number their visible rows. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/base/VList.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VRect.h"

struct VFont;

// The entry's link in its parent's list.
struct VStrListLink : VListHead {};

class VStrList : public VKvGui, public VStrListLink {
 public:
  static constexpr int kMaxIcons = 7;

  // Icon codes (the built-in 32 x 32 pictures of the same numbers).
  enum : uint8_t {
    kBlank = 1,
    kFolder = 2,
    kFolderUp = 3,
    kFolded = 4,
    kUnfolded = 5,
    kOpenFolder = 6,
    kClosedFolder = 7,
    kPkgFile = 8,
    kRcpFile = 9,
    kProject = 10,
  };

  // Copies name to the heap and the icon codes (cut at seven), and appends the entry to the end of
  // parent (a tree's head or an entry's children) when one is given.
  VStrList(VListHead* parent, const char* name, const char* icons);
  // Unlinks the entry and gives back its name; the children are left alone (see Free).
  ~VStrList() override;
  VStrList(const VStrList&) = delete;
  VStrList& operator=(const VStrList&) = delete;

  VListHead children;
  uint32_t zero = 0;
  char* name = nullptr;
  uint8_t icons[kMaxIcons + 1] = {};

  // Each replaces the first icon code of its kind and gives 1, or 0 when there is none: fold 5 -> 4,
  // unfold 4 -> 5, disfold 4 or 5 -> 1, openfolder 7 -> 6, closefolder 6 -> 7.
  int fold();
  int unfold();
  int disfold();
  int openfolder();
  int closefolder();

  // The icons in squares of size pixels from (0, 0) to the right into the drawing object's target
  // (code 1, and a code without a picture, leave the square empty).
  void drawIcons(int size) const;
  // The icons in squares of the cell's height, then the name in one line behind them, in a
  // rectangle as wide as the name's length in cells and one cell high.
  void display(const VFont& font) const;
  // A row's character cell: a bitmap font's western cell width and its height; for a TrueType
  // font, whose height is no pixel size, the rendered advance of "M" and the line height (the
  // bitmap cell when the font cannot be had).
  static VSize Cell(const VFont& font);

  int iconCount() const;
  const char* text() const { return name != nullptr ? name : ""; }

  static VStrList* fromLink(VListHead* l) { return static_cast<VStrList*>(static_cast<VStrListLink*>(l)); }

  // The widest row in character cells: (icon codes + depth) x 2 + name length, children at
  // depth + 1; 0 for an empty tree.
  static int MaxStrLen(VListHead* tree, int depth);
  // Entries of the tree, children included.
  static int Items(VListHead* tree);
  // Deletes every entry of the tree, children first.
  static void Free(VListHead* tree);
  // The entry at a pre-order position, or null.
  static VStrList* GetStrObj(VListHead* tree, int position);
  // The names from the top level down to the entry at position, joined without separator, into
  // dst of dstSize bytes: 1, or 0 (dst empty) when there is no such entry or the names do not fit.
  static int LoadLayerStr(VListHead* tree, int position, char* dst, size_t dstSize);
};
