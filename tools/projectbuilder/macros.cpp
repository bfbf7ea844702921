/*
 * Encodes macro records and adds each as a segment, then writes the table of their offsets; a
 * macro's position in the vector is its index.
 */
#include "tools/projectbuilder/macros.h"

#include <utility>

namespace project_builder {

std::vector<uint8_t> encodeMacroRecord(const MacroRecord& m) {
  Segment s;
  s.u32(m.code);
  // All eight entries are written, even those without registers, so the smallest record is 4 + 8 x
  // 4 = 36 bytes.
  for (const auto* side : {&m.in, &m.out})
    for (const MacroEntry& e : *side) {
      s.u16(e.size);
      s.i16(e.count.value_or(static_cast<int16_t>(e.regs.size())));
      for (const VRegAddr& a : e.regs) s.raw(a.toBytes());
    }
  return s.bytes();
}

Ref writeMacroTable(FileLayout& f, const std::vector<std::optional<MacroRecord>>& macros) {
  std::vector<Ref> records;
  for (const auto& m : macros) {
    if (!m) {
      // The default Ref holds the place, so later macros keep their index.
      records.emplace_back();
      continue;
    }
    Segment s;
    s.raw(encodeMacroRecord(*m));
    records.push_back(f.add(std::move(s)));
  }
  return writeCountedOffsets(f, records);
}

void setMacroTable(Project& p, std::vector<std::optional<MacroRecord>> macros) {
  p.setTable(Table::MacroTable,
             [macros = std::move(macros)](FileLayout& f) { return writeMacroTable(f, macros); });
}

}  // namespace project_builder
