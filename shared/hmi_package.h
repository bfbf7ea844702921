// The package file (".pkg"): one or more projects with every file a project needs on the panel,
// optionally preceded by the three program files. gui writes one-project packages of its current
// project, the PC software and the project builder write any, the launcher loads them. Numbers are
// unsigned little-endian, offsets absolute in the file, every record fixed-size and encoded field by
// field:
//
//   0          project count P
//   4          P x PkgProjectEntry
//   4 + 12P    the program block, when "PKGEXT" stands there: version, record count R,
//              R x PkgExtRecord, 8 zero bytes
//   ...        program data, descriptions, and for each project at its head offset H:
//   H          PkgProjectHead, 16 zero bytes, 12 fixed bytes (the 40-byte head block)
//   H + 40     PARAMETER_SEG, the project's file table
//   H + 188    D x PkgDriverRow, M x PkgMacroRow, F x PkgFontRow, the extra block, the file data
//
// The file data of a project follow the rows in this order: HMI0.hmi; per driver row its
// drv_pN.so then its sim_drv_pN.so; the macros; lpt_drv.so; uncompile; the fonts; libfreetype.so.
// Readers rebuild the file names from the rows' numbers (pkgFileName).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pkg {

inline constexpr std::string_view kExtTag = "PKGEXT";  // no NUL in the file
// The program-block version this system writes; font rows (and the font fields of the table) are
// read only from packages whose program block is present with a version above 2.
inline constexpr uint32_t kPkgVer = 3;
inline constexpr uint32_t kFirstVersionWithFonts = 3;
// A stored project count above this reads as no project at all.
inline constexpr uint32_t kMaxProjects = 1000;
inline constexpr size_t kCountSize = 4;
inline constexpr size_t kProgramBlockFixed = 6 + 4 + 4;  // tag, version, record count
inline constexpr size_t kProgramBlockTail = 8;           // zero bytes behind the records

// Where the program block (or, without one, whatever follows the entries) begins.
constexpr uint64_t programBlockOffset(uint64_t projects) { return kCountSize + 12 * projects; }
// Bytes of a program block with `records` records.
constexpr uint64_t programBlockSize(uint64_t records) {
  return kProgramBlockFixed + 16 * records + kProgramBlockTail;
}

// File names of the numbered files: "%s%d.%s" with these prefixes and extensions.
inline constexpr const char* kDriverPrefix = "drv_p";
inline constexpr const char* kSimDriverPrefix = "sim_drv_p";
inline constexpr const char* kMacroPrefix = "macro_";
inline constexpr const char* kFontPrefix = "font_";
inline constexpr const char* kPluginExt = "so";
inline constexpr const char* kFontExt = "ttf";
// The single files of a project.
inline constexpr const char* kHmiFile = "HMI0.hmi";
inline constexpr const char* kPrinterFile = "lpt_drv.so";
inline constexpr const char* kUncompileFile = "uncompile";
inline constexpr const char* kFreetypeFile = "libfreetype.so";

// The extension of a numbered file's prefix ("ttf" for fonts, else "so").
const char* pkgFileExt(std::string_view prefix);
// prefix + decimal number + "." + extension.
std::string pkgFileName(std::string_view prefix, int number);
// The number of `name` when it is exactly what pkgFileName(prefix, number) gives for some number
// 0 ... 2^31-1 (no sign, no leading zero, the prefix's extension); -1 otherwise.
int pkgFileNumber(std::string_view name, std::string_view prefix);

// Whether n bytes at off lie inside a file of `size` bytes (no overflow).
constexpr bool pkgInside(uint64_t size, uint64_t off, uint64_t n) { return off <= size && n <= size - off; }

}  // namespace pkg

struct PkgProjectEntry {
  static constexpr size_t kSize = 12;
  uint32_t descLength = 0;  // 0: description bytes, no NUL
  uint32_t descOffset = 0;  // 4
  uint32_t headOffset = 0;  // 8: the project's PkgProjectHead

  void encode(uint8_t* out) const;
  static PkgProjectEntry decode(const uint8_t* in);
  bool operator==(const PkgProjectEntry&) const = default;
};
static_assert(4 + 4 + 4 == PkgProjectEntry::kSize);

// One program file of the program block. The launcher replaces a program only when the version
// differs from the installed one (EEPROM shadow bytes 4-5, 6-7, 8-9 for kinds 1, 2, 3).
struct PkgExtRecord {
  static constexpr size_t kSize = 16;
  enum Kind : uint32_t { kGui = 1, kDatahub = 2, kServo = 3 };
  uint32_t kind = 0;     // 0
  uint32_t version = 0;  // 4
  uint32_t size = 0;     // 8
  uint32_t offset = 0;   // 12: the data

