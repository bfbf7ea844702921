// A text's format fields resolved for the moment into a block of the temporary heap, and put back
// at the end of the scope. Without the block the text is taken as it stands: expanding it with
// nothing to restore from would keep this moment's values in it for good.
#pragma once

#include <cstdint>

#include "gui/base/VTempHeap.h"
#include "gui/graphics/VString.h"
#include "gui/graphics/VText.h"

class VResolvedText {
 public:
  // exMarks: the '^' marks of the text's pairs are blanked as well.
  explicit VResolvedText(VText* t, bool exMarks = false) : text_(t) {
    if (text_ == nullptr) return;
    save_ = static_cast<uint16_t*>(tempHeapObj.allocate(VString::kSaveUnits * 2));
    if (save_ == nullptr) return;
    parsed_ = text_->parseFormatString(save_) == 1;
    if (exMarks && text_->parseExFmtStr() == 1) parsed_ = true;
  }
  ~VResolvedText() {
    if (parsed_) text_->resumeFormatString(save_);
    if (save_ != nullptr) tempHeapObj.freeCell(save_);
  }
  VResolvedText(const VResolvedText&) = delete;
  VResolvedText& operator=(const VResolvedText&) = delete;

 private:
  VText* text_;
  uint16_t* save_ = nullptr;
  bool parsed_ = false;
};
