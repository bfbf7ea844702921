// The demo's labels: a short static text beside each component of its screens, saying what the
// component is and which register it works on, so that the screen explains itself. Two lines
// under a component, or one line at its left (the function keys of the right column).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tools/projectbuilder/static_texts.h"

namespace demo {

inline constexpr int kLabelGap = 2;         // between a component and its label
inline constexpr int kLabelSpan = 20;       // a label under a component reaches into the gap beside it
inline constexpr int16_t kLabelHeight = 9;  // TrueType font 1, in points at 96 dpi: 12 pixels
inline constexpr int kLabelLine = 15;       // a line of kLabelHeight
inline constexpr int kLabelLeftW = 130;     // a one-line label left of a component
// Near black on the base screen's pattern (colour 0 draws nothing in a text's plane).
inline constexpr uint32_t kLabelInk = 0x0841 | (1u << 24);

// A component's rectangle (window coordinates, edges inside) and its label's.
struct Box {
  int left, top, right, bottom;
};
struct Label {
  Box component;
  Box at;
  std::u16string text;  // lines parted by '\r'
};

// Two lines under the component at (x, y) of w x h, as wide as the component and the gap beside it.
inline Label labelBelow(int x, int y, int w, int h, std::u16string text) {
  const int top = y + h + kLabelGap;
  return {{x, y, x + w - 1, y + h - 1},
          {x, top, x + w + kLabelSpan - kLabelGap - 1, top + 2 * kLabelLine - 1},
          std::move(text)};
}
// One line, right aligned, ending left of the component at (x, y) of w x h, centred beside it.
inline Label labelLeft(int x, int y, int w, int h, std::u16string text) {
  const int right = x - kLabelGap - 1, top = y + (h - kLabelLine) / 2;
  return {{x, y, x + w - 1, y + h - 1},
          {right - kLabelLeftW + 1, top, right, top + kLabelLine - 1},
          std::move(text)};
}

inline project_builder::WinComponent labelComponent(const Label& l, bool rightAligned) {
  project_builder::StaticTextDesc d;
  d.left = static_cast<int16_t>(l.at.left);
  d.top = static_cast<int16_t>(l.at.top);
  d.right = static_cast<int16_t>(l.at.right);
  d.bottom = static_cast<int16_t>(l.at.bottom);
  d.text = l.text;
  d.colourWord = kLabelInk;
  d.height = kLabelHeight;
  d.align = rightAligned ? 1 : 0;
  return project_builder::staticTextComponent(d);
}
// A label component for each label; those left of their component right aligned.
inline std::vector<project_builder::WinComponent> labelComponents(const std::vector<Label>& labels) {
  std::vector<project_builder::WinComponent> out;
  for (const Label& l : labels) out.push_back(labelComponent(l, l.at.right < l.component.left));
  return out;
}

}  // namespace demo
