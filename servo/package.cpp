/*
 * Checks installed versions, loads one project out of a package into the working directory, and
 * unpacks the driver containers found there. LoadPrj reads through a PkgReader over the open
 * source and collects the members in a Staging, so that installed files change only at commit;
 * removing old members and storing the EEPROM versions follow. ParseExSoFiles walks the driver
 * files, and ParseOneExSoFile either records a plain plug-in's firmware version or unpacks a
 * container member by member and puts the driver in its place.
 */
#include "servo/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/board.h"
#include "platform/storage.h"
#include "servo/board_io.h"
#include "servo/driver_info.h"
#include "servo/file_transfer.h"
#include "servo/i2c.h"
#include "servo/screens.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/hmi_package.h"
#include "shared/plc_driver.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr uint16_t kLeastGuiVersion = 2000;
constexpr int32_t kDataVersionBase = 100;
constexpr int kMaxDriverNumber = 255;
constexpr uint32_t kStartAreaFormat = 8;
constexpr uint64_t kProgramPauseUs = 1000000;
constexpr uint64_t kUpdatePauseUs = 100000;
constexpr int kUpdateTries = 3;
constexpr int kBarStep = 10;
constexpr int kBarProject = 30;
constexpr size_t kCopyChunk = 65536;
// A container is read whole; no driver comes near this.
constexpr off_t kMaxContainer = 64 << 20;

}  // namespace

int driver_number(const std::string& name) {
  // The cast matters: isdigit is undefined for a negative char, which a byte above 127 may be.
  size_t i = 0;
  while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i == name.size()) return -1;
  long v = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    v = v * 10 + (name[i] - '0');
    // Checked after each digit, so v never exceeds 1000009 and cannot overflow a 32-bit long,
    // however many digits the name has.
    if (v > 100000) return -1;
  }
  return int(v);
}

int CheckGuiVersion(const ServoState& st) {
  const uint16_t gui = byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kGuiVersion);
  return (st.model >= 90 && st.model <= 109 && gui < kLeastGuiVersion) ? 1 : 0;
}

int SetUserDatVersion(ServoState& st) {
  const int fd = OpenHmiFile();
  if (fd < 0) return 0;
  uint8_t word[4] = {};
  const bool ok = ::pread(fd, word, sizeof word, kStartAreaFormat) == ssize_t(sizeof word);
  ::close(fd);
  if (!ok) return 0;
  // Format version 8, for example, is stored as 108.
  const uint16_t version = uint16_t(byteio::get_i32le(word) + kDataVersionBase);
  // An equal version returns before the update, so repeated calls do not write the EEPROM again.
  if (byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kProjectDataVersion) == version) return 1;
  // The whole version block is copied and one word changed in it, so the update writes the
  // neighbouring versions back with their present values.
  std::array<uint8_t, SramMap::kVersionBlockSize> block{};
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kVersionBlock, block.size(), block.begin());
  byteio::put_u16le(block.data() + SramMap::kProjectDataVersion, version);
  console("project data version %u\n", unsigned(version));
  return update_eeprom(st, int(SramMap::kVersionBlock), block.data(), block.size());
}

// ---- the package source ----

off_t VLseek(PackageSource& pkg, off_t offset, int whence) {
  if (pkg.kind == PackageSource::Kind::kFile) return ::lseek(pkg.fd, offset, whence);
  if (pkg.kind != PackageSource::Kind::kMemory || !pkg.mem) return -1;
  MemFile& m = *pkg.mem;
  const int64_t size = int64_t(m.size);
  int64_t v = 0;
  if (whence == SEEK_SET)
    v = offset;
  else if (whence == SEEK_CUR)
    v = int64_t(m.position) + offset;
  else if (whence == SEEK_END)
    v = size - offset;
  else
    return -1;
  // A position outside the package is clamped, not refused: in a package of 300 bytes, seeking to
  // 500 from the start gives 300 and seeking to -5 gives 0.
  m.position = size_t(std::clamp<int64_t>(v, 0, size));
  return off_t(m.position);
}