  void encode(uint8_t* out) const;
  static PkgExtRecord decode(const uint8_t* in);
  bool operator==(const PkgExtRecord&) const = default;
};
static_assert(4 + 4 + 4 + 4 == PkgExtRecord::kSize);

struct PkgProgramBlock {
  uint32_t version = pkg::kPkgVer;
  std::vector<PkgExtRecord> records;
  bool operator==(const PkgProgramBlock&) const = default;
};

// The head of a project: three offsets of which readers use only the first, then (in the 40-byte
// head block) 16 zero bytes and 12 fixed bytes.
struct PkgProjectHead {
  static constexpr size_t kSize = 12;
  static constexpr size_t kZeroBytes = 16;
  static constexpr std::array<uint8_t, 12> kFixedBytes{0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0};
  static constexpr size_t kBlockSize = kSize + kZeroBytes + kFixedBytes.size();
  static constexpr size_t kTableOffset = kBlockSize;  // PARAMETER_SEG behind the head block

  uint32_t paramOffset = 0;  // 0: the project's PARAMETER_SEG (H + 40 from the writers)
  uint32_t offset12 = 0;     // 4: H + 12
  uint32_t offset28 = 0;     // 8: H + 28

  // The head that the writers put at head offset h (offsets that pass 32 bits wrap: the layout
  // refuses them first).
  static PkgProjectHead at(uint64_t h);
  void encode(uint8_t* out) const;
  // The whole head block (kBlockSize bytes).
  void encodeBlock(uint8_t* out) const;
  static PkgProjectHead decode(const uint8_t* in);
  bool operator==(const PkgProjectHead&) const = default;
};
static_assert(PkgProjectHead::kBlockSize == 40);

// The file table of a project (148 bytes). The structure serves the writer in memory too.
struct PARAMETER_SEG {
  static constexpr size_t kSize = 148;
  static constexpr size_t kFreeSize = 64;
  static constexpr size_t kZeroBytes = 16;  // at 80
  static constexpr std::array<uint8_t, 4> kPrinterTag{1, 0, 2, 0};

  std::array<uint8_t, 2> sramHead{};      // 0: copy of battery-SRAM bytes 0-1
  uint16_t extraLength = 0;               // 2: E, bytes of the extra block
  uint32_t extraOffset = 0;               // 4: behind the font rows
  uint32_t hmiSize = 0;                   // 8
  uint32_t hmiOffset = 0;                 // 12: extra block offset + E
  std::array<uint8_t, kFreeSize> free{};  // 16: zero from this system's writers
                                          // 80: 16 zero bytes
  uint32_t driverCount = 0;               // 96: D
  uint32_t driverOffset = 0;              // 100: H + 188
  uint32_t macroCount = 0;                // 104: M
  uint32_t macroOffset = 0;               // 108
  std::array<uint8_t, 4> printerTag{};    // 112: kPrinterTag, written with the printer fields
  uint32_t lptSize = 0;                   // 116
  uint32_t lptOffset = 0;                 // 120
  uint32_t uncompileSize = 0;             // 124
  uint32_t uncompileOffset = 0;           // 128
  uint32_t fontCount = 0;                 // 132: F
  uint32_t fontOffset = 0;                // 136
  uint32_t freetypeSize = 0;              // 140: 0 = not in the package
  uint32_t freetypeOffset = 0;            // 144

  void encode(uint8_t* out) const;
  static PARAMETER_SEG decode(const uint8_t* in);
  bool operator==(const PARAMETER_SEG&) const = default;
};
static_assert(2 + 2 + 4 + 4 + 4 + PARAMETER_SEG::kFreeSize + PARAMETER_SEG::kZeroBytes + 4 * 4 + 4 + 4 * 8 ==
              PARAMETER_SEG::kSize);

struct PkgDriverRow {
  static constexpr size_t kSize = 24;
  uint32_t number = 0;     // 0: N of drv_pN.so
  uint16_t info0 = 0;      // 4: the first two 16-bit values of the driver's information record
  uint16_t info1 = 0;      // 6
  uint32_t drvSize = 0;    // 8
  uint32_t drvOffset = 0;  // 12
  uint32_t simSize = 0;    // 16: sim_drv_pN.so; 0 and 0 when the package has none
  uint32_t simOffset = 0;  // 20

  void encode(uint8_t* out) const;
  static PkgDriverRow decode(const uint8_t* in);
  bool operator==(const PkgDriverRow&) const = default;
};
static_assert(4 + 2 + 2 + 4 * 4 == PkgDriverRow::kSize);

struct PkgMacroRow {
  static constexpr size_t kSize = 20;
  uint16_t number = 0;  // 0: N of macro_N.so; 2-3 zero
  uint32_t size = 0;    // 4
  uint32_t offset = 0;  // 8; 12-19 zero

