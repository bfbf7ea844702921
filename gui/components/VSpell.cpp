// The pinyin entry of the text entries: the index lookups, the eight candidate buttons of the
// pinyin window, the adaptation of a list to the characters chosen, and pinyin mode as the text
// entry and LB 9100 switch it. The pinyin window is reached through its buttons' window, so this
// floor never names the window class.
#include <algorithm>
#include <cstring>

#include "gui/base/VSysMsg.h"
#include "gui/components/VCmpInput.h"
#include "gui/components/VCmpSpellItem.h"
#include "gui/components/VPinyinIndex.h"
#include "gui/graphics/VSpellInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/widget/VWinIf.h"

const PyIndexItem* const* pyIndex = PY_index_headletter;

namespace {

constexpr uint32_t kSpelling = VSpellInfo::kEntryActive | VSpellInfo::kSwitchOn;
constexpr int kButtons = 8;
constexpr int kPairBytes = 2;
// A choice beyond the ninth candidate moves this many places forward.
constexpr int kAdaptStep = 8;

bool lowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// The item of the longest syllable that begins letters, or null.
const PyIndexItem* longestSyllable(const char* letters) {
  if (letters == nullptr || !lowerLetter(letters[0])) return nullptr;
  const PyIndexItem* best = nullptr;
  size_t bestLen = 0;
  for (const PyIndexItem* i = pyIndex[letters[0] - 'a']; i->tail != nullptr; ++i) {
    const size_t n = std::strlen(i->tail);
    if ((best == nullptr || n > bestLen) && std::strncmp(i->tail, letters + 1, n) == 0) {
      best = i;
      bestLen = n;
    }
  }
  return best;
}

size_t candidateCount(const uint8_t* c) { return std::strlen(reinterpret_cast<const char*>(c)) / kPairBytes; }

// The letters typed so far into LW 9152-9167.
void publishLetters(const char* letters) {
  uint8_t text[sizeof VSpellInfo::letters] = {};
  std::memcpy(text, letters, strnlen(letters, sizeof text - 1));
  VLwObj::Instance().storeSpellContent(text);
}

// The pinyin window: the window of its candidate buttons (null without one).
VWinIf* spellWindow(const VSpellInfo& s) {
  for (VCmpSpellItem* b : s.buttons)
    if (b != nullptr && b->ownerWin() != nullptr) return b->ownerWin();
  return nullptr;
}

}  // namespace

uint8_t* FindHzkTab(const char* letters) {
  const PyIndexItem* i = longestSyllable(letters);
  return i != nullptr ? i->candidates : nullptr;
}

int FindNextPyIdx(const char* letters) {
  const PyIndexItem* i = longestSyllable(letters);
  return i != nullptr ? 1 + static_cast<int>(std::strlen(i->tail)) : 0;
}

void VSpellInfo::updateHzkBySpell() {
  candidates = FindHzkTab(letters);
  candOffset = -1;
  updateSpellHzkCode(0);
  VLwObj::Instance().setSpellPages(0);
}

void VSpellInfo::updateSpellHzkCode(int offset) {
  uint16_t codes[kButtons] = {};
  if (candidates != nullptr) {
    if (offset == candOffset) return;
    candOffset = offset;
    // An empty list (i, u, v, or a syllable the table has no character for) shows nothing.
    const int k = static_cast<int>(candidateCount(candidates));
    if (k > 0) {
      const int first = std::clamp(offset, 0, k - 1);
      const int m = std::min(kButtons, k - first);
      for (int i = 0; i < m; ++i) {
        const uint8_t* p = candidates + kPairBytes * (first + i);
        codes[i] = static_cast<uint16_t>(p[0] | p[1] << 8);
      }
    }
  }
  for (int i = 0; i < kButtons; ++i)
    if (buttons[i] != nullptr) buttons[i]->code = codes[i];
}

int VSpellInfo::adapt(unsigned code) {
  if (candidates == nullptr) return -1;
  const size_t bytes = candidateCount(candidates) * kPairBytes;
  const auto lo = static_cast<uint8_t>(code & 0xFF), hi = static_cast<uint8_t>((code >> 8) & 0xFF);
  size_t at = 0;
  while (at < bytes && (candidates[at] != lo || candidates[at + 1] != hi)) at += kPairBytes;
  if (at >= bytes) return -1;
  constexpr size_t kShift = kAdaptStep * kPairBytes;
  if (at <= kShift) return 0;  // among the first nine
  std::memmove(candidates + at - kShift + kPairBytes, candidates + at - kShift, kShift);
  candidates[at - kShift] = lo;
  candidates[at - kShift + 1] = hi;
  return 1;
}

void VSpellInfo::startSpellMode(VCmpInput* entry) {
  flags |= kEntryActive;
  target = entry;
  startSpellMode();
}

void VSpellInfo::startSpellMode() {
  if ((flags & kSpelling) != kSpelling) return;
  if (hzk16 == nullptr) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgSystemError);
    return;
  }
  candOffset = 0;
  VLwObj::Instance().setSpellPages(0);
  if (VWinIf* w = spellWindow(*this)) w->maximize();
}

void VSpellInfo::endSpellMode() {
  if ((flags & kSpelling) == kSpelling) return;
  // Only a running input holds its entry; an ended one may be gone.
  if ((flags & kEntryActive) == 0) target = nullptr;
  candOffset = 0;
  std::memset(letters, 0, sizeof letters);
  publishLetters(letters);
  // The candidates of letters that are gone would show again with the window.
  candidates = nullptr;
  updateSpellHzkCode(0);
  VLwObj::Instance().setSpellPages(0);
  if (VWinIf* w = spellWindow(*this); w != nullptr && w->isVisible()) w->minimize();
}

void VSpellInfo::doBackSpace() {
  const size_t n = strnlen(letters, sizeof letters);
  if (n > 0) letters[n - 1] = 0;
  publishLetters(letters);
  updateHzkBySpell();
}

void VSpellInfo::clrSpellInputBuf() {
  std::memset(letters, 0, sizeof letters);
  publishLetters(letters);
}

void VSpellInfo::delOldPyItem() {
  letters[sizeof letters - 1] = 0;
  const size_t used = static_cast<size_t>(FindNextPyIdx(letters));
  const size_t n = std::strlen(letters);
  if (used > 0 && used < n && lowerLetter(letters[used]))
    std::memmove(letters, letters + used, n - used + 1);
  else
    letters[0] = 0;
  const size_t left = std::strlen(letters);
  std::memset(letters + left, 0, sizeof letters - left);
  publishLetters(letters);
}
