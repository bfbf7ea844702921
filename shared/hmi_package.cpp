/*
 * Lays out, writes and reads a package: a project count and directory, an optional program block,
 * then for each project a head, a table of sizes and offsets, row tables and file data.
 * layoutPkgProject only assigns offsets; the encode methods turn the structures into bytes.
 * PkgReader goes the other way, from directory entry to head, table and rows, checking each range
 * before reading it. Offsets are 32-bit and count from the start of the package.
 * PkgReader::project does not check the file data ranges; PkgProject::dataInside does that.
 */
#include "shared/hmi_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "shared/byteio.h"

using namespace byteio;

namespace pkg {

const char* pkgFileExt(std::string_view prefix) { return prefix == kFontPrefix ? kFontExt : kPluginExt; }

std::string pkgFileName(std::string_view prefix, int number) {
  return std::string(prefix) + std::to_string(number) + "." + pkgFileExt(prefix);
}

// The inverse of pkgFileName for numbers from 0 up. It returns -1 for any name that pkgFileName
// would not produce for this prefix.
int pkgFileNumber(std::string_view name, std::string_view prefix) {
  if (prefix.empty() || name.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view rest = name.substr(prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // Refusing leading zeros leaves one spelling per number: 0 and 7 pass, 07 does not. Ten digits
  // are enough for the largest int32_t and cannot overflow the 64-bit sum below.
  if (digits == 0 || digits > 10 || (digits > 1 && rest[0] == '0')) return -1;
  if (rest.substr(digits) != std::string(".") + pkgFileExt(prefix)) return -1;
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) v = v * 10 + uint64_t(rest[i] - '0');
  // Ten digits can still exceed the range: 2147483647 is returned, 2147483648 gives -1.
  if (v > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
  return int(v);
}

}  // namespace pkg

void PkgProjectEntry::encode(uint8_t* out) const {
  put_u32le(out + 0, descLength);
  put_u32le(out + 4, descOffset);
  put_u32le(out + 8, headOffset);
}

PkgProjectEntry PkgProjectEntry::decode(const uint8_t* in) {
  PkgProjectEntry e;
  e.descLength = get_u32le(in + 0);
  e.descOffset = get_u32le(in + 4);
  e.headOffset = get_u32le(in + 8);
  return e;
}

void PkgExtRecord::encode(uint8_t* out) const {
  put_u32le(out + 0, kind);
  put_u32le(out + 4, version);
  put_u32le(out + 8, size);
  put_u32le(out + 12, offset);
}

PkgExtRecord PkgExtRecord::decode(const uint8_t* in) {
  PkgExtRecord r;
  r.kind = get_u32le(in + 0);
  r.version = get_u32le(in + 4);
  r.size = get_u32le(in + 8);
  r.offset = get_u32le(in + 12);
  return r;
}

// Derives the three offsets from the head's own position h, matching the places where encodeBlock
// puts its parts. The casts drop high bits, so the caller must keep the sums within 32 bits.
PkgProjectHead PkgProjectHead::at(uint64_t h) {
  PkgProjectHead p;
  p.paramOffset = uint32_t(h + kTableOffset);
  p.offset12 = uint32_t(h + kSize);
  p.offset28 = uint32_t(h + kSize + kZeroBytes);
  return p;
}

void PkgProjectHead::encode(uint8_t* out) const {
  put_u32le(out + 0, paramOffset);
  put_u32le(out + 4, offset12);
  put_u32le(out + 8, offset28);
}

// Writes the head, the zero bytes that offset12 points to and the fixed bytes that offset28 points
// to. out must have room for all three parts.
void PkgProjectHead::encodeBlock(uint8_t* out) const {
  encode(out);
  std::memset(out + kSize, 0, kZeroBytes);
  std::memcpy(out + kSize + kZeroBytes, kFixedBytes.data(), kFixedBytes.size());
}

PkgProjectHead PkgProjectHead::decode(const uint8_t* in) {
  PkgProjectHead p;
  p.paramOffset = get_u32le(in + 0);
  p.offset12 = get_u32le(in + 4);
  p.offset28 = get_u32le(in + 8);
  return p;
}

void PARAMETER_SEG::encode(uint8_t* out) const {
  std::memcpy(out + 0, sramHead.data(), sramHead.size());
  // This length has only 16 bits, unlike the other sizes in the table, because it shares the first
  // four bytes with sramHead.
  put_u16le(out + 2, extraLength);
  put_u32le(out + 4, extraOffset);
  put_u32le(out + 8, hmiSize);
  put_u32le(out + 12, hmiOffset);
  std::memcpy(out + 16, free.data(), kFreeSize);
  // decode keeps nothing of this area, so a table that is decoded and encoded again has zeros here
  // whatever it held before.
  std::memset(out + 80, 0, kZeroBytes);
  put_u32le(out + 96, driverCount);
  put_u32le(out + 100, driverOffset);
  put_u32le(out + 104, macroCount);
  put_u32le(out + 108, macroOffset);
  std::memcpy(out + 112, printerTag.data(), printerTag.size());
  put_u32le(out + 116, lptSize);
  put_u32le(out + 120, lptOffset);
  put_u32le(out + 124, uncompileSize);
  put_u32le(out + 128, uncompileOffset);
  put_u32le(out + 132, fontCount);
  put_u32le(out + 136, fontOffset);
  put_u32le(out + 140, freetypeSize);
  put_u32le(out + 144, freetypeOffset);
}

PARAMETER_SEG PARAMETER_SEG::decode(const uint8_t* in) {
  PARAMETER_SEG t;
  std::memcpy(t.sramHead.data(), in + 0, t.sramHead.size());
  t.extraLength = get_u16le(in + 2);
  t.extraOffset = get_u32le(in + 4);
  t.hmiSize = get_u32le(in + 8);
  t.hmiOffset = get_u32le(in + 12);
  std::memcpy(t.free.data(), in + 16, kFreeSize);
  t.driverCount = get_u32le(in + 96);
  t.driverOffset = get_u32le(in + 100);
  t.macroCount = get_u32le(in + 104);
  t.macroOffset = get_u32le(in + 108);
  std::memcpy(t.printerTag.data(), in + 112, t.printerTag.size());
  t.lptSize = get_u32le(in + 116);
  t.lptOffset = get_u32le(in + 120);
  t.uncompileSize = get_u32le(in + 124);
  t.uncompileOffset = get_u32le(in + 128);
  t.fontCount = get_u32le(in + 132);
  t.fontOffset = get_u32le(in + 136);
  t.freetypeSize = get_u32le(in + 140);
  t.freetypeOffset = get_u32le(in + 144);
  return t;
}

void PkgDriverRow::encode(uint8_t* out) const {
  put_u32le(out + 0, number);
  put_u16le(out + 4, info0);
  put_u16le(out + 6, info1);
  put_u32le(out + 8, drvSize);
  put_u32le(out + 12, drvOffset);
  put_u32le(out + 16, simSize);
  put_u32le(out + 20, simOffset);
}

PkgDriverRow PkgDriverRow::decode(const uint8_t* in) {
  PkgDriverRow r;
  r.number = get_u32le(in + 0);
  r.info0 = get_u16le(in + 4);
  r.info1 = get_u16le(in + 6);
  r.drvSize = get_u32le(in + 8);
  r.drvOffset = get_u32le(in + 12);
  r.simSize = get_u32le(in + 16);
  r.simOffset = get_u32le(in + 20);
  return r;
}

void PkgMacroRow::encode(uint8_t* out) const {
  put_u16le(out + 0, number);
  // The two bytes after the number and the eight at the end are written as zero and skipped by
  // decode.
  put_u16le(out + 2, 0);
  put_u32le(out + 4, size);
  put_u32le(out + 8, offset);
  std::memset(out + 12, 0, 8);
}

PkgMacroRow PkgMacroRow::decode(const uint8_t* in) {
  PkgMacroRow r;
  r.number = get_u16le(in + 0);
  r.size = get_u32le(in + 4);
  r.offset = get_u32le(in + 8);
  return r;
}

// Matches the first 12 bytes of a macro row but has no zero bytes at the end, so the two row types
// need their own sizes.
void PkgFontRow::encode(uint8_t* out) const {
  put_u16le(out + 0, number);
  put_u16le(out + 2, 0);
  put_u32le(out + 4, size);
  put_u32le(out + 8, offset);
}

PkgFontRow PkgFontRow::decode(const uint8_t* in) {
  PkgFontRow r;
  r.number = get_u16le(in + 0);
  r.size = get_u32le(in + 4);
  r.offset = get_u32le(in + 8);
  return r;
}

// Without programs the result ends after the directory; a block with no records is still written
// with its tag, version and count.
std::vector<uint8_t> encodePkgHeader(std::span<const PkgProjectEntry> entries,
                                     const PkgProgramBlock* programs) {
  const size_t block = programs != nullptr ? size_t(pkg::programBlockSize(programs->records.size())) : 0;
  // The full size is allocated at once, so p stays valid throughout, and the zero fill supplies
  // the bytes that are not written below.
  std::vector<uint8_t> out(size_t(pkg::programBlockOffset(entries.size())) + block, 0);
  put_u32le(out.data(), uint32_t(entries.size()));
  uint8_t* p = out.data() + pkg::kCountSize;
  for (const PkgProjectEntry& e : entries) {
    e.encode(p);
    p += PkgProjectEntry::kSize;
  }
  if (programs != nullptr) {
    std::memcpy(p, pkg::kExtTag.data(), pkg::kExtTag.size());
    put_u32le(p + 6, programs->version);
    put_u32le(p + 10, uint32_t(programs->records.size()));
    p += pkg::kProgramBlockFixed;
    for (const PkgExtRecord& r : programs->records) {
      r.encode(p);
      p += PkgExtRecord::kSize;
    }
    // The 8 closing bytes are zero already.
  }
  return out;
}

// ---- layout ----

namespace {

constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();

// Hands out consecutive offsets; fails once an offset or a size would not fit 32 bits.
class Running {
 public:
  explicit Running(uint64_t at) : at_(at), ok_(at <= kU32) {}
  // The offset of the next n bytes.
  uint32_t take(uint64_t n) {
    const uint64_t off = at_;
    // The first two tests keep the subtraction from wrapping. A range may end exactly at 2^32: at
    // offset 0xFFFFFFF0, 16 bytes pass and 17 fail. After those 16 the next take fails even for 0
    // bytes, as its offset no longer fits.
    if (n > kU32 || off > kU32 || n > kU32 + 1 - off) ok_ = false;
    at_ = off + n;
    // Once ok_ is false the returned offset may be cut off, so the caller must check the flag
    // before using any result.
    return uint32_t(off);
  }
  // Narrows a size or count to 32 bits; it clears the caller's flag on overflow but never sets it,
  // so an earlier failure remains.
  static uint32_t size(uint64_t n, bool* ok) {
    if (n > kU32) *ok = false;
    return uint32_t(n);
  }
  uint64_t at() const { return at_; }
  bool& ok() { return ok_; }

 private:
  uint64_t at_;
  bool ok_;
};

}  // namespace

// Assigns the offsets of one project whose head lies at head. The order of the take calls is the
// order of the data in the package, so moving one changes the layout. If the rows end at R, an HMI
// file of 100 bytes gets offset R, a first driver of 50 bytes gets R + 100, and what follows
// starts at R + 150.
std::optional<PkgProjectLayout> layoutPkgProject(uint64_t head, const PkgProjectFiles& f) {
  PkgProjectLayout l;
  PARAMETER_SEG& t = l.table;
  Running run(head + PkgProjectHead::kTableOffset + PARAMETER_SEG::kSize);
  // A reference, not a copy: failures in take and in size must end up in the same flag.
  bool& ok = run.ok();
  t.sramHead = f.sramHead;
  t.driverCount = Running::size(f.drivers.size(), &ok);
  // Space for all rows is reserved before any file data, while the rows themselves are filled in
  // further down, when the file offsets are known.
  t.driverOffset = run.take(uint64_t(PkgDriverRow::kSize) * f.drivers.size());
  t.macroCount = Running::size(f.macros.size(), &ok);
  t.macroOffset = run.take(uint64_t(PkgMacroRow::kSize) * f.macros.size());
  t.fontCount = Running::size(f.fonts.size(), &ok);
  t.fontOffset = run.take(uint64_t(PkgFontRow::kSize) * f.fonts.size());
  t.extraLength = 0;
  // Taking 0 bytes does not advance, so extraOffset, rowsEnd and hmiOffset are all equal.
  t.extraOffset = run.take(0);
  l.rowsEnd = run.at();
  t.hmiSize = Running::size(f.hmiSize, &ok);
  t.hmiOffset = run.take(f.hmiSize);
  for (const PkgProjectFiles::Driver& d : f.drivers) {
    PkgDriverRow r;
    r.number = d.number;
    // The low half goes to info0 and the high half to info1: 0x00020001 gives 1 and 2.
    r.info0 = uint16_t(d.info);
    r.info1 = uint16_t(d.info >> 16);
    r.drvSize = Running::size(d.size, &ok);
    r.drvOffset = run.take(d.size);
    // simSize is optional. When it is absent the row keeps its default size and offset; when it is
    // present but 0, the row still gets the current offset.
    if (d.simSize) {
      r.simSize = Running::size(*d.simSize, &ok);
      r.simOffset = run.take(*d.simSize);
    }
    l.drivers.push_back(r);
  }
  for (const PkgProjectFiles::Numbered& m : f.macros) {
    PkgMacroRow r;
    r.number = m.number;
    r.size = Running::size(m.size, &ok);
    r.offset = run.take(m.size);
    l.macros.push_back(r);
  }
  t.printerTag = PARAMETER_SEG::kPrinterTag;
  t.lptSize = Running::size(f.lptSize, &ok);
  t.lptOffset = run.take(f.lptSize);
  t.uncompileSize = Running::size(f.uncompileSize, &ok);
  t.uncompileOffset = run.take(f.uncompileSize);
  for (const PkgProjectFiles::Numbered& m : f.fonts) {
    PkgFontRow r;
    r.number = m.number;
    r.size = Running::size(m.size, &ok);
    r.offset = run.take(m.size);
    l.fonts.push_back(r);
  }
  // Unlike the lpt and uncompile parts, which get an offset even when empty, this one is entered
  // only when it has data.
  if (f.freetypeSize != 0) {
    t.freetypeSize = Running::size(f.freetypeSize, &ok);
    t.freetypeOffset = run.take(f.freetypeSize);
  }
  l.end = run.at();
  // One check at the end is enough, because take and size record each overflow and the layout is
  // handed out only here.
  if (!ok) return std::nullopt;
  return l;
}

// ---- reading ----

bool PkgProject::dataInside(uint64_t size) const {
  using pkg::pkgInside;
  // size is the length of the whole package, against which each stored offset and size pair is
  // tested.
  const PARAMETER_SEG& t = table;
  if (!pkgInside(size, t.hmiOffset, t.hmiSize) || !pkgInside(size, t.extraOffset, t.extraLength) ||
      !pkgInside(size, t.lptOffset, t.lptSize) || !pkgInside(size, t.uncompileOffset, t.uncompileSize))
    return false;
  for (const PkgDriverRow& r : drivers)
    if (!pkgInside(size, r.drvOffset, r.drvSize) || !pkgInside(size, r.simOffset, r.simSize)) return false;
  for (const PkgMacroRow& r : macros)
    if (!pkgInside(size, r.offset, r.size)) return false;
  // Font ranges count only when project has read the font rows; otherwise the font and freetype
  // fields of the table are ignored.
  if (withFonts) {
    for (const PkgFontRow& r : fonts)
      if (!pkgInside(size, r.offset, r.size)) return false;
    if (t.freetypeSize != 0 && !pkgInside(size, t.freetypeOffset, t.freetypeSize)) return false;
  }
  return true;
}

// The size is taken once, here, and later range checks use it even if the file changes afterwards.
// The descriptor must stay open while the reader is in use.
PkgReader PkgReader::file(int fd) {
  PkgReader r;
  r.fd_ = fd;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) r.size_ = uint64_t(st.st_size);
  return r;
}

// The bytes are not copied, so the buffer must outlive the reader.
PkgReader PkgReader::memory(std::span<const uint8_t> bytes) {
  PkgReader r;
  r.mem_ = bytes;
  r.size_ = bytes.size();
  return r;
}

// Succeeds only when all n bytes were delivered. After a failed file read, out may already be
// partly overwritten.
bool PkgReader::read(uint64_t off, void* out, size_t n) const {
  if (!pkg::pkgInside(size_, off, n)) return false;
  if (fd_ < 0) {
    // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (n != 0) std::memcpy(out, mem_.data() + off, n);
    return true;
  }
  auto* p = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < n) {
    // pread takes its own offset and leaves the descriptor's file position alone. It may return
    // fewer bytes than asked, hence the loop; 0 means the file ended before the size recorded at
    // the start.
    const ssize_t r = ::pread(fd_, p + got, n - got, off_t(off + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

std::optional<uint32_t> PkgReader::storedCount() const {
  uint8_t b[pkg::kCountSize];
  if (!read(0, b, sizeof b)) return std::nullopt;
  return get_u32le(b);
}

// Returns 0 for an unreadable count, one above kMaxProjects or a directory that does not fit, so
// callers cannot tell these from a package without projects.
uint32_t PkgReader::projectCount() const {
  const auto n = storedCount();
  if (!n || *n > pkg::kMaxProjects || !pkg::pkgInside(size_, 0, pkg::programBlockOffset(*n))) return 0;
  return *n;
}

std::optional<PkgProjectEntry> PkgReader::entry(int64_t n) const {
  if (n < 0 || n >= int64_t(projectCount())) return std::nullopt;
  uint8_t b[PkgProjectEntry::kSize];
  if (!read(pkg::kCountSize + uint64_t(n) * PkgProjectEntry::kSize, b, sizeof b)) return std::nullopt;
  return PkgProjectEntry::decode(b);
}

std::optional<std::string> PkgReader::description(const PkgProjectEntry& e, size_t most) const {
  // The full stored length must lie inside the package even if most cuts the text. With length 500
  // and most 64, all 500 bytes are checked and 64 are read.
  if (!pkg::pkgInside(size_, e.descOffset, e.descLength)) return std::nullopt;
  std::string s(std::min<size_t>(e.descLength, most), '\0');
  if (!read(e.descOffset, s.data(), s.size())) return std::nullopt;
  return s;
}

// There are three outcomes: a block, nullopt with damaged false when no block is present, and
// nullopt with damaged true when the count or the records cannot be read.
std::optional<PkgProgramBlock> PkgReader::programBlock(bool* damaged) const {
  if (damaged != nullptr) *damaged = false;
  const auto count = storedCount();
  auto broken = [&]() -> std::optional<PkgProgramBlock> {
    if (damaged != nullptr) *damaged = true;
    return std::nullopt;
  };
  if (!count) return broken();
  const uint64_t at = pkg::programBlockOffset(*count);
  uint8_t fixed[pkg::kProgramBlockFixed];
  // A package that ends here or carries other bytes simply has no block, so this does not go
  // through broken.
  if (!read(at, fixed, sizeof fixed) || std::memcmp(fixed, pkg::kExtTag.data(), pkg::kExtTag.size()) != 0)
    return std::nullopt;
  PkgProgramBlock b;
  b.version = get_u32le(fixed + 6);
  const uint32_t records = get_u32le(fixed + 10);
  // Checked before reserve, so a wrong record count cannot ask for more memory than the package
  // size justifies. The product is formed in 64 bits and cannot wrap.
  if (!pkg::pkgInside(size_, at + pkg::kProgramBlockFixed, uint64_t(records) * PkgExtRecord::kSize))
    return broken();
  b.records.reserve(records);
  for (uint32_t i = 0; i < records; ++i) {
    uint8_t r[PkgExtRecord::kSize];
    if (!read(at + pkg::kProgramBlockFixed + uint64_t(i) * PkgExtRecord::kSize, r, sizeof r)) return broken();
    b.records.push_back(PkgExtRecord::decode(r));
  }
  return b;
}

namespace {

// Row must provide kSize and a static decode that reads that many bytes. On failure out may hold
// some of the rows, so the caller discards it.
template <class Row>
bool readRows(const PkgReader& r, uint64_t off, uint32_t count, std::vector<Row>* out) {
  if (!pkg::pkgInside(r.size(), off, uint64_t(count) * Row::kSize)) return false;
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[Row::kSize];
    if (!r.read(off + uint64_t(i) * Row::kSize, b, sizeof b)) return false;
    out->push_back(Row::decode(b));
  }
  return true;
}

}  // namespace

std::optional<PkgProject> PkgReader::project(int64_t n) const {
  const auto e = entry(n);
  if (!e) return std::nullopt;
  bool damaged = false;
  // The block's version decides whether the table's font fields are used. A damaged block leaves
  // that open, so the project is refused; a missing block means no fonts.
  const auto programs = programBlock(&damaged);
  if (damaged) return std::nullopt;
  PkgProject p;
  p.entry = *e;
  p.withFonts = programs && programs->version >= pkg::kFirstVersionWithFonts;
  uint8_t head[PkgProjectHead::kSize];
  if (!read(e->headOffset, head, sizeof head)) return std::nullopt;
  p.head = PkgProjectHead::decode(head);
  uint8_t table[PARAMETER_SEG::kSize];
  if (!read(p.head.paramOffset, table, sizeof table)) return std::nullopt;
  p.table = PARAMETER_SEG::decode(table);
  if (!readRows(*this, p.table.driverOffset, p.table.driverCount, &p.drivers) ||
      !readRows(*this, p.table.macroOffset, p.table.macroCount, &p.macros))
    return std::nullopt;
  // For packages without fonts the rows are not read and fonts stays empty, whatever the table
  // holds in those fields.
  if (p.withFonts && !readRows(*this, p.table.fontOffset, p.table.fontCount, &p.fonts)) return std::nullopt;
  return p;
}
