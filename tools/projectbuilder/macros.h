// User-macro records for the project-file builder: the macro table behind the macro directory
// (a count, then one record offset per macro index, 0 = no macro) and each macro's record: its
// code number (the N of "macro_N.so"), then the input and the output side, each of four entries
// {16-bit size in the entry's units, 16-bit register count, the 16-byte register addresses}. The
// entries hold bits (one byte per bit), bytes, 2-byte and 4-byte units.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/vregaddr_codec.h"
#include "tools/projectbuilder/file_layout.h"
#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

struct MacroEntry {
  uint16_t size = 0;
  std::vector<VRegAddr> regs;
  // Written instead of regs.size() when set (records that lie about their count).
  std::optional<int16_t> count;
};

struct MacroRecord {
  uint32_t code = 0xFFFFFFFFu;
  std::array<MacroEntry, 4> in;
  std::array<MacroEntry, 4> out;
};

std::vector<uint8_t> encodeMacroRecord(const MacroRecord& m);
// The table; an empty optional is an index without a macro (offset 0).
Ref writeMacroTable(FileLayout& f, const std::vector<std::optional<MacroRecord>>& macros);
void setMacroTable(Project& p, std::vector<std::optional<MacroRecord>> macros);

}  // namespace project_builder
