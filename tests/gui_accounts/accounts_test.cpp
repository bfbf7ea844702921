// The account commands on the account words: the result of every operation, log-in and log-out,
// the run-time accounts in the flash recipe space, and the automatic log-out on the tick.
#include <signal.h>

#include "accounts_board.h"
#include "gui/base/VSysInfo.h"
#include "gui/base/VTimer.h"
#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VDraw.h"

namespace accounts_test {
namespace {

using R = VAuthUserInf;

class Accounts : public AccountsBoard {
 protected:
  void SetUp() override {
    AccountsBoard::SetUp();
    if (HasFatalFailure()) return;
    startProject(accountsProject());
  }
  // Every command leaves no password behind.
  void expectPasswordCleared(const std::string& what) {
    EXPECT_EQ(get2Lw(sysreg::kLwUserPassword), 0u) << what;
  }
  void expectConfirmationCleared(const std::string& what) {
    EXPECT_EQ(get2Lw(sysreg::kLwPasswordConfirm), 0u) << what;
  }
};

TEST_F(Accounts, ProjectAccountsAfterStartUp) {
  EXPECT_EQ(auth().itemSlots(), 64);
  EXPECT_EQ(auth().users(), 2);
  EXPECT_EQ(auth().curUser(), nullptr);
  EXPECT_EQ(auth().logTm(), -1);
  ASSERT_NE(auth().theItem(0), nullptr);
  EXPECT_EQ(auth().theItem(0)->nameText(), "admin");
  EXPECT_EQ(auth().theItem(1)->rights, 0x1u);
  EXPECT_EQ(auth().theItem(2), nullptr);
  EXPECT_EQ(auth().theItem(-1), nullptr);
  EXPECT_EQ(auth().theItem(64), nullptr);
  EXPECT_EQ(auth().getItemNo(0), 0);
  EXPECT_EQ(auth().getItemNo(1), 1);
  EXPECT_EQ(auth().getItemNo(2), -1);
  EXPECT_EQ(auth().getItemNo(-1), -1);
  // A run-time account is counted after the project's.
  ASSERT_EQ(addUser("night", 5), R::kDone);
  EXPECT_EQ(auth().getItemNo(2), 32);
  EXPECT_EQ(auth().users(), 3);
}

TEST_F(Accounts, LoginResults) {
  struct Case {
    const char* what;
    std::string name;
    uint32_t password;
    int result;
    uint32_t rights;  // LW 9504-9505 afterwards
  };
  const Case cases[] = {
      {"project user", "admin", kAdminPassword, R::kDone, 0x7},
      {"trailing blanks", "admin   ", kAdminPassword, R::kDone, 0x7},
      {"blanks to the end of the field", "admin" + std::string(27, ' '), kAdminPassword, R::kDone, 0x7},
      {"blanks in front of the zero padding", std::string("op  \0\0", 6), kOpPassword, R::kDone, 0x1},
      {"wrong password", "admin", kAdminPassword + 1, R::kBadPassword, 0},
      {"no such user", "nobody", kAdminPassword, R::kNoUser, 0},
      {"names are case-sensitive", "Admin", kAdminPassword, R::kNoUser, 0},
      {"a leading blank is part of the name", " admin", kAdminPassword, R::kNoUser, 0},
      {"the second project user", "op", kOpPassword, R::kDone, 0x1},
  };
  for (const Case& c : cases) {
    auth().logout();
    EXPECT_EQ(login(c.name, c.password), c.result) << c.what;
    EXPECT_EQ(get2Lw(sysreg::kLwUserRights), c.rights) << c.what;
    expectPasswordCleared(c.what);
    EXPECT_EQ(auth().curUser() != nullptr, c.result == R::kDone) << c.what;
  }
}

TEST_F(Accounts, AddUserResults) {
  // Password and confirmation differ: 2, before the name is looked at.
  enter("admin", 11, 12);
  EXPECT_EQ(auth().addUser(), R::kBadPassword);
  expectPasswordCleared("mismatch");
  expectConfirmationCleared("mismatch");
  EXPECT_EQ(addUser("admin", 11), R::kNoUser) << "a project user's name";
  EXPECT_EQ(addUser("admin  ", 11), R::kNoUser) << "the same name with blanks";
  ASSERT_EQ(addUser("night", 4711, 0x30, 5), R::kDone);
  expectPasswordCleared("added");
  expectConfirmationCleared("added");
  EXPECT_EQ(addUser("night", 1), R::kNoUser) << "a run-time user's name";
  const VUserItem* night = auth().theItem(32);
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(night->nameText(), "night");
  EXPECT_EQ(night->password, 4711u);
  EXPECT_EQ(night->rights, 0x30u);
  EXPECT_EQ(night->logoutMinutes, 5u);
  // The other 31 run-time slots, then no room.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(addUser("user" + std::to_string(i), 100), R::kDone) << i;
  EXPECT_EQ(auth().users(), 34);
  EXPECT_EQ(addUser("user32", 100), R::kNoRoom) << "the 33rd run-time user";
  expectPasswordCleared("no room");
  EXPECT_EQ(auth().users(), 34);
  // The flash recipe space holds the 32 run-time users.
  EXPECT_EQ(storedHead(), (VUserHead{32, 48}));
  EXPECT_EQ(storedItem(0), *night);
  EXPECT_EQ(storedItem(31).nameText(), "user31");
}

TEST_F(Accounts, DelUserResults) {
  ASSERT_EQ(addUser("night", 4711), R::kDone);
  ASSERT_EQ(addUser("day", 4712), R::kDone);
  EXPECT_EQ(delUser("admin", kAdminPassword), R::kNoUser) << "project users are not deleted";
  EXPECT_EQ(delUser("dusk", 4711), R::kNoUser);
  EXPECT_EQ(delUser("night", 4712), R::kBadPassword);
  expectPasswordCleared("wrong password");
  EXPECT_EQ(delUser("night ", 4711), R::kDone);
  expectPasswordCleared("deleted");
  EXPECT_EQ(auth().theItem(32), nullptr);
  EXPECT_EQ(auth().users(), 3);
  EXPECT_EQ(delUser("night", 4711), R::kNoUser) << "deleted already";
  // The slot is cleared in the file too, the other user kept.
  EXPECT_EQ(storedItem(0), VUserItem{});
  EXPECT_EQ(storedItem(1).nameText(), "day");
  // A free slot is taken again.
  ASSERT_EQ(addUser("dawn", 1), R::kDone);
  EXPECT_EQ(auth().getItemNo(2), 32);
}

TEST_F(Accounts, ChgPswdResults) {
  auto change = [&](uint32_t password, uint32_t confirm) {
    enter("", password, confirm);
    const int r = auth().chgPswd();
    expectPasswordCleared("chgPswd");
    expectConfirmationCleared("chgPswd");
    return r;
  };
  EXPECT_EQ(change(9, 9), R::kNoUser) << "nobody logged in";
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(change(9, 9), R::kNoUser) << "a project user";
  EXPECT_EQ(auth().theItem(0)->password, kAdminPassword);
  ASSERT_EQ(addUser("night", 4711), R::kDone);
  ASSERT_EQ(login("night", 4711), R::kDone);
  EXPECT_EQ(change(9, 8), R::kBadPassword);
  EXPECT_EQ(change(8642, 8642), R::kDone);
  EXPECT_EQ(storedItem(0).password, 8642u);
  auth().logout();
  EXPECT_EQ(login("night", 4711), R::kBadPassword);
  EXPECT_EQ(login("night", 8642), R::kDone);
}

TEST_F(Accounts, RunTimeUsersSurviveAFreshStart) {
  ASSERT_EQ(addUser("night", 4711, 0x10, 3), R::kDone);
  ASSERT_EQ(login("night", 4711), R::kDone);
  // The same project again: nobody logged in, the stored user back in slot 32.
  startProject(accountsProject());
  EXPECT_EQ(auth().curUser(), nullptr);
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0u);
  EXPECT_EQ(auth().users(), 3);
  ASSERT_NE(auth().theItem(32), nullptr);
  EXPECT_EQ(login("night", 4711), R::kDone);
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0x10u);
  // Another project (another stamp): the run-time users are cleared from the file.
  startProject(accountsProject(0x5A5A5A5A));
  EXPECT_EQ(auth().users(), 2);
  EXPECT_EQ(login("night", 4711), R::kNoUser);
  EXPECT_EQ(storedHead().count, 0u);
}

