// The screen object laid over a card's memory while the card composes windows on it, as the screen
// composes the frame buffer: its window lists empty with the first current and its image the card.
// The guard takes the screen off the card again, so nothing outlives the card's memory.
#pragma once

#include "gui/graphics/VMemory.h"
#include "gui/screen/VKvHmiScr.h"

namespace testcard {

class CardScreen {
 public:
  explicit CardScreen(VMemory& m) : scr_(KvHmiObj) {
    for (VWinLink& list : scr_.manageWinTrees) list.init();
    scr_.curWinList = &scr_.manageWinTrees[0];
    scr_.frame = VRect(0, 0, m.width, m.height);
    scr_.localRect = scr_.frame;
    scr_.image.setMemParam(m.width, m.height, m.bitsPerPixel);
    scr_.image.setMemPtr(m.data);
  }
  ~CardScreen() {
    scr_.curWinList->init();
    scr_.ScreenDirtyRects.count = 0;
    scr_.image.setMemPtr(nullptr);
    scr_.image.setMemParam(0, 0, 0);
  }
  CardScreen(const CardScreen&) = delete;
  CardScreen& operator=(const CardScreen&) = delete;

  VKvHmiScr& operator*() const { return scr_; }
  VKvHmiScr* operator->() const { return &scr_; }

  // As the screen's update: every window of the current list repairs itself, the card is cleared
  // and every window paints into it bottom-up.
  void paintWindows(VMemory& m) const {
    scr_.invalidateAll();
    VKvHmiScr::CopyCmpToWin(scr_.curWinList);
    m.clrMemory();
    scr_.CopyWinToSrc(scr_.curWinList);
  }

 private:
  VKvHmiScr& scr_;
};

}  // namespace testcard
