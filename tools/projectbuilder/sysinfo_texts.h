// Writer of the project's own texts of the system messages: the "sitx" block (tag, flags, count,
// text kind, one record offset per message) with label text records behind it. The settings word
// settings::kSysInfoTexts names the block's offset; the texts are read above format version 25.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

struct SysInfoTexts {
  uint32_t flags = 1;            // bit 0: texts present
  std::optional<int32_t> count;  // as written; default one past the highest message given
  int32_t kind = 1;              // 1 label texts
  std::map<int, std::u16string> labels;
  uint32_t colourWord = 0;
  std::map<int, int32_t> rawOffsets;  // written instead of a text (an offset that points anywhere)
};

// The block at `at` and its texts behind it.
std::vector<RawRecord> sysInfoTextBlock(uint32_t at, const SysInfoTexts& t);

}  // namespace project_builder
