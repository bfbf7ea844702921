/*
 * Loads the face of a component with numbered states, and draws, prints or steps the state that a
 * register value selects. The base constructor reads the state count, texts, drawings and
 * pictures, then records where a derived constructor goes on with its own fields. The lamp finds a
 * state by its value in a table; the switch finds its state the same way and writes the
 * neighbour's value. Presses and refreshes of the switch share a small ring and the last read
 * status, so a step that cannot run at once is taken up by a later refresh.
 */
#include "gui/components/VCmpMultimode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VPrjBytes.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VRegWrCtrl.h"
#include "gui/graphics/VImage.h"
#include "gui/graphics/VText.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"

namespace {

constexpr uint32_t kCacheOwnerBit = 0x80000000u;
constexpr int kFocusModelA = 233, kFocusModelB = 234;
constexpr int kBuffered = 1;
constexpr int kNotValidYet = 2;

// The first min(n, count) entries of a table {count, entries offset}; the others stay 0.
void readTable(const PrjBytes& f, int32_t at, int n, int32_t* out) {
  int32_t count = 0, entries = 0;
  if (!f.i32(at, &count) || !f.i32(int64_t{at} + 4, &entries)) return;
  // A negative count reads nothing, and a table of 7 entries for n = 4 gives 4, which keeps the
  // writes inside out.
  const int k = std::clamp(count, 0, n);
  for (int i = 0; i < k; ++i)
    if (!f.i32(int64_t{entries} + 4 * i, &out[i])) out[i] = 0;
}

void fullWidth(VCommParts* p) {
  if (p != nullptr) setDataTypeBytes(p->addr, getBytes(p->addr));
}

}  // namespace

WordModeRecord WordModeRecord::decode(const uint8_t* b) {
  WordModeRecord r;
  r.stateCount = byteio::get_u16le(b);
  r.textKind = b[2];
  r.keyCode = b[3];
  r.vectTable = byteio::get_i32le(b + 4);
  r.picTable = byteio::get_i32le(b + 8);
  return r;
}

// ---- the face of n states ----

VCmpMultimode::VCmpMultimode(int recordOffset) : VCmpMessage(recordOffset) {
  const int at = recordOffset + 8 + static_cast<int>(VRegAddr::kSize);
  const PrjBytes f;
  uint8_t head[WordModeRecord::kHeadSize];
  // Set before the read so that kindFieldsAt() has a position even when the head is unreadable. In
  // that case stateCount stays 0 and texts stays null, which the destructor allows for.
  fieldsAt_ = at + WordModeRecord::kHeadSize;
  if (!f.at(at, head, sizeof head)) {
    flags &= ~kShown;
    return;
  }
  const WordModeRecord r = WordModeRecord::decode(head);
  stateCount = r.stateCount;
  textKind = r.textKind;
  keyCode = r.keyCode;
  const int n = stateCount;
  fieldsAt_ = at + WordModeRecord::sizeFor(n);
  texts = std::make_unique<VText*[]>(static_cast<size_t>(n));
  std::fill_n(texts.get(), n, nullptr);
  // The text offsets through a scratch cell of the temporary heap; a refused cell leaves the
  // states without texts.
  if (n > 0) {
    auto* offs = static_cast<uint8_t*>(tempHeapObj.allocate(4 * n));
    if (offs != nullptr) {
      if (f.at(int64_t{at} + WordModeRecord::kHeadSize, offs, static_cast<uint32_t>(4 * n))) {
        for (int i = 0; i < n; ++i) {
          const int32_t t = byteio::get_i32le(offs + 4 * i);
          if (t == 0) continue;
          texts[i] = newStateText(textKind, t);
          if (texts[i] != nullptr) hasFace_ = true;
        }
      }
      tempHeapObj.freeCell(offs);
    }
  }
  // A vector table counts as a face even when all its entries are 0, and so does a picture table
  // below.
  if (r.vectTable != 0) {
    std::vector<int32_t> maps(static_cast<size_t>(n), 0);
    readTable(f, r.vectTable, n, maps.data());
    vectmaps = std::make_unique<VVectmap[]>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      if (maps[static_cast<size_t>(i)] != 0) vectmaps[i].init(maps[static_cast<size_t>(i)], frame);
    hasFace_ = true;
  }
  if (r.picTable != 0) {
    std::vector<int32_t> ids(static_cast<size_t>(n), 0);
    readTable(f, r.picTable, n, ids.data());
    picIds = std::make_unique<uint32_t[]>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) picIds[i] = static_cast<uint32_t>(ids[static_cast<size_t>(i)]);
    hasFace_ = true;
  }
  if (pfile != nullptr) std::fseek(pfile, fieldsAt_, SEEK_SET);
  if (!hasFace_) flags &= ~kShown;
}

