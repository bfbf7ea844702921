// Writers of the copying buttons: the recipe button (a PLC block into a recipe space or back) and
// the data-transfer button (a block from a source to a destination, on a press or a trigger).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

// The face's main register is the PLC block (its count the elements to copy).
struct RecipeButtonDesc {
  BitModeFace face;
  uint8_t direction = 0;  // 0 from the PLC into the recipe space, 1 back
  uint8_t space = 0;      // 0 RWI, 1-3 ERWI types 245-243, 4 FRWI
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};
std::vector<RawRecord> recipeButtonRecords(uint32_t at, const RecipeButtonDesc& d, int32_t formatVersion,
                                           uint32_t* end = nullptr);

// The face's main register is the source block.
struct DataTranButtonDesc {
  BitModeFace face;
  uint32_t options = 0;
  VRegAddr dest;
  VRegAddr param;    // read when option bits 4-6 ask
  VRegAddr trigger;  // read when option bit 2 or 3 asks
  std::array<uint8_t, 16> sound{};
  ControlRecords control;
};
std::vector<RawRecord> dataTranButtonRecords(uint32_t at, const DataTranButtonDesc& d, int32_t formatVersion,
                                             uint32_t* end = nullptr);

}  // namespace project_builder
