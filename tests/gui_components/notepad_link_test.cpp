// The notepad on PLC words of a communication server whose port takes 40 words a request: Enter
// writes 200 bytes in three pieces, a pending piece followed up; a piece the server refuses raises
// "Transmit Data Failed", writes no log line and keeps the text, the caret and the input.
#include <cstring>

#include "gui/base/VGlobInfo.h"
#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpNotepad.h"
#include "tests/gui_components/entry_env.h"
#include "tests/gui_regcomm_client/fake_server.h"
#include "tools/projectbuilder/notes.h"

namespace entry_test {
namespace {

namespace act = client_test::act;

constexpr uint32_t kFirst = 100;

struct Piece {
  uint8_t code;
  uint32_t address;
  int16_t count;
  bool operator==(const Piece&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{" << int(p.code) << ", " << p.address << ", " << p.count << "}";
}

class NotepadLink : public EntryEnv {
 protected:
  void SetUp() override {
    EntryEnv::SetUp();
    if (HasFatalFailure()) return;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(client_test::kRemoteId, server_.port())});
    ComPortRecord r = ComPortRecord::launcherDefault(0);
    r.driverNo = 7;
    r.maxWords = 40;
    glob_com_info.push_back(VComInfo(r));
    VSysMsg::clearErrorInfo(VSysMsg::kMsgTransmitFailed);
  }
  void TearDown() override {
    EntryEnv::TearDown();
    glob_com_info.clear();
    VSysMsg::clearErrorInfo(VSysMsg::kMsgTransmitFailed);
    server_.stop();
  }
  // The writes the server received, in order.
  std::vector<Piece> writes() const {
    std::vector<Piece> out;
    for (const client_test::Bytes& b : server_.responder.requests()) {
      std::optional<regpack::Request> r = regpack::decodeRequest(b);
      if (r && (r->code == regpack::REALTIME_WRITE || r->code == regpack::REALTIME_WRITE_CHECK))
        out.push_back({r->code, r->addrs[0].address, r->addrs[0].count});
    }
    return out;
  }
  // A notepad of 10 lines of 20 bytes on 100 PLC words from word 100, logging, pressed, typed.
  VCmpNotepad* typed(const std::string& text) {
    pb::NotepadDesc d;
    d.entry.face =
        bitmode_test::colourFace(0, 0, client_test::plcWord(client_test::kRemoteId, kFirst, 100, 0, 1));
    d.entry.face.right = 199;
    d.entry.face.bottom = 99;
    d.entry.editRight = 199, d.entry.editBottom = 99;
    d.entry.control.extended.emplace();
    d.entry.control.extended->flags = 0x2000;
    d.entry.control.logText = u"Note";
    d.lines = 10;
    d.lineLength = 20;
    openEntries({{0x30b, [d](uint32_t at, uint32_t* end) { return pb::notepadRecords(at, d, 26, end); }}});
    if (HasFatalFailure()) return nullptr;
    auto* n = cmp<VCmpNotepad>(0);
    if (n == nullptr) return nullptr;
    press(n);
    for (char c : text) n->inputASC(static_cast<uint8_t>(c));
    server_.responder.clearRequests();
    drainLog();
    return n;
  }

  client_test::FakeServer server_;
};

TEST_F(NotepadLink, TwoHundredBytesGoInThreePiecesAPendingOneFollowedUp) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  VCmpNotepad* n = typed(text);
  ASSERT_NE(n, nullptr);
  // The second piece is still in progress at first (the scripted answer stores nothing), then
  // its check finds it done.
  server_.responder.push(act::normal());
  server_.responder.push(act::status(1));
  EXPECT_EQ(n->dealEnter(), 1);
  constexpr uint8_t W = regpack::REALTIME_WRITE, C = regpack::REALTIME_WRITE_CHECK;
  EXPECT_EQ(writes(),
            (std::vector<Piece>{
                {W, kFirst, 40}, {W, kFirst + 40, 40}, {W, kFirst + 80, 20}, {C, kFirst + 40, 40}}));
  for (int i = 0; i < 100; ++i) {
    if (i >= 40 && i < 80) continue;
    ASSERT_EQ(server_.responder.word(kFirst + i),
              static_cast<uint8_t>(text[2 * i]) | static_cast<uint8_t>(text[2 * i + 1]) << 8)
        << i;
  }
  EXPECT_FALSE(n->isInputNow());
  EXPECT_EQ(drainLog(), std::vector<std::u16string>{u"\tNote"});
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 0);
}

TEST_F(NotepadLink, ARefusedPieceKeepsTheTextAndRaisesTransmitDataFailed) {
  VCmpNotepad* n = typed("first line of notes, and more");
  ASSERT_NE(n, nullptr);
  const std::string before(reinterpret_cast<const char*>(n->buffer), n->textBytes());
  const unsigned caret = cursor_info.caretIndex();
  server_.responder.push(act::status(2));
  EXPECT_EQ(n->dealEnter(), 2);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
  EXPECT_TRUE(drainLog().empty()) << "nothing logged";
  EXPECT_TRUE(n->isInputNow());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n->buffer), n->textBytes()), before);
  EXPECT_EQ(cursor_info.caretIndex(), caret);
  // Answering again: the text reaches the server.
  EXPECT_EQ(n->dealEnter(), 1);
  EXPECT_EQ(server_.responder.word(kFirst), 'f' | 'i' << 8);
  EXPECT_FALSE(n->isInputNow());
}

}  // namespace
}  // namespace entry_test
