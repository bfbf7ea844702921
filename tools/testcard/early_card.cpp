// The early displays card: a project of format 7 of the card's own, whose one window holds number
// and text displays on the panel's words. The real factory builds them from the project's records
// when the window opens, one scan reads the words, and the window is painted onto a screen memory as
// the screen composes it, so the card shows what a panel running such a project shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHash.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTempHeap.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VLwObj.h"
#include "gui/screen/VCmpFactory.h"
#include "gui/screen/VWindow.h"
#include "shared/sharemem.h"
#include "tools/demo/demo_registers.h"
#include "tools/projectbuilder/early_displays.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/windows.h"
#include "tools/testcard/card_folder.h"
#include "tools/testcard/card_screen.h"
#include "tools/testcard/testcard.h"

namespace testcard {
namespace {

namespace pb = project_builder;

// The row's field and words in a display's description.
template <class Desc>
Desc placed(const EarlyCardRow& row) {
  Desc d;
  d.left = kEarlyX;
  d.top = static_cast<int16_t>(row.y);
  d.right = static_cast<int16_t>(kEarlyX + row.cells * kEarlyCell - 1);
  d.bottom = static_cast<int16_t>(row.y + kEarlyH - 1);
  d.reg = demo::lwWord(row.word);
  d.reg.count = static_cast<int16_t>(row.words);
  return d;
}

std::vector<pb::RawRecord> componentRecords(const EarlyCardRow& row, uint32_t at, uint32_t* end) {
  if (row.text) {
    pb::TextDispDesc t = placed<pb::TextDispDesc>(row);
    t.fontColour = kEarlyInk;
    return pb::textDispRecords(at, t, kEarlyFormat, end);
  }
  pb::DigitDispDesc d = placed<pb::DigitDispDesc>(row);
  d.trait.intDigits = static_cast<uint8_t>(row.intDigits);
  d.trait.fracDigits = static_cast<uint8_t>(row.fracDigits);
  d.trait.fontColour = kEarlyInk;
  d.trait.align = 0;
  return pb::digitDispRecords(at, d, kEarlyFormat, end);
}

// The project: window 1 over the whole card in the paper colour with one component a row.
std::optional<std::vector<uint8_t>> cardProject(int w, int h) {
  pb::Project p;
  p.formatVersion = kEarlyFormat;
  pb::setFontLibrary(p, pb::demoFontLibrary());
  p.setSetting32(pb::settings::kColorBits, 16);
  pb::WinRecordDesc win;
  win.left = 0;
  win.top = 0;
  win.right = static_cast<int16_t>(w - 1);
  win.bottom = static_cast<int16_t>(h - 1);
  win.brushStyle = 1;
  win.brushFore = kEarlyPaper;
  win.brushBack = kEarlyPaper;
  for (const EarlyCardRow& row : earlyCardRows()) win.components.push_back({row.text ? 0x204 : 0x203, {}, 0});
  pb::setWindows(p, {std::nullopt, win});
  uint32_t at = (*pb::chainEnd(p) + 3u) & ~3u;
  std::vector<pb::RawRecord> records;
  size_t i = 0;
  for (const EarlyCardRow& row : earlyCardRows()) {
    win.components[i++].rawOffset = static_cast<int32_t>(at);
    for (auto& r : componentRecords(row, at, &at)) records.push_back(std::move(r));
  }
  pb::setWindows(p, {std::nullopt, win});
  return pb::buildWithRecords(p, records);
}

// The panel's words in a segment of the card's own, under a semaphore of its own, for as long as
// the card draws.
class CardWords {
 public:
  CardWords() : bytes_(ShareMemSeg::kSize), semid_(ShareMemSem::create()) {
    seg_ = ShareMemSeg::format(bytes_);
    if (!seg_ || semid_ < 0) return;
    VLwObj::Instance().setSignal(new VSignal(semid_));
    mapped_ = VLwObj::Instance().mapShareMem(bytes_.data()) == 1;
  }
  ~CardWords() {
    if (mapped_) VLwObj::Instance().mapShareMem(nullptr);
    VLwObj::Instance().setSignal(nullptr);
    if (semid_ >= 0) ShareMemSem::remove(semid_);
  }
  CardWords(const CardWords&) = delete;
  CardWords& operator=(const CardWords&) = delete;

