// The poll's steps of the copy job and the file browser, the status messages, watched words, the
// screen's alpha and flip, the video standard, board I/O, the accounts, disk clearing and the
// message mask.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VLinuxPlatform.h"
#include "gui/base/VMsg.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"
#include "gui/media/VideoDecoder.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VPollTargets.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VClrLogInf.h"
#include "gui/services/VPrjRcpCpy.h"
#include "gui/services/VUsbMem.h"

namespace {

// The source that a copy or a cut remembered for the next paste.
enum SourceKind { kNoSource = 0, kSourceFile = 1, kSourceFolder = 2 };
// These are the values of the file command register itself; CpMvFiles compares the word with them
// directly.
enum FileCommand { kCopy = 1, kCut = 2, kPaste = 3 };
// The three variables change together: kNoSource goes with mode 0 and an empty path. They outlive
// the turn, because the paste usually arrives many turns after the copy or cut.
SourceKind srcKind = kNoSource;
int srcMode = 0;  // kCopy or kCut
std::string srcPath;

constexpr int kBrowserTextBytes = 64;  // LW 9300 and LW 9332: 32 words each

// The buffer's size goes along with it, because a text that fills all 32 words leaves no room for
// a terminating zero.
std::string browserFolder(const VLwObj& lw) {
  char buf[kBrowserTextBytes] = {};
  lw.readCurUsbDir(buf);
  return registerText(buf, sizeof buf);
}

std::string browserFile(const VLwObj& lw) {
  char buf[kBrowserTextBytes] = {};
  lw.readCurUsbFile(buf);
  return registerText(buf, sizeof buf);
}

// Follows a level: calling it in each turn with the current condition both raises the message and
// takes it away again.
void raiseIf(int msg, bool raise) {
  if (raise)
    VSysMsg::trigErrorInfo(msg);
  else
    VSysMsg::clearErrorInfo(msg);
}

// A status bit written only when it differs.
void showLevel(VLwObj& lw, int lb, int level) {
  // A negative level counts as no reading and leaves the status bit as it was.
  if (level < 0 || lw.readLBDat(lb, 1) == level) return;
  const uint8_t v = uint8_t(level);
  lw.writeLBDat(lb, &v, 1);
}

// A switch driving a board output: acts when it differs from the level last driven.
void driveOutput(const VLwObj& lw, int lb, int line, int* last) {
  const int v = lw.readLBDat(lb, 1);
  if (v == *last) return;
  if (v != 0)
    set_gpio(line);
  else
    clr_gpio(line);
  *last = v;
}

}  // namespace

void VLwObj::forgetCopySource() {
  srcKind = kNoSource;
  srcMode = 0;
  srcPath.clear();
}

// Spreads a copy job over many turns. The request bit starts it and ends the step; later turns
// return early until the job reports its end, and that turn shows the failure message or closes
// the file browser.
void VLwObj::disposeCopyJob() {
  if (readLBDat(sysreg::kLbCopyJob, 1) != 0) {
    FileCpyObj.exe();
    clrLBDat(sysreg::kLbCopyJob, 1);
    return;
  }
  if (!FileCpyObj.isEnd()) {
    // A load of the project gets the copy thread's time.
    if (FileCpyObj.isStart() && readLwDat(sysreg::kLwBrowserFunction) == VCpyParam::kLoadProject)
      ::usleep(10000);
    return;
  }
  if (FileCpyObj.state() == VPrjRcpCpy::kFailed) {
    VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyFailed);
  } else if (pollTargets.closeFileBrowser != nullptr) {
    pollTargets.closeFileBrowser();
  }
  // Must come after state() was looked at, since this makes the job object ready for the next
  // request.
  FileCpyObj.init();
}

void VLwObj::disposeFileBrws() {
  const int v = readLBDat(sysreg::kLbFolderTree, 1);
  if (v == pollState.fileBrws) return;
  pollState.fileBrws = v;
  // Only a browser that was really reopened loses its folder and file texts; with a result of 0
  // the user's choice stays.
  if (pollTargets.reopenFileBrowser == nullptr || pollTargets.reopenFileBrowser(v) == 0) return;
  const char none[kBrowserTextBytes] = {};
  writeCurUsbDir(none);
  writeCurUsbFile(none);
}

