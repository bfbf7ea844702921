// A package that gui stores of its running project is one the launcher's loader takes: stored
// here, then loaded into an emptied working directory as another panel would, member for member.
#include <unistd.h>

#include <thread>

#include "servo/package.h"
#include "tests/gui_package/package_board.h"

namespace package_test {
namespace {

class StoredThenLoaded : public PackageBoard {};

TEST_F(StoredThenLoaded, APackageStoredOnOnePanelLoadsIntoAnother) {
  workFiles();
  request(VCpyParam::kStoreProject);
  browserTexts("/disk/usb1/", "line3");
  ASSERT_GT(lw().setLBDat(sysreg::kLbCopyFromLw9300, 1), 0);
  EXPECT_EQ(FileCpyObj.exe(), 1);
  for (int i = 0; i < 2000 && !FileCpyObj.isEnd(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(FileCpyObj.state(), VPrjRcpCpy::kDone);
  const Bytes pkg = bytesOf("media/sda1/line3.pkg");
  ASSERT_FALSE(pkg.empty());

  // The other panel: none of these files, an older project of its own.
  std::map<std::string, Bytes> original;
  for (const auto& e : fs::directory_iterator(at("work"))) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    original[name == "servo" ? "servo.bak" : name] = bytesOf("work/" + name);
    fs::remove(e.path());
  }
  putBytes("work/HMI0.hmi", pattern(10, 9));

  servo::ServoState st;
  st.ops.sleep_us = [](uint64_t) {};
  auto m = std::make_shared<servo::MemFile>();
  m->data.reset(new uint8_t[pkg.size()]);
  std::copy(pkg.begin(), pkg.end(), m->data.get());
  m->size = pkg.size();
  servo::PkgLoader loader;
  ASSERT_EQ(loader.LoadPrj(st, servo::PackageSource::memory(m), 0), 0);
  for (const auto& [name, bytes] : original) EXPECT_EQ(bytesOf("work/" + name), bytes) << name;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(at("work"))) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, original.size());
}

}  // namespace
}  // namespace package_test
