// The demo's screen "Lists", reached through the screens menu: a selection list of eight states on
// PLC word 1900 in an area three rows high, so that its bar shows, and a drop-down list on the same
// word whose pop-up of five rows has a bar too. A touched row writes its state's value into the
// word; both lists mark the state the word holds. Shared by the demo writer and the tests that
// drive the screen.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/demo_labels.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/lists.h"

namespace demo::lists {

inline constexpr uint16_t kWin = 75;
inline constexpr uint32_t kColour = 0xE73C;  // light grey: the labels read on it
inline constexpr uint32_t kWord = 1900;      // the PLC word both lists show and write
inline constexpr int kStates = 8;
inline constexpr int16_t kTextHeight = 16;
inline constexpr int kPitch = kTextHeight + 4;  // the state texts' height
inline constexpr uint32_t kTextColour = 0x0001 | (1u << 24);
inline constexpr uint32_t kSelColour = 0x07E0, kBgColour = 0xFFFF, kFrameColour = 0x0841;

// The selection list: three rows high (with the extra row, eight states need a bar).
inline constexpr int kSelX = 60, kSelY = 100, kSelW = 200, kSelH = 3 * kPitch;
// The drop-down list: a display part one row high, the pop-up five rows below it.
inline constexpr int kDropX = 360, kDropY = 100, kDropW = 200, kDropDown = 5 * kPitch;
inline constexpr int kDropH = kPitch + kDropDown;

// The value of state i: 10, 20, ... 80.
inline constexpr int valueOf(int i) { return 10 * (i + 1); }

inline pb::StateListDesc list(int x, int y, int w, int h) {
  pb::StateListDesc d;
  pb::WordModeFace& f = d.face;
  f.left = static_cast<int16_t>(x);
  f.top = static_cast<int16_t>(y);
  f.right = static_cast<int16_t>(x + w - 1);
  f.bottom = static_cast<int16_t>(y + h - 1);
  f.reg = plcWord(kWord);
  f.states = kStates;
  f.textColour = kTextColour;
  f.textHeight = kTextHeight;
  f.textAlign = 0;
  for (int i = 0; i < kStates; ++i) {
    f.texts.emplace_back(u" STEP " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
    d.values.push_back(static_cast<uint32_t>(valueOf(i)));
  }
  d.write = plcWord(kWord);
  d.selColour = kSelColour;
  d.bgColour = kBgColour;
  d.frameColour = kFrameColour;
  return d;
}

inline pb::StateListDesc selectionList() { return list(kSelX, kSelY, kSelW, kSelH); }
inline pb::StateListDesc dropDownList() {
  pb::StateListDesc d = list(kDropX, kDropY, kDropW, kDropH);
  d.dropHeight = kDropDown;
  return d;
}

inline std::vector<Label> labels() {
  return {
      labelBelow(kSelX, kSelY, kSelW, kSelH, u"selection list\rPLC word 1900: 10-80"),
      labelBelow(kDropX, kDropY, kDropW, kDropH, u"drop-down list\rPLC word 1900: 10-80"),
  };
}

inline std::vector<std::pair<uint16_t, pb::WinRecordDesc>> build(pb::Project& p, uint32_t* next,
                                                                 std::vector<pb::RawRecord>* records) {
  const int32_t v = p.formatVersion;
  pb::WinRecordDesc w = fullScreenWindow(kColour);
  w.components.push_back(placedComponent(0x30f, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::stateListRecords(at, selectionList(), v, end);
  }));
  w.components.push_back(placedComponent(0x310, next, records, [&](uint32_t at, uint32_t* end) {
    return pb::stateListRecords(at, dropDownList(), v, end);
  }));
  for (auto& l : labelComponents(labels())) w.components.push_back(std::move(l));
  return {{kWin, std::move(w)}};
}

inline MoreScreen screen() { return {kWin, u"LISTS", u"lists, drop-downs", build, labels}; }

}  // namespace demo::lists
