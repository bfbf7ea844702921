// The communication health of PLCs: answers counted per PLC, the non-answering state with its
// station bits, the three communication messages and the skip option.
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui_regcomm_plcerr/plcerr_board.h"

namespace plcerr_test {
namespace {

using E = VPLCErrInfo;

// Feeds streams of answer statuses for chosen PLCs into the per-PLC records of VPLCErrInfo and
// checks what follows from them. An answer changes the counts and first ticks of a record. Those
// decide the non-answering state, which in turn drives the station bits, the list of dead PLCs and
// the skip option. A later examSystemInfo() pass turns counts and state into messages for the
// window. Ticks come from the shared timer_info, so a test must move the clock between the first
// and last answer of a run to reach a time limit.
class PlcErrTest : public PlcErrBoard {};

// The first status 2 answer starts the run at tick t. At t + 50 the PLC still counts as alive, and
// t + 51 is the first tick past the limit.
TEST_F(PlcErrTest, NativePlcGoesDeadAfter50TicksAndBackOnOneAnswer) {
  const VRegAddr a = plcReg(kNativeId, 0, 5);
  const uint32_t t = timer_info;
  for (uint32_t k = 0; k <= 50; ++k) {
    timer_info = t + k;
    answer(a, 2);
    EXPECT_EQ(E::CheckComNak(a), 0) << "tick t + " << k;
  }
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 0);
  timer_info = t + 51;
  answer(a, 2);
  EXPECT_EQ(E::CheckComNak(a), 1);
  EXPECT_GE(E::execptPlcInfo.lookup(getPLCInfo(a)), 0);
  // Station 5 sits in the first word of port 0, 16 stations to a word, so it is bit 5.
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 1 << 5);

  // The answers alone set the state and the station bit. The message appears only once
  // examSystemInfo() has run.
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgPlcNoResponse), 1);
  EXPECT_EQ(E::isPlcComOk(), 0);
  ASSERT_FALSE(win_.labels.empty());
  EXPECT_EQ(win_.last(), "[2]PLC No Response:01-05-0");
  EXPECT_EQ(win_.labels.back().colour, 0x001Fu);
  EXPECT_EQ(win_.labels.back().brush, (VInfoBrush{2, 0xFFFF, 1}));
  EXPECT_EQ(win_.shown, 1);

  // The list entry and the station bit go with the good answer itself, while the message and the
  // window wait for the next turn.
  answer(a, 1);
  EXPECT_EQ(E::CheckComNak(a), 0);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 0);
  EXPECT_TRUE(E::execptPlcInfo.empty());
  turn();
  EXPECT_EQ(E::isErrorInfo(E::kMsgPlcNoResponse), 0);
  EXPECT_EQ(E::isPlcComOk(), 1);
  EXPECT_EQ(win_.shown, 0);
}

// A dead PLC raises its message only while requests to it are recent. The state from CheckComNak()
// is not enough on its own.
TEST_F(PlcErrTest, DeadPlcWithoutRecentRequestRaisesNothing) {
  const VRegAddr a = plcReg(kNativeId, 0, 5);
  answer(a, 2);
  timer_info += 51;
  answer(a, 2);
  ASSERT_EQ(E::CheckComNak(a), 1);
  // The request client stopped asking: more than 20 ticks since the last request.
  timer_info += 21;
  E::examSystemInfo();
  EXPECT_EQ(E::isErrorInfo(E::kMsgPlcNoResponse), 0);
  EXPECT_EQ(win_.shown, 0);
}

// One message index serves both dead PLCs, so the window shows them in turn. The label ends in the
// station in hex and the port, hence 05-0 and 17-1.
TEST_F(PlcErrTest, TwoDeadPlcsAlternateOnePerRebuild) {
  const VRegAddr a = plcReg(kNativeId, 0, 5);
  const VRegAddr b = plcReg(kNativeId, 1, 0x17);
  const uint32_t t = timer_info;
  for (uint32_t k = 0; k <= 51; ++k) {
    timer_info = t + k;
    answer(a, 2);
    answer(b, 2);
  }
  // 0x17 is 23 = 16 + 7, so it is bit 7 of the second word of port 1, whose block starts 16 words
  // after that of port 0.
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse + 16 + 1), 1 << 7);  // station 0x17 of port 1
  // Both PLCs keep being asked during the turns. Without these answers the last request would be
  // more than 20 ticks old and the message would be withdrawn. 45 turns leave room for four
  // rebuilds 10 ticks apart.
  for (int k = 0; k < 45; ++k) {
    answer(a, 2);
    answer(b, 2);
    turn();
  }
  std::vector<std::string> texts;
  for (size_t i = 0; i < win_.labels.size(); ++i) {
    texts.push_back(win_.labels[i].text);
    if (i > 0) {
      EXPECT_GE(win_.labels[i].tick - win_.labels[i - 1].tick, 10u);
    }
  }
  ASSERT_GE(texts.size(), 4u);
  EXPECT_NE(texts[0], texts[1]);
  for (size_t i = 2; i < texts.size(); ++i) EXPECT_EQ(texts[i], texts[i - 2]);
  // Which PLC comes first is left open. Only the strict alternation is required.
  const std::vector<std::string> both{"[2]PLC No Response:01-05-0", "[2]PLC No Response:01-17-1"};
  EXPECT_TRUE((texts[0] == both[0] && texts[1] == both[1]) || (texts[0] == both[1] && texts[1] == both[0]));
}