// Repeats read until n bytes are there or the file ends, so for a file a count below n means the
// end or an error after some bytes. An error is reported as -1 only when nothing was read before
// it.
ssize_t VRead(PackageSource& pkg, void* buf, size_t n) {
  if (pkg.kind == PackageSource::Kind::kFile) {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::read(pkg.fd, static_cast<uint8_t*>(buf) + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return done > 0 ? ssize_t(done) : -1;
      if (r == 0) break;
      done += size_t(r);
    }
    return ssize_t(done);
  }
  if (pkg.kind != PackageSource::Kind::kMemory || !pkg.mem) return -1;
  MemFile& m = *pkg.mem;
  // The inner min keeps the unsigned subtraction from wrapping should the position lie past the
  // size; at the end the result is 0 bytes.
  const size_t take = std::min(n, m.size - std::min(m.position, m.size));
  if (take > 0) std::memcpy(buf, m.data.get() + m.position, take);
  m.position += take;
  return ssize_t(take);
}

void VClose(PackageSource& pkg) { close_package_source(pkg); }

namespace {

// Members written beside their places under temporary names; renamed into place together, or
// removed.
class Staging {
 public:
  Staging() = default;
  // Not copyable, because the destructor unlinks the temporaries: a copy going out of scope would
  // delete files that the other object still has to rename.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() { discard(); }

  // Copies n bytes at off of the package to a temporary for `name`: 0 or the load error.
  int add(const std::string& name, const PkgReader& r, uint64_t off, uint64_t n, mode_t mode) {
    console("*************LoadOneFile:%s, size:%llu, offset:%llu\n", name.c_str(), (unsigned long long)n,
            (unsigned long long)off);
    // The range is checked before a temporary is created, so a bad table entry leaves nothing to
    // remove.
    if (!pkg::pkgInside(r.size(), off, n)) return kLoadBadTable;
    return write(name, mode, n,
                 [&](uint64_t at, uint8_t* out, size_t k) { return r.read(off + at, out, k); });
  }
  // The bytes themselves.
  int add(const std::string& name, std::span<const uint8_t> bytes, mode_t mode) {
    return write(name, mode, bytes.size(), [&](uint64_t at, uint8_t* out, size_t k) {
      std::memcpy(out, bytes.data() + at, k);
      return true;
    });
  }

  bool carries(const std::string& name) const {
    // Both lists are searched because commit moves the names from items_ to done_; remove_replaced
    // asks after the commit, when items_ is empty.
    return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.name == name; }) ||
           std::find(done_.begin(), done_.end(), name) != done_.end();
  }

  // Renames every member into place, `last` after all others: 0, or kLoadNoFile when a rename
  // failed (the temporaries not renamed yet are removed).
  int commit(const std::string& last) {
    // The partition is stable, so the other members keep the order they were added in. With `last`
    // at the end, an interruption between renames leaves the old file of that name in place.
    std::stable_partition(items_.begin(), items_.end(), [&](const Item& i) { return i.name != last; });
    while (!items_.empty()) {
      const Item& i = items_.front();
      // The temporary lies in the same directory, so the rename replaces the old file in one step.
      // The entry is erased only after success; on failure discard therefore removes this
      // temporary along with those after it.
      if (::rename(i.temp.c_str(), i.name.c_str()) != 0) {
        console_error(("rename " + i.name).c_str());
        discard();
        return kLoadNoFile;
      }
      done_.push_back(i.name);
      items_.erase(items_.begin());
    }
    // Syncing the directory itself makes the renames last through a power loss; the files'
    // contents were synced in write. A directory that cannot be opened does not fail the commit.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    return 0;
  }

  void discard() {
    for (const Item& i : items_) ::unlink(i.temp.c_str());
    items_.clear();
  }

 private:
  struct Item {
    std::string temp;
    std::string name;
  };

  template <typename Source>
  int write(const std::string& name, mode_t mode, uint64_t n, Source source) {
    // mkostemp replaces the six X characters in this buffer, so temp holds the real file name
    // afterwards.
    std::string temp = std::string(kPackageTemp) + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      console_error("package: cannot create a file");
      return kLoadNoFile;
    }
    // Registered before the first byte is written, so that discard also removes a file whose copy
    // fails halfway.
    items_.push_back({temp, name});
    // Copying in pieces bounds the memory used: 150000 bytes go as 65536, 65536 and 18928. With n
    // = 0 the buffer is empty, the loop does not run, and an empty file results.
    std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(n, kCopyChunk)));
    for (uint64_t at = 0; at < n;) {
      const size_t k = size_t(std::min<uint64_t>(n - at, chunk.size()));
      if (!source(at, chunk.data(), k)) {
        ::close(fd);
        return kLoadReadShort;
      }
      if (!write_all(fd, chunk.data(), k)) {
        ::close(fd);
        return kLoadWriteShort;
      }
      at += k;
    }
    // Checked before it may replace anything: all its bytes on the medium.
    struct stat s {};
    bool ok = ::fsync(fd) == 0 && ::fstat(fd, &s) == 0 && uint64_t(s.st_size) == n;
    // mkostemp creates the file readable and writable by its owner only, so the wanted mode is set
    // here. A failure is logged and does not reject the member.
    if (ok && ::fchmod(fd, mode) != 0) console("chmod error\n");
    // close stands first in the expression so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    return ok ? 0 : kLoadWriteShort;
  }

  std::vector<Item> items_;
  std::vector<std::string> done_;
};