VCmpMultimode::~VCmpMultimode() {
  // stateCount is the length of both arrays, so it must keep its constructed value until here.
  for (int i = 0; texts != nullptr && i < stateCount; ++i) delete texts[i];
  if (vectmaps != nullptr)
    for (int i = 0; i < stateCount; ++i) vectmaps[i].freeGraphics();
}

void VCmpMultimode::takeKeyFocusOnModel() {
  const int model = panelModel();
  if (model == kFocusModelA || model == kFocusModelB) flags |= kFocusable;
}

int VCmpMultimode::getDispState() {
  if (stateCount == 0) return 0;
  return std::clamp(lastValue, 0, stateCount - 1);
}

VImage* VCmpMultimode::getImageBuf(int state) {
  if (picIds == nullptr || state < 0 || state >= stateCount || picIds[state] == 0) return nullptr;
  return VImage::lookupImgBufHashTab(picIds[state], frame, nullptr,
                                     static_cast<uint32_t>(recordOffset) | kCacheOwnerBit);
}

int VCmpMultimode::dispImage(int state) {
  return doImgDisp(getImageBuf(state), VSize(frame.width(), frame.height()), state, 0);
}

int VCmpMultimode::dispState(int state) {
  readyToRedraw();
  const int s = std::max(state, 0);
  // A state beyond the table has no face (and no slot in the arrays).
  if (s >= stateCount) return 0;
  const int w = frame.width(), h = frame.height();
  const int drawn = doImgDisp(getImageBuf(s), VSize(w, h), s, 0);
  if (vectmaps != nullptr) vectmaps[s].show();
  drawStateText(*this, texts[s]);
  return drawn;
}

int VCmpMultimode::printFace(VMemory& page, int groups, int s) {
  if (s < 0 || s >= stateCount) return 0;
  // Only the monochrome bit is taken from groups; picture, drawing and text are requested for
  // every state, with null passed for a drawing or text it lacks.
  const int mode = kPrintPicture | kPrintVector | kPrintText | (groups & kPrintMono);
  return outputBmpVectTextPrintData(page, mode, getImageBuf(s), vectmapOf(s), textOf(s));
}

void VCmpMultimode::remodifyVects(const VRect& rect) {
  if (vectmaps == nullptr) return;
  for (int i = 0; i < stateCount; ++i) vectmaps[i].modify(rect);
}

// ---- the word lamp ----

VCmpMultimodeDisp::VCmpMultimodeDisp(int recordOffset) : VCmpMultimode(recordOffset) {
  const int n = stateCount;
  const int at = kindFieldsAt();
  valuesEnd_ = at + 4 * n;
  values = std::make_unique<uint32_t[]>(static_cast<size_t>(n));
  const PrjBytes f;
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    values[i] = f.i32(int64_t{at} + 4 * i, &v) ? static_cast<uint32_t>(v) : 0;
  }
  // Starting on state 0's value makes getDispState() give 0 until a register value replaces it.
  if (n > 0) lastValue = static_cast<int32_t>(values[0]);
  fullWidth(theReg());
  // A 2-byte register gives the mask 0xFFFF. Four bytes or more keep the full mask, since shifting
  // a 32-bit 1 by 32 is undefined.
  if (const VCommParts* m = theReg(); m != nullptr && getBytes(m->addr) > 0 && getBytes(m->addr) < 4)
    widthMask_ = (1u << (8 * getBytes(m->addr))) - 1u;
  setRefreshState(kRefreshWait);
  if (pfile != nullptr) std::fseek(pfile, valuesEnd_, SEEK_SET);
}

int VCmpMultimodeDisp::getMapIdx(int value) const {
  // Compared over the register's width: a 16-bit word read as -1 is the table's 65535 as well.
  for (int i = 0; i < stateCount; ++i)
    if (((values[i] ^ static_cast<uint32_t>(value)) & widthMask_) == 0) return i;
  return -1;
}

// update() passes getDispState(), so a value missing from the table arrives here as -1. The shown
// flag is given back only to a component with a face, so an empty one stays hidden.
int VCmpMultimodeDisp::dispState(int state) {
  if (state < 0 || state >= stateCount) {
    // No state matches: the lamp shows nothing until one does.
    flags &= ~kShown;
    return 0;
  }
  const int r = VCmpMultimode::dispState(state);
  if (hasFace()) flags |= kShown;
  return r;
}