// With a single dead PLC there is nothing to alternate with, so 40 turns must leave the one label
// built at the start.
TEST_F(PlcErrTest, OneDeadPlcIsNotRebuiltAgain) {
  const VRegAddr a = plcReg(kNativeId, 0, 5);
  answer(a, 2);
  timer_info += 51;
  for (int k = 0; k < 40; ++k) {
    answer(a, 2);
    turn();
  }
  EXPECT_EQ(win_.labels.size(), 1u);
  EXPECT_EQ(win_.shown, 1);
}

// A run of answers of one status: all but the last at the first tick, the last `span` ticks later.
struct StatusCase {
  const char* name;
  // 0 counts as pending, 2 as no response and 3 as an error, while 1 and 4 are good answers.
  int status;
  int answers;
  uint32_t span;
  // A record starts with one address, and the count limits grow with the number of addresses. For
  // errors the limit is 128 per address, so three extra addresses give 4 x 128 = 512 and only the
  // 513th error raises the message.
  unsigned extraAddrs;  // appendAddrItems before the run
  // With this byte set, too many errors raise message 29 in place of message 1.
  bool sram55;          // SRAM byte 21 = 0x55
  int message;          // expected, -1 none
};

// GoogleTest finds this overload by the argument's type and prints the case name in failures
// instead of a dump of the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusSequences : public PlcErrBoard, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusSequences, CountsRaiseTheirMessageAndAGoodAnswerClearsThem) {
  const StatusCase& c = GetParam();
  if (c.sram55) putSram(SramMap::kCommErrorStyle, {0x55});
  const VRegAddr a = plcReg(kNativeId, 0, 9);
  if (c.extraAddrs) E::appendAddrItems(a, c.extraAddrs);
  // For pending1025over101 this gives 1024 answers at tick t, and the one after the jump comes at
  // t + 101. Pending needs both more than 1024 answers per address and more than 100 ticks, which
  // is why 2000 answers over 100 ticks raise nothing.
  for (int i = 0; i + 1 < c.answers; ++i) answer(a, c.status);
  timer_info += c.span;
  answer(a, c.status);
  E::examSystemInfo();
  for (int m : {E::kMsgPlcResponseError, E::kMsgPlcNoResponse, E::kMsgServerNotReady, E::kMsgPixrelayError})
    EXPECT_EQ(E::isErrorInfo(m), m == c.message ? 1 : 0) << "message " << m;

  // 1 and 4 end every count; the next turn withdraws the message.
  for (int good : {1, 4}) {
    // Builds the counts up again for each good status, so that 4 has something to clear after 1
    // has already cleared it.
    for (int i = 0; i + 1 < c.answers; ++i) answer(a, c.status);
    VPLCErrInfo* r = E::statPLCError(a, good);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->noResponseCount, 0u);
    EXPECT_EQ(r->errorCount, 0u);
    EXPECT_EQ(r->firstNoRespTick, 0u);
    EXPECT_EQ(r->pendingCount, 0u);
    EXPECT_EQ(r->firstPendTick, 0u);
    // Keeps the request recent, so that the missing messages follow from the cleared counts and
    // not from an old request.
    r->loadRequestTime();
    turn();
    for (int m : {1, 2, 16, 29}) EXPECT_EQ(E::isErrorInfo(m), 0) << "after status " << good;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusSequences,
    ::testing::Values(StatusCase{"pending1025over101", 0, 1025, 101, 0, false, E::kMsgServerNotReady},
                      StatusCase{"pending1024", 0, 1024, 101, 0, false, -1},
                      StatusCase{"pendingOnly100Ticks", 0, 2000, 100, 0, false, -1},
                      StatusCase{"pendingTwoAddrs2049", 0, 2049, 101, 1, false, E::kMsgServerNotReady},
                      StatusCase{"pendingTwoAddrs2048", 0, 2048, 101, 1, false, -1},
                      StatusCase{"errors129", 3, 129, 0, 0, false, E::kMsgPlcResponseError},
                      StatusCase{"errors128", 3, 128, 0, 0, false, -1},
                      StatusCase{"errors129Byte21", 3, 129, 0, 0, true, E::kMsgPixrelayError},
                      StatusCase{"errorsFourAddrs512", 3, 512, 0, 3, false, -1},
                      StatusCase{"errorsFourAddrs513", 3, 513, 0, 3, false, E::kMsgPlcResponseError},
                      StatusCase{"noResponse513", 2, 513, 0, 0, false, E::kMsgPlcNoResponse},
                      StatusCase{"noResponse512", 2, 512, 0, 0, false, -1},
                      StatusCase{"noResponseTwoAddrs1024", 2, 1024, 0, 1, false, -1},
                      StatusCase{"noResponseTwoAddrs1025", 2, 1025, 0, 1, false, E::kMsgPlcNoResponse}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST_F(PlcErrTest, ServerNotReadyNeedsARecentRequest) {
  const VRegAddr a = plcReg(kNativeId, 0, 9);
  for (int i = 0; i < 1100; ++i) answer(a, 0);
  timer_info += 101;
  // statPLCError() called directly counts the answer without marking a request. Count and span are
  // past their limits here, and only the age of the request holds the message back. The answer()
  // below marks one and the condition becomes true.
  ASSERT_EQ(E::statPLCError(a, 0)->isServerNotReady(), false);  // no request marked for 101 ticks
  answer(a, 0);
  EXPECT_EQ(E::checkServerNotReady(), 1);
}

TEST_F(PlcErrTest, OwnRegisterTypesMakeNoRecord) {
  for (int type : {232, 249, 254, 255}) {
    VRegAddr a = plcReg(kNativeId, 0, 3, static_cast<uint8_t>(type));
    EXPECT_EQ(E::statPLCError(a, 2), nullptr) << type;
    E::appendAddrItems(a, 1);
    EXPECT_EQ(E::CheckComNak(a), 0);
  }
  // A PLC type of the same key is counted from its start values.
  VPLCErrInfo* r = E::statPLCError(plcReg(kNativeId, 0, 3, 231), 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->noResponseCount, 1u);
  // Had the appendAddrItems() calls for the types above reached a record of this key, this would
  // be more than 1.
  EXPECT_EQ(r->addrItems, 1u);
  EXPECT_EQ(r, E::seekPlcInfo(plcReg(kNativeId, 0, 3, 1)));  // one record per PLC key
}

TEST_F(PlcErrTest, StationBitsOnlyForNativePortsZeroAndOneAndKeepNeighbours) {
  // Bits 0 and 15 are set beforehand to show that setting and clearing station 5 changes a single
  // bit: 0x8001 becomes 0x8021 and then 0x8001 again.
  setLw(sysreg::kLwNoResponse, 0x8001);
  struct {
    int server, port, station, word, bit;
  } cases[] = {
      {kNativeId, 0, 5, sysreg::kLwNoResponse, 5},
      {kNativeId, 0, 255, sysreg::kLwNoResponse + 15, 15},
      {kNativeId, 1, 16, sysreg::kLwNoResponse + 17, 0},
      {2, 0, 6, -1, 0},         // another panel's PLC
      {kNativeId, 2, 7, -1, 0}  // device port 2 has no status words
  };
  for (auto& c : cases) {
    const VRegAddr a = plcReg(c.server, c.port, c.station);
    answer(a, 2);
  }
  timer_info += 51;
  for (auto& c : cases) answer(plcReg(c.server, c.port, c.station), 2);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 0x8021);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse + 15), 0x8000);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse + 17), 0x0001);
  int others = 0;
  // The 32 words are 16 for port 0 followed by 16 for port 1, one bit for each of 256 stations.
  for (int w = sysreg::kLwNoResponse; w < sysreg::kLwNoResponse + 32; ++w)
    if (w != sysreg::kLwNoResponse && w != sysreg::kLwNoResponse + 15 && w != sysreg::kLwNoResponse + 17)
      others |= lwWord(w);
  EXPECT_EQ(others, 0);
  // The PLCs without a station bit are in the non-answering state all the same. The bits are a
  // report of it, not its source.
  for (auto& c : cases) EXPECT_EQ(E::CheckComNak(plcReg(c.server, c.port, c.station)), 1);
  for (auto& c : cases) answer(plcReg(c.server, c.port, c.station), 4);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 0x8001);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse + 15), 0);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse + 17), 0);
}

