#include "tools/projectbuilder/package.h"

#include <limits>

namespace project_builder {

namespace {

void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

template <class Row>
void appendRows(std::vector<uint8_t>* out, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const size_t at = out->size();
    out->resize(at + Row::kSize);
    r.encode(out->data() + at);
  }
}

PkgProjectFiles filesOf(const PackageProject& p) {
  PkgProjectFiles f;
  f.sramHead = p.sramHead;
  f.hmiSize = p.hmi.size();
  for (const PackageProject::Driver& d : p.drivers) {
    PkgProjectFiles::Driver fd;
    fd.number = d.number;
    fd.info = d.info;
    fd.size = d.drv.size();
    if (d.sim) fd.simSize = d.sim->size();
    f.drivers.push_back(fd);
  }
  for (const PackageProject::Numbered& m : p.macros) f.macros.push_back({m.number, m.data.size()});
  for (const PackageProject::Numbered& m : p.fonts) f.fonts.push_back({m.number, m.data.size()});
  f.lptSize = p.lpt.size();
  f.uncompileSize = p.uncompile.size();
  f.freetypeSize = p.freetype.size();
  return f;
}

}  // namespace

std::optional<std::vector<uint8_t>> Package::build() const {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t run = pkg::programBlockOffset(projects.size());
  PkgProgramBlock block;
  block.version = programVersion;
  if (programs) {
    run += pkg::programBlockSize(programs->size());
    for (const PackageProgram& p : *programs) {
      block.records.push_back({p.kind, p.version, uint32_t(p.data.size()), uint32_t(run)});
      run += p.data.size();
      if (p.data.size() > kMax || run > kMax) return std::nullopt;
    }
  }
  std::vector<PkgProjectEntry> entries;
  std::vector<PkgProjectLayout> layouts;
  for (const PackageProject& p : projects) {
    const uint64_t head = run + p.description.size();
    if (head > kMax) return std::nullopt;
    entries.push_back({uint32_t(p.description.size()), uint32_t(run), uint32_t(head)});
    auto layout = layoutPkgProject(head, filesOf(p));
    if (!layout) return std::nullopt;
    run = layout->end;
    layouts.push_back(std::move(*layout));
  }

  std::vector<uint8_t> out = encodePkgHeader(entries, programs ? &block : nullptr);
  out.reserve(size_t(run));
  if (programs)
    for (const PackageProgram& p : *programs) append(&out, p.data);
  for (size_t i = 0; i < projects.size(); ++i) {
    const PackageProject& p = projects[i];
    const PkgProjectLayout& l = layouts[i];
    out.insert(out.end(), p.description.begin(), p.description.end());
    out.resize(out.size() + PkgProjectHead::kBlockSize + PARAMETER_SEG::kSize);
    uint8_t* head = out.data() + out.size() - PkgProjectHead::kBlockSize - PARAMETER_SEG::kSize;
    PkgProjectHead::at(entries[i].headOffset).encodeBlock(head);
    l.table.encode(head + PkgProjectHead::kTableOffset);
    appendRows(&out, l.drivers);
    appendRows(&out, l.macros);
    appendRows(&out, l.fonts);
    append(&out, p.hmi);
    for (const PackageProject::Driver& d : p.drivers) {
      append(&out, d.drv);
      if (d.sim) append(&out, *d.sim);
    }
    for (const PackageProject::Numbered& m : p.macros) append(&out, m.data);
    append(&out, p.lpt);
    append(&out, p.uncompile);
    for (const PackageProject::Numbered& m : p.fonts) append(&out, m.data);
    append(&out, p.freetype);
  }
  return out;
}

}  // namespace project_builder
