// What the main loop asks of the package side before a launch: whether the installed gui is new
// enough, the project data version in the EEPROM, the driver containers, and loading one project out
// of a package (MAIN_LDPRJ).
#pragma once

#include "servo/servo_state.h"

namespace servo {

// 1 on models 90-109 whose installed gui (EEPROM 4) is older than 2000, else 0.
int CheckGuiVersion(const ServoState& st);

// Stores HMI0.hmi's format version + 100 as the project data version (EEPROM 10) when it differs:
// 1 stored or already equal, 0 without a project or when the store failed.
int SetUserDatVersion(ServoState& st);

// The driver containers of the working directory: 1 when every "drv_p"/"sim_drv_p" file numbered up
// to 255 could be processed, 0 when one is a "SOEX" container, whose unpacking comes with the
// package loader.
int ParseExSoFiles(const ServoState& st);

// Loads project hmi_no out of the package pkg_fd (Part of the package loader): 0 success, a negative
// code otherwise. closePackage ends what the load needed of the package.
class PackageLoader {
 public:
  virtual ~PackageLoader() = default;
  virtual int LoadPrj(ServoState& st, int pkg_fd, int hmi_no) = 0;
  virtual void closePackage(ServoState& st, int pkg_fd) = 0;
};

// Until the package loader is built: every load fails as a bad table (-3), and a package file is
// closed.
class NoPackageLoader : public PackageLoader {
 public:
  int LoadPrj(ServoState& st, int pkg_fd, int hmi_no) override;
  void closePackage(ServoState& st, int pkg_fd) override;
};

PackageLoader& package_loader(ServoState& st);

}  // namespace servo