std::optional<PkgReader> reader_of(const PackageSource& src) {
  if (src.kind == PackageSource::Kind::kFile && src.fd >= 0) return PkgReader::file(src.fd);
  if (src.kind == PackageSource::Kind::kMemory && src.mem)
    return PkgReader::memory(std::span<const uint8_t>(src.mem->data.get(), src.mem->size));
  return std::nullopt;
}

// Null marks a record kind that LoadPrj passes over without an error.
const char* program_name(uint32_t kind) {
  switch (kind) {
    case PkgExtRecord::kGui:
      return "gui";
    case PkgExtRecord::kDatahub:
      return "datahub";
    case PkgExtRecord::kServo:
      return "servo.bak";
    default:
      return nullptr;
  }
}

// Any kind other than gui and datahub gets the servo offset, so callers must first rule out
// unknown kinds with program_name.
uint32_t installed_version_at(uint32_t kind) {
  return kind == PkgExtRecord::kGui       ? SramMap::kGuiVersion
         : kind == PkgExtRecord::kDatahub ? SramMap::kDatahubVersion
                                          : SramMap::kServoVersion;
}

// A missing path, or one that is no regular file, counts as 0 bytes.
uint64_t regular_size(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) ? uint64_t(s.st_size) : 0;
}

// Whether a project of `size` bytes fits the user partition beside the one it replaces.
bool CheckFileSize(const std::string& path, uint64_t size) {
  board::FsFigures f;
  if (board::statfs("/dev/mtdblock3", &f) != 0) return false;
  return size < f.free * f.bsize + regular_size(path);
}

// Progress of a load, drawn at once on each change. After the programs it stands at 30, and the
// seven steps that follow in LoadPrj bring it to 100.
class Bar {
 public:
  explicit Bar(ServoState& st) : st_(st) { DrawLoadPrjBar(st_, 0); }
  void to(int v) { DrawLoadPrjBar(st_, value_ = v); }
  void step() { to(value_ + kBarStep); }

 private:
  ServoState& st_;
  int value_ = 0;
};

// The names are collected and sorted before any is used, because the callers delete, create and
// rename files in this directory while they go through them. A directory that cannot be opened
// gives an empty list.
std::vector<std::string> working_names() {
  // std::filesystem reads 64-bit directory entries, which readdir(3) of a 32-bit build may refuse.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The old members of the replaced sets (drivers 2 and up, macros, fonts) that the package does not
// carry.
void remove_replaced(const Staging& carried) {
  for (const std::string& name : working_names()) {
    // Drivers 0 and 1 stay even when the package lacks them, and so does a name without a number,
    // for which driver_number gives -1.
    const bool driver = (name.starts_with(pkg::kDriverPrefix) || name.starts_with(pkg::kSimDriverPrefix)) &&
                        driver_number(name) >= 2;
    const bool replaced = driver || name.starts_with(pkg::kMacroPrefix) || name.starts_with(pkg::kFontPrefix);
    if (!replaced || carried.carries(name)) continue;
    console("%s\n", name.c_str());
    ::unlink(name.c_str());
  }
}

}  // namespace

