// Writers of the static drawings placed on a screen: a shape or scale component (its record is the
// shape record of vectmaps.h), a vector picture with its map and shapes behind it, and a picture
// component with its picture record behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/vectmaps.h"

namespace project_builder {

struct CmpRect {
  int16_t left = 0, top = 0, right = -1, bottom = -1;  // window coordinates, edges inside
};

// Each writer puts the component's record at `at` and its records behind it; *end the first free
// offset (a multiple of 4) behind them.
std::vector<RawRecord> shapeCmpRecords(uint32_t at, const ShapeDesc& s, uint32_t* end = nullptr);
// The map (design size width x height) of the shapes; an offset of 0 when shapes is empty.
std::vector<RawRecord> vectmapCmpRecords(uint32_t at, const CmpRect& r, uint16_t width, uint16_t height,
                                         const std::vector<ShapeDesc>& shapes, uint32_t* end = nullptr);
// The picture's record for a project of projectDepth; its offset is the picture id.
std::vector<RawRecord> pictureCmpRecords(uint32_t at, const CmpRect& r, const Picture& p, int projectDepth,
                                         uint32_t* end = nullptr);
// A component record naming a picture id (or map offset) that the caller placed.
std::vector<uint8_t> offsetCmpRecord(const CmpRect& r, uint32_t offset);

}  // namespace project_builder
