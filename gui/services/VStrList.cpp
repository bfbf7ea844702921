#include "gui/services/VStrList.h"

#include <cstring>
#include <vector>

#include "gui/graphics/VDraw.h"
#include "gui/graphics/VDrawImg.h"
#include "gui/graphics/VDrawTxt.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VIconImgs.h"
#include "gui/graphics/VImage.h"

VStrList::VStrList(VListHead* parent, const char* text, const char* codes) {
  if (text != nullptr) {
    const size_t n = std::strlen(text) + 1;
    name = static_cast<char*>(VMallocSysHeap(static_cast<unsigned>(n)));
    // When the allocation fails the entry still exists and is linked; text() then gives "" for the
    // null name.
    if (name != nullptr) std::memcpy(name, text, n);
  }
  if (codes != nullptr) {
    // icons has one byte more than kMaxIcons and starts zeroed, so the list stays zero-terminated
    // even with seven codes.
    for (int i = 0; i < kMaxIcons && codes[i] != '\0'; ++i) icons[i] = static_cast<uint8_t>(codes[i]);
  }
  if (parent != nullptr) parent->addBack(this);
}

VStrList::~VStrList() {
  unlink();
  // Children still linked keep their ring among themselves, not through the head that goes now.
  children.unlink();
  // The size must equal the one allocated, so name may not be shortened or lengthened in place.
  if (name != nullptr) VFreeSysHeap(name, static_cast<unsigned>(std::strlen(name) + 1));
  name = nullptr;
}

namespace {

int replaceFirst(uint8_t* icons, uint8_t from1, uint8_t from2, uint8_t to) {
  for (int i = 0; icons[i] != 0; ++i) {
    if (icons[i] == from1 || icons[i] == from2) {
      icons[i] = to;
      return 1;
    }
  }
  return 0;
}

// The entry at pos (counted down through the tree in pre-order); the entries above it, top level
// first, go to chain when given.
VStrList* findAt(VListHead* tree, int& pos, std::vector<VStrList*>* chain) {
  if (tree == nullptr) return nullptr;
  for (VListHead* l = tree->next; l != tree; l = l->next) {
    VStrList* e = VStrList::fromLink(l);
    if (chain != nullptr) chain->push_back(e);
    if (pos == 0) return e;
    // pos is shared by all levels of the recursion. With A (children B, C) and D, position 2
    // counts A 2 to 1, B 1 to 0 and hits C, leaving chain as A, C.
    --pos;
    if (VStrList* hit = findAt(&e->children, pos, chain)) return hit;
    if (chain != nullptr) chain->pop_back();
  }
  return nullptr;
}

}  // namespace

int VStrList::fold() { return replaceFirst(icons, kUnfolded, kUnfolded, kFolded); }
int VStrList::unfold() { return replaceFirst(icons, kFolded, kFolded, kUnfolded); }
int VStrList::disfold() { return replaceFirst(icons, kFolded, kUnfolded, kBlank); }
int VStrList::openfolder() { return replaceFirst(icons, kClosedFolder, kClosedFolder, kOpenFolder); }
int VStrList::closefolder() { return replaceFirst(icons, kOpenFolder, kOpenFolder, kClosedFolder); }

int VStrList::iconCount() const {
  return static_cast<int>(::strnlen(reinterpret_cast<const char*>(icons), kMaxIcons));
}

void VStrList::drawIcons(int size) const {
  if (size <= 0) return;
  for (int i = 0; icons[i] != 0; ++i) {
    const int code = icons[i];
    // The range test must come before the table lookup, as a code from kIconCount up would read
    // behind IconImgs.
    if (code == kBlank || code >= kIconCount || IconImgs[code] == nullptr) continue;
    // The file lists' pictures are told apart by the picture number alone (flags 0).
    const VImage* img =
        VImage::lookupImgBufHashTab(static_cast<unsigned>(code), VRect(0, 0, size, size), IconImgs[code], 0);
    if (img != nullptr) drawImage(drawObj, i * size, 0, *img, nullptr, nullptr);
  }
}

VSize VStrList::Cell(const VFont& font) {
  if (font.ttfNo() != 0) {
    const VSize s = font.charSize('M', CharEncWestern);
    if (s.width > 0 && s.height > 0) return s;
  }
  return VSize(VFont::fontPair(font.height)[0].width, font.height);
}

void VStrList::display(const VFont& font) const {
  const VSize cell = Cell(font);
  const int h = cell.height;
  if (h <= 0) return;
  drawIcons(h);
  const char* t = text();
  const int len = static_cast<int>(std::strlen(t));
  const VRect rect(iconCount() * h, 0, len * cell.width, h);
  dispOneLineString(drawObj, reinterpret_cast<const uint8_t*>(t), font, rect, len, 0);
}

int VStrList::MaxStrLen(VListHead* tree, int depth) {
  if (tree == nullptr) return 0;
  int widest = 0;
  for (VListHead* l = tree->next; l != tree; l = l->next) {
    const VStrList* e = fromLink(l);
    // An icon and a level of depth take two cells each: one icon at depth 1 with a name of 5 gives
    // (1 + 1) x 2 + 5 = 9.
    const int w = (e->iconCount() + depth) * 2 + static_cast<int>(std::strlen(e->text()));
    if (w > widest) widest = w;
    const int c = MaxStrLen(&fromLink(l)->children, depth + 1);
    if (c > widest) widest = c;
  }
  return widest;
}

int VStrList::Items(VListHead* tree) {
  if (tree == nullptr) return 0;
  int n = 0;
  for (VListHead* l = tree->next; l != tree; l = l->next) n += 1 + Items(&fromLink(l)->children);
  return n;
}

void VStrList::Free(VListHead* tree) {
  if (tree == nullptr) return;
  while (!tree->empty()) {
    VStrList* e = fromLink(tree->next);
    // The destructor does not delete children, so they go first; the delete then unlinks e, which
    // moves tree->next on and ends the loop.
    Free(&e->children);
    delete e;
  }
}

VStrList* VStrList::GetStrObj(VListHead* tree, int position) {
  if (position < 0) return nullptr;
  return findAt(tree, position, nullptr);
}

int VStrList::LoadLayerStr(VListHead* tree, int position, char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return 0;
  dst[0] = '\0';
  if (position < 0) return 0;
  std::vector<VStrList*> chain;
  if (findAt(tree, position, &chain) == nullptr) return 0;
  size_t used = 0;
  for (const VStrList* e : chain) {
    const size_t n = std::strlen(e->text());
    // The 1 is for the final NUL: "a/" and "b/" need 5 bytes. Names copied so far are dropped, not
    // left cut short.
    if (used + n + 1 > dstSize) {
      dst[0] = '\0';
      return 0;
    }
    std::memcpy(dst + used, e->text(), n);
    used += n;
  }
  dst[used] = '\0';
  return 1;
}