  bool ready() const { return mapped_; }
  void set(const EarlyCardRow& row) {
    for (int i = 0; i < row.words; ++i)
      seg_->setLw(static_cast<int>(row.word) + i, static_cast<uint16_t>(row.value >> (16 * i)));
  }

 private:
  std::vector<uint8_t> bytes_;
  int semid_;
  std::optional<ShareMemSeg> seg_;
  bool mapped_ = false;
};

bool compose(VMemory& m, std::string* error) {
  const CardScreen scr(m);
  bool ok = true;
  {
    VManageWindow win;
    if (win.open(1) != 1) {
      ok = false;
      if (error) *error = "the card's window did not open";
    } else {
      scr->curWinList->addBack(&win.sibling);
      // One tick and one scan: every display reads its words and draws them.
      timer_info.fetch_add(1);
      disposeProcMsg();
      win.scaning();
      scr.paintWindows(m);
      win.close();
    }
    win.sibling.unlink();
  }
  return ok;
}

}  // namespace

const std::vector<EarlyCardRow>& earlyCardRows() {
  static const std::vector<EarlyCardRow> rows = {
      {kEarlyTop, false, 100, 1, 12345, 8, 5, 0, "12345"},
      {kEarlyTop + kEarlyPitch, false, 102, 1, 31416, 8, 3, 2, "314.16"},
      {kEarlyTop + 2 * kEarlyPitch, false, 104, 2, 1234567, 7, 3, 2, "***.***"},
      {kEarlyTop + 3 * kEarlyPitch, false, 106, 1, 0xFFD6, 8, 5, 0, "-42"},
      {kEarlyTop + 4 * kEarlyPitch, true, 110, 2, 'A' | 'B' << 8 | 'C' << 16 | uint32_t('D') << 24, 4, 0, 0,
       "ABCD"},
  };
  return rows;
}

bool drawEarlyCard(VMemory& m, std::string* error) {
  if (m.data == nullptr || m.bitsPerPixel != 16 || m.width < kEarlyMinW || m.height < kEarlyMinH) {
    if (error) *error = "the early displays card needs a 16-bit memory of at least 320 x 240";
    return false;
  }
  const CardFolder folder("earlycard");
  if (!folder.made(error)) return false;
  const auto file = cardProject(m.width, m.height);
  const std::string hmi = folder.path() + "/early.hmi";
  if (!file || !pb::writeProjectBytes(*file, hmi, error)) return false;
  const auto chain = pb::readChain(*file);
  CardWords words;
  if (!chain || !words.ready()) {
    if (error) *error = "the card's project or words cannot be set up";
    return false;
  }
  for (const EarlyCardRow& row : earlyCardRows()) words.set(row);
  bool ok = openProjectFonts(hmi, error);
  if (ok) {
    glob_seg_tab = VSegTab{};
    glob_seg_tab.winTable = static_cast<int32_t>(chain->winTable);
    glob_append_info.load(file->data() + chain->settings);
    const int keptOwnId = local_ip_info.ownId;
    local_ip_info.ownId = demo::kPanelId;
    VHashFrm::initHashArray();
    VManageWindow::cmpFactory = VCmpFactory::build;
    // The window's register rows are counted on the temporary heap.
    ok = tempHeapObj.create(VTempHeap::sizeFor(0)) == 1;
    if (!ok && error) *error = "the temporary heap could not be set up";
    if (ok) ok = compose(m, error);
    tempHeapObj.destroy();
    VManageWindow::cmpFactory = nullptr;
    local_ip_info.ownId = keptOwnId;
  }
  unloadDemoFonts();
  return ok;
}

}  // namespace testcard
