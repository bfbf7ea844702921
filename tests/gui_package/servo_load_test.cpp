// The load request of gui against the real launcher: servo's own answer to command 102 on the
// FIFOs, for a package on a mounted disk and for one that is not there.
#include <sys/stat.h>

#include "gui/base/VGlobInfo.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VPrjCpy.h"
#include "platform/storage.h"
#include "shared/fifo_msg.h"
#include "tests/servo_link/link_fixture.h"
#include "tools/projectbuilder/package.h"

namespace package_test {
namespace {

using namespace servo_link_test;

class ServoLoad : public ServoLink {
 protected:
  void SetUp() override {
    makeBoard(100);
    if (HasFatalFailure()) return;
    eeHwInfo = HwInfoBlock{};
    ASSERT_EQ(VInComObj::loadEeHwInfo(), 1);
    ASSERT_TRUE(FifoMsg::usedByModel(panelModel()));
    writeFile("proc/partitions", "major minor  #blocks  name\n   8        1    1000000 sda1\n");
    fs::create_directories(board_.path("media/sda1"));
    startServo();
    if (HasFatalFailure()) return;
    // Mounted once servo has given its storage its clean start.
    fs::create_directories(board_.path("disk/usb1"));
    ASSERT_EQ(board::mount("/dev/sda1", "/disk/usb1", "vfat", 0, ""), 0);
  }
};

TEST_F(ServoLoad, ServoAcceptsAPackageOnTheDiskAndRefusesAMissingOne) {
  project_builder::Package pkg;
  pkg.projects.resize(1);
  const auto bytes = pkg.build();
  ASSERT_TRUE(bytes);
  writeFile("media/sda1/line3.pkg", std::string(bytes->begin(), bytes->end()));

  EXPECT_EQ(LoadPrj("/disk/usb1/missing.pkg", 0), -1);
  EXPECT_EQ(console().find("enter ldprj mode"), std::string::npos) << console();

  EXPECT_EQ(LoadPrj("/disk/usb1/line3.pkg", 0), 0);
  EXPECT_TRUE(consoleHas("enter ldprj mode", 10s)) << console();
}

}  // namespace
}  // namespace package_test