TEST_F(Accounts, NoSlotsBelowFormat26) {
  pb::Project p = accountsProject();
  p.formatVersion = 25;
  startProject(p);
  EXPECT_EQ(auth().itemSlots(), 0);
  EXPECT_EQ(auth().users(), 0);
  for (const auto& [name, password] :
       {std::pair{"admin", kAdminPassword}, std::pair{"op", kOpPassword}, std::pair{"", 0u}})
    EXPECT_EQ(login(name, password), R::kNoUser) << name;
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0u);
  // Without slots there is no room for a run-time user, and nothing is written.
  EXPECT_EQ(addUser("night", 1), R::kNoRoom);
  EXPECT_EQ(delUser("night", 1), R::kNoUser);
  EXPECT_EQ(storedHead().count, 0u);
  EXPECT_EQ(auth().getItemNo(0), -1);
  EXPECT_EQ(auth().theItem(0), nullptr);
}

TEST_F(Accounts, StoredCountAboveSixtyFourIsNoAccountTable) {
  ASSERT_EQ(addUser("night", 4711), R::kDone);
  for (const uint32_t count : {65u, 70u, 0xFFFFFFFFu}) {
    // The count written over the builder's; the offsets stay.
    glob_append_info.setU32(glob_field::kUserCount, count);
    glob_append_info.init();
    EXPECT_EQ(auth().users(), 1) << count << ": the run-time user alone";
    EXPECT_EQ(login("admin", kAdminPassword), R::kNoUser) << count;
    EXPECT_EQ(login("night", 4711), R::kDone) << count;
  }
  // 64 is a table: its first 32 items are read.
  glob_append_info.setU32(glob_field::kUserCount, 64);
  glob_append_info.init();
  EXPECT_EQ(auth().users(), 3);
  // Handed more than 64 directly, init makes no slots at all.
  const unsigned offsets[32] = {};
  auth().init(offsets, 65);
  EXPECT_EQ(auth().itemSlots(), 0);
  EXPECT_EQ(login("night", 4711), R::kNoUser);
  auth().init(offsets, 64);
  EXPECT_EQ(auth().itemSlots(), 64);
  EXPECT_EQ(auth().users(), 1);
}