TEST_F(PlcErrTest, SkipOptionDisablesDeadPlcsOnly) {
  const VRegAddr dead = plcReg(kNativeId, 0, 5);
  const VRegAddr alive = plcReg(kNativeId, 0, 6);
  answer(dead, 2);
  answer(alive, 1);
  timer_info += 51;
  answer(dead, 2);
  EXPECT_EQ(E::detectDisableReg(dead), 0);  // option off
  VPLCInfo keys[E::kMaxDisabled];
  EXPECT_EQ(E::checkDisableItems(keys), 0);

  E::trigErrorInfo(E::kSkipDeadPlcsBit);
  EXPECT_EQ(E::detectDisableReg(dead), 1);
  // The lookup goes by PLC, so the register's address and type must play no part in it.
  VRegAddr otherReg = dead;  // another register of the same PLC
  otherReg.address = 4000;
  otherReg.regType = 7;
  EXPECT_EQ(E::detectDisableReg(otherReg), 1);
  EXPECT_EQ(E::detectDisableReg(alive), 0);
  ASSERT_EQ(E::checkDisableItems(keys), 1);
  EXPECT_EQ(keys[0], getPLCInfo(dead));

  // Withdrawing the window's addresses ends the non-answering state: no answer could end it now.
  E::reduceAddrItems(dead, 1);
  EXPECT_EQ(E::detectDisableReg(dead), 0);
  EXPECT_TRUE(E::execptPlcInfo.empty());
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 0);
  EXPECT_EQ(E::seekPlcInfo(dead)->addrItems, 0u);
  E::reduceAddrItems(dead, 5);
  EXPECT_EQ(E::seekPlcInfo(dead)->addrItems, 0u);  // never below 0
}

