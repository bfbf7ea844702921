/*
 * Finds, mounts and clears the media a project can sit on, and opens the project files from them
 * or from the working directory. The load target in SRAM picks the medium: MountFs and OpenHmiFile
 * both read it afresh and turn targets 1 to 3 into an index of DirName_UsbLocals. The setup
 * projects take another path, where idmap gives the file name for a model, and DelOtherHmiFiles
 * uses the same lookup to decide which listed file survives.
 */
#include "servo/storage.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/board.h"
#include "platform/storage.h"
#include "servo/board_io.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr const char* kDevUsb1 = "/dev/sda1";
constexpr const char* kDevUsb2 = "/dev/sdb1";

// Removes the tree at `p` (a host path) on file system `dev`: links are removed, not followed, and a
// folder of another file system (something still mounted) is left alone.
void remove_tree(const std::string& p, dev_t dev) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(p.c_str());
    return;
  }
  // Tested before the folder is listed, so nothing below a foreign mount is touched. The parent's
  // rmdir then fails because this folder is still in it.
  if (st.st_dev != dev) {
    console("%s is still mounted, left in place\n", p.c_str());
    return;
  }
  // Listed through std::filesystem: a 32-bit readdir fails on 64-bit directory offsets.
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list instead of an exception. Names are
  // collected first so that nothing is deleted while the listing is still running.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(p, ec))
    names.push_back(e.path().filename().string());
  for (const std::string& n : names) remove_tree(p + "/" + n, dev);
  ::rmdir(p.c_str());
}

}  // namespace

const std::array<const char*, 3> DirName_UsbLocals = {"/disk/sd", "/disk/usb1", "/disk/usb2"};

int load_target() { return read_sram_u16(SramMap::kProjectMedium); }

int testMass(std::string* sd_device) {
  board::MassStorage m = board::test_mass();
  if (sd_device != nullptr) *sd_device = m.sd_device;
  return m.mask;
}

void RmvExDirs() {
  const std::string disk = board::path("/disk");
  struct stat top {};
  // The device number of /disk is the reference for remove_tree: a medium whose unmount failed
  // shows a different one and keeps its files. Without /disk there is no reference, and nothing is
  // removed.
  const bool have_disk = ::stat(disk.c_str(), &top) == 0;
  for (const char* point : DirName_UsbLocals) {
    board::umount(point);
    if (have_disk) remove_tree(board::path(point), top.st_dev);
  }
}

int MountFs(const ServoState& st) {
  const int target = load_target();
  // No medium to mount counts as success here, whereas mount_medium answers 0 for the same
  // numbers.
  if (target < 1 || target > 3) return 1;
  return mount_medium(st, target);
}

int mount_medium(const ServoState& st, int target) {
  if (target < 1 || target > 3) return 0;
  std::string sd;
  const int mask = testMass(&sd);
  // Target n is bit n-1: with mask 5, targets 1 and 3 are present and target 2 is refused.
  if (!(mask & (1 << (target - 1)))) return 0;
  const char* device = target == 1 ? sd.c_str() : (target == 2 ? kDevUsb1 : kDevUsb2);
  const char* point = DirName_UsbLocals[size_t(target - 1)];
  // A folder needs its search bit: 0700, not 0600.
  ::mkdir(board::path(point).c_str(), 0700);
  // Models 110 to 229 mount with ordinary write caching; on the others each write goes through to
  // the medium before it returns.
  const unsigned long flags = (st.model >= 110 && st.model <= 229) ? 0 : MS_SYNCHRONOUS;
  if (board::mount(device, point, "vfat", flags, "iocharset=cp936") == 0) return 1;
  // Must come straight after the failed mount, before another call can change errno.
  if (errno == EBUSY) return 1;  // mounted already
  if (board::mount(device, point, "vfat", flags | MS_RDONLY, "iocharset=cp936") == 0) return 1;
  console("mount %s on %s failed\n", device, point);
  board::umount(point);
  ::rmdir(board::path(point).c_str());
  return 0;
}

int OpenHmiFile() {
  const int target = load_target();
  // A missing or unusable file on the medium is no failure yet: control falls through to the
  // working directory, as it does at once for target 0.
  if (target >= 1 && target <= 3) {
    const std::string p =
        board::path(std::string(DirName_UsbLocals[size_t(target - 1)]) + "/" + kProjectName);
    int fd = open_project_file(p.c_str());
    if (fd >= 0) return fd;
  }
  return open_project_file(kProjectName);
}

// An empty text counts as new; the test for it also keeps back() from being called on an empty
// string.
int IsNewIdmap(const IdmapReader& r) { return (r.text().empty() || r.text().back() != '*') ? 1 : 0; }

std::string setup_project_name(int model) {
  int fd = ::open(kIdmapName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kSetupProjectName;
  IdmapReader r(idmap::ReadIdmap(fd));
  ::close(fd);
  std::string name;
  if (!idmap::FindModelEntry(r, model, &name)) return kSetupProjectName;
  if (name.size() > kSetupNameMax) name.resize(kSetupNameMax);
  return name;
}

int open_setup_project(int model) {
  std::error_code ec;
  const std::string work = std::filesystem::current_path(ec).string();
  if (ec) return -1;
  auto p = board::join_inside(work, setup_project_name(model));
  if (!p) return -1;
  return open_project_file(p->c_str());
}

void DelOtherHmiFiles(int model) {
  // O_APPEND puts the mark at the end of the file wherever reading left the position.
  int fd = ::open(kIdmapName, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  IdmapReader r(idmap::ReadIdmap(fd));
  if (!IsNewIdmap(r)) {
    ::close(fd);
    return;
  }
  const char mark = '*';
  // The mark is written before anything is deleted, so a clean-up that is cut short is not
  // repeated at the next start. The search below still works on the text read before the mark.
  if (::write(fd, &mark, 1) != 1) console("idmap: cannot mark as handled\n");
  ::close(fd);

  std::string keep;
  if (!idmap::FindModelEntry(r, model, &keep)) return;
  // The names are downloaded data: only a bare name of the working directory is ever deleted, and
  // none when it is unclear which project stays.
  if (!IsBareSetupName(keep)) return;
  // The model lookup has moved the reader on, and the listing has to start from the first entry.
  r.rewind();
  std::string name;
  while (FindSetupName(r, &name) >= 0) {
    if (name == keep) continue;
    if (!IsBareSetupName(name)) {
      console("idmap: %s skipped\n", name.c_str());
      continue;
    }
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is unlinked like a file while a real
    // folder is passed over.
    if (::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlink(name.c_str()) == 0) console("delete %s\n", name.c_str());
  }
}

}  // namespace servo
