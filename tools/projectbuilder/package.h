// The builder's package writer: a package (".pkg") of any number of projects, with or without the
// program block, from file contents given in code, laid out as the panel's own writer lays out its
// one-project packages: the header and program block, the program data, then per project its
// description, head block, table, rows and file data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/hmi_package.h"

namespace project_builder {

struct PackageProject {
  struct Driver {
    uint32_t number = 0;
    uint32_t info = 0;  // the driver's information value, as the panel's writer records it
    std::vector<uint8_t> drv;
    std::optional<std::vector<uint8_t>> sim;
  };
  struct Numbered {
    uint16_t number = 0;
    std::vector<uint8_t> data;
  };
  std::string description;
  std::array<uint8_t, 2> sramHead{};
  std::vector<uint8_t> hmi;
  std::vector<Driver> drivers;
  std::vector<Numbered> macros;
  std::vector<uint8_t> lpt;
  std::vector<uint8_t> uncompile;
  std::vector<Numbered> fonts;
  std::vector<uint8_t> freetype;  // empty: none
};

struct PackageProgram {
  uint32_t kind = PkgExtRecord::kGui;
  uint32_t version = 0;
  std::vector<uint8_t> data;
};

// One project with its files, read from files named as the panel names them: `project` is the
// project file (installed as HMI0.hmi whatever its name), each of `files` is taken by its own
// name: drv_pN.so, sim_drv_pN.so (beside its drv_pN.so), macro_N.so, font_N.ttf, lpt_drv.so,
// uncompile, libfreetype.so. Drivers carry the information value 0 (no plug-in is run to ask it).
// nullopt, with the reason in *error, for a file that cannot be read, a name the panel does not
// know or that comes twice, and a simulation driver without its driver.
std::optional<PackageProject> packageProjectFromFiles(const std::string& project,
                                                      const std::vector<std::string>& files,
                                                      std::string* error);

struct Package {
  std::vector<PackageProject> projects;
  // The program block; none when unset.
  std::optional<std::vector<PackageProgram>> programs;
  uint32_t programVersion = pkg::kPkgVer;

  // The whole file; nullopt when it would not fit 32-bit offsets.
  std::optional<std::vector<uint8_t>> build() const;
};

}  // namespace project_builder

namespace project_builder {

// Damaged forms of a built package, for the reader's refusals. Each keeps the rest of the file as
// it was.
enum class PackageDamage {
  kProjectCountTooLarge,  // the count claims more entries than the file holds
  kTableOffsetPastEnd,    // project 0's head points behind the end
  kDriverCountTooLarge,   // project 0's driver rows run past the end
  kMacroRowsPastEnd,      // project 0's macro rows begin behind the end
  kMemberPastEnd,         // project 0's HMI0.hmi offset plus size passes the end
  kProgramPastEnd,        // the first program record's data passes the end
  kProgramCountTooLarge,  // the program block claims more records than the file holds
  kCutShort,              // the last byte of the file is gone
};
// nullopt when the package does not have what the damage needs (a project, a program block).
std::optional<std::vector<uint8_t>> damagePackage(std::vector<uint8_t> pkg, PackageDamage d);

// A driver container ("SOEX"): records {kind, version, size, offset} behind a 12-byte head, the
// members' bytes behind the records in order.
struct SoexMember {
  uint32_t kind = 17;  // 17 the driver, 18 mpi.bin, 19 pixrelay, 20 canopen.bin, 21 kelm.bin
  uint32_t version = 0;
  std::vector<uint8_t> data;
};
std::vector<uint8_t> buildSoex(const std::vector<SoexMember>& members);
// Damaged forms of a container.
enum class SoexDamage {
  kCountTooLarge,   // 9 records claimed (the members as built)
  kRecordsPastEnd,  // a count whose records run past the end
  kOffsetPastEnd,   // the first record's offset behind the end
  kMemberCutShort,  // the last member's last byte is gone
};
std::vector<uint8_t> damageSoex(std::vector<uint8_t> soex, SoexDamage d);

}  // namespace project_builder