// Carries out one file command and resets the register to 0. Returns 1 for a copy, cut or paste,
// even one that had nothing to work on, and 0 when idle, busy or given another value.
int VLwObj::CpMvFiles() {
  // While a job runs the command word is left in place, so it is taken up after the job instead of
  // being lost.
  if (FileCpyObj.isStart()) return 0;
  const int cmd = readLwDat(sysreg::kLwFileCommand);
  if (cmd <= 0) return 0;
  int acted = 0;
  const std::string folder = browserFolder(*this);
  if (cmd == kCopy || cmd == kCut) {
    const std::string file = browserFile(*this);
    // Without a folder the source remembered earlier stays valid. An empty file name means that
    // the folder itself is the source.
    if (!folder.empty()) {
      if (file.empty()) {
        srcKind = kSourceFolder;
        srcPath = folder;
      } else {
        srcKind = kSourceFile;
        // Joins with exactly one added slash at most: "/disk/a/" and "/disk/a" with file "b" both
        // give "/disk/a/b".
        srcPath = folder.back() == '/' ? folder + file : folder + "/" + file;
      }
      srcMode = cmd;
    }
    acted = 1;
  } else if (cmd == kPaste) {
    // A paste without a target folder or a remembered source is used up without a message.
    if (!folder.empty() && srcKind != kNoSource) {
      // The paths come from the registers: both must be disk paths, never the disks' root.
      if (folder == "/disk/" || checkDiskPath(srcPath) == 0 || checkDiskPath(folder) == 0 ||
          srcPath.size() >= size_t(VCpyParam::kPathSize) || folder.size() >= size_t(VCpyParam::kPathSize)) {
        VSysMsg::trigErrorInfo(VSysMsg::kMsgInvalidFile);
      } else {
        VCpyParam job;
        job.command = VCpyParam::kCopyMove;
        const bool move = srcMode == kCut;
        if (srcKind == kSourceFile)
          job.operation = move ? VCpyParam::kMoveFile : VCpyParam::kCopyFile;
        else
          job.operation = move ? VCpyParam::kMoveFolder : VCpyParam::kCopyFolder;
        // Copies the characters without a terminator; the size check above keeps both paths
        // shorter than kPathSize.
        std::memcpy(job.path, srcPath.data(), srcPath.size());
        std::memcpy(job.dest, folder.data(), folder.size());
        FileCpyObj.exeCopyMove(job);
        // A cut source can be pasted once, so it is forgotten as soon as the job is handed over. A
        // copied one stays for further pastes.
        if (move) {
          srcKind = kNoSource;
          srcMode = 0;
          srcPath.clear();
        }
      }
    }
    acted = 1;
  }
  const int16_t zero = 0;
  writeLwDat(sysreg::kLwFileCommand, &zero);
  return acted;
}

void VLwObj::disposeStatusMsgs() {
  raiseIf(VSysMsg::kMsgProfibusError, readLwDat(sysreg::kLwProfibus) != 0);
  const int pix = readLwDat(sysreg::kLwPixrelayStatus);
  // These codes count as normal and clear the message; another value, such as 3, raises it.
  const bool normal = pix == 0 || pix == 1 || pix == 2 || pix == 4 || pix == 5 || pix == 127;
  // The status of the sibling program shows as message 33 with the code behind it.
  raiseIf(VSysMsg::kMsgRtcDeviceError, !normal);
}

void VLwObj::disposeMemWdInf() {
  // A non-zero word here holds the next record back. Records wait in memWdInfList meanwhile, and
  // at most one leaves it per turn.
  if (readLwDat(sysreg::kLwWatchedNotify + 1) != 0) return;
  MemWordInf r;
  if (memWdInfList.take(&r) == 0) return;
  const uint16_t words[3] = {r.address, uint16_t(r.count), r.bit};
  writeMemWordInf(words);
}

void VLwObj::disposeMsg32() {
  if (readLBDat(sysreg::kLbRaiseMsg32, 1) == 0) return;
  VSysMsg::trigErrorInfo(VSysMsg::kMsgHistoryNoResponse);
  clrLBDat(sysreg::kLbRaiseMsg32, 1);
}

void VLwObj::disposeTxtAlpha() {
  // The bit is not cleared here, so textAlphaOn is called in every turn for as long as it is set.
  if (readLBDat(sysreg::kLbTextAlpha, 1) == 0) return;
  if (pollTargets.textAlphaOn != nullptr) pollTargets.textAlphaOn();
}

