// A board with the launcher's segment mapped into VLwObj, a builder project of format 26 with two
// project accounts ("admin" and "op") started the way gui starts it (the settings start-up calls
// the account hooks), and a recorder on the operation-log writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/registers/VErwObj.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VRecOper.h"
#include "gui/services/VUserFile.h"
#include "tests/gui_settings/settings_board.h"

namespace accounts_test {

namespace pb = project_builder;
using namespace std::chrono_literals;

inline constexpr uint32_t kAdminPassword = 73915;
inline constexpr uint32_t kOpPassword = 24680;

// One line as the log writer received it.
struct OperLine {
  uint32_t sec = 0;
  uint32_t usec = 0;
  std::u16string text;
};

// The writer the tests give the log thread: it keeps every line and can be held, so that the
// queue behind it fills.
class OperRecorder {
 public:
  static OperRecorder& get() {
    static OperRecorder r;
    return r;
  }
  static int write(const timeval* when, const unsigned short* text, int length) {
    OperRecorder& r = get();
    std::unique_lock<std::mutex> lock(r.m_);
    OperLine line{static_cast<uint32_t>(when->tv_sec), static_cast<uint32_t>(when->tv_usec), {}};
    for (int i = 0; i < length; ++i) line.text.push_back(static_cast<char16_t>(text[i]));
    r.lines_.push_back(std::move(line));
    r.cv_.notify_all();
    r.cv_.wait(lock, [&] { return !r.hold_; });
    return 1;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_);
    lines_.clear();
  }
  void hold(bool on) {
    std::lock_guard<std::mutex> lock(m_);
    hold_ = on;
    cv_.notify_all();
  }
  // Waits (bounded) until at least n lines arrived; the lines so far.
  std::vector<OperLine> wait(size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, limit, [&] { return lines_.size() >= n; });
    return lines_;
  }
  std::vector<std::u16string> texts(size_t n) {
    std::vector<std::u16string> out;
    for (const OperLine& l : wait(n)) out.push_back(l.text);
    return out;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<OperLine> lines_;
  bool hold_ = false;
};

// Waits (bounded) until the log thread has taken every queued line.
inline bool queueDrained(std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!operCsvList.empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

inline VUserItem user(const std::string& name, uint32_t password, uint32_t rights, uint32_t minutes) {
  return pb::projectUser(name, password, rights, minutes);
}

class AccountsBoard : public settings_test::SettingsBoard {
 protected:
  void SetUp() override {
    SettingsBoard::SetUp();
    if (HasFatalFailure()) return;
    VSysHeapRecord::setMarks({UINT32_MAX, UINT32_MAX / 2});
    VAuthUserInf::connectSettingsHooks();
    ASSERT_TRUE(queueDrained());
    auth().reset();
    OperRecorder::get().hold(false);
    OperRecorder::get().clear();
    VRecOper::Instance().setWriter(&OperRecorder::write);
  }
  void TearDown() override {
    OperRecorder::get().hold(false);
    EXPECT_TRUE(queueDrained());
    auth().reset();
    if (pfile != nullptr) std::fclose(pfile);
    pfile = nullptr;
    SettingsBoard::TearDown();
  }

  static VAuthUserInf& auth() { return VAuthUserInf::Instance(); }

  // The two project accounts, no screen saver (the tick tests step many ticks).
  static pb::Project accountsProject(uint32_t stamp = 0) {
    pb::Project p = project(stamp);
    p.setSetting32(glob_field::kSaverMinutes, 0);
    p.users = {user("admin", kAdminPassword, 0x7, 10), user("op", kOpPassword, 0x1, 0)};
    return p;
  }
  // Loads the project as the project reader does and runs the settings start-up, which hands the
  // account table to VAuthUserInf::init.
  void startProject(const pb::Project& p) {
    loadProject(p);
    if (HasFatalFailure()) return;
    if (pfile != nullptr) std::fclose(pfile);
    pfile = std::fopen((board_.workDir() + "/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
    glob_append_info.init();
  }

  // The account words as an entry component or the PLC writes them.
  void enterName(const std::string& text) {
    uint8_t b[32] = {};
    std::memcpy(b, text.data(), std::min<size_t>(text.size(), sizeof b));
    ASSERT_EQ(lw().writeShareMem(regcomm_test::regAddr(255, 2, sysreg::kLwUserName, 16), b), 1);
  }
  void set2Lw(int addr, uint32_t v) {
    uint8_t b[4];
    byteio::put_u32le(b, v);
    ASSERT_EQ(lw().write2LwDat(addr, b), 1);
  }
  uint32_t get2Lw(int addr) { return board_.seg().read2Lw(addr); }
  // Name, password and confirmation, and for addUser the rights and minutes.
  void enter(const std::string& name, uint32_t password, uint32_t confirm = 0, uint32_t rights = 0,
             uint32_t minutes = 0) {
    enterName(name);
    set2Lw(sysreg::kLwUserPassword, password);
    set2Lw(sysreg::kLwPasswordConfirm, confirm);
    set2Lw(sysreg::kLwNewUserRights, rights);
    set2Lw(sysreg::kLwNewUserLogout, minutes);
  }
  int login(const std::string& name, uint32_t password) {
    enter(name, password);
    return auth().login();
  }
  int addUser(const std::string& name, uint32_t password, uint32_t rights = 0, uint32_t minutes = 0) {
    enter(name, password, password, rights, minutes);
    return auth().addUser();
  }
  int delUser(const std::string& name, uint32_t password) {
    enter(name, password);
    return auth().delUser();
  }
  std::string curName() const {
    const VUserItem* u = auth().curUser();
    return u ? std::string(u->nameText()) : std::string("(nobody)");
  }

  // The FRW words of the account file, read and written as any FRW register.
  std::vector<uint8_t> frw(uint32_t word, int words) {
    std::vector<uint8_t> b(static_cast<size_t>(words) * 2);
    const VRegAddr a = VUserFile::wordAddr(word, words);
    EXPECT_EQ(VFrwObj::Instance().recvCommDat(a, b.data(), 0, 0), 1);
    return b;
  }
  void putFrw(uint32_t word, const std::vector<uint8_t>& bytes) {
    const VRegAddr a = VUserFile::wordAddr(word, static_cast<int>(bytes.size() / 2));
    ASSERT_EQ(VFrwObj::Instance().sendCommDat(a, bytes.data(), 0, 0), 1);
  }
  VUserHead storedHead() { return VUserHead::decode(frw(VUserFile::kBase, VUserFile::kHeadWords).data()); }
  VUserItem storedItem(int i) {
    return VUserItem::decode(
        frw(VUserFile::kBase + VUserFile::kHeadWords + static_cast<uint32_t>(i) * VUserFile::kItemWords,
            VUserFile::kItemWords)
            .data());
  }
};

}  // namespace accounts_test