// Early returns need no clean-up of their own: the destructor of stage removes whatever
// temporaries exist by then. The source is left open on success and on failure alike; closing it
// is the caller's part, through closePackage.
int PkgLoader::LoadPrj(ServoState& st, const PackageSource& src, int hmi_no) {
  Bar bar(st);
  const auto r = reader_of(src);
  if (!r) return kLoadBadTable;
  // Unsigned: a negative number is no project.
  if (uint32_t(hmi_no) >= r->projectCount()) {
    console("project %d: not in the package\n", hmi_no);
    return kLoadBadTable;
  }
  bool damaged = false;
  const auto programs = r->programBlock(&damaged);
  if (damaged) {
    console("package: program block outside the file\n");
    return kLoadBadTable;
  }
  Staging stage;
  // New program versions are collected in this copy. The EEPROM sees them only after the commit,
  // so a load that fails leaves the stored versions matching the installed programs.
  auto block = std::array<uint8_t, SramMap::kVersionBlockSize>{};
  std::copy_n(st.eeprom_shadow.begin() + SramMap::kVersionBlock, block.size(), block.begin());
  bool new_programs = false;
  int programs_bar = 0;
  if (programs) {
    for (const PkgExtRecord& rec : programs->records) {
      const char* name = program_name(rec.kind);
      if (name == nullptr) continue;
      if ((rec.kind == PkgExtRecord::kGui && !st.IsWriteGui) ||
          (rec.kind == PkgExtRecord::kServo && !st.IsWriteServo))
        continue;
      const uint32_t at = installed_version_at(rec.kind);
      // Only the low 16 bits are compared, as the EEPROM keeps each version in one word. Since the
      // copy is updated below, a second record of the same kind and version is skipped too.
      if (byteio::get_u16le(block.data() + at) == uint16_t(rec.version)) continue;
      st.ops.sleep_us(kProgramPauseUs);
      if (const int e = stage.add(name, *r, rec.offset, rec.size, download_mode(name)); e != 0) return e;
      byteio::put_u16le(block.data() + at, uint16_t(rec.version));
      new_programs = true;
      bar.to(programs_bar += kBarStep);
    }
  }
  bar.to(kBarProject);
  const auto project = r->project(hmi_no);
  // Also checks the table's data ranges against the package size before any project member is
  // staged.
  if (!project || !project->dataInside(r->size())) {
    console("package: project table outside the file\n");
    return kLoadBadTable;
  }
  const PARAMETER_SEG& t = project->table;
  if (!CheckFileSize(pkg::kHmiFile, t.hmiSize)) {
    console("not enough space\n");
    return kLoadNoSpace;
  }
  auto numbered = [&](const char* prefix, uint64_t number, uint64_t off, uint64_t n) {
    // pkgFileName is given an int, so a larger number is refused before the conversion could
    // change it into another file's number.
    if (number > uint64_t(INT_MAX)) return kLoadBadTable;
    const std::string name = pkg::pkgFileName(prefix, int(number));
    return stage.add(name, *r, off, n, download_mode(name));
  };
  for (const PkgDriverRow& d : project->drivers)
    if (const int e = numbered(pkg::kDriverPrefix, d.number, d.drvOffset, d.drvSize); e != 0) return e;
  bar.step();
  // A row without a simulation driver has size and offset 0.
  for (const PkgDriverRow& d : project->drivers)
    if (d.simSize != 0 || d.simOffset != 0)
      if (const int e = numbered(pkg::kSimDriverPrefix, d.number, d.simOffset, d.simSize); e != 0) return e;
  bar.step();
  for (const PkgMacroRow& m : project->macros)
    if (const int e = numbered(pkg::kMacroPrefix, m.number, m.offset, m.size); e != 0) return e;
  bar.step();
  if (const int e =
          stage.add(pkg::kPrinterFile, *r, t.lptOffset, t.lptSize, download_mode(pkg::kPrinterFile)))
    return e;
  bar.step();
  if (const int e = stage.add(pkg::kUncompileFile, *r, t.uncompileOffset, t.uncompileSize,
                              download_mode(pkg::kUncompileFile)))
    return e;
  bar.step();
  if (project->withFonts) {
    for (const PkgFontRow& f : project->fonts)
      if (const int e = numbered(pkg::kFontPrefix, f.number, f.offset, f.size); e != 0) return e;
    // Size 0 means that the project brings no such file, so none is staged.
    if (t.freetypeSize != 0)
      if (const int e = stage.add(pkg::kFreetypeFile, *r, t.freetypeOffset, t.freetypeSize,
                                  download_mode(pkg::kFreetypeFile)))
        return e;
  }
  bar.step();
  if (const int e = stage.add(pkg::kHmiFile, *r, t.hmiOffset, t.hmiSize, download_mode(pkg::kHmiFile)))
    return e;
  // Up to this point only temporaries were written; from here on the installed files change.
  if (const int e = stage.commit(pkg::kHmiFile); e != 0) return e;
  // Must follow the commit: removed earlier, the old drivers, macros and fonts would be lost if a
  // rename then failed.
  remove_replaced(stage);
  board::flush_file_systems();
  bar.step();
  // Stored after the flush, so the EEPROM does not name a program version whose file might not be
  // on flash yet. If power fails in between, the old version remains and the next load takes the
  // program again. A failed store is only logged.
  if (new_programs && !update_eeprom(st, int(SramMap::kVersionBlock), block.data(), block.size()))
    console("program versions not stored\n");
  // The project now lies on flash.
  if (!write_sram_u16(SramMap::kProjectMedium, 0)) console("load target not stored\n");
  return 0;
}

