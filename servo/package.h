// What the main loop asks of the package side before a launch: whether the installed gui is new
// enough, the project data version in the EEPROM, the driver containers, and loading one project out
// of a package (MAIN_LDPRJ).
#pragma once

#include <string>

#include "servo/servo_state.h"

namespace servo {

// The number of a driver file name: its first run of decimal digits; -1 without one (or a huge one).
int driver_number(const std::string& name);

// 1 on models 90-109 whose installed gui (EEPROM 4) is older than 2000, else 0.
int CheckGuiVersion(const ServoState& st);

// Stores HMI0.hmi's format version + 100 as the project data version (EEPROM 10) when it differs:
// 1 stored or already equal, 0 without a project or when the store failed.
int SetUserDatVersion(ServoState& st);

// The driver containers of the working directory: 1 when every "drv_p"/"sim_drv_p" file numbered up
// to 255 could be processed, 0 when one is a "SOEX" container, whose unpacking comes with the
// package loader.
int ParseExSoFiles(const ServoState& st);

// Loads project hmi_no out of the package: 0 success, a negative code otherwise. closePackage ends
// what the load needed of the package and leaves the source closed.
class PackageLoader {
 public:
  virtual ~PackageLoader() = default;
  virtual int LoadPrj(ServoState& st, const PackageSource& pkg, int hmi_no) = 0;
  virtual void closePackage(ServoState& st, PackageSource& pkg) = 0;
};

// Until the package loader is built: every load fails as a bad table (-3).
class NoPackageLoader : public PackageLoader {
 public:
  int LoadPrj(ServoState& st, const PackageSource& pkg, int hmi_no) override;
  void closePackage(ServoState& st, PackageSource& pkg) override;
};

// Closes a package file (or drops a package in memory) and leaves the source empty (what every
// loader's closePackage ends with).
void close_package_source(PackageSource& pkg);

PackageLoader& package_loader(ServoState& st);

}  // namespace servo