  void encode(uint8_t* out) const;
  static PkgMacroRow decode(const uint8_t* in);
  bool operator==(const PkgMacroRow&) const = default;
};
static_assert(2 + 2 + 4 + 4 + 8 == PkgMacroRow::kSize);

struct PkgFontRow {
  static constexpr size_t kSize = 12;
  uint16_t number = 0;  // 0: N of font_N.ttf; 2-3 zero
  uint32_t size = 0;    // 4
  uint32_t offset = 0;  // 8

  void encode(uint8_t* out) const;
  static PkgFontRow decode(const uint8_t* in);
  bool operator==(const PkgFontRow&) const = default;
};
static_assert(2 + 2 + 4 + 4 == PkgFontRow::kSize);

// From the project count to the first byte behind the program block (or behind the entries when
// `programs` is null).
std::vector<uint8_t> encodePkgHeader(std::span<const PkgProjectEntry> entries,
                                     const PkgProgramBlock* programs);

// ---- laying a project out (the writers) ----

// The files of one project, by size, in package order.
struct PkgProjectFiles {
  struct Driver {
    uint32_t number = 0;
    uint32_t info = 0;  // the driver's information value: info0 its low half, info1 its high half
    uint64_t size = 0;
    std::optional<uint64_t> simSize;  // sim_drv_pN.so, when there is one
  };
  struct Numbered {
    uint16_t number = 0;
    uint64_t size = 0;
  };
  std::array<uint8_t, 2> sramHead{};
  uint64_t hmiSize = 0;
  std::vector<Driver> drivers;
  std::vector<Numbered> macros;
  std::vector<Numbered> fonts;
  uint64_t lptSize = 0;
  uint64_t uncompileSize = 0;
  uint64_t freetypeSize = 0;  // 0: none
};

struct PkgProjectLayout {
  PARAMETER_SEG table;
  std::vector<PkgDriverRow> drivers;
  std::vector<PkgMacroRow> macros;
  std::vector<PkgFontRow> fonts;
  uint64_t rowsEnd = 0;  // behind the font rows: the extra block (empty), then the file data
  uint64_t end = 0;      // behind the last file's data
};

// Table and rows of a project whose head block lies at `head`, with no extra block: every offset
// in order behind the rows. nullopt when a size or an offset would not fit its 32-bit field.
std::optional<PkgProjectLayout> layoutPkgProject(uint64_t head, const PkgProjectFiles& files);

// ---- reading ----

struct PkgProject {
  PkgProjectEntry entry;
  PkgProjectHead head;
  PARAMETER_SEG table;
  std::vector<PkgDriverRow> drivers;
  std::vector<PkgMacroRow> macros;
  std::vector<PkgFontRow> fonts;  // read only when withFonts
  bool withFonts = false;         // the program block is present with a version above 2

  // Whether every file the project names lies inside a file of `size` bytes: HMI0.hmi, the drivers
  // and simulation drivers, the macros, the printer plug-in, uncompile, the extra block and (with
  // fonts) the fonts and the font library.
  bool dataInside(uint64_t size) const;
};

// Random access to the bytes of a package: an open file (read with pread, so the descriptor's
// position does not move) or a block in memory. Every structure is read only where it lies wholly
// inside the bytes.
class PkgReader {
 public:
  // The descriptor stays the caller's; its size is taken now (0 when it cannot be had).
  static PkgReader file(int fd);
  static PkgReader memory(std::span<const uint8_t> bytes);

  uint64_t size() const { return size_; }
  // All n bytes at off; false when they do not lie inside or cannot be read.
  bool read(uint64_t off, void* out, size_t n) const;

  // The count as stored; nullopt for a file shorter than 4 bytes.
  std::optional<uint32_t> storedCount() const;
  // The count the package is taken by: 0 above kMaxProjects, for a file too short for its entries,
  // and for one without a count.
  uint32_t projectCount() const;
  // Entry n (0 <= n < projectCount), else nullopt.
  std::optional<PkgProjectEntry> entry(int64_t n) const;
  // The description of an entry, when it lies inside the file; at most `most` bytes of it.
  std::optional<std::string> description(const PkgProjectEntry& entry, size_t most) const;
  // The program block; nullopt when the tag is absent, or when it is there but the records do not
  // lie inside the file (*damaged then tells which, when given).
  std::optional<PkgProgramBlock> programBlock(bool* damaged = nullptr) const;
  // Project n with its head, table and rows; nullopt when n is no project, its program block is
  // damaged, or the head, the table or a row lies outside the file.
  std::optional<PkgProject> project(int64_t n) const;

 private:
  int fd_ = -1;
  std::span<const uint8_t> mem_;
  uint64_t size_ = 0;
};
