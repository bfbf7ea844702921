// The component factory: the table of component type codes. Each row names the class a code
// builds (by the variant rules: format version, panel model, video control, LB 9152) and how the
// component joins its window. A row whose class is not built yet has no maker and builds the
// placeholder VCmpDummy, inserted as an unknown code is, until the class's own code fills it.
#pragma once

#include <cstdint>

class VCmpBase;
class VManageWindow;
struct GlobalTypeOffset;
struct VListHead;

// How a built component joins its window.
enum class CmpJoin : uint8_t {
  Added,          // addCmpt: image, local rectangle, drawn once, appended
  Inserted,       // appended only; it prepares its image itself
  Prepared,       // image and cleared drawing target, appended, not drawn
  Entry,          // added, placed in the input list by sequence, the first entry remembered
  Table,          // border frame and table added, then both scroll bars
  SelectionList,  // prepared and inserted, a vertical scroll bar when its rows need one
  DropDown,       // display part, pop-up part (hidden, 0x8000) and the drop button last
  FileBrowser,    // folder, file and project list parts, prepared and inserted, with scroll bars
  Bar,            // added, then its scale part added and not shown
  HScrolled,      // prepared and inserted, then a horizontal scroll bar (option 0x10001)
};

// What decides a variant.
struct CmpVariant {
  int formatVersion = 0;
  bool touchModel = true;   // the panel model has a touch reader
  bool video = false;       // the video control exists
  bool folderTree = false;  // LB 9152 when the window opens
};

using CmpMaker = VCmpBase* (*)(int recordOffset);
// A composite's build, joining its parts to the window itself.
using CmpComposer = void (*)(VManageWindow* win, int recordOffset);

struct CmpFactoryRow {
  int32_t code = 0;
  CmpJoin join = CmpJoin::Inserted;
  const char* cls = "VCmpDummy";
  CmpMaker make = nullptr;        // single components
  CmpComposer compose = nullptr;  // composites (Table, SelectionList, DropDown, FileBrowser)
};

class VCmpFactory {
 public:
  // The row of a code under a variant; the placeholder row for codes not in the table.
  static CmpFactoryRow rowOf(int32_t code, const CmpVariant& v);
  // The variant as it stands now (project format, panel model, video control, LB 9152).
  static CmpVariant current();
  // Builds the component(s) of one table entry into win; the placeholder when the row's class
  // does not exist yet; nothing, with a console line, when the component refuses its record
  // (VCmpBase::recordFits).
  static void build(VManageWindow* win, const GlobalTypeOffset& entry);
  // Places an entry component in its window's input list by sequence number; installed by the
  // entry layer.
  static void (*enterInputList)(VListHead* inputList, VCmpBase* entry);
};
