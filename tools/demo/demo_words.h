// The demo's word components on its base screen: a word lamp and a word switch on PLC word 100 of
// station 1 on device port 0 (states 10, 20 and 30, each a face of its own colour; the switch steps
// forward and wraps), and a word set button that, held, steps PLC word 101 up by 1 (to 1000) at
// the press and, after 10 ticks, on every even tick. Shared by the demo writer and the tests that
// drive the demo through the real programs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"
#include "tools/projectbuilder/wordmodes.h"

namespace demo {

inline constexpr int kWordW = 80, kWordH = 40;
inline constexpr int kWordLampX = 40, kWordSwitchX = 140, kWordSetX = 240, kWordY = 370;
inline constexpr int kPlcWordType = 3;
inline constexpr uint32_t kWordPlc = 100, kWordSetPlc = 101;
inline constexpr int kWordStates = 3;
inline constexpr uint32_t kWordValues[kWordStates] = {10, 20, 30};
inline constexpr uint16_t kWordColours[kWordStates] = {0x001F, 0xF800, 0xFFE0};
// The set button's mode and parameters: step, bound, delay and interval in ticks.
inline constexpr uint16_t kWordSetMode = 10;
inline constexpr int32_t kWordSetStep = 1, kWordSetBound = 1000, kWordSetDelay = 10, kWordSetEvery = 2;

// A PLC word of station 1 on device port 0 of this panel (server id 1).
inline VRegAddr plcWord(uint32_t address) {
  VRegAddr a;
  a.serverId = 1;
  a.devicePort = 0;
  a.station = 1;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = kPlcWordType;
  a.address = address;
  a.count = 1;
  return a;
}

// The face of the word lamp and switch at x: state i filled with kWordColours[i].
inline project_builder::WordModeFace wordFace(int x) {
  namespace pb = project_builder;
  pb::WordModeFace f;
  f.left = static_cast<int16_t>(x);
  f.top = kWordY;
  f.right = static_cast<int16_t>(x + kWordW - 1);
  f.bottom = kWordY + kWordH - 1;
  f.reg = plcWord(kWordPlc);
  f.states = kWordStates;
  for (uint16_t c : kWordColours) {
    pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 0, 0, kWordW - 1, kWordH - 1, c);
    s.brushStyle = 1;
    s.brushFore = c;
    f.vectmaps.push_back({s});
  }
  return f;
}

struct WordCmp {
  int32_t code;
  std::function<std::vector<project_builder::RawRecord>(uint32_t at, int32_t version, uint32_t* end)> write;
};

// The three components; the set button wears the demo's off and on pictures (setFace).
inline std::vector<WordCmp> demoWordComponents(const project_builder::BitModeFace& setFace) {
  namespace pb = project_builder;
  pb::WordLampDesc lamp;
  lamp.face = wordFace(kWordLampX);
  lamp.values.assign(std::begin(kWordValues), std::end(kWordValues));
  pb::WordSwitchDesc sw;
  sw.face = wordFace(kWordSwitchX);
  sw.values = lamp.values;
  sw.write = plcWord(kWordPlc);
  sw.mode = 0;
  pb::WordSetDesc set;
  set.face = setFace;
  set.face.reg = plcWord(kWordSetPlc);
  set.mode = kWordSetMode;
  set.p = {kWordSetStep, kWordSetBound, kWordSetDelay, kWordSetEvery};
  return {
      {0x202,
       [lamp](uint32_t at, int32_t v, uint32_t* end) { return pb::wordLampRecords(at, lamp, v, end); }},
      {0x304, [sw](uint32_t at, int32_t v, uint32_t* end) { return pb::wordSwitchRecords(at, sw, v, end); }},
      {0x302, [set](uint32_t at, int32_t v, uint32_t* end) { return pb::wordSetRecords(at, set, v, end); }},
  };
}

}  // namespace demo
