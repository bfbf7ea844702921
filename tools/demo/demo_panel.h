// The demo's lamps and switches on its base screen: bit lamps on PLC bits 0 and 1 of station 1 on
// device port 0, on the touch bit LB 9053 and on bit 3 of the heartbeat LW 9034; a logged bit
// switch inverting PLC bit 0; a bit switch inverting LB 102 that panel key 5 operates, beside a lamp
// on LB 102; an inverting set button with a vector face on LB 100 that runs the test macro, and
// momentary ones on PLC bit 2 and LB 101, each beside a lamp on its bit; and the word components of
// demo_words.h. Every component has its label (demo_labels.h). Shared by the demo writer and the
// tests that drive the demo through the real programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/csv_record.h"
#include "shared/vregaddr_codec.h"
#include "tools/demo/demo_function_keys.h"
#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_registers.h"
#include "tools/demo/demo_screens.h"
#include "tools/demo/demo_text_entry.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/bitmodes.h"
#include "tools/projectbuilder/entries.h"
#include "tools/projectbuilder/macros.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/raw_records.h"

namespace demo {

inline constexpr int kCmpW = 80, kCmpH = 40;
struct Place {
  int x, y;
  // The component's centre on the screen (the base screen starts at (0, 0)).
  int cx() const { return x + kCmpW / 2; }
  int cy() const { return y + kCmpH / 2; }
};
inline constexpr Place kLampPlc0{40, 40}, kLampPlc1{140, 40}, kLampTouch{240, 40}, kLampBeat{340, 40};
inline constexpr Place kSwitchPlc0{40, 120};
inline constexpr Place kSwitchKey{140, 120}, kLampKey{240, 120};
inline constexpr uint8_t kSwitchKeyCode = 5;
inline constexpr uint32_t kSwitchKeyLb = 102;
inline constexpr Place kSetLb100{340, 120}, kLampLb100{440, 120};
inline constexpr Place kSetPlc2{40, 200}, kLampPlc2{140, 200};
inline constexpr Place kSetLb101{240, 200}, kLampLb101{340, 200};

// State pictures: off and on, solid.
inline constexpr uint16_t kOffColour = 0x4208, kOnColour = 0x07E0;
// The texts "0" and "1" in TrueType font 1, white.
inline constexpr uint32_t kTextColour = 0xFFFF | (1u << 24);
inline constexpr int16_t kTextHeight = 20;
// The vector face of the LB 100 button: a frame per state.
inline constexpr uint16_t kFace0 = 0x001F, kFace1 = 0xF800;

inline constexpr int kLampBlinkPeriod = 5;
inline constexpr uint32_t kHeartbeatBit = 3;
inline constexpr uint32_t kMacroCode = 7;
// The macro's mode word and base coordinate, set by two hidden buttons as the screen opens: LW
// 500 = 2 (the test macro's drawings), LW 501 = 128.
inline constexpr uint32_t kMacroModeLw = 500, kMacroBaseLw = 501;
inline constexpr char16_t kSwitchLog[] = u"Pump";
// The operation log's record: day files under the SD card's "log/oplog/".
inline constexpr char kOperLogName[] = "oplog";

// ---- the numeric entry ----
// On PLC word 10 of station 1 (plcWord of demo_words.h; 2 fraction digits, limits 0-100.00, the
// upper-overflow colour red), 160 x 40 in the entry area; its keypad window (kNumKeypadWin, 200 x 120) pops
// up centred.
inline constexpr Place kNumEntry{40, 290};
inline constexpr int kNumEntryW = 160;
inline constexpr uint32_t kNumEntryWord = 10;
inline constexpr uint32_t kNumEntryUpper = 10000, kNumEntryLower = 0;
inline constexpr uint16_t kNumEntryText = 0xFFFF, kNumEntryOver = 0xF800, kNumEntryUnder = 0x001F;
inline constexpr int16_t kNumEditInset = 4;
inline constexpr char16_t kNumEntryLog[] = u"Setpoint";

inline project_builder::Picture solidPicture(uint16_t colour) {
  project_builder::Picture p;
  p.width = kCmpW;
  p.height = kCmpH;
  p.bpp = 16;
  const uint32_t row = project_builder::pictureRowBytes(kCmpW, 16);
  p.pixels.assign(row * kCmpH, 0);
  for (int y = 0; y < kCmpH; ++y)
    for (int x = 0; x < kCmpW; ++x) {
      p.pixels[y * row + 2 * x] = static_cast<uint8_t>(colour & 0xFF);
      p.pixels[y * row + 2 * x + 1] = static_cast<uint8_t>(colour >> 8);
    }
  return p;
}

inline project_builder::BitModeFace face(const Place& at, const VRegAddr& reg, uint32_t offPic,
                                         uint32_t onPic) {
  project_builder::BitModeFace f;
  f.left = static_cast<int16_t>(at.x);
  f.top = static_cast<int16_t>(at.y);
  f.right = static_cast<int16_t>(at.x + kCmpW - 1);
  f.bottom = static_cast<int16_t>(at.y + kCmpH - 1);
  f.reg = reg;
  f.pictures = {static_cast<int32_t>(offPic), static_cast<int32_t>(onPic)};
  f.texts = {u"0", u"1"};
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  return f;
}

// The labels of the base screen's components (the function keys' from demo_function_keys.h).
inline std::vector<Label> baseLabels() {
  auto below = [](const Place& at, const char16_t* text) {
    return labelBelow(at.x, at.y, kCmpW, kCmpH, text);
  };
  std::vector<Label> out = {
      below(kLampPlc0, u"lamp\rPLC bit 0"),
      below(kLampPlc1, u"blinking lamp\rPLC bit 1"),
      below(kLampTouch, u"lamp: touched\rLB 9053"),
      below(kLampBeat, u"lamp: heartbeat\rLW 9034 bit 3"),
      below(kSwitchPlc0, u"switch, logged\rPLC bit 0"),
      below(kSwitchKey, u"switch, key 5\rLB 102"),
      below(kLampKey, u"lamp\rLB 102"),
      below(kSetLb100, u"switch + macro\rLB 100"),
      below(kLampLb100, u"lamp\rLB 100"),
      below(kSetPlc2, u"momentary\rPLC bit 2"),
      below(kLampPlc2, u"lamp\rPLC bit 2"),
      below(kSetLb101, u"momentary\rLB 101"),
      below(kLampLb101, u"lamp\rLB 101"),
      labelBelow(kNumEntry.x, kNumEntry.y, kNumEntryW, kCmpH, u"number entry 0-100.00\rPLC word 10"),
      labelBelow(kTextEntryX, kTextEntryY, kTextEntryW, kTextEntryH, u"text entry\rPLC words 200-207"),
      labelBelow(kWordLampX, kWordY, kWordW, kWordH, u"word lamp\rPLC word 100"),
      labelBelow(kWordSwitchX, kWordY, kWordW, kWordH, u"word switch\rPLC word 100"),
      labelBelow(kWordSetX, kWordY, kWordW, kWordH, u"hold: steps +1\rPLC word 101"),
  };
  for (Label& l : keyLabels()) out.push_back(std::move(l));
  return out;
}

// The operation log on the SD card (disk 1), each line written at once (no buffer).
inline void addOperLog(project_builder::Project& p) {
  CsvSettingsRecord log;
  log.setName(kOperLogName);
  p.operLog = log;
  p.operLogDisk = 1;
}

// The components into the base screen of p (addDemoScreens is called here) and the records they
// need, this panel's server id and its IP-map row (set the network first); the project is then
// written with writeWithRecords.
// The panel's server id, and its own datahub in the IP map, through which gui reaches it.
inline void addPanelNetwork(project_builder::Project& p) {
  p.network.serverId = kPanelId;
  project_builder::IpMapRow own;
  own.serverId = kPanelId;
  own.port = p.network.datahubPort;
  own.ip = p.network.ip;
  p.ipMap.push_back(own);
}

inline std::vector<project_builder::RawRecord> addDemoPanel(project_builder::Project& p) {
  namespace pb = project_builder;
  const int32_t v = p.formatVersion;
  addPanelNetwork(p);
  // The test macro at index 0: two input words, LW 500 (what it does) and LW 501 (where).
  pb::MacroRecord m;
  m.code = kMacroCode;
  m.in[2].size = 2;
  m.in[2].regs = {lwWord(kMacroModeLw), lwWord(kMacroBaseLw)};
  // Index 1: the timers screen's counter, the same library.
  pb::setMacroTable(p, {m, timers::counterMacro(kMacroCode)});

  struct Cmp {
    int32_t code;
    std::vector<pb::RawRecord> (*write)(uint32_t at, const Cmp& c, int32_t v, uint32_t* end);
    pb::BitLampDesc lamp;
    pb::BitSetDesc set;
    pb::BitSwitchDesc sw;
  };
  auto lampW = [](uint32_t at, const Cmp& c, int32_t ver, uint32_t* end) {
    return pb::bitLampRecords(at, c.lamp, ver, end);
  };
  auto setW = [](uint32_t at, const Cmp& c, int32_t ver, uint32_t* end) {
    return pb::bitSetRecords(at, c.set, ver, end);
  };
  auto swW = [](uint32_t at, const Cmp& c, int32_t ver, uint32_t* end) {
    return pb::bitSwitchRecords(at, c.sw, ver, end);
  };

  // The pictures come first behind the chain: their offsets are their ids.
  std::vector<Cmp> cmps;
  auto layout = [&](uint32_t offPic, uint32_t onPic) {
    cmps.clear();
    auto lamp = [&](const Place& at, const VRegAddr& r, int32_t mode = 0, int32_t period = 1) {
      Cmp c{0x201, lampW, {}, {}, {}};
      c.lamp.face = face(at, r, offPic, onPic);
      c.lamp.mode = mode;
      c.lamp.period = period;
      cmps.push_back(c);
    };
    auto set = [&](const Place& at, const VRegAddr& r, uint16_t mode) -> Cmp& {
      Cmp c{0x301, setW, {}, {}, {}};
      c.set.face = face(at, r, offPic, onPic);
      c.set.mode = mode;
      cmps.push_back(c);
      return cmps.back();
    };
    lamp(kLampPlc0, plcBit(0));
    lamp(kLampPlc1, plcBit(1), 8, kLampBlinkPeriod);
    lamp(kLampTouch, lbBit(9053));
    lamp(kLampBeat, lwBit(9034, kHeartbeatBit));
    Cmp sw{0x303, swW, {}, {}, {}};
    sw.sw.face = face(kSwitchPlc0, plcBit(0), offPic, onPic);
    sw.sw.write = plcBit(0);
    sw.sw.mode = 2;
    sw.sw.control.extended.emplace();
    sw.sw.control.extended->flags = 0x2000;  // the operation log
    sw.sw.control.logText = kSwitchLog;
    cmps.push_back(sw);
    Cmp key{0x303, swW, {}, {}, {}};
    key.sw.face = face(kSwitchKey, lbBit(kSwitchKeyLb), offPic, onPic);
    key.sw.face.keyCode = kSwitchKeyCode;
    key.sw.write = lbBit(kSwitchKeyLb);
    key.sw.mode = 2;
    cmps.push_back(key);
    lamp(kLampKey, lbBit(kSwitchKeyLb));
    set(kSetPlc2, plcBit(2), 3);
    lamp(kLampPlc2, plcBit(2));
    set(kSetLb101, lbBit(101), 3);
    lamp(kLampLb101, lbBit(101));
    Cmp& vec = set(kSetLb100, lbBit(100), 2);
    vec.set.face.pictures.clear();
    vec.set.face.textColour = kFace0 | (1u << 24);
    for (uint16_t c : {kFace0, kFace1}) {
      pb::ShapeDesc r = pb::shapeDesc(pb::kShapeRect, 2, 2, kCmpW - 3, kCmpH - 3, c);
      r.penWidth = 3;
      vec.set.face.vectmaps.push_back({r});
    }
    vec.set.control.extended.emplace();
    vec.set.control.extended->flags = 0x100;  // the macro
    vec.set.control.extended->macro = 0;
    lamp(kLampLb100, lbBit(100));
    // Hidden (nothing to draw, one pixel), writing 1 as the screen opens: the macro's mode and base.
    for (const VRegAddr& r : {lwBit(kMacroModeLw, 1), lwBit(kMacroBaseLw, 7)}) {
      Cmp& h = set(Place{0, 0}, r, 4);
      h.set.face.right = h.set.face.left;
      h.set.face.bottom = h.set.face.top;
      h.set.face.pictures.clear();
      h.set.face.texts = {std::nullopt, std::nullopt};
    }
  };

  // The word components, behind the bit ones (demo_words.h).
  std::vector<WordCmp> words;
  auto wordLayout = [&](uint32_t offPic, uint32_t onPic) {
    words = demoWordComponents(face(Place{kWordSetX, kWordY}, VRegAddr{}, offPic, onPic));
  };

  // The numeric entry (its keypad window is window kNumKeypadWin of the demo's screens).
  auto numEntryW = [](uint32_t at, const Cmp& c, int32_t ver, uint32_t* end) {
    pb::DigitEntryDesc d;
    d.entry.face = c.set.face;
    d.entry.face.right = static_cast<int16_t>(kNumEntry.x + kNumEntryW - 1);
    d.entry.face.texts = {std::nullopt, std::nullopt};
    d.entry.face.pictures = {c.set.face.pictures[0], c.set.face.pictures[0]};
    d.entry.editLeft = kNumEditInset;
    d.entry.editTop = kNumEditInset;
    d.entry.editRight = static_cast<int16_t>(kNumEntryW - 1 - kNumEditInset);
    d.entry.editBottom = static_cast<int16_t>(kCmpH - 1 - kNumEditInset);
    d.entry.keypad = pb::KeypadDesc{1, kNumKeypadWin, 1, 1};
    d.entry.control.extended.emplace();
    d.entry.control.extended->flags = 0x2000;  // the operation log
    d.entry.control.logText = kNumEntryLog;
    d.trait.type = 0;
    d.trait.intDigits = 3;
    d.trait.fracDigits = 2;
    d.trait.hs = kNumEntryUpper;
    d.trait.ls = kNumEntryLower;
    d.trait.fontColour = kNumEntryText | (1u << 24);
    d.trait.fontHeight = kTextHeight;
    d.trait.align = 1;
    d.upperColour = kNumEntryOver;
    d.lowerColour = kNumEntryUnder;
    return pb::digitEntryRecords(at, d, ver, end);
  };
  auto addNumEntry = [&](uint32_t offPic, uint32_t onPic) {
    Cmp e{0x306, numEntryW, {}, {}, {}};
    e.set.face = face(kNumEntry, plcWord(kNumEntryWord), offPic, onPic);
    cmps.push_back(e);
  };

  // The text entry (demo_text_entry.h) behind the components above, its keypad window 5.
  uint32_t textAt = 0;
  VRegAddr textReg = plcWord(kTextWord);
  textReg.count = kTextWords;
  auto entries = [&](const std::vector<uint32_t>& at) {
    std::vector<pb::WinComponent> out;
    for (size_t i = 0; i < cmps.size(); ++i)
      out.push_back({cmps[i].code, {}, at.empty() ? 0 : static_cast<int32_t>(at[i])});
    for (size_t i = 0; i < words.size(); ++i)
      out.push_back({words[i].code, {}, at.empty() ? 0 : static_cast<int32_t>(at[cmps.size() + i])});
    out.push_back({0x307, {}, static_cast<int32_t>(textAt)});
    return out;
  };
  layout(0, 0);
  addNumEntry(0, 0);
  wordLayout(0, 0);
  const std::vector<pb::WinComponent> labels = labelComponents(baseLabels());
  auto withKeys = [&labels](std::vector<pb::WinComponent> base, const FunctionKeys& k) {
    base.insert(base.end(), k.base.begin(), k.base.end());
    base.insert(base.end(), labels.begin(), labels.end());
    return base;
  };
  auto windows = [](const FunctionKeys& k) {
    auto w = k.windows;
    w.emplace_back(kTextKeypadWin, textKeypadWindow());
    return w;
  };
  FunctionKeys keys = addFunctionKeys(p, nullptr, nullptr);
  addDemoScreens(p, withKeys(entries({}), keys), windows(keys), keys.keypad);
  uint32_t next = (*pb::chainEnd(p) + 3u) & ~3u;
  std::vector<pb::RawRecord> records;
  const int depth = 16;
  uint32_t pics[2];
  const uint16_t colours[2] = {kOffColour, kOnColour};
  for (int i = 0; i < 2; ++i) {
    pics[i] = next;
    records.push_back({next, pb::encodePicture(solidPicture(colours[i]), depth)});
    next = (next + static_cast<uint32_t>(records.back().bytes.size()) + 3u) & ~3u;
  }
  layout(pics[0], pics[1]);
  addNumEntry(pics[0], pics[1]);
  wordLayout(pics[0], pics[1]);
  std::vector<uint32_t> at;
  for (const Cmp& c : cmps) {
    at.push_back(next);
    for (auto& r : c.write(next, c, v, &next)) records.push_back(std::move(r));
  }
  for (const WordCmp& c : words) {
    at.push_back(next);
    for (auto& r : c.write(next, v, &next)) records.push_back(std::move(r));
  }
  textAt = next;
  for (auto& r : pb::textEntryRecords(next, textEntryDesc(textReg), v, &next))
    records.push_back(std::move(r));
  keys = addFunctionKeys(p, &next, &records);
  addDemoScreens(p, withKeys(entries(at), keys), windows(keys), keys.keypad);
  return records;
}

}  // namespace demo
