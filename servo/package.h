// What the main loop asks of the package side before a launch: whether the installed gui is new
// enough, the project data version in the EEPROM, the driver containers, and loading one project out
// of a package (MAIN_LDPRJ).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "servo/servo_state.h"

namespace servo {

// The number of a driver file name: its first run of decimal digits; -1 without one (or a huge one).
int driver_number(const std::string& name);

// 1 on models 90-109 whose installed gui (EEPROM 4) is older than 2000, else 0.
int CheckGuiVersion(const ServoState& st);

// Stores HMI0.hmi's format version + 100 as the project data version (EEPROM 10) when it differs:
// 1 stored or already equal, 0 without a project or when the store failed.
int SetUserDatVersion(ServoState& st);

// The package source read as a file: seeking from the start, the current position or the end
// (clamped to 0..size for a package in memory), reading at most what is left, closing (which frees
// a package in memory). -1 on a closed source.
off_t VLseek(PackageSource& pkg, off_t offset, int whence);
ssize_t VRead(PackageSource& pkg, void* buf, size_t n);
void VClose(PackageSource& pkg);

// Loads project hmi_no out of the package: 0 success, a negative code otherwise. closePackage ends
// what the load needed of the package and leaves the source closed.
class PackageLoader {
 public:
  virtual ~PackageLoader() = default;
  virtual int LoadPrj(ServoState& st, const PackageSource& pkg, int hmi_no) = 0;
  virtual void closePackage(ServoState& st, PackageSource& pkg) = 0;
};

// Load results.
inline constexpr int kLoadNoSpace = -1;
inline constexpr int kLoadWriteShort = -2;
inline constexpr int kLoadBadTable = -3;
inline constexpr int kLoadReadShort = -4;
inline constexpr int kLoadNoFile = -5;

// The temporary names of a load's members begin so.
inline constexpr const char* kPackageTemp = ".pkgload.";

// The loader of the working directory. Every member (the programs too) is written under a temporary
// name and checked; only when all are there are they renamed into place, HMI0.hmi last, and the old
// drivers (2 and up), macros and fonts that the package does not carry removed; the EEPROM versions
// come after that. Any error removes the temporaries and leaves the working directory as it was.
// Every table, row and member must lie inside the package before anything is read.
class PkgLoader : public PackageLoader {
 public:
  int LoadPrj(ServoState& st, const PackageSource& pkg, int hmi_no) override;
  void closePackage(ServoState& st, PackageSource& pkg) override;
};

// Closes a package file (or drops a package in memory) and leaves the source empty (what every
// loader's closePackage ends with).
void close_package_source(PackageSource& pkg);

PackageLoader& package_loader(ServoState& st);

// ---- driver containers and co-processor firmware ----

// "SOEX" container: tag, a word not used, the record count (at most 8), then 16-byte records
// {kind, version, size, offset}.
struct SoexRecord {
  static constexpr size_t kSize = 16;
  uint32_t kind = 0;
  uint32_t version = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};
static_assert(4 * 4 == SoexRecord::kSize);
inline constexpr size_t kSoexHead = 12;
inline constexpr uint32_t kSoexMaxRecords = 8;
enum SoexKind : uint32_t {
  kSoexDriver = 17,
  kSoexMpi = 18,
  kSoexPixrelay = 19,
  kSoexCanopen = 20,
  kSoexKelm = 21
};

struct SoexFile {
  std::vector<SoexRecord> records;
};
// The container's records; nullopt when the tag is not there, the count is above 8 or a record does
// not lie inside the bytes.
std::optional<SoexFile> parse_soex(std::span<const uint8_t> bytes);
// Records by ascending kind (stable): the driver itself first.
void SortFiles(std::vector<SoexRecord>& records);
// The file a record is written to ("" for a kind without one); the driver goes beside the container
// as its name + ".bak".
std::string soex_member_name(uint32_t kind, const std::string& container);
bool is_firmware_kind(uint32_t kind);
// Models whose drivers flash their co-processor.
bool updates_firmware(int model);

// zq_fup_getversion of the plug-in (working directory), in a child: the version, 0 when it does not
// load, has no entry, crashes or does not answer within st.fup_version_timeout_ms.
uint32_t GetFirmVersion(const ServoState& st, const std::string& name);
// zq_fup_mainprocess likewise (st.fup_update_timeout_ms): 1 when it returned 0, else 0.
int UpgradeFirm(const ServoState& st, const std::string& name);

// One driver file: a plain plug-in has its firmware version recorded in FirmVers; a container is
// unpacked (firmware updated where the model does) and replaced by its driver. 0 done, negative
// when it failed.
int ParseOneExSoFile(ServoState& st, const std::string& name);
// Every "drv_p"/"sim_drv_p" file numbered up to 255: 1 when all were processed, 0 when one failed.
int ParseExSoFiles(ServoState& st);

}  // namespace servo
