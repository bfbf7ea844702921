// The fixed text areas of the local words (entry texts, pinyin letters, file browser folder and
// file, capture title, user name) and the small fixed records beside them (external clock, message
// mask, project time, watched-word notification). Each is moved whole, so the addresses stay here.
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VSysRegs.h"

namespace {

constexpr int16_t kEntryTextWords = 16;
constexpr int16_t kPinyinWords = 16;
constexpr int16_t kBrowserWords = 32;  // folder and file name each
constexpr int16_t kTitleWords = 16;
constexpr int16_t kUserNameWords = 16;
constexpr int16_t kExtClockWords = 8;
constexpr int16_t kMsgMaskWords = 4;
constexpr int16_t kProjectTimeWords = 3;
constexpr int16_t kWatchedNotifyWords = 3;

}  // namespace

int VLwObj::storeInputContent(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwEntryText, kEntryTextWords), data);
}
int VLwObj::storeOldInputContent(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwPrevEntryText, kEntryTextWords), data);
}
int VLwObj::storeSpellContent(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwPinyinLetters, kPinyinWords), data);
}
int VLwObj::readCurUsbDir(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwUsbDir, kBrowserWords), buf);
}
int VLwObj::writeCurUsbDir(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwUsbDir, kBrowserWords), data);
}
int VLwObj::readCurUsbFile(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwUsbFile, kBrowserWords), buf);
}
int VLwObj::writeCurUsbFile(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwUsbFile, kBrowserWords), data);
}
int VLwObj::readScrFileTitle(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwCaptureTitle, kTitleWords), buf);
}
int VLwObj::readUserName(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwUserName, kUserNameWords), buf);
}
int VLwObj::readExRtcTm(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwExtClock, kExtClockWords), buf);
}
int VLwObj::readErrInfMask(void* buf) const {
  return readShareMem(ownLwAddr(sysreg::kLwMsgMask, kMsgMaskWords), buf);
}
int VLwObj::writePrjTime(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwProjectTime, kProjectTimeWords), data);
}
int VLwObj::writeMemWordInf(const void* data) {
  return writeShareMem(ownLwAddr(sysreg::kLwWatchedNotify, kWatchedNotifyWords), data);
}