void PkgLoader::closePackage(ServoState&, PackageSource& pkg) { close_package_source(pkg); }

void close_package_source(PackageSource& pkg) {
  if (pkg.kind == PackageSource::Kind::kFile && pkg.fd >= 0) ::close(pkg.fd);
  // Resetting the source also makes a second close harmless, as no descriptor is left to be closed
  // twice.
  pkg = PackageSource{};
}

// A loader set in st takes precedence; otherwise all callers share one static PkgLoader, which
// holds no data of its own.
PackageLoader& package_loader(ServoState& st) {
  static PkgLoader own;
  return st.loader != nullptr ? *st.loader : own;
}

// ---- driver containers ----

std::optional<SoexFile> parse_soex(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSoexHead || std::memcmp(bytes.data(), "SOEX", 4) != 0) return std::nullopt;
  const uint32_t count = byteio::get_u32le(bytes.data() + 8);
  // The count is limited before the loop and the table size is computed in 64 bits. Two records,
  // for example, need 12 + 2 * 16 = 44 bytes.
  if (count > kSoexMaxRecords ||
      !pkg::pkgInside(bytes.size(), kSoexHead, uint64_t(count) * SoexRecord::kSize))
    return std::nullopt;
  SoexFile f;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + kSoexHead + size_t(i) * SoexRecord::kSize;
    const SoexRecord rec{byteio::get_u32le(p), byteio::get_u32le(p + 4), byteio::get_u32le(p + 8),
                         byteio::get_u32le(p + 12)};
    // One record outside the bytes rejects the whole container, so callers may take subspans
    // without checking again.
    if (!pkg::pkgInside(bytes.size(), rec.offset, rec.size)) return std::nullopt;
    f.records.push_back(rec);
  }
  return f;
}

void SortFiles(std::vector<SoexRecord>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const SoexRecord& a, const SoexRecord& b) { return a.kind < b.kind; });
}

std::string soex_member_name(uint32_t kind, const std::string& container) {
  switch (kind) {
    case kSoexDriver:
      return container + ".bak";
    case kSoexMpi:
      return "mpi.bin";
    case kSoexPixrelay:
      return "pixrelay";
    case kSoexCanopen:
      return "canopen.bin";
    case kSoexKelm:
      return "kelm.bin";
    default:
      return {};
  }
}

bool is_firmware_kind(uint32_t kind) { return kind == kSoexMpi || kind == kSoexCanopen || kind == kSoexKelm; }

bool updates_firmware(int model) {
  return (model >= 90 && model <= 109) || model == 230 || model == 231 || (model >= 32 && model <= 35) ||
         model == 232 || (model >= 52 && model <= 55);
}

uint32_t GetFirmVersion(const ServoState& st, const std::string& name) {
  const auto v = call_plugin_entry(
      "./" + name, kZqFupGetVersion,
      [](void* symbol) {
        uint32_t version = 0;
        reinterpret_cast<zq_fup_getversion_fn>(symbol)(&version);
        return version;
      },
      st.fup_version_timeout_ms, "firmware version");
  // 0 therefore stands both for no answer and for a plug-in that itself reports version 0.
  return v.value_or(0);
}

int UpgradeFirm(const ServoState& st, const std::string& name) {
  const auto v = call_plugin_entry(
      "./" + name, kZqFupMainProcess,
      [](void* symbol) { return uint32_t(reinterpret_cast<zq_fup_mainprocess_fn>(symbol)()); },
      st.fup_update_timeout_ms, "firmware update");
  // Turns the plug-in's convention round: its 0 for success becomes 1, while another value or no
  // answer becomes 0.
  return v && *v == 0 ? 1 : 0;
}

