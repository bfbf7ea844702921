// The recipe button on stepped main-loop turns: its blocks as a scripted loopback server receives
// them, the recipe words in battery SRAM (RWI at the index of LW 9000), and LB 9010-9012 as the
// system-register poll shows them turn by turn.
#include <cstring>
#include <filesystem>

#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpRP.h"
#include "gui/registers/VErwObj.h"
#include "gui/registers/VRwObj.h"
#include "gui/registers/VSysRegs.h"
#include "gui/screen/VPollTargets.h"
#include "shared/com_port_record.h"
#include "tests/gui_components/bitmode_env.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tools/projectbuilder/recipes.h"

namespace bitmode_test {
namespace {

namespace act = client_test::act;
using client_test::Responder;

constexpr uint32_t kIndex = 300;  // LW 9000-9001: the recipe index
constexpr uint32_t kPlcFirst = 100;
constexpr int kDown = 0b101, kUp = 0b110;  // LB 9010 + 9012, LB 9011 + 9012
constexpr uint16_t kOldRecipe = 0xEEEE;

struct Seen {
  int code;
  uint32_t address;
  int count;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "{" << s.code << ", " << s.address << ", " << s.count << "}";
}

// A server that closes the connection instead of answering: the read gets no answer (result 4).
Responder::Action hangUp() {
  return [](Responder&, const client_test::Bytes&) {
    client_test::Reply r;
    r.close = true;
    return r;
  };
}

pb::RecipeButtonDesc recipeButton(int x, const VRegAddr& block, uint8_t direction, uint8_t space = 0) {
  pb::RecipeButtonDesc d;
  d.face = face(x, 10, block);
  d.direction = direction;
  d.space = space;
  return d;
}
BitEnv::Writer recipeWriter(const pb::RecipeButtonDesc& d) {
  return [d](uint32_t at, uint32_t* end) { return pb::recipeButtonRecords(at, d, 26, end); };
}

class RecipeLink : public BitEnv {
 protected:
  // A board whose battery SRAM holds the recipe words.
  test_support::LauncherOptions options() const override {
    test_support::LauncherOptions o;
    o.board.model = 24;
    return o;
  }
  void SetUp() override {
    BitEnv::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
    // Requests of up to 32 words on the PLC's port, 10,000 on the panel's own.
    for (uint8_t port = 0; port < 3; ++port) {
      ComPortRecord r = ComPortRecord::launcherDefault(port);
      r.driverNo = 7;
      r.maxWords = port == 2 ? 32 : 10000;
      r.maxBits = 64;
      glob_com_info.push_back(VComInfo(r));
    }
    VCmpRP::curRpSign = VCmpRP::copiesIntoPlc = VCmpRP::copiesFromPlc = 0;
    pollTargets = defaultPollTargets();
    VSysMsg::clearErrorInfo(VSysMsg::kMsgTransmitFailed);
    setIndex(kIndex);
    for (uint32_t i = 0; i < 200; ++i) {
      server_.responder.setWord(kPlcFirst + i, static_cast<uint16_t>(0x1000 + i));
      putRecipe(i, kOldRecipe);
    }
  }
  void TearDown() override {
    BitEnv::TearDown();
    server_.stop();
    glob_com_info.clear();
  }