TEST_F(Accounts, LoggingInAsAnotherLogsTheFirstOut) {
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(auth().isValid(2), 1);
  ASSERT_EQ(login("op", kOpPassword), R::kDone);
  EXPECT_EQ(curName(), "op");
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0x1u);
  EXPECT_EQ(auth().isValid(0), 1);
  EXPECT_EQ(auth().isValid(2), 0);
  // A failed log-in leaves the logged-in user.
  EXPECT_EQ(login("admin", 1), R::kBadPassword);
  EXPECT_EQ(curName(), "op");
  auth().logout();
  auth().logout();  // nobody: no line
  EXPECT_EQ(OperRecorder::get().texts(4), (std::vector<std::u16string>{u"admin\tLog in", u"admin\tLog out",
                                                                       u"op\tLog in", u"op\tLog out"}));
  ASSERT_TRUE(queueDrained());
  EXPECT_EQ(OperRecorder::get().texts(4).size(), 4u);
}

TEST_F(Accounts, IsValidByRight) {
  EXPECT_EQ(auth().isValid(0), 0) << "nobody logged in";
  ASSERT_EQ(addUser("top", 3, 0x80000001u), R::kDone);
  ASSERT_EQ(login("top", 3), R::kDone);
  for (const auto& [right, valid] :
       {std::pair{0u, 1}, std::pair{1u, 0}, std::pair{31u, 1}, std::pair{32u, 0}, std::pair{0xFFFFFFFFu, 0}})
    EXPECT_EQ(auth().isValid(right), valid) << right;
}

TEST_F(Accounts, SelfDeletedUserStaysLoggedInAndKeepsItsSlot) {
  ASSERT_EQ(addUser("night", 4711, 0x30), R::kDone);
  ASSERT_EQ(login("night", 4711), R::kDone);
  ASSERT_EQ(auth().curUserNo(), 32);
  ASSERT_EQ(delUser("night", 4711), R::kDone);
  EXPECT_EQ(auth().theItem(32), nullptr);
  EXPECT_EQ(curName(), "night");
  EXPECT_EQ(auth().isValid(4), 1);
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0x30u);
  // The next run-time user does not take the logged-in user's slot.
  ASSERT_EQ(addUser("day", 5, 0xFF), R::kDone);
  ASSERT_NE(auth().theItem(33), nullptr);
  EXPECT_EQ(auth().theItem(33)->nameText(), "day");
  EXPECT_EQ(auth().theItem(32), nullptr);
  EXPECT_EQ(curName(), "night");
  EXPECT_EQ(auth().isValid(7), 0);
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0x30u);
  // Its password can no longer be changed: it has no account.
  enter("", 6, 6);
  EXPECT_EQ(auth().chgPswd(), R::kNoUser);
  // After the log-out the slot is free again.
  auth().logout();
  ASSERT_EQ(addUser("dawn", 7), R::kDone);
  ASSERT_NE(auth().theItem(32), nullptr);
  EXPECT_EQ(auth().theItem(32)->nameText(), "dawn");
  EXPECT_EQ(OperRecorder::get().texts(6),
            (std::vector<std::u16string>{u"\tAdd userinfo", u"night\tLog in", u"night\tDelete userinfo",
                                         u"night\tAdd userinfo", u"night\tLog out", u"\tAdd userinfo"}));
}

class AutoLogout : public Accounts {
 protected:
  // One tick of the timer and the main loop's tick work.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      timeSignalFunc(SIGALRM);
      BfTimer();
    }
  }
};

