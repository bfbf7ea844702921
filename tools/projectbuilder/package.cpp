/*
 * Reads the files of a project into memory, lays packages out as bytes and makes deliberately
 * broken variants of them. packageProjectFromFiles sorts files by name into one PackageProject.
 * Package::build then works in two passes: the first fixes the offsets of the parts, the second
 * appends the bytes. The passes share no cursor, so the sizes filesOf reports and the order of the
 * appends must agree with the layout. buildSoex writes the driver container in a single pass, and
 * the two damage functions overwrite fields of finished bytes or cut their end.
 */
#include "tools/projectbuilder/package.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace project_builder {

namespace {

void append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

// Row must offer kSize and an encode that writes to a raw pointer. The position is kept as an
// index because resize may move the buffer; the pointer is taken only afterwards.
template <class Row>
void appendRows(std::vector<uint8_t>* out, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const size_t at = out->size();
    out->resize(at + Row::kSize);
    r.encode(out->data() + at);
  }
}

// Reduces a project to the numbers and sizes the layout needs. Drivers, macros and fonts keep
// their vector order, which build follows again when it appends their data; a different order here
// would make the rows point at the wrong bytes.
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

// Replaces *out with the file's bytes; an empty file gives an empty vector and still succeeds.
// Here `error` must not be null, so the caller passes a string of its own. The error_code form of
// the test keeps a missing path from throwing.
bool readWhole(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    *error = path + ": cannot be read";
    return false;
  }
  return true;
}

}  // namespace

std::optional<PackageProject> packageProjectFromFiles(const std::string& project,
                                                      const std::vector<std::string>& files,
                                                      std::string* error) {
  std::string why;
  auto fail = [&](const std::string& reason) -> std::optional<PackageProject> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  PackageProject p;
  if (!readWhole(project, &p.hmi, &why)) return fail(why);
  // Numbered files in number order, as the panel's own directory lists them once sorted.
  std::map<uint32_t, PackageProject::Driver> drivers;
  // Held apart until the whole list is read, so a simulation driver may stand before its driver in
  // `files`.
  std::map<uint32_t, std::vector<uint8_t>> sims;
  std::map<uint16_t, std::vector<uint8_t>> macros, fonts;
  std::set<std::string> seen;
  for (const std::string& path : files) {
    const std::string name = std::filesystem::path(path).filename().string();
    // The bare file name is compared, so a/macro_1.so and b/macro_1.so clash although their paths
    // differ.
    if (!seen.insert(name).second) return fail(name + ": given twice");
    std::vector<uint8_t> data;
    if (!readWhole(path, &data, &why)) return fail(why);
    const int drv = pkg::pkgFileNumber(name, pkg::kDriverPrefix);
    const int sim = pkg::pkgFileNumber(name, pkg::kSimDriverPrefix);
    const int macro = pkg::pkgFileNumber(name, pkg::kMacroPrefix);
    const int font = pkg::pkgFileNumber(name, pkg::kFontPrefix);
    // Macro and font numbers are stored in 16 bits. Larger ones are refused before the casts
    // below, which would turn 65536 into 0; driver numbers keep 32 bits and skip this test.
    constexpr int kMostNumbered = std::numeric_limits<uint16_t>::max();
    if (drv >= 0) {
      drivers[uint32_t(drv)] = {uint32_t(drv), 0, std::move(data), std::nullopt};
    } else if (sim >= 0) {
      sims[uint32_t(sim)] = std::move(data);
    } else if (macro > kMostNumbered || font > kMostNumbered) {
      return fail(name + ": numbers of macros and fonts go up to 65535");
    } else if (macro >= 0) {
      macros[uint16_t(macro)] = std::move(data);
    } else if (font >= 0) {
      fonts[uint16_t(font)] = std::move(data);
    } else if (name == pkg::kHmiFile) {
      return fail(name + ": the project file is given first, once");
    } else if (name == pkg::kPrinterFile) {
      p.lpt = std::move(data);
    } else if (name == pkg::kUncompileFile) {
      p.uncompile = std::move(data);
    } else if (name == pkg::kFreetypeFile) {
      p.freetype = std::move(data);
    } else {
      return fail(name + ": not a file of a project (drv_pN.so, sim_drv_pN.so, macro_N.so, font_N.ttf, " +
                  pkg::kPrinterFile + ", " + pkg::kUncompileFile + ", " + pkg::kFreetypeFile + ")");
    }
  }
  for (auto& [n, data] : sims) {
    const auto d = drivers.find(n);
    if (d == drivers.end())
      return fail(pkg::pkgFileName(pkg::kSimDriverPrefix, int(n)) + " needs its " +
                  pkg::pkgFileName(pkg::kDriverPrefix, int(n)));
    d->second.sim = std::move(data);
  }
  for (auto& [n, d] : drivers) p.drivers.push_back(std::move(d));
  for (auto& [n, data] : macros) p.macros.push_back({n, std::move(data)});
  for (auto& [n, data] : fonts) p.fonts.push_back({n, std::move(data)});
  return p;
}