  void setIndex(uint32_t v) {
    const uint16_t w[2] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
    lw().writeLwDat(sysreg::kLwRecipeIndex, &w[0]);
    lw().writeLwDat(sysreg::kLwRecipeIndex + 1, &w[1]);
  }
  // RWI word i at the index.
  uint16_t recipe(uint32_t i) const {
    const auto b = sramBytes(static_cast<size_t>(VRwObj::kRwFirstByte + 2 * (kIndex + i)), 2);
    return b.size() == 2 ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
  }
  void putRecipe(uint32_t i, uint16_t v) const {
    putSram(static_cast<size_t>(VRwObj::kRwFirstByte + 2 * (kIndex + i)),
            {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  // The PLC words the copies ask for since the last call: reads, writes and their polls.
  std::vector<Seen> seen() {
    std::vector<Seen> out;
    const auto reqs = server_.responder.requests();
    for (size_t i = taken_; i < reqs.size(); ++i) {
      const int code = reqs[i][regpack::kCodePos];
      if (code < regpack::REALTIME_READ || code > regpack::REALTIME_WRITE_CHECK) continue;
      const VRegAddr a = VRegAddr::decode(reqs[i].data() + 11);
      out.push_back({code, a.address, a.count});
    }
    taken_ = reqs.size();
    return out;
  }
  // One main-loop turn: the system-register poll's recipe step first, then the scan.
  void loopTurn() {
    lw().disposeRecipeMarks();
    tick();
  }
  int marks() { return lw().readLBDat(sysreg::kLbRecipeDownload, 3); }
  // Turns until the poll clears the marks (at most 40); the marks after each turn's poll.
  std::vector<int> runToEnd() {
    std::vector<int> m;
    for (int i = 0; i < 40; ++i) {
      loopTurn();
      m.push_back(marks());
      if (m.back() == 0) break;
    }
    return m;
  }
  VCmpRP* openButtons(const std::vector<pb::RecipeButtonDesc>& ds) {
    std::vector<std::pair<int32_t, Writer>> cmps;
    for (const auto& d : ds) cmps.push_back({0x308, recipeWriter(d)});
    openWindow(cmps);
    return cmp<VCmpRP>(0);
  }

  client_test::FakeServer server_;
  size_t taken_ = 0;
};

VRegAddr plcBlock(int16_t count, uint32_t first = kPlcFirst) {
  return client_test::plcWord(kRemoteId, first, count);
}

// One copy from its press to the poll that clears its marks.
struct CopyCase {
  const char* name;
  uint8_t direction;
  int16_t count;
  std::vector<Responder::Action> script;  // the first requests' answers; the rest answer normally
  std::vector<Seen> want;
  // The blocks whose words are copied, as [first, end) word ranges; the others keep their old
  // values.
  std::vector<std::pair<uint32_t, uint32_t>> copied;
  bool failed = false;  // message 18 at the end
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class RecipeCopy : public RecipeLink, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(RecipeCopy, BlocksMarksAndWords) {
  const CopyCase& k = GetParam();
  VCmpRP* c = openButtons({recipeButton(10, plcBlock(k.count), k.direction)});
  ASSERT_NE(c, nullptr);
  // Into the PLC: the recipe holds words of its own, the PLC older ones.
  if (k.direction == VCmpRP::kIntoPlc)
    for (uint32_t i = 0; i < 200; ++i) putRecipe(i, static_cast<uint16_t>(0x2000 + i));
  for (const auto& a : k.script) server_.responder.push(a);
  tick();
  EXPECT_EQ(press(c), 1);
  c->buttonUpingCmp();
  // From the press until the turn after the last block the marks of the direction stay; then all
  // three are 0.
  const std::vector<int> m = runToEnd();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), 0);
  const int busy = k.direction == VCmpRP::kFromPlc ? kUp : kDown;
  for (size_t i = 0; i + 1 < m.size(); ++i) EXPECT_EQ(m[i], busy) << "turn " << i;
  EXPECT_FALSE(c->copying());
  EXPECT_EQ(seen(), k.want);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), k.failed ? 1 : 0);
  // Every word of a copied block arrived at its place; the others kept their old values.
  for (uint32_t i = 0; i < 200; ++i) {
    bool copied = false;
    for (const auto& r : k.copied) copied = copied || (i >= r.first && i < r.second);
    if (k.direction == VCmpRP::kFromPlc) {
      EXPECT_EQ(recipe(i), copied ? 0x1000 + i : kOldRecipe) << "recipe word " << i;
    } else {
      EXPECT_EQ(server_.responder.word(kPlcFirst + i), copied ? 0x2000 + i : 0x1000 + i) << "PLC word " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RecipeCopy,
    ::testing::Values(
        // 100 words with 32 a request: four blocks; the third starts 64 addresses in and lands 64
        // words into the recipe.
        CopyCase{"UploadIn32s",
                 VCmpRP::kFromPlc,
                 100,
                 {},
                 {{4, 100, 32}, {4, 132, 32}, {4, 164, 32}, {4, 196, 4}},
                 {{0, 100}}},
        CopyCase{"DownloadIn32s",
                 VCmpRP::kIntoPlc,
                 100,
                 {},
                 {{5, 100, 32}, {5, 132, 32}, {5, 164, 32}, {5, 196, 4}},
                 {{0, 100}}},
        // A read or write still in progress is polled on the next scans until it is done.
        CopyCase{"PendingReadPolled",
                 VCmpRP::kFromPlc,
                 40,
                 {act::status(1), act::status(1)},
                 {{4, 100, 32}, {6, 100, 32}, {6, 100, 32}, {4, 132, 8}},
                 {{0, 40}}},
        // (The scripted answer to the first write stands for the server, which so stores nothing.)
        CopyCase{"PendingWritePolled",
                 VCmpRP::kIntoPlc,
                 40,
                 {act::status(1)},
                 {{5, 100, 32}, {7, 100, 32}, {5, 132, 8}},
                 {{32, 40}}},
        // A block that fails (result 0) or gets no answer (result 4) is not repeated: the copy goes
        // on and ends as usual, message 18 at its end.
        CopyCase{"FailedReadGoesOn",
                 VCmpRP::kFromPlc,
                 100,
                 {act::normal(), act::status(3)},
                 {{4, 100, 32}, {4, 132, 32}, {4, 164, 32}, {4, 196, 4}},
                 {{0, 32}, {64, 100}},
                 true},
        CopyCase{"UnansweredReadGoesOn",
                 VCmpRP::kFromPlc,
                 64,
                 {hangUp()},
                 {{4, 100, 32}, {4, 132, 32}},
                 {{32, 64}},
                 true},
        CopyCase{"FailedWriteGoesOn",
                 VCmpRP::kIntoPlc,
                 100,
                 {act::normal(), act::status(3), act::status(3)},
                 {{5, 100, 32}, {5, 132, 32}, {5, 164, 32}, {5, 196, 4}},
                 {{0, 32}, {96, 100}},
                 true},
        // A count of 0: one empty block, nothing asked, the end on the next scan.
        CopyCase{"EmptyCopy", VCmpRP::kFromPlc, 0, {}, {}, {}}),
    [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

// A recipe block that cannot be read (the index leaves the SRAM) sends nothing to the PLC.
TEST_F(RecipeLink, AnUnreadableRecipeSendsNothing) {
  VCmpRP* c = openButtons({recipeButton(10, plcBlock(40), VCmpRP::kIntoPlc)});
  ASSERT_NE(c, nullptr);
  setIndex(70000);
  tick();
  EXPECT_EQ(press(c), 1);
  const std::vector<int> m = runToEnd();
  EXPECT_EQ(m.back(), 0);
  EXPECT_TRUE(seen().empty());
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(server_.responder.word(kPlcFirst + i), 0x1000 + i);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
}

// Presses refused: a second press of the copying button, another button's press in the turn
// whose signal is not yet taken over; another button after the poll starts a second copy at once.
TEST_F(RecipeLink, PressesDuringACopy) {
  openButtons({recipeButton(10, plcBlock(100), VCmpRP::kFromPlc),
               recipeButton(60, plcBlock(40, kPlcFirst + 100), VCmpRP::kIntoPlc)});
  VCmpRP* a = cmp<VCmpRP>(0);
  VCmpRP* b = cmp<VCmpRP>(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  tick();
  EXPECT_EQ(press(a), 1);
  EXPECT_EQ(press(b), 2) << "the signal of this turn is not taken over yet";
  EXPECT_FALSE(b->copying());
  loopTurn();
  EXPECT_EQ(marks(), kUp);
  EXPECT_EQ(press(a), 2) << "the copy runs";
  EXPECT_EQ(press(b), 1);
  EXPECT_TRUE(b->copying());
  loopTurn();
  EXPECT_EQ(marks(), kUp | kDown);
  const std::vector<int> m = runToEnd();
  EXPECT_EQ(m.back(), 0);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 0);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(recipe(i), 0x1000 + i);
}

// The marks follow the running copies: two copies that end in one scan clear every bit; a copy
// that ends while another runs keeps LB 9012 and the other's bit.
TEST_F(RecipeLink, MarksFollowTheRunningCopies) {
  openButtons({recipeButton(10, plcBlock(64), VCmpRP::kFromPlc),
               recipeButton(60, plcBlock(32, kPlcFirst + 100), VCmpRP::kIntoPlc),
               recipeButton(110, plcBlock(128, kPlcFirst + 100), VCmpRP::kIntoPlc)});
  VCmpRP* up = cmp<VCmpRP>(0);
  VCmpRP* one = cmp<VCmpRP>(1);
  VCmpRP* four = cmp<VCmpRP>(2);
  ASSERT_NE(four, nullptr);
  tick();
  // Two blocks up, one block down started a turn later: both end in the same scan.
  ASSERT_EQ(press(up), 1);
  loopTurn();
  ASSERT_EQ(press(one), 1);
  loopTurn();
  EXPECT_EQ(marks(), kUp | kDown);
  EXPECT_FALSE(up->copying());
  EXPECT_FALSE(one->copying());
  loopTurn();
  EXPECT_EQ(marks(), 0);
  // Four blocks down, two up started a turn later: the up copy ends first.
  ASSERT_EQ(press(four), 1);
  loopTurn();
  ASSERT_EQ(press(up), 1);
  loopTurn();
  EXPECT_EQ(marks(), kUp | kDown);
  loopTurn();
  EXPECT_FALSE(up->copying());
  EXPECT_TRUE(four->copying());
  loopTurn();
  EXPECT_EQ(marks(), kDown) << "LB 9012 stays while the download runs";
  const std::vector<int> m = runToEnd();
  EXPECT_EQ(m.back(), 0);
}

// A window closed during a copy ends it as failed: its marks clear and message 18 shows.
TEST_F(RecipeLink, AWindowClosedMidCopyEndsItAsFailed) {
  VCmpRP* c = openButtons({recipeButton(10, plcBlock(100), VCmpRP::kFromPlc)});
  ASSERT_NE(c, nullptr);
  tick();
  ASSERT_EQ(press(c), 1);
  loopTurn();
  EXPECT_EQ(marks(), kUp);
  closeWindow();
  lw().disposeRecipeMarks();
  EXPECT_EQ(marks(), 0);
  EXPECT_EQ(VCmpRP::copiesFromPlc, 0);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
}

// Outside the record's rules a press gives 2 and starts nothing: a recipe space above 4, a
// negative count, a direction other than 0 and 1.
TEST_F(RecipeLink, RecordsOutsideTheRulesStartNothing) {
  openButtons({recipeButton(10, plcBlock(10), VCmpRP::kFromPlc, 5),
               recipeButton(60, plcBlock(-1), VCmpRP::kFromPlc), recipeButton(110, plcBlock(10), 2)});
  tick();
  for (int i = 0; i < 3; ++i) {
    VCmpRP* c = cmp<VCmpRP>(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(press(c), 2) << i;
    EXPECT_FALSE(c->copying()) << i;
  }
  EXPECT_EQ(VCmpRP::curRpSign, 0);
  loopTurn();
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(marks(), 0);
}

// A block holds what the 16,192-byte buffer holds: 4,048 elements of 4 bytes, though a request
// could carry 5,000 (the port allows 10,000 words); the next block starts behind it.
TEST_F(RecipeLink, FourByteBlocksAreBoundedByTheBuffer) {
  VRegAddr lws = regcomm_test::regAddr(kRegTypeLw, 4, 0, 4100, kNativeId);
  lws.addrUnit = 2;
  VCmpRP* c = openButtons({recipeButton(10, lws, VCmpRP::kFromPlc)});
  ASSERT_NE(c, nullptr);
  tick();
  ASSERT_EQ(press(c), 1);
  EXPECT_EQ(c->working.address, 0u);
  EXPECT_EQ(c->working.count, 4048);
  EXPECT_EQ(c->remaining, 52);
  EXPECT_EQ(c->getRcpReg().count, 8096);
  loopTurn();
  EXPECT_EQ(c->working.count, 52);
  EXPECT_EQ(c->working.address, 8096u);
  EXPECT_EQ(c->getRcpReg().address, 8096u);
  EXPECT_EQ(c->remaining, 0);
  const std::vector<int> m = runToEnd();
  EXPECT_EQ(m.back(), 0);
}

// A temporary heap without room fails each block: nothing is asked, the copy still ends and says
// so.
TEST_F(RecipeLink, ARefusedBufferFailsTheBlocks) {
  VCmpRP* c = openButtons({recipeButton(10, plcBlock(40), VCmpRP::kFromPlc)});
  ASSERT_NE(c, nullptr);
  tick();
  void* const mark = tempHeapObj.allocate(0);
  const int room = static_cast<int>(tempHeapObj.capacity() - tempHeapObj.used());
  ASSERT_NE(tempHeapObj.allocate(room - VCmpRP::kBufferBytes + 8), nullptr);
  EXPECT_EQ(press(c), 1);
  const std::vector<int> m = runToEnd();
  tempHeapObj.freeCell(mark);
  EXPECT_EQ(m.back(), 0);
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(recipe(i), kOldRecipe);
}

// The recipe files: the ERWI spaces in "ERW<n>.erp" on the disk the project's map names, the FRWI
// space in the flash recipe file. A copy up lands in the file at the index, a copy down brings the
// words back; a disk that is gone refuses the recipe writes, and the copy says so at its end.
class RecipeFiles : public RecipeLink, public ::testing::WithParamInterface<uint8_t> {
 protected:
  void SetUp() override {
    RecipeLink::SetUp();
    if (HasFatalFailure()) return;
    for (const char* d : {"disk/sd/exmem", "disk/usb1/exmem", "disk/usb2/exmem"})
      std::filesystem::create_directories(board_.path(d));
    for (int i = 0; i < 3; ++i) emi_[i].medium = static_cast<uint8_t>(i + 1);
    pEmiMap = emi_;
    EmiMapLen = 3;
    setPresence(0x7);
  }
  void TearDown() override {
    pEmiMap = nullptr;
    EmiMapLen = 0;
    RecipeLink::TearDown();
  }
  // LB 9153-9155: the SD card and the two USB disks present.
  void setPresence(int bits) {
    for (int i = 0; i < 3; ++i) {
      if ((bits >> i) & 1)
        lw().setLBDat(9153 + i, 1);
      else
        lw().clrLBDat(9153 + i, 1);
    }
  }
  // Word i of the space at the index, read from its file through the space of the file itself.
  static uint16_t fileWord(uint8_t space, uint32_t i) {
    VRegAddr w;
    w.serverId = kNativeId;
    w.addrUnit = w.elemBytes = 2;
    w.regType = VCmpRP::spaceType(space);
    w.address = i;
    w.count = 1;
    uint8_t b[2] = {};
    const bool flash = space == 4;
    const VRegAddr real = flash ? VFrwiObj::calRealAddr(w) : VErwiObj::calRealAddr(w);
    VErwObj& file = flash ? static_cast<VErwObj&>(VFrwObj::Instance()) : VErwObj::Instance();
    if (real.regType == w.regType || file.recvCommDat(real, b, 0, 0) != 1) return 0;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  VEmiMapExd emi_[3];
};

TEST_P(RecipeFiles, CopiesThroughTheFile) {
  const uint8_t space = GetParam();
  openButtons({recipeButton(10, plcBlock(40), VCmpRP::kFromPlc, space),
               recipeButton(60, plcBlock(40), VCmpRP::kIntoPlc, space)});
  VCmpRP* up = cmp<VCmpRP>(0);
  VCmpRP* down = cmp<VCmpRP>(1);
  ASSERT_NE(down, nullptr);
  tick();
  ASSERT_EQ(press(up), 1);
  EXPECT_EQ(runToEnd().back(), 0);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 0);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(fileWord(space, i), 0x1000 + i) << i;

  for (uint32_t i = 0; i < 40; ++i) server_.responder.setWord(kPlcFirst + i, 0);
  ASSERT_EQ(press(down), 1);
  EXPECT_EQ(runToEnd().back(), 0);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(server_.responder.word(kPlcFirst + i), 0x1000 + i) << i;
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 0);

  // Without the disks (the flash file stays) the recipe writes are refused.
  if (space == 4) return;
  setPresence(0);
  ASSERT_EQ(press(up), 1);
  EXPECT_EQ(runToEnd().back(), 0);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
}

std::string spaceName(const ::testing::TestParamInfo<uint8_t>& i) {
  return std::string(i.param == 4 ? "Frwi" : "Erwi") + std::to_string(VCmpRP::spaceType(i.param));
}

INSTANTIATE_TEST_SUITE_P(Spaces, RecipeFiles,
                         ::testing::Values(uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}), spaceName);

}  // namespace
}  // namespace bitmode_test