TEST_F(AutoLogout, OneMinuteIsSixHundredTicks) {
  ASSERT_EQ(addUser("brief", 9, 0x2, 1), R::kDone);
  ASSERT_EQ(login("brief", 9), R::kDone);
  EXPECT_EQ(auth().logTm(), 600);
  tick(599);
  ASSERT_EQ(curName(), "brief");
  tick();
  EXPECT_EQ(auth().curUser(), nullptr) << "out at tick 600";
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0u);
  EXPECT_EQ(auth().logTm(), -1);

  // Input at tick 599 restarts the count: out 600 ticks later, not before.
  ASSERT_EQ(login("brief", 9), R::kDone);
  tick(599);
  auth().loadLogTm();
  tick(599);
  EXPECT_EQ(curName(), "brief");
  tick();
  EXPECT_EQ(auth().curUser(), nullptr);
  const auto texts = OperRecorder::get().texts(5);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[2], u"brief\tLog out");
  EXPECT_EQ(texts[4], u"brief\tLog out");
}

TEST_F(AutoLogout, ZeroMinutesNeverAndNobodyNothing) {
  tick(700);  // nobody logged in: the countdown stays -1
  EXPECT_EQ(auth().logTm(), -1);
  ASSERT_EQ(login("op", kOpPassword), R::kDone);
  EXPECT_EQ(auth().logTm(), 0);
  tick(1300);
  auth().loadLogTm();  // no automatic log-out: nothing to restart
  tick(1300);
  EXPECT_EQ(curName(), "op");
  EXPECT_EQ(auth().logTm(), 0);
  // A ten-minute user counts its 6,000 ticks.
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(auth().logTm(), 6000);
  tick(10);
  EXPECT_EQ(auth().logTm(), 5990);
}

}  // namespace
}  // namespace accounts_test

namespace accounts_test {
namespace {

// A component whose enable control needs right 1, with the forbid sign while disabled.
struct GuardedCmp : VCmpMessage {
  GuardedCmp() {
    frame = VRect(4, 4, 40, 24);
    localRect = VRect(0, 0, 40, 24);
    enableCtrl = new VRegGradeCtrl();
    enableCtrl->flags = VRegGradeCtrl::kRightCond;
    enableCtrl->right = 1;
    exCtrl = new VCmpExCtrl();
    exCtrl->flags = VCmpExCtrl::kForbidSign;
    image.init(40, 24 + kImageSpareRows, 16, 0);
    for (int y = 0; y < image.height; ++y) image.setMemPixel(0, y, kColour, image.width);
  }
  static constexpr uint32_t kColour = 0x8410;
};

// The window the component paints into, dirty as a whole.
struct PaintTarget : VKvWidget {
  PaintTarget() {
    frame = VRect(0, 0, 48, 32);
    image.init(48, 32, 16, 0);
  }
  const VRect* getDirtyRect(int i) override { return i == 0 ? &frame : nullptr; }
};

// Pixels of the component's rectangle in the painted window that are not the component's colour.
int foreignPixels(const GuardedCmp& c) {
  PaintTarget t;
  const_cast<GuardedCmp&>(c).paint(&t);
  int n = 0;
  for (int y = c.frame.top; y <= c.frame.bottom; ++y)
    for (int x = c.frame.left; x <= c.frame.right; ++x) {
      const uint8_t* p = t.image.data + y * t.image.rowBytes + 2 * x;
      if (static_cast<uint32_t>(p[0] | p[1] << 8) != GuardedCmp::kColour) ++n;
    }
  return n;
}

TEST_F(Accounts, ARightOfTheLoggedInUserEnablesAGuardedComponent) {
  const VSysInfo keptInfo = system_info;
  system_info.lcdWidth = 800;
  system_info.lcdHeight = 480;
  system_info.colorBits = 16;
  VDraw::initPenTemplate();
  // The project's forbid-sign colour (settings byte 348); 0 would draw it see-through.
  byteio::put_u32le(glob_append_info.data() + 348, 0x07FF);
  GuardedCmp c;
  c.flags |= VKvWidget::kShown;
  EXPECT_EQ(c.enableCtrl->isValid(nullptr, -1), false);
  c.updateEnabTag();
  EXPECT_TRUE(c.flags & VKvWidget::kDisabled);
  EXPECT_GT(foreignPixels(c), 0) << "the forbid sign";
  // "op" has right 0 only; "admin" has rights 0-2.
  ASSERT_EQ(login("op", kOpPassword), R::kDone);
  EXPECT_EQ(c.isEnable(), 0);
  ASSERT_EQ(login("admin", kAdminPassword), R::kDone);
  EXPECT_EQ(c.enableCtrl->isValid(nullptr, -1), true);
  EXPECT_EQ(c.isEnable(), 1);
  c.updateEnabTag();
  EXPECT_FALSE(c.flags & VKvWidget::kDisabled);
  EXPECT_EQ(foreignPixels(c), 0) << "the forbid sign has gone";
  system_info = keptInfo;
}

}  // namespace
}  // namespace accounts_test