std::optional<std::vector<uint8_t>> Package::build() const {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // `run` is the file offset of the next free byte. It is 64 bits wide so that passing the 32-bit
  // limit can be seen instead of wrapping.
  uint64_t run = pkg::programBlockOffset(projects.size());
  PkgProgramBlock block;
  block.version = programVersion;
  // A set but empty program list still gets a block, with no records; only an unset one leaves the
  // block out.
  if (programs) {
    run += pkg::programBlockSize(programs->size());
    for (const PackageProgram& p : *programs) {
      // The offset is noted before `run` moves on: with `run` at 100, a 40-byte program is
      // recorded at 100 and the next one at 140. The limit is tested after the casts, which does
      // no harm because a failure drops the whole result.
      block.records.push_back({p.kind, p.version, uint32_t(p.data.size()), uint32_t(run)});
      run += p.data.size();
      if (p.data.size() > kMax || run > kMax) return std::nullopt;
    }
  }
  std::vector<PkgProjectEntry> entries;
  std::vector<PkgProjectLayout> layouts;
  for (const PackageProject& p : projects) {
    // The head block begins right behind the description. `run` is never above `head`, so this one
    // test covers all three casts in the entry.
    const uint64_t head = run + p.description.size();
    if (head > kMax) return std::nullopt;
    entries.push_back({uint32_t(p.description.size()), uint32_t(run), uint32_t(head)});
    auto layout = layoutPkgProject(head, filesOf(p));
    if (!layout) return std::nullopt;
    run = layout->end;
    layouts.push_back(std::move(*layout));
  }

  // Second pass. The header can be written only now, as it carries the offsets found above. `run`
  // has become the size of the whole file.
  std::vector<uint8_t> out = encodePkgHeader(entries, programs ? &block : nullptr);
  out.reserve(size_t(run));
  if (programs)
    for (const PackageProgram& p : *programs) append(&out, p.data);
  for (size_t i = 0; i < projects.size(); ++i) {
    const PackageProject& p = projects[i];
    const PkgProjectLayout& l = layouts[i];
    out.insert(out.end(), p.description.begin(), p.description.end());
    out.resize(out.size() + PkgProjectHead::kBlockSize + PARAMETER_SEG::kSize);
    // Taken after the resize, which may move the buffer, and used up before the rows are appended
    // for the same reason. It points at the head block, with the table encoded kTableOffset behind
    // its start.
    uint8_t* head = out.data() + out.size() - PkgProjectHead::kBlockSize - PARAMETER_SEG::kSize;
    PkgProjectHead::at(entries[i].headOffset).encodeBlock(head);
    l.table.encode(head + PkgProjectHead::kTableOffset);
    appendRows(&out, l.drivers);
    appendRows(&out, l.macros);
    appendRows(&out, l.fonts);
    // From here the order is project file, each driver with its simulation driver, macros, printer
    // driver, uncompile, fonts, freetype. The offsets are already in the table and rows, so moving
    // an append breaks them.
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

namespace project_builder {

namespace {

// Least significant byte first: 0x01020304 is stored as 04 03 02 01. It overwrites in place, so b
// must already reach at + 4.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::optional<std::vector<uint8_t>> damagePackage(std::vector<uint8_t> pkg, PackageDamage d) {
  const PkgReader r = PkgReader::memory(pkg);
  const uint32_t size = uint32_t(pkg.size());
  const auto entry = r.entry(0);
  const auto project = r.project(0);
  // This first switch handles the damages that do not need project 0; the rest fall through to the
  // check behind it.
  switch (d) {
    case PackageDamage::kProjectCountTooLarge:
      // Dividing and adding one gives the smallest count that cannot fit: with 100 bytes and rows
      // of, say, 12, it is 9 rows, or 108 bytes. The other count damages use the same sum.
      put32(pkg, 0, size / PkgProjectEntry::kSize + 1);
      return pkg;
    case PackageDamage::kCutShort:
      if (pkg.empty()) return std::nullopt;
      pkg.pop_back();
      return pkg;
    case PackageDamage::kProgramPastEnd:
    case PackageDamage::kProgramCountTooLarge: {
      const auto block = r.programBlock();
      if (!block || block->records.empty()) return std::nullopt;
      const size_t at = size_t(pkg::programBlockOffset(r.projectCount()));
      if (d == PackageDamage::kProgramCountTooLarge)
        put32(pkg, at + 10, size / PkgExtRecord::kSize + 1);
      else
        put32(pkg, at + pkg::kProgramBlockFixed + 12, size - block->records[0].size + 1);
      return pkg;
    }
    default:
      break;
  }
  if (!entry || !project) return std::nullopt;
  const size_t table = project->head.paramOffset;
  switch (d) {
    case PackageDamage::kTableOffsetPastEnd:
      put32(pkg, 4 + 8, size);
      break;
    case PackageDamage::kDriverCountTooLarge:
      put32(pkg, table + 96, size / PkgDriverRow::kSize + 1);
      break;
    case PackageDamage::kMacroRowsPastEnd:
      put32(pkg, table + 108, size);
      break;
    case PackageDamage::kMemberPastEnd:
      // The new offset makes the member end one byte too far: in a 1000-byte package with a
      // 300-byte project file it is 701, and 701 + 300 = 1001.
      put32(pkg, table + 12, size - project->table.hmiSize + 1);
      break;
    default:
      return std::nullopt;
  }
  return pkg;
}

std::vector<uint8_t> buildSoex(const std::vector<SoexMember>& members) {
  // Head and records are reserved first, so out.size() is each member's offset just before its
  // data is appended. With two members the data starts at 44; if the first has 10 bytes, the
  // second starts at 54. Bytes 4 to 7 stay zero.
  std::vector<uint8_t> out(12 + 16 * members.size(), 0);
  const char tag[] = "SOEX";
  std::copy(tag, tag + 4, out.begin());
  put32(out, 8, uint32_t(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    put32(out, rec, members[i].kind);
    put32(out, rec + 4, members[i].version);
    put32(out, rec + 8, uint32_t(members[i].data.size()));
    put32(out, rec + 12, uint32_t(out.size()));
    append(&out, members[i].data);
  }
  return out;
}

std::vector<uint8_t> damageSoex(std::vector<uint8_t> soex, SoexDamage d) {
  if (soex.size() < 12) return soex;
  switch (d) {
    case SoexDamage::kCountTooLarge:
      put32(soex, 8, 9);
      break;
    case SoexDamage::kRecordsPastEnd:
      put32(soex, 8, 8);
      // Eight records would need 12 + 16 * 8 = 140 bytes, so the container is cut to 139 at most;
      // a shorter one keeps its length.
      soex.resize(std::min<size_t>(soex.size(), 12 + 16 * 8 - 1));
      break;
    case SoexDamage::kOffsetPastEnd:
      // Byte 24 is the offset word of the first record (12 + 12). A container below 28 bytes has
      // no whole record and is returned unchanged.
      if (soex.size() >= 28) put32(soex, 24, uint32_t(soex.size()));
      break;
    case SoexDamage::kMemberCutShort:
      soex.pop_back();
      break;
  }
  return soex;
}

}  // namespace project_builder
