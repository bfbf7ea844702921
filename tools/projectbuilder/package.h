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

struct Package {
  std::vector<PackageProject> projects;
  // The program block; none when unset.
  std::optional<std::vector<PackageProgram>> programs;
  uint32_t programVersion = pkg::kPkgVer;

  // The whole file; nullopt when it would not fit 32-bit offsets.
  std::optional<std::vector<uint8_t>> build() const;
};

}  // namespace project_builder