void VLwObj::disposeScrFlip() {
  if (pollTargets.screenFlipped == nullptr || pollTargets.setScreenFlip == nullptr) return;
  const int v = readLBDat(sysreg::kLbScreenTurn, 1);
  // Compared with the screen's actual state instead of a poll copy, so a flip made elsewhere is
  // also brought back in line with the bit.
  if (v == (pollTargets.screenFlipped() != 0 ? 1 : 0)) return;
  pollTargets.setScreenFlip(v);
}

void VLwObj::disposeVideoMode() {
  const int v = readLBDat(sysreg::kLbVideoStandard, 1);
  if (v == pollState.videoMode) return;
  pollState.videoMode = v;
  // A decoder that does not open is passed over: the panel may have no video input.
  setVideoTeleMode(v);
}

void VLwObj::disposeBoardIo() {
  const int model = panelModel();
  // On these two models no GPIO line is read or driven by this step.
  if (model == 112 || model == 113) return;
  showLevel(*this, sysreg::kLbGpioIn0, read_gpio(0));
  showLevel(*this, sysreg::kLbGpioIn57, read_gpio(57));
  driveOutput(*this, sysreg::kLbGpioOut54, 54, &pollState.gpio54);
  driveOutput(*this, sysreg::kLbGpioOut85, 85, &pollState.gpio85);
}

namespace {

// The messages of the account commands that report a result.
void reportAccount(int rc) {
  // A result other than these three raises no message.
  if (rc == VAuthUserInf::kDone)
    VSysMsg::trigErrorInfo(VSysMsg::kMsgOperationComplete);
  else if (rc == VAuthUserInf::kNoUser)
    VSysMsg::trigErrorInfo(VSysMsg::kMsgInvalidUserName);
  else if (rc == VAuthUserInf::kBadPassword)
    VSysMsg::trigErrorInfo(VSysMsg::kMsgPasswordError);
}

}  // namespace

void VLwObj::disposeAccounts() {
  // One read takes all five requests, bit 0 login to bit 4 password change. They run in that
  // order, so login and logout set together end with a logout, and each clears only its own bit.
  const int bits = readLBDat(sysreg::kLbLogin, 5);
  if (bits == 0) return;
  VAuthUserInf& users = VAuthUserInf::Instance();
  if (bits & 1) {
    const int rc = users.login();
    // A successful login is silent, whereas the three commands on the user list also report
    // success.
    if (rc != VAuthUserInf::kDone) reportAccount(rc);
    clrLBDat(sysreg::kLbLogin, 1);
  }
  if (bits & 2) {
    users.logout();
    clrLBDat(sysreg::kLbLogout, 1);
  }
  if (bits & 4) {
    reportAccount(users.addUser());
    clrLBDat(sysreg::kLbAddUser, 1);
  }
  if (bits & 8) {
    reportAccount(users.delUser());
    clrLBDat(sysreg::kLbDeleteUser, 1);
  }
  if (bits & 16) {
    reportAccount(users.chgPswd());
    clrLBDat(sysreg::kLbChangePassword, 1);
  }
}

void VLwObj::disposeClrDisk() {
  const int disks = readLBDat(sysreg::kLbClearDiskFirst, 3);
  if (disks == 0) return;
  // The disk mask travels in the pointer value itself, so nothing has to stay alive for the
  // thread: LBs 0 and 2 arrive as 5. The request bits are cleared right after the start, not when
  // the disks are done.
  createSlotThread(kSlotClrDisk, VClrLogInf::ClrDisk, reinterpret_cast<void*>(uintptr_t(disks)), 1);
  clrLBDat(sysreg::kLbClearDiskFirst, 3);
}

void VLwObj::disposeMsgMask() {
  uint16_t w[4] = {};
  if (readErrInfMask(w) == 0) return;
  // Two register words form one 32-bit mask, low word first: 1 and 1 give 0x00010001. Widening
  // before the shift keeps a high word of 0x8000 or more out of signed arithmetic.
  VSysMsg::maskCtrl[0].store(uint32_t(w[0]) | uint32_t(w[1]) << 16, std::memory_order_release);
  VSysMsg::maskCtrl[1].store(uint32_t(w[2]) | uint32_t(w[3]) << 16, std::memory_order_release);
}
