#include "shared/panel_models.h"

#include <array>

namespace panel {

namespace {

// Both ends belong to the range, so one model alone has first equal to last, as 24 does. The
// ranges do not overlap.
struct SramRange {
  uint8_t first;
  uint8_t last;
  uint32_t bytes;
};

// Models not listed have no battery SRAM.
constexpr std::array<SramRange, 13> kSramRanges{{
    {0, 15, 524288},
    {34, 35, 524288},
    {90, 109, 524288},
    {231, 231, 524288},
    {16, 23, 262144},
    {25, 33, 262144},
    {36, 51, 262144},
    {56, 89, 262144},
    {230, 230, 262144},
    {24, 24, 131072},
    {110, 129, 131072},
    {52, 55, 32768},
    {232, 234, 32768},
}};

using Range = ModelRange;

// Backlight switch lines; line 14 in two rows by its polarity.
constexpr Range kLine14On1[] = {{0, 0},   {16, 18}, {23, 24}, {28, 28}, {30, 30}, {36, 38},  {43, 43},
                                {48, 48}, {50, 50}, {52, 52}, {56, 58}, {76, 78}, {232, 232}};
constexpr Range kLine14On0[] = {{1, 6},   {11, 15}, {19, 22}, {25, 27}, {29, 29}, {31, 33}, {39, 42},
                                {44, 47}, {49, 49}, {51, 51}, {53, 55}, {59, 75}, {79, 89}, {230, 230}};
constexpr Range kLine27[] = {{7, 10}, {34, 35}, {231, 231}};
constexpr Range kLine89[] = {{90, 109}, {233, 234}};
constexpr Range kLine20[] = {{110, 111}};
constexpr Range kLine78[] = {{112, 129}};
constexpr Range kLine0[] = {{130, 229}, {235, 255}};
constexpr int kPolarityVersion = 140;

// 0xFF marks a model no row names; the build refuses a table with one.
constexpr std::array<uint8_t, 256> lineTable() {
  std::array<uint8_t, 256> t{};
  t.fill(0xFF);
  fillModels<uint8_t>(t, kLine14On1, 14);
  fillModels<uint8_t>(t, kLine14On0, 14);
  fillModels<uint8_t>(t, kLine27, 27);
  fillModels<uint8_t>(t, kLine89, 89);
  fillModels<uint8_t>(t, kLine20, 20);
  fillModels<uint8_t>(t, kLine78, 78);
  fillModels<uint8_t>(t, kLine0, 0);
  return t;
}
constexpr std::array<uint8_t, 256> signTable() {
  std::array<uint8_t, 256> t{};
  fillModels<uint8_t>(t, kLine14On1, 1);
  fillModels<uint8_t>(t, kLine89, 1);
  fillModels<uint8_t>(t, kLine20, 1);
  fillModels<uint8_t>(t, kLine78, 1);
  return t;
}
constexpr std::array<uint8_t, 256> kBackLightLine = lineTable();
constexpr std::array<uint8_t, 256> kBackLightSign = signTable();
constexpr bool everyModelHasALine() {
  for (uint8_t v : kBackLightLine)
    if (v == 0xFF) return false;
  return true;
}
static_assert(everyModelHasALine());

}  // namespace

int backLightLine(int model) { return model < 0 || model > 255 ? 0 : kBackLightLine[size_t(model)]; }

int backLightSign(int model, int boardVersion) {
  if (model < 0 || model > 255) return 0;
  if ((model == 32 || model == 230) && boardVersion > kPolarityVersion) return 1;
  return kBackLightSign[size_t(model)];
}

uint32_t sramSize(int model) {
  if (model < 0 || model > 255) return 0;
  for (const SramRange& r : kSramRanges) {
    if (model >= r.first && model <= r.last) return r.bytes;
  }
  return 0;
}

uint32_t maxLogoSize(int model) { return model >= 110 && model <= 229 ? 0x200000u : 262000u; }

}  // namespace panel
