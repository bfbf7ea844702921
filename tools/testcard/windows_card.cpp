// The windows card: four windows of a project file of their own, opened, updated and painted onto
// a screen memory the way the screen object composes the screen, so that the frame buffer shows
// how each window is clipped by what lies above it, and how the components' alpha pictures,
// animation frames and anti-aliased text are laid over their window.

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "gui/components/VAlphaInf.h"
#include "gui/components/VCmpBase.h"
#include "gui/graphics/VFont.h"
#include "gui/graphics/VFrmPix.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VPicSource.h"
#include "gui/graphics/VTmpBgBuf.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/screen/VKvHmiScr.h"
#include "gui/screen/VWindow.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/card_screen.h"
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

void clearImage(VMemory& m) {
  if (m.data != nullptr)
    std::memset(m.data, 0, static_cast<size_t>(m.rowBytes) * static_cast<size_t>(m.height));
}

// A component showing one picture of the project at its own size; its image stays clear where the
// picture goes into the alpha planes.
struct PictureCmp : VCmpBase {
  PictureCmp(VManageWindow* w, const VRect& r, uint32_t pictureId, unsigned user)
      : VCmpBase(w), id(pictureId), owner(user) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  void display() override {
    clearImage(image);
    VImage* img = VImage::lookupImgBufHashTab(id, VRect(0, 0, frame.width(), frame.height()), nullptr, owner);
    doImgDisp(img, VSize(frame.width(), frame.height()), 0, 0);
  }
  uint32_t id;
  unsigned owner;
};

// A label in the TrueType font drawn as coverage onto the component's text plane; its own image
// stays clear, so the window shows through round the glyphs.
struct LabelCmp : VCmpBase {
  LabelCmp(VManageWindow* w, const VRect& r) : VCmpBase(w) {
    frame = r;
    localRect = VRect(0, 0, r.width(), r.height());
  }
  void display() override {
    clearImage(image);
    VMemory* const keep = drawObj.curMem;
    const VFont font(kWinCardLabelColour, 1, kWinCardLabelHeight);
    if (doTtfAlpha(font, frame) == 1) {
      const std::u16string u(kWinCardLabel, kWinCardLabel + std::strlen(kWinCardLabel));
      VTtfInfo::Instance().loadOneLine(*drawObj.curMem, font, reinterpret_cast<const uint16_t*>(u.data()),
                                       static_cast<int>(u.size()), 0, VPoint(0, 0));
    }
    drawObj.curMem = keep;
  }
};

