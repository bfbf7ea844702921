// The windows card: four windows of a project file of their own, opened, updated and painted onto
// a screen memory the way the screen object composes the screen, so that the frame buffer shows
// how each window is clipped by what lies above it.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/components/VCmpBase.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

// The child drawn half see-through.
struct SeeThroughWin : VManageWindow {
  using VManageWindow::VManageWindow;
  int transparence() const override { return kWinCardBlend; }
};

// A component of the card: a plain image, disabled with a forbid sign when asked.
struct CardCmp : VCmpBase {
  CardCmp(VManageWindow* w, const VRect& r, bool off) : VCmpBase(w), disabled(off) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  void display() override {
    for (int y = 0; y < image.height; ++y) image.setMemPixel(0, y, kWinCardCmp, image.width);
  }
  int isEnable() const override { return disabled ? 0 : 1; }
  int hasForbidSign() const override { return disabled ? 1 : 0; }
  bool disabled;
};

project_builder::WinRecordDesc record(const VRect& r, uint32_t brushStyle, uint32_t fore, uint32_t back,
                                      int frameWidth) {
  project_builder::WinRecordDesc w;
  w.left = r.left;
  w.top = r.top;
  w.right = r.right;
  w.bottom = r.bottom;
  w.brushStyle = brushStyle;
  w.brushFore = fore;
  w.brushBack = back;
  w.frameColour = kWinCardFrame;
  w.frameByte = static_cast<uint8_t>(frameWidth);
  return w;
}

// Writes the project into dir, opens it and takes what the project reader would.
bool loadProject(const std::string& dir, const WindowsCardLayout& l, std::string* error) {
  project_builder::Project p;
  project_builder::setWindows(
      p,
      {record(l.base, kWinCardBrush, kWinCardFore, kWinCardBack, kWinCardFrameWidth),
       record(l.child, 1, kWinCardChild, kWinCardChild, 1), record(l.seeThrough, 1, kWinCardSeeThrough, 0, 0),
       record(l.sibling, 1, kWinCardSibling, kWinCardSibling, 2)});
  p.setSetting32(kWinCardForbidSetting, static_cast<int32_t>(kWinCardForbid));
  const auto file = p.build();
  const std::string hmi = dir + "/windows.hmi";
  if (!file || !project_builder::writeProjectBytes(*file, hmi, error)) return false;
  const auto chain = project_builder::readChain(*file);
  pfile = std::fopen(hmi.c_str(), "rb");
  if (pfile == nullptr || !chain) {
    if (error) *error = "cannot open " + hmi;
    return false;
  }
  glob_start_area.decode(file->data());
  glob_seg_tab = VSegTab{};
  glob_seg_tab.winTable = static_cast<int32_t>(chain->winTable);
  glob_append_info.load(file->data() + chain->settings);
  return true;
}

bool compose(VMemory& m, const WindowsCardLayout& l, std::string* error) {
  VKvHmiScr& scr = KvHmiObj;
  for (VWinLink& list : scr.manageWinTrees) list.init();
  scr.curWinList = &scr.manageWinTrees[0];
  scr.frame = VRect(0, 0, m.width, m.height);
  scr.localRect = scr.frame;
  scr.image.setMemParam(m.width, m.height, m.bitsPerPixel);
  scr.image.setMemPtr(m.data);

  bool ok = true;
  {
    VManageWindow base, sibling;
    auto* child = new VManageWindow(&base);  // children go with their parent
    auto* seeThrough = new SeeThroughWin(&base);
    base.childList.addBack(&child->sibling);
    base.childList.addBack(&seeThrough->sibling);
    ok = base.open(0) && child->open(1) && seeThrough->open(2) && sibling.open(3);
    if (ok) {
      // A focused and a disabled component in the base window, below its children.
      auto* focused = new CardCmp(&base, l.focused, false);
      base.addCmpt(focused);
      focused->flags |= VKvWidget::kFocusable | VKvWidget::kFocused;
      focused->lastTick = kWinCardFocusTick;
      auto* disabled = new CardCmp(&base, l.disabled, true);
      base.addCmpt(disabled);
      disabled->updateEnabTag();
      scr.curWinList->addBack(&base.sibling);
      scr.curWinList->addBack(&sibling.sibling);
      // As the screen's update: every window repairs itself, the dirty screen is cleared, and every
      // window paints into it bottom-up.
      scr.invalidateAll();
      VKvHmiScr::CopyCmpToWin(scr.curWinList);
      m.clrMemory();
      scr.CopyWinToSrc(scr.curWinList);
    } else if (error) {
      *error = "the card's windows did not open";
    }
  }
  scr.curWinList->init();
  scr.ScreenDirtyRects.count = 0;
  scr.image.setMemPtr(nullptr);
  scr.image.setMemParam(0, 0, 0);
  return ok;
}

}  // namespace

WindowsCardLayout windowsCardLayout(int w, int h) {
  WindowsCardLayout l;
  l.base = VRect(0, 0, w, h);
  l.child = VRect(w / 8, h / 6, w / 4, h / 3);
  l.seeThrough = VRect(w / 2, h / 6, w / 4, h / 3);
  l.sibling = VRect(w * 5 / 8, h / 3, w / 4, h / 2);
  l.focused = VRect(w / 8, h * 2 / 3, 40, 20);
  l.disabled = VRect(w / 8 + 60, h * 2 / 3, 40, 20);
  return l;
}

bool drawWindowsCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16) return false;
  const CardFolder folder("windowscard");
  if (!folder.made(error)) return false;
  const WindowsCardLayout l = windowsCardLayout(m.width, m.height);
  const bool ok = loadProject(folder.path(), l, error) && compose(m, l, error);
  if (pfile != nullptr) std::fclose(pfile);
  pfile = nullptr;
  return ok;
}

}  // namespace testcard
