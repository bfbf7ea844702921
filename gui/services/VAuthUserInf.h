// Operator accounts. Operators log in with a name and a numeric password entered in the account
// words LW 9486-9511 and get the 32 rights that protected components test; an idle operator is
// logged out after the account's minutes. Slots 0-31 hold the project's accounts, 32-63 the ones
// added at the panel, which live in the flash recipe space (VUserFile). Every account action is
// queued as an operation-log line. All of it runs on the main loop's thread.
#pragma once

#include <cstdint>

#include "shared/user_record.h"

class VAuthUserInf {
 public:
  static constexpr int kSlots = 64;
  static constexpr int kProjectSlots = 32;
  static constexpr int kRunTimeFirst = 32;
  static constexpr int kNobody = -1;
  static constexpr unsigned kMinFormatVersion = 26;
  // Log-out countdown ticks per minute (95 ms ticks).
  static constexpr int64_t kTicksPerMinute = 600;

  // Results of login, addUser, delUser, chgPswd.
  static constexpr int kDone = 0;
  static constexpr int kNoUser = 1;       // login/delUser: no such user; addUser: the name exists
  static constexpr int kBadPassword = 2;  // wrong password, or password and confirmation differ
  static constexpr int kNoRoom = -1;      // addUser: all run-time slots taken

  static VAuthUserInf& Instance();

  // From the settings start-up with the project's account table: the project's items at the file
  // offsets (offsets holds min(count, 32) of them; only the 32 project slots are read), then the
  // stored run-time users. Nothing (no slots) for a count above 64 or a project format below 26.
  // Nobody is logged in afterwards.
  void init(const unsigned* offsets, unsigned count);

  // The commands of the account words; each clears the entered password LW 9502-9503.
  int login();
  void logout();
  int addUser();  // also clears the confirmation LW 9510-9511
  int delUser();
  int chgPswd();  // also clears the confirmation LW 9510-9511

  // Once per tick: counts the log-out down while it is above 0 and logs out when it reaches 0.
  void checkLogTm();
  // On operator input: restarts the countdown of a logged-in user with automatic log-out.
  void loadLogTm();

  // 1 when a user is logged in and has right n (0-31), else 0.
  int isValid(unsigned n) const;
  // The logged-in user or null. A logged-in run-time user who deleted itself stays this user
  // until it logs out.
  const VUserItem* curUser() const;
  // Slot i when it holds a user, else null.
  const VUserItem* theItem(int i) const;
  // The slot of the n-th user counted from 0, or -1.
  int getItemNo(int n) const;
  // Writes the run-time users to the flash recipe space; 1 when written.
  int storeInf();

  // Queues one operation-log line: the logged-in user's name (commas made tabs), a tab and the
  // `length` characters of text. Starts the writer thread on its first line. 1 queued, 0 dropped
  // (queue full or no memory).
  int recOper(const unsigned short* text, int length);

  int curUserNo() const { return curUser_; }    // slot of the logged-in user, -1 nobody
  int itemSlots() const { return itemSlots_; }  // 0 until init finished, then 64
  int users() const { return users_; }          // number of valid users
  int64_t logTm() const { return logTm_; }      // log-out countdown in ticks, -1 none

  // Points the settings start-up's account hooks at init and at VUserFile::clearInf; the
  // start-up calls it before the settings are initialised.
  static void connectSettingsHooks();

  // Back to the state at program start (no slots, nobody logged in); registers untouched.
  void reset();

 private:
  VAuthUserInf() = default;

  // The name entered in LW 9486-9501, trailing blanks made zeros.
  static void readName(uint8_t (&name)[VUserItem::kNameSize]);
  int findUser(const uint8_t* name, int first, int last) const;
  void clearPassword();
  void clearConfirmation();
  void recOperText(const char* ascii);

  int curUser_ = kNobody;
  int itemSlots_ = 0;
  VUserItem items_[kSlots]{};
  int64_t logTm_ = -1;
  int users_ = 0;
  // The logged-in user as it logged in (its password follows chgPswd): it stays logged in with
  // its name and rights when its slot is deleted.
  VUserItem logged_{};
};
