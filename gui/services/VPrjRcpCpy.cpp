#include "gui/services/VPrjRcpCpy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gui/base/VFolderShare.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VPrjCpy.h"
#include "gui/services/VUsbMem.h"
#include "platform/board.h"

// The static worker publishes its state here and not through a this pointer, so the poll has to
// watch this object.
VPrjRcpCpy FileCpyObj;

namespace {

constexpr int kTextBytes = 64;  // LW 9300 and LW 9332: 32 words each
constexpr int kMaxPath = VCpyParam::kPathSize - 1;

const char* extensionOf(int command) {
  if (command == VCpyParam::kStoreProject) return ".pkg";
  if (command == VCpyParam::kStoreRecipes) return ".rcp";
  return nullptr;
}

// The path with its extension as check() makes it.
std::string completed(const std::string& path, int command) {
  const char* ext = extensionOf(command);
  // The search covers the whole path, not just its end: for command 2 "a" becomes "a.pkg", while
  // "a.pkg.old" stays as it is.
  if (ext == nullptr || path.find(ext) != std::string::npos) return path;
  return path + ext;
}

int copyMove(const VCpyParam& job) {
  const std::string src(job.path, strnlen(job.path, sizeof job.path));
  const std::string dest(job.dest, strnlen(job.dest, sizeof job.dest));
  if (checkDiskPath(src) == 0 || checkDiskPath(dest) == 0) return -1;
  std::vector<std::string> argv;
  switch (job.operation) {
    case VCpyParam::kCopyFile:
      argv = {"cp", "-f", src, dest};
      break;
    case VCpyParam::kCopyFolder:
      argv = {"cp", "-rf", src, dest};
      break;
    case VCpyParam::kMoveFile:
    case VCpyParam::kMoveFolder:
      argv = {"mv", "-f", src, dest};
      break;
    default:
      return -1;
  }
  const int rc = board::run(argv);
  // A positive result is turned negative, 1 into -1, because the worker takes only values below 0
  // as failure.
  return rc > 0 ? -rc : rc;
}

}  // namespace