int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// The card's two-frame animation, 20/100 s a frame, as a GIF stream.
std::vector<uint8_t> cardGif() {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  if (gif == nullptr) return {};
  GifColorType colours[4];
  for (int i = 0; i < 4; ++i) colours[i] = {kWinCardGifMap[i][0], kWinCardGifMap[i][1], kWinCardGifMap[i][2]};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  bool ok = map != nullptr && EGifPutScreenDesc(gif, kWinCardGifSide, kWinCardGifSide, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  const GifByteType control[4] = {1 << 2, 20, 0, 0};  // kept in place, no transparent colour
  for (int f = 0; ok && f < 2; ++f) {
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, kWinCardGifSide, kWinCardGifSide, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kWinCardGifSide; ++y) {
      GifPixelType line[kWinCardGifSide];
      for (int x = 0; x < kWinCardGifSide; ++x)
        line[x] = static_cast<GifPixelType>(windowsCardGifIndex(f, x, y));
      ok = EGifPutLine(gif, line, kWinCardGifSide) == GIF_OK;
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return out;
}

// The card's two picture records: the alpha picture and the animation.
std::vector<std::vector<uint8_t>> cardPictures() {
  project_builder::Picture a;
  a.width = kWinCardAlphaW;
  a.height = kWinCardAlphaH;
  a.bpp = 16;
  const uint32_t rb = project_builder::pictureRowBytes(kWinCardAlphaW, 16);
  a.pixels.assign(static_cast<size_t>(rb) * kWinCardAlphaH, 0);
  for (int y = 0; y < kWinCardAlphaH; ++y)
    for (int x = 0; x < kWinCardAlphaW; ++x) {
      a.pixels[y * rb + 2 * x] = kWinCardAlphaColour & 0xFF;
      a.pixels[y * rb + 2 * x + 1] = kWinCardAlphaColour >> 8;
      a.alphaPlane.push_back(windowsCardAlpha(x));
    }
  project_builder::Picture g;
  g.format = project_builder::PictureFormat::Gif;
  g.width = g.height = 1;  // the GIF's own screen holds
  g.pixels = cardGif();
  return {project_builder::encodePicture(a, 16), project_builder::encodePicture(g, 16)};
}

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

// Writes the project into dir, opens it and takes what the project reader would; the file's bytes
// into *bytes and the picture ids into *ids.
bool loadProject(const std::string& dir, const WindowsCardLayout& l, std::vector<uint8_t>* bytes,
                 std::vector<uint32_t>* ids, std::string* error) {
  project_builder::Project p;
  project_builder::setWindows(
      p,
      {record(l.base, kWinCardBrush, kWinCardFore, kWinCardBack, kWinCardFrameWidth),
       record(l.child, 1, kWinCardChild, kWinCardChild, 1), record(l.seeThrough, 1, kWinCardSeeThrough, 0, 0),
       record(l.sibling, 1, kWinCardSibling, kWinCardSibling, 2)});
  p.setSetting32(kWinCardForbidSetting, static_cast<int32_t>(kWinCardForbid));
  const auto file = project_builder::buildWithPictures(p, cardPictures(), ids);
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
  *bytes = *file;
  return ids->size() == 2;
}

bool compose(VMemory& m, const WindowsCardLayout& l, const std::vector<uint32_t>& ids, std::string* error) {
  const CardScreen scr(m);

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
      base.addCmpt(new PictureCmp(&base, l.alphaPic, ids[0], 0x80000001));
      base.addCmpt(new PictureCmp(&base, l.gif, ids[1], 0x80000002));
      base.addCmpt(new LabelCmp(&base, l.label));
      scr->curWinList->addBack(&base.sibling);
      scr->curWinList->addBack(&sibling.sibling);
      // As the screen's update: every window repairs itself, the dirty screen is cleared, and every
      // window paints into it bottom-up.
      scr.paintWindows(m);
    } else if (error) {
      *error = "the card's windows did not open";
    }
  }
  scr->curWinList->init();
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
  l.alphaPic = VRect(w / 8 + 120, h * 2 / 3, kWinCardAlphaW, kWinCardAlphaH);
  l.gif = VRect(w / 8, h * 2 / 3 + 30, kWinCardGifSide, kWinCardGifSide);
  l.label = VRect(w / 8 + 30, h * 2 / 3 + 24, 128, 34);
  return l;
}

bool drawWindowsCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16) return false;
  const CardFolder folder("windowscard");
  if (!folder.made(error)) return false;
  const WindowsCardLayout l = windowsCardLayout(m.width, m.height);
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> ids;
  if (!loadProject(folder.path(), l, &bytes, &ids, error)) {
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    return false;
  }
  // The pictures come from the project's bytes at the panel's depth; the heap counts as normal
  // while the card draws, so the caches keep what they make.
  VMemPicReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const VPictureEnv keptEnv = pictureEnv();
  const uint32_t keptTextAlpha = VTxtAlphaInf::flag;
  const uint64_t high = VSysHeapRecord::highMark(), norm = VSysHeapRecord::normMark();
  pictureEnv().project = &reader;
  pictureEnv().projectDepth = 16;
  VTxtAlphaInf::flag = 1;
  VSysHeapRecord::setMarks(HeapMarks{UINT64_MAX / 2, UINT64_MAX / 2});
  const bool ok = withCardTtf(
      folder.path(), [&] { return compose(m, l, ids, error); }, error);
  // Everything the caches made goes again: the heap pressed, the reapers walk their whole lists.
  VSysHeapRecord::setMarks(HeapMarks{0, 0});
  VImage::reapImgBuf(VHashFrm::kImgBuf);
  VImage::reapImgBuf(VHashFrm::kGifBuf);
  VTmpBgBuf::reapBgBuf();
  VFrmPix::reapFrmBuf();
  VSysHeapRecord::setMarks(HeapMarks{high, norm});
  VTxtAlphaInf::flag = keptTextAlpha;
  pictureEnv() = keptEnv;
  if (pfile != nullptr) std::fclose(pfile);
  pfile = nullptr;
  return ok;
}

}  // namespace testcard
