/*
 * Turns the name and password entered in the LW registers into logins and account changes. init
 * has to run first: it fills items_ from the project file and VUserFile and sets itemSlots_, which
 * bounds the searches. login copies the matching slot into logged_, and rights checks and log
 * lines work from that copy instead of the slot. Adding, deleting or changing a password edits the
 * upper 32 slots and writes them out through storeInf. The tick drives checkLogTm through
 * tickSteps, while recOper hands finished lines to operCsvList.
 */
#include "gui/services/VAuthUserInf.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VTimer.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VRecOper.h"
#include "gui/services/VUserFile.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"

namespace {

constexpr size_t kName = VUserItem::kNameSize;
constexpr unsigned short kTab = '\t';

uint32_t read2Lw(int addr) { return static_cast<uint32_t>(VLwObj::Instance().read2LwDat(addr)); }

void write2Lw(int addr, uint32_t v) {
  uint8_t b[4];
  byteio::put_u32le(b, v);
  VLwObj::Instance().write2LwDat(addr, b);
}

// Item i of the project file at `offset`; an item the file does not hold in full is empty.
VUserItem readProjectItem(unsigned offset) {
  uint8_t b[VUserItem::kSize] = {};
  if (pfile == nullptr || offset == 0) return VUserItem{};
  if (std::fseek(pfile, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(b, 1, sizeof b, pfile) != sizeof b) {
    // pfile is shared, so the end-of-file or error mark of a failed read must not stay behind for
    // its next reader.
    std::clearerr(pfile);
    return VUserItem{};
  }
  return VUserItem::decode(b);
}

}  // namespace

namespace {

// The main loop's per-tick gate logs an idle operator out.
const bool checkedOnTheTick = [] {
  tickSteps.logout = [] { VAuthUserInf::Instance().checkLogTm(); };
  return true;
}();

}  // namespace

VAuthUserInf& VAuthUserInf::Instance() {
  static VAuthUserInf obj;
  return obj;
}

void VAuthUserInf::reset() {
  curUser_ = kNobody;
  itemSlots_ = 0;
  for (VUserItem& u : items_) u = VUserItem{};
  logTm_ = -1;
  users_ = 0;
  logged_ = VUserItem{};
}

void VAuthUserInf::connectSettingsHooks() {
  settingsHooks.initUsers = [](const unsigned* offsets, unsigned count) { Instance().init(offsets, count); };
  settingsHooks.clearRunTimeUsers = [] { VUserFile::Instance().clearInf(); };
}

void VAuthUserInf::init(const unsigned* offsets, unsigned count) {
  // A new project: whoever was logged in is gone with the old accounts.
  if (curUser_ != kNobody) write2Lw(sysreg::kLwUserRights, 0);
  // reset leaves the registers alone, so the rights word is cleared above, while curUser_ still
  // tells whether somebody was logged in. With itemSlots_ now 0, the early return below leaves no
  // account to be found.
  reset();
  // A count of 65 is refused outright, while 40 passes here and is cut to 32 below.
  if (count > static_cast<unsigned>(kSlots) || glob_start_area.formatVersion() < kMinFormatVersion) return;
  // The slots from 32 on are the run-time users'; the project cannot fill them.
  const unsigned n = count < static_cast<unsigned>(kProjectSlots) ? count : kProjectSlots;
  if (n > 0 && offsets != nullptr) {
    // readProjectItem moves the position of the shared file, so it is saved here and put back
    // after the loop.
    const long pos = pfile != nullptr ? std::ftell(pfile) : -1;
    for (unsigned i = 0; i < n; ++i) {
      // Slot i belongs to offset i: an unreadable item leaves a gap and does not shift the later
      // ones.
      items_[i] = readProjectItem(offsets[i]);
      if (items_[i].valid()) ++users_;
    }
    if (pos >= 0) std::fseek(pfile, pos, SEEK_SET);
  }
  users_ += VUserFile::Instance().loadInf(items_ + kRunTimeFirst);
  itemSlots_ = kSlots;
}

void VAuthUserInf::readName(uint8_t (&name)[kName]) {
  std::memset(name, 0, sizeof name);
  VLwObj::Instance().readUserName(name);
  // Blanks at the end, also in front of a zero padding, are no part of the name.
  for (size_t i = kName; i-- > 0 && (name[i] == ' ' || name[i] == 0);) name[i] = 0;
}

// Compares the full name field, which is why readName pads with zeros. The lowest matching slot
// wins, and before init has finished the result is -1.
int VAuthUserInf::findUser(const uint8_t* name, int first, int last) const {
  for (int i = first; i <= last && i < itemSlots_; ++i) {
    if (items_[i].valid() && std::memcmp(items_[i].name.data(), name, kName) == 0) return i;
  }
  return -1;
}

void VAuthUserInf::clearPassword() { write2Lw(sysreg::kLwUserPassword, 0); }
void VAuthUserInf::clearConfirmation() { write2Lw(sysreg::kLwPasswordConfirm, 0); }

int VAuthUserInf::login() {
  uint8_t name[kName];
  readName(name);
  const int slot = findUser(name, 0, kSlots - 1);
  int result = kNoUser;
  if (slot >= 0) {
    result = kBadPassword;
    if (items_[slot].password == read2Lw(sysreg::kLwUserPassword)) {
      // Must come before the new user is set: it logs the old user out under the old name and then
      // wipes curUser_, logged_, the countdown and the rights word. A failed attempt never gets
      // here, so the present login survives it.
      logout();
      curUser_ = slot;
      logged_ = items_[slot];
      // 5 minutes give 3000 ticks; 0 minutes give 0, which checkLogTm never counts.
      logTm_ = static_cast<int64_t>(logged_.logoutMinutes) * kTicksPerMinute;
      write2Lw(sysreg::kLwUserRights, logged_.rights);
      recOperText("Log in");
      result = kDone;
    }
  }
  clearPassword();
  return result;
}

void VAuthUserInf::logout() {
  // The line is queued first because recOper takes the name from curUser_ and logged_, both
  // cleared below.
  if (curUser_ != kNobody && logged_.valid()) recOperText("Log out");
  logTm_ = -1;
  curUser_ = kNobody;
  logged_ = VUserItem{};
  write2Lw(sysreg::kLwUserRights, 0);
}

void VAuthUserInf::checkLogTm() {
  // Counting only while above 0 leaves -1 (none) and 0 minutes alone for ever.
  if (logTm_ > 0 && --logTm_ == 0) logout();
}

void VAuthUserInf::loadLogTm() {
  if (curUser_ != kNobody && logged_.logoutMinutes > 0)
    logTm_ = static_cast<int64_t>(logged_.logoutMinutes) * kTicksPerMinute;
}

int VAuthUserInf::addUser() {
  const uint32_t password = read2Lw(sysreg::kLwUserPassword);
  int result = kBadPassword;
  if (password == read2Lw(sysreg::kLwPasswordConfirm)) {
    uint8_t name[kName];
    readName(name);
    result = kNoUser;
    // Searches project and run-time slots alike, so a new user cannot take the name of a project
    // account.
    if (findUser(name, 0, kSlots - 1) < 0) {
      // The first free run-time slot; the slot of a logged-in user who deleted itself stays its
      // own until it logs out. Without slots (no project accounts) there is no room either.
      int slot = -1;
      for (int i = kRunTimeFirst; i < itemSlots_ && slot < 0; ++i) {
        if (!items_[i].valid() && i != curUser_) slot = i;
      }
      result = kNoRoom;
      if (slot >= 0) {
        VUserItem& u = items_[slot];
        std::memcpy(u.name.data(), name, kName);
        u.password = password;
        u.rights = read2Lw(sysreg::kLwNewUserRights);
        u.logoutMinutes = read2Lw(sysreg::kLwNewUserLogout);
        u.flags = VUserItem::kFlagValid;
        storeInf();
        ++users_;
        recOperText("Add userinfo");
        result = kDone;
      }
    }
  }
  clearPassword();
  clearConfirmation();
  return result;
}

int VAuthUserInf::delUser() {
  uint8_t name[kName];
  readName(name);
  // The search starts at the run-time slots, so naming a project account yields kNoUser and it
  // cannot be deleted here.
  const int slot = findUser(name, kRunTimeFirst, kSlots - 1);
  int result = kNoUser;
  if (slot >= 0) {
    result = kBadPassword;
    if (items_[slot].password == read2Lw(sysreg::kLwUserPassword)) {
      items_[slot] = VUserItem{};
      storeInf();
      --users_;
      recOperText("Delete userinfo");
      result = kDone;
    }
  }
  clearPassword();
  return result;
}

int VAuthUserInf::chgPswd() {
  const uint32_t password = read2Lw(sysreg::kLwUserPassword);
  int result = kBadPassword;
  if (password == read2Lw(sysreg::kLwPasswordConfirm)) {
    result = kNoUser;
    // Needs a logged-in run-time user whose slot still exists; a project account, or a user
    // deleted since login, gets kNoUser.
    if (curUser_ >= kRunTimeFirst && curUser_ < itemSlots_ && items_[curUser_].valid()) {
      items_[curUser_].password = password;
      logged_.password = password;
      storeInf();
      recOperText("Change user password");
      result = kDone;
    }
  }
  clearPassword();
  clearConfirmation();
  return result;
}

int VAuthUserInf::isValid(unsigned n) const {
  // The range test also keeps the shift below 32, beyond which it would be undefined. With rights
  // 5 (binary 101), n of 0 and 2 give 1 and n of 1 gives 0.
  if (n > 31 || curUser_ == kNobody) return 0;
  return (logged_.rights >> n) & 1u;
}

const VUserItem* VAuthUserInf::curUser() const { return curUser_ == kNobody ? nullptr : &logged_; }

const VUserItem* VAuthUserInf::theItem(int i) const {
  if (i < 0 || i >= itemSlots_ || !items_[i].valid()) return nullptr;
  return &items_[i];
}

int VAuthUserInf::getItemNo(int n) const {
  if (n < 0) return -1;
  for (int i = 0; i < itemSlots_; ++i) {
    // n drops only on valid slots, since the left test short-circuits. With users in slots 0, 3
    // and 32, n = 2 returns 32.
    if (items_[i].valid() && n-- == 0) return i;
  }
  return -1;
}

int VAuthUserInf::storeInf() {
  return VUserFile::Instance().storeInf(VUserHead{VUserFile::kItems, VUserItem::kSize},
                                        items_ + kRunTimeFirst);
}

int VAuthUserInf::recOper(const unsigned short* text, int length) {
  createSlotThreadOnce(kSlotOperCsv, VRecOper::StoreRec2Csv, nullptr, 1);
  const timeval now = board::wall_now();
  if (length < 0 || text == nullptr) length = 0;
  const std::string_view name = curUser_ != kNobody ? logged_.nameText() : std::string_view{};
  // Name, one tab and text: "Bob" with "Log in" makes 3 + 1 + 6 = 10 characters, or 20 bytes. The
  // 64-bit sum lets the next test catch a size too large for the allocator's unsigned argument.
  const uint64_t chars = name.size() + 1 + static_cast<uint64_t>(length);
  if (chars * 2 > UINT32_MAX) return 0;
  auto* line = static_cast<unsigned short*>(VMallocSysHeap(static_cast<unsigned>(chars * 2)));
  if (line == nullptr) return 0;
  size_t k = 0;
  // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into 0xFFxx characters.
  for (char c : name) line[k++] = c == ',' ? kTab : static_cast<uint8_t>(c);
  line[k++] = kTab;
  if (length > 0) std::memcpy(line + k, text, static_cast<size_t>(length) * 2);
  const OperCsvItem item{static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec),
                         static_cast<int32_t>(chars), line};
  if (operCsvList.post(item) == 1) return 1;
  // Once queued, the line is no longer this function's to free; only a refused one is released
  // here, with the size it was allocated with.
  VFreeSysHeap(line, static_cast<unsigned>(chars * 2));
  return 0;
}

void VAuthUserInf::recOperText(const char* ascii) {
  unsigned short text[32];
  int n = 0;
  while (ascii[n] != 0 && n < 32) {
    text[n] = static_cast<uint8_t>(ascii[n]);
    ++n;
  }
  // text has no terminator, so the count goes along; recOper copies the characters before it
  // returns, so a local buffer is enough.
  recOper(text, n);
}