namespace {

std::optional<std::vector<uint8_t>> read_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat s {};
  std::optional<std::vector<uint8_t>> out;
  // Type and size are checked before the buffer is allocated, so a huge file cannot exhaust the
  // memory.
  if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size <= kMaxContainer) {
    std::vector<uint8_t> bytes(size_t(s.st_size));
    if (::pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size())) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

}  // namespace

int ParseOneExSoFile(ServoState& st, const std::string& name) {
  const int number = driver_number(name);
  // The number indexes FirmVers below, so a name without one or beyond the array is refused first.
  if (number < 0 || number >= int(st.FirmVers.size())) return -1;
  const auto bytes = read_file(name);
  if (!bytes) return -1;
  // Files without the tag, even those shorter than four bytes, are treated as plain plug-ins and
  // left as they are on disk.
  if (bytes->size() < 4 || std::memcmp(bytes->data(), "SOEX", 4) != 0) {
    st.FirmVers[size_t(number)] = GetFirmVersion(st, name);
    return 0;
  }
  auto soex = parse_soex(*bytes);
  // A container must hold a driver record, because the final rename needs the .bak file unpacked
  // from it.
  if (!soex || std::none_of(soex->records.begin(), soex->records.end(),
                            [](const SoexRecord& r) { return r.kind == kSoexDriver; })) {
    console("%s: damaged driver container\n", name.c_str());
    return kLoadBadTable;
  }
  // Kind 17, the driver, has to be unpacked before the firmware kinds 18, 20 and 21: UpgradeFirm
  // runs the code of the new .bak file, which uses the firmware file beside it.
  SortFiles(soex->records);
  const std::span<const uint8_t> all(*bytes);
  for (const SoexRecord& rec : soex->records) {
    const std::string member = soex_member_name(rec.kind, name);
    if (member.empty()) continue;
    const bool firmware = is_firmware_kind(rec.kind);
    // Firmware whose version is already recorded for this driver number is neither unpacked nor
    // flashed.
    if (firmware && rec.version == st.FirmVers[size_t(number)]) continue;
    // The driver's mode is looked up under its final name, since the .bak file keeps that mode
    // when it is renamed.
    const mode_t mode = rec.kind == kSoexDriver ? download_mode(name) : download_mode(member);
    // Each member has its own stage and is committed at once, because the update below needs the
    // file under its real name. A later failure leaves the members before it in place.
    Staging stage;
    if (const int e = stage.add(member, all.subspan(rec.offset, rec.size), mode); e != 0) return e;
    if (const int e = stage.commit(member); e != 0) return e;
    if (!firmware || !updates_firmware(st.model)) continue;
    // At most three tries, with 100 ms before the second and the third. FirmVers changes only on
    // success, and three failures do not fail the driver file.
    for (int i = 0; i < kUpdateTries; ++i) {
      if (i > 0) st.ops.sleep_us(kUpdatePauseUs);
      if (UpgradeFirm(st, name + ".bak")) {
        st.FirmVers[size_t(number)] = rec.version;
        console("%s: firmware %s now %u\n", name.c_str(), member.c_str(), unsigned(rec.version));
        break;
      }
    }
  }
  // Done last, so an error above leaves the container in place to be unpacked again on the next
  // call. Afterwards the name holds the plain driver, and a later call takes the branch for files
  // without the tag.
  if (::rename((name + ".bak").c_str(), name.c_str()) != 0) {
    console_error(("rename " + name + ".bak").c_str());
    return kLoadNoFile;
  }
  return 0;
}

int ParseExSoFiles(ServoState& st) {
  for (const std::string& name : working_names()) {
    if (!name.starts_with(pkg::kDriverPrefix) && !name.starts_with(pkg::kSimDriverPrefix)) continue;
    // What a container unpacks beside itself is no driver file of its own.
    if (name.ends_with(".bak")) continue;
    const int n = driver_number(name);
    if (n < 0 || n > kMaxDriverNumber) continue;
    // The first failure ends the walk, so the files sorted after it stay unprocessed in this call.
    if (ParseOneExSoFile(st, name) < 0) return 0;
  }
  return 1;
}

}  // namespace servo
