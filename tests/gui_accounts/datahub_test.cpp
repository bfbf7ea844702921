// The accounts as gui runs them on a board with the real datahub: the account words written by a
// client of datahub over loopback, the rights seen by another process in the shared segment, the
// run-time user in "frw0.frp" and back after a fresh start.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accounts_board.h"
#include "shared/regpack.h"
#include "tests/datahub_integration/datahub_run.h"

namespace accounts_test {
namespace {

using R = VAuthUserInf;
using Bytes = std::vector<uint8_t>;

VRegAddr lwWords(int address, int16_t count) {
  VRegAddr a;
  a.addrUnit = 2;
  a.elemBytes = 2;
  a.regType = sysreg::kTypeLw;
  a.address = static_cast<uint32_t>(address);
  a.count = count;
  return a;
}

// What another program on the panel sees: it attaches the segment by its id and reads two 32-bit
// words under the semaphore, as servo and datahub do. Run in a child process.
std::optional<std::pair<uint32_t, uint32_t>> readInOtherProcess(int shmid, const ShareMemSem& sem, int first,
                                                                int second) {
  int p[2];
  if (pipe(p) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(p[0]);
    uint32_t out[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    auto att = ShareMemAttach::attach(shmid);
    auto seg = att ? ShareMemSeg::open(att->bytes()) : std::nullopt;
    if (seg) {
      ShareMemLock lock(sem);
      if (lock.held()) {
        out[0] = seg->read2Lw(first);
        out[1] = seg->read2Lw(second);
      }
    }
    const bool ok = write(p[1], out, sizeof out) == static_cast<ssize_t>(sizeof out);
    _exit(ok ? 0 : 1);
  }
  close(p[1]);
  uint32_t got[2] = {};
  const bool read_ok = read(p[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
  close(p[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::pair{got[0], got[1]};
}

class AccountsDatahub : public AccountsBoard {
 protected:
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    for (ComPortRecord& p : o.ports) p.driverNo = ComPortRecord::kNoDriver;  // no port worker
    return o;
  }
  void SetUp() override {
    AccountsBoard::SetUp();
    if (HasFatalFailure()) return;
    pid_ = datahub_it::startDatahub(board_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(client_.connect(board_.datahubPort())) << board_.console(pid_);
  }
  void TearDown() override {
    client_.close();
    if (pid_ > 0) board_.stopProgram(pid_);
    AccountsBoard::TearDown();
  }

  // A write through datahub: true when it answered success.
  bool remoteWrite(int address, const Bytes& data) {
    const auto a = lwWords(address, static_cast<int16_t>(data.size() / 2));
    const auto answer = client_.ask(regpack::encodeRequest(regpack::Request::write(a, data)));
    const auto decoded = answer ? regpack::decodeAnswer(*answer) : std::nullopt;
    return decoded && decoded->code == regpack::REALTIME_WRITE && decoded->result == 1;
  }
  bool remoteName(const std::string& name) {
    Bytes b(32, 0);
    std::copy(name.begin(), name.end(), b.begin());
    return remoteWrite(sysreg::kLwUserName, b);
  }
  bool remote2(int address, uint32_t v) {
    Bytes b(4);
    byteio::put_u32le(b.data(), v);
    return remoteWrite(address, b);
  }

  datahub_it::Client client_;
  pid_t pid_ = -1;
};

TEST_F(AccountsDatahub, LoginAddUserAndAFreshStart) {
  startProject(accountsProject());
  ASSERT_EQ(auth().users(), 2);

  // An operator's entry (or the PLC) writes the name and the password; gui logs in.
  ASSERT_TRUE(remoteName("admin")) << board_.console(pid_);
  ASSERT_TRUE(remote2(sysreg::kLwUserPassword, kAdminPassword));
  ASSERT_EQ(auth().login(), R::kDone);
  EXPECT_EQ(auth().isValid(1), 1);
  const auto seen =
      readInOtherProcess(board_.shmid(), board_.sem(), sysreg::kLwUserRights, sysreg::kLwUserPassword);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->first, 0x7u) << "LW 9504-9505";
  EXPECT_EQ(seen->second, 0u) << "LW 9502-9503";

  // A run-time user, added while admin is logged in.
  ASSERT_TRUE(remoteName("night"));
  ASSERT_TRUE(remote2(sysreg::kLwUserPassword, 482913));
  ASSERT_TRUE(remote2(sysreg::kLwPasswordConfirm, 482913));
  ASSERT_TRUE(remote2(sysreg::kLwNewUserRights, 0x10));
  ASSERT_TRUE(remote2(sysreg::kLwNewUserLogout, 5));
  ASSERT_EQ(auth().addUser(), R::kDone);
  struct stat st {};
  ASSERT_EQ(stat((board_.workDir() + "/frw0.frp").c_str(), &st), 0);
  EXPECT_EQ(storedHead(), (VUserHead{32, 48}));
  const VUserItem night = storedItem(0);
  EXPECT_EQ(night.nameText(), "night");
  EXPECT_TRUE(night.valid());
  EXPECT_EQ(night.rights, 0x10u);
  EXPECT_EQ(night.logoutMinutes, 5u);
  for (int i = 1; i < VUserFile::kItems; ++i) EXPECT_FALSE(storedItem(i).valid()) << i;
  EXPECT_EQ(OperRecorder::get().texts(2),
            (std::vector<std::u16string>{u"admin\tLog in", u"admin\tAdd userinfo"}));

  // A fresh start from the same project: nobody logged in, "night" logs in.
  startProject(accountsProject());
  EXPECT_EQ(auth().curUser(), nullptr);
  EXPECT_EQ(auth().users(), 3);
  ASSERT_TRUE(remoteName("night"));
  ASSERT_TRUE(remote2(sysreg::kLwUserPassword, 482913));
  ASSERT_EQ(auth().login(), R::kDone);
  const auto after =
      readInOtherProcess(board_.shmid(), board_.sem(), sysreg::kLwUserRights, sysreg::kLwUserPassword);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->first, 0x10u);
  EXPECT_EQ(after->second, 0u);

  // datahub served the words without printing what they held.
  const std::string console = board_.console(pid_);
  for (const char* secret : {"73915", "482913"}) EXPECT_EQ(console.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace accounts_test
