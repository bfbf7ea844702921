#include "tools/projectbuilder/recipes.h"

#include "shared/byteio.h"

namespace project_builder {

std::vector<RawRecord> recipeButtonRecords(uint32_t at, const RecipeButtonDesc& d, int32_t formatVersion,
                                           uint32_t* end) {
  const uint8_t k[2] = {d.direction, d.space};
  ControlRecords c = d.control;
  c.display = false;
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, {}, {});
}

std::vector<RawRecord> dataTranButtonRecords(uint32_t at, const DataTranButtonDesc& d, int32_t formatVersion,
                                             uint32_t* end) {
  uint8_t k[4 + 3 * VRegAddr::kSize];
  byteio::put_u32le(k, d.options);
  d.dest.encode(k + 4);
  d.param.encode(k + 4 + VRegAddr::kSize);
  d.trigger.encode(k + 4 + 2 * VRegAddr::kSize);
  ControlRecords c = d.control;
  c.display = false;
  return bitFaceRecords(at, d.face, k, &d.sound, c, formatVersion, end, {}, {});
}

}  // namespace project_builder