TEST_F(PlcErrTest, AtMost64DisabledKeysAreReported) {
  const uint32_t t = timer_info;
  for (int s = 0; s < 70; ++s) answer(plcReg(kNativeId, 0, s), 2);
  timer_info = t + 51;
  for (int s = 0; s < 70; ++s) answer(plcReg(kNativeId, 0, s), 2);
  E::trigErrorInfo(E::kSkipDeadPlcsBit);
  std::vector<VPLCInfo> keys(E::kMaxDisabled + 8);
  EXPECT_EQ(E::checkDisableItems(keys.data()), E::kMaxDisabled);
  // With nullptr only the count is returned, and the limit of 64 still applies to it.
  EXPECT_EQ(E::checkDisableItems(nullptr), E::kMaxDisabled);
  // One bit stands for each place in the list. As the list ends at 32, the 64 reported keys cannot
  // come from it alone.
  EXPECT_EQ(E::execptPlcInfo.occupancy(), 0xFFFFFFFFu);  // the list holds 32 of them
}

TEST_F(PlcErrTest, Model232RaisesNoComMessagesButKeepsBitsAndSkipping) {
  eeHwInfo.setModelCode(232);
  const VRegAddr a = plcReg(kNativeId, 0, 5);
  answer(a, 2);
  timer_info += 51;
  // 1100 errors are far past the limit of 128 and would raise message 1 on other models. They do
  // not end the no-response run begun 51 ticks earlier, so the next status 2 still makes the PLC
  // dead.
  for (int i = 0; i < 1100; ++i) answer(a, 3);
  answer(a, 2);
  turn();
  for (int m : {1, 2, 16, 29}) EXPECT_EQ(E::isErrorInfo(m), 0) << m;
  EXPECT_EQ(win_.shown, 0);
  EXPECT_EQ(lwWord(sysreg::kLwNoResponse), 1 << 5);
  E::trigErrorInfo(E::kSkipDeadPlcsBit);
  EXPECT_EQ(E::detectDisableReg(a), 1);
}

// Concurrent calls for one PLC must not lose an increment: four threads with 5000 answers each
// have to give exactly 20000.
TEST_F(PlcErrTest, AnswersFromManyThreadsAreAllCounted) {
  const VRegAddr a = plcReg(kNativeId, 0, 9);
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;
  VPLCErrInfo* r = E::seekPlcInfo(a);
  ASSERT_NE(r, nullptr);
  for (int status : {3, 0}) {
    // Resetting must clear the counts but leave the record where it is, because r was taken before
    // the loop and is read after each round.
    E::resetPlcInfos();
    std::vector<std::thread> th;
    for (int t = 0; t < kThreads; ++t)
      th.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) E::statPLCError(a, status);
      });
    // The threads hold references to locals of this loop, and the count is final only when all of
    // them have ended.
    for (auto& x : th) x.join();
    EXPECT_EQ(status == 3 ? r->errorCount : r->pendingCount, static_cast<uint32_t>(kThreads * kEach))
        << "status " << status;
  }
}

}  // namespace
}  // namespace plcerr_test