int VCmpMultimodeDisp::collectPrintData(VMemory& page, int groups) {
  return printFace(page, groups, getDispState());
}

VCmpMultimodeDispEx::VCmpMultimodeDispEx(int recordOffset) : VCmpMultimodeDisp(recordOffset) {
  initDispCmpInf(valuesEnd());
}

// ---- the word switch ----

VCmpMultimodeSwitch::VCmpMultimodeSwitch(int recordOffset) : VCmpMultimodeDisp(recordOffset) {
  const int at = valuesEnd();
  regs[kGroupWrite].part = new VCommParts(at, kBuffered);
  fullWidth(regs[kGroupWrite].part);
  readsAtMost(kGroupWrite, kValueBytes);
  const PrjBytes f;
  uint16_t m = 0;
  mode = f.u16(int64_t{at} + VRegAddr::kSize, &m) ? m : 0;
  // The option word lies behind the sound and control data, so its position is known only after
  // these have been read.
  const int behind = readSoundAndControl(*this, at + static_cast<int>(VRegAddr::kSize) + 2);
  int32_t o = 0;
  if (static_cast<int>(glob_start_area.formatVersion()) > kOptionAboveVersion && f.i32(behind, &o))
    option = static_cast<uint32_t>(o);
  takeKeyFocusOnModel();
}

int VCmpMultimodeSwitch::getDataAfterSwChg(int value, int dir) const {
  const int n = stateCount;
  if (n == 0) return value;
  const int i = getMapIdx(value);
  if (i < 0) return static_cast<int>(values[0]);
  // C++ gives a negative remainder for a negative operand, hence the added n and the second
  // remainder. With 4 states, a step of -1 from state 0 wraps to 3 and +1 from state 3 wraps to 0.
  // With kNoWrap both stay where they are, and the same value is written again.
  const int next = (option & kNoWrap) != 0 ? std::clamp(i + dir, 0, n - 1) : ((n + i + dir) % n + n) % n;
  return static_cast<int>(values[next]);
}

int VCmpMultimodeSwitch::wordSwChgComm(int dir) {
  VCommParts* const w = regs[kGroupWrite].part;
  // Without states there is no value to write.
  if (w == nullptr || stateCount == 0) return 0;
  uint8_t buf[kValueBytes] = {};
  // Kept in a member because kNotValidYet makes isRefreshCmp() repeat the step later; any other
  // result but 1 ends it without a write.
  readStatus = w->readFromComBuf(buf);
  if (readStatus != 1) return 0;
  const int v = getDataAfterSwChg(VRegBuf(w->addr, static_cast<const void*>(buf), 0)[0], dir);
  AddWrRegItem(getWrRegInf(w->addr, &v, 1, VRegWrCtrl::kWrite));
  char detail[kOpDetailSize];
  std::snprintf(detail, sizeof detail, "(%d)", v);
  recDetail(detail);
  return 1;
}

// The result of the step is not passed on: a press whose read is not valid yet still counts as
// accepted, and only a mode without a direction is refused.
int VCmpMultimodeSwitch::execComm() {
  const int d = direction();
  if (d == 0) return 0;
  wordSwChgComm(d);
  return 1;
}

int VCmpMultimodeSwitch::dealButtonDown() {
  int result = 1;
  if (IncludeWrRegItem(this) != 0) {
    // One slot stays free so that equal indexes mean empty: a ring of 4 holds 3 presses. With
    // ringWr at 3 the next index is 0.
    const int next = (ringWr + 1) % kRing;
    if (next != ringRd) {  // a press on a full ring is dropped
      ring[ringWr] = 1;
      ringWr = next;
    }
  } else if (execComm() == 0) {
    result = kBeepRefused;
  }
  // These run for every press, whether it was carried out, remembered, dropped or refused.
  playAudio();
  exeMacro();
  recOper();
  return result;
}

int VCmpMultimodeSwitch::isRefreshCmp() {
  // At most one step runs per refresh. The step still waiting for a valid read goes first, so
  // remembered presses stay in the ring until it has been settled.
  if (readStatus == kNotValidYet) {
    execComm();
  } else if (!ringEmpty() && IncludeWrRegItem(this) == 0) {
    // A remembered press waits for the queue to let go of the previous write rather than being
    // dropped: the operator's press is carried out.
    ringRd = (ringRd + 1) % kRing;
    execComm();
  }
  return VCmpMessage::isRefreshCmp();
}
