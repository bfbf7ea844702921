// The trees card: a two-level tree of folder and file entries, each row drawn by the entry itself
// (icons, then the name) into a row memory and laid onto the card indented by its depth, once at
// 32 pixels (the icons at their own size) and once at 16 (scaled).
#include "gui/graphics/VDraw.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/bitblt.h"
#include "gui/services/VStrList.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

constexpr uint32_t kBackground = 0x2104, kWhite = 0xFFFF, kRed = 0xF800, kGreen = 0x07E0;

void fill(VMemory& m, const VRect& r, uint32_t c) {
  const VRect k = r & m.tranToRect(0);
  for (int y = k.top; y <= k.bottom; ++y) m.setMemPixel(k.left, y, c, k.width());
}

// Lays the rows of tree from row `row` on: each entry drawn at (0, 0) of a cleared row memory,
// copied transparently at (x + depth x height, y + row x pitch). The next row.
int layRows(VMemory& card, VListHead* tree, int depth, int row, int x, int y, int height, int pitch) {
  const VFont font(kWhite, 0, height);
  for (VListHead* l = tree->next; l != tree; l = l->next) {
    VStrList* e = VStrList::fromLink(l);
    const int left = x + depth * height;
    const int w = card.width - left;
    if (w > 0) {
      VMemory rowMem(w, height, 16);
      rowMem.clrMemory();
      VMemory* saved = drawObj.curMem;
      drawObj.curMem = &rowMem;
      e->display(font);
      drawObj.curMem = saved;
      bitBlt(rowMem, card, {0, 0}, VPoint(left, y + row * pitch), w, height, RopTransparent, nullptr);
    }
    row = layRows(card, &e->children, depth + 1, row + 1, x, y, height, pitch);
  }
  return row;
}

}  // namespace

void buildTreesCardTree(VListHead* tree) {
  const char unfoldedOpen[] = {VStrList::kUnfolded, VStrList::kOpenFolder, 0};
  const char foldedClosed[] = {VStrList::kFolded, VStrList::kClosedFolder, 0};
  auto* usb1 = new VStrList(tree, "usb1/", unfoldedOpen);
  const char closed[] = {VStrList::kBlank, VStrList::kClosedFolder, 0};
  const char folder[] = {VStrList::kBlank, VStrList::kFolder, 0};
  const char pkg[] = {VStrList::kBlank, VStrList::kPkgFile, 0};
  const char rcp[] = {VStrList::kBlank, VStrList::kRcpFile, 0};
  new VStrList(&usb1->children, "trend/", closed);
  new VStrList(&usb1->children, "event/", folder);
  new VStrList(&usb1->children, "a.pkg", pkg);
  new VStrList(&usb1->children, "b.rcp", rcp);
  new VStrList(tree, "sd/", foldedClosed);
  const char up[] = {VStrList::kFolderUp, 0};
  const char project[] = {VStrList::kProject, 0};
  new VStrList(tree, "../", up);
  new VStrList(tree, "demo", project);
}

bool drawTreesCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16) {
    if (error) *error = "the trees card needs a 16-bit memory";
    return false;
  }
  return withDemoFonts(
      [&m] {
        fill(m, m.tranToRect(0), kBackground);
        VListHead tree;
        buildTreesCardTree(&tree);
        layRows(m, &tree, 0, 0, kTreeX, kTreeY, kTreeHeight, kTreePitch);
        layRows(m, &tree, 0, 0, kTreeSmallX, kTreeY, kTreeSmallHeight, kTreeSmallPitch);
        VStrList::Free(&tree);
        fill(m, VRect(0, 0, 16, 16), kRed);
        fill(m, VRect(m.width - 16, 0, 16, 16), kGreen);
      },
      error);
}

}  // namespace testcard
