/*
 * Builds a static text component by wrapping a label record, behind a four-byte kind field, in the
 * component's rectangle.
 */
#include "tools/projectbuilder/static_texts.h"

#include "tools/projectbuilder/controls.h"

namespace project_builder {

WinComponent staticTextComponent(const StaticTextDesc& d) {
  constexpr uint8_t kLabelKind = 1;
  // Edges are inside, so no + 1: left 10 and right 109 become 0 and 99, still 100 wide.
  const std::array<int16_t, 4> local{0, 0, static_cast<int16_t>(d.right - d.left),
                                     static_cast<int16_t>(d.bottom - d.top)};
  const std::vector<uint8_t> label = labelTextRecord(d.text, d.colourWord, d.height, d.align, local);
  std::vector<uint8_t> rest(4, 0);  // the kind, 3 reserved bytes
  rest[0] = kLabelKind;
  rest.insert(rest.end(), label.begin(), label.end());
  return WinComponent{kStaticTextCode, componentRecord(d.left, d.top, d.right, d.bottom, rest), std::nullopt};
}

}  // namespace project_builder
