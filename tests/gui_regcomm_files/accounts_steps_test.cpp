// The account commands LB 9165-9169 as the poll carries them out on the project's accounts: each
// bit cleared after its command, the results reported as messages 34, 24 and 35.
#include <gtest/gtest.h>

#include "tests/gui_accounts/accounts_board.h"

namespace accounts_test {
namespace {

using M = VPLCErrInfo;

class AccountSteps : public AccountsBoard {
 protected:
  void SetUp() override {
    AccountsBoard::SetUp();
    if (HasFatalFailure()) return;
    startProject(accountsProject());
  }
  // Sets the command bit, runs the step and gives the messages raised by it (24, 34, 35 as bits
  // 0-2); the bit must be cleared.
  int command(int lb) {
    for (int m : {M::kMsgPasswordError, M::kMsgInvalidUserName, M::kMsgOperationComplete})
      M::clearErrorInfo(m);
    const uint8_t one = 1;
    EXPECT_EQ(lw().writeLBDat(lb, &one, 1), 1);
    lw().disposeAccounts();
    EXPECT_EQ(lw().readLBDat(sysreg::kLbLogin, 5), 0) << lb;
    return M::isErrorInfo(M::kMsgPasswordError) | M::isErrorInfo(M::kMsgInvalidUserName) << 1 |
           M::isErrorInfo(M::kMsgOperationComplete) << 2;
  }
};

constexpr int k24 = 1, k34 = 2, k35 = 4;

TEST_F(AccountSteps, EachCommandReportsItsResult) {
  struct Case {
    const char* what;
    int lb;
    std::string name;
    uint32_t password, confirm;
    int messages;
    const char* userAfter;
  };
  const Case cases[] = {
      {"unknown user", sysreg::kLbLogin, "nobody", kAdminPassword, 0, k34, "(nobody)"},
      {"wrong password", sysreg::kLbLogin, "admin", kAdminPassword + 1, 0, k24, "(nobody)"},
      {"login", sysreg::kLbLogin, "admin", kAdminPassword, 0, 0, "admin"},
      {"add", sysreg::kLbAddUser, "night", 4711, 4711, k35, "admin"},
      {"add again", sysreg::kLbAddUser, "night", 4711, 4711, k34, "admin"},
      {"add unconfirmed", sysreg::kLbAddUser, "day", 4711, 4712, k24, "admin"},
      {"change password", sysreg::kLbChangePassword, "admin", kAdminPassword, 0, k24, "admin"},
      {"delete unknown", sysreg::kLbDeleteUser, "day", 1, 0, k34, "admin"},
      {"delete", sysreg::kLbDeleteUser, "night", 4711, 0, k35, "admin"},
      {"logout", sysreg::kLbLogout, "", 0, 0, 0, "(nobody)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter(c.name, c.password, c.confirm);
    EXPECT_EQ(command(c.lb), c.messages);
    EXPECT_EQ(curName(), c.userAfter);
  }
  EXPECT_EQ(get2Lw(sysreg::kLwUserRights), 0u);
}

TEST_F(AccountSteps, SeveralCommandsOfOneTurnRunInTheirOrder) {
  enter("admin", kAdminPassword);
  const uint8_t both = 0x3;  // LB 9165 and LB 9166 in one write
  ASSERT_EQ(lw().writeLBDat(sysreg::kLbLogin, &both, 2), 1);
  lw().disposeAccounts();
  EXPECT_EQ(lw().readLBDat(sysreg::kLbLogin, 5), 0);
  EXPECT_EQ(curName(), "(nobody)") << "logged in, then out";
  EXPECT_EQ(OperRecorder::get().texts(2), (std::vector<std::u16string>{u"admin\tLog in", u"admin\tLog out"}));
}

}  // namespace
}  // namespace accounts_test