std::string registerText(const char* bytes, size_t n) {
  std::string s(bytes, strnlen(bytes, n));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

int VCpyParam::init() {
  VLwObj& lw = VLwObj::Instance();
  *this = VCpyParam{};
  command = lw.readLwDat(sysreg::kLwBrowserFunction);
  project = lw.readLwDat(sysreg::kLwPackageProject);
  if (lw.readLBDat(sysreg::kLbCopyFromLw9300, 1) != 0) {
    char dir[kTextBytes] = {};
    lw.readCurUsbDir(dir);
    const std::string text = registerText(dir, sizeof dir);
    std::memset(VFolderShare::CurrentUsbDir, 0, sizeof VFolderShare::CurrentUsbDir);
    std::memcpy(VFolderShare::CurrentUsbDir, text.data(), text.size());
  }
  char name[kTextBytes] = {};
  lw.readCurUsbFile(name);
  const std::string folder(VFolderShare::CurrentUsbDir,
                           strnlen(VFolderShare::CurrentUsbDir, sizeof VFolderShare::CurrentUsbDir));
  const std::string file = registerText(name, sizeof name);
  const std::string joined = folder + file;
  std::memcpy(path, joined.data(), std::min(joined.size(), size_t(kMaxPath)));
  if (command < kLoadProject || command > kStoreRecipes) return 0;
  if (file.empty() || file.find('/') != std::string::npos || checkDiskPath(folder) == 0) return 0;
  const std::string full = completed(joined, command);
  return full.size() <= size_t(kMaxPath) && checkDiskPath(full) != 0 ? 1 : 0;
}

int VCpyParam::check() {
  int end = kMaxPath - 1;
  while (end >= 0 && (path[end] == ' ' || path[end] == '\0')) --end;
  // Zeroing everything behind the last kept character, at least byte 255, keeps the path
  // terminated even after the completed text is copied over it without its NUL.
  std::memset(path + end + 1, 0, sizeof path - size_t(end + 1));
  const std::string full = completed(path, command);
  if (full.size() > size_t(kMaxPath)) return 0;
  std::memcpy(path, full.data(), full.size());
  return 1;
}

int VPrjRcpCpy::exe() {
  int idle = kIdle;
  // Claimed before anything else: a second exe or a paste can no longer refill the job.
  if (!state_.compare_exchange_strong(idle, kStarted)) return 0;
  if (job_.init() == 0 || job_.check() == 0) {
    state_.store(kIdle);
    VSysMsg::trigErrorInfo(VSysMsg::kMsgInvalidFile);
    return -1;
  }
  // A worker that cannot start ends the job as failed, so the poll still sees an end; the call
  // returns 1 all the same.
  if (createSlotThread(kSlotFileCopy, FileCopyThread, &job_, 1) == 0) state_.store(kFailed);
  return 1;
}

int VPrjRcpCpy::exeCopyMove(const VCpyParam& job) {
  init();
  int idle = kIdle;
  if (!state_.compare_exchange_strong(idle, kStarted)) return 0;
  job_ = job;
  // Neither init nor check runs for this job; copyMove tests both paths and the operation itself.
  job_.command = VCpyParam::kCopyMove;
  if (createSlotThread(kSlotCpMvFiles, FileCopyThread, &job_, 1) == 0) state_.store(kFailed);
  return 1;
}

int VPrjRcpCpy::CopyFile(const VCpyParam& job) {
  switch (job.command) {
    case VCpyParam::kLoadProject:
      return LoadPrj(job.path, unsigned(job.project));
    case VCpyParam::kStoreProject:
      return StorePrj(job.path);
    case VCpyParam::kLoadRecipes:
      return LoadRcp(job.path);
    case VCpyParam::kStoreRecipes:
      return StoreRcp(job.path);
    case VCpyParam::kCopyMove:
      return copyMove(job);
    default:
      return -1;
  }
}

void* VPrjRcpCpy::FileCopyThread(void* arg) {
  const VCpyParam job = *static_cast<const VCpyParam*>(arg);
  VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyingFile);
  FileCpyObj.state_.store(kStarted);
  const int rc = CopyFile(job);
  // Withdrawn before the end is published: once the poll has seen it, it may reset the job and
  // start the next, whose message this worker must not take away.
  VSysMsg::clearErrorInfo(VSysMsg::kMsgCopyingFile);
  FileCpyObj.state_.store(rc < 0 ? kFailed : kDone);
  return nullptr;
}

// ---- recipe files ----

int StoreRcp(const char* path) {
  VPendingDiskFile out(path);
  if (out.fd() < 0) return -1;
  VCopyPiece piece;
  if (piece.get() == nullptr) return -1;
  int rc = 0;
  // Advances by the bytes actually read: after a full first piece the next read starts at 1024 +
  // 65536 = 66560. A read of 0 ends the image.
  for (int at = kRcpSramStart;;) {
    const int n = VInComObj::readSRAM(piece.get(), at, kPkgCopyPiece);
    if (n < 0) rc = -1;
    if (n <= 0) break;
    if (CpyMem2Pkg(piece.get(), size_t(n), out.fd()) != 0) {
      rc = -2;
      break;
    }
    at += n;
  }
  // The read behind the end raised it.
  VSysMsg::clearErrorInfo(VSysMsg::kMsgSramOverflow);
  // Returning without commit lets the destructor of out remove the temporary file.
  if (rc != 0) return rc;
  return out.commit();
}

int LoadRcp(const char* path) {
  std::string file;
  if (!VPendingDiskFile::accepts(path, &file)) return -1;
  // O_NONBLOCK keeps the open from hanging when the name is a FIFO without a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  VCopyPiece piece;
  // Without a buffer the loop is skipped, but fd is still closed below.
  int rc = piece.get() != nullptr ? 0 : -1;
  for (int at = kRcpSramStart; rc == 0;) {
    ssize_t n;
    do {
      n = ::read(fd, piece.get(), kPkgCopyPiece);
    } while (n < 0 && errno == EINTR);
    if (n < 0) rc = -1;
    if (n <= 0) break;
    const int w = VInComObj::writeSRAM(piece.get(), at, int(n));
    if (w < 0) rc = -1;
    // The SRAM ends here: the rest of the file is dropped.
    if (w < n) break;
    at += w;
  }
  VSysMsg::clearErrorInfo(VSysMsg::kMsgSramOverflow);
  ::close(fd);
  return rc;
}
