// The word-block commands of the PLC-control actions against a scripted loopback server holding the
// PLC's words: the command block as its slot holds it, the PLC data copied to and from the panel's
// word spaces 253 and 255 by the four commands, the header forms of codes 3 and 13 and of 32-bit
// elements, counts that copy nothing, a failed PLC read, and the acknowledgement in every case.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gui/base/VSysMsg.h"
#include "gui/base/VTempHeap.h"
#include "gui/components/VCmpMessage.h"
#include "gui/history/VPlcCtrlObj.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VLwObj.h"
#include "shared/byteio.h"
#include "tests/gui_regcomm_client/client_fixture.h"
#include "tests/gui_regcomm_client/fake_server.h"

namespace bkobj_test {
namespace {

using client_test::kRemoteId;

constexpr uint32_t kBlock = 1000;  // the watched block in the PLC's words

class PlcBlock : public client_test::ClientBoard {
 protected:
  void SetUp() override {
    ClientBoard::SetUp();
    if (HasFatalFailure()) return;
    if (tempHeapObj.capacity() == 0) {
      ASSERT_EQ(tempHeapObj.create(VTempHeap::sizeFor(0)), 1);
    }
    ASSERT_TRUE(server_.start());
    loadRows({client_test::ipRow(kRemoteId, server_.port())});
    VSysMsg::clearErrorInfo(VSysMsg::kMsgTransmitFailed);
    for (uint32_t i = 0; i < 64; ++i) server_.responder.setWord(kBlock + i, static_cast<uint16_t>(0x100 + i));
  }
  void TearDown() override {
    VSysMsg::clearErrorInfo(VSysMsg::kMsgTransmitFailed);
    VIpMapTable::freeTable();
    server_.stop();
    ClientBoard::TearDown();
  }
  // An action of `code` on a block of `count` PLC elements of `elemBytes` bytes at kBlock.
  static std::unique_ptr<VPlcCtrlObj> action(int32_t code, int16_t count, uint8_t elemBytes = 2) {
    std::unique_ptr<VPlcCtrlObj> a(new VPlcCtrlObj);
    a->code = code;
    VRegAddr r = client_test::plcWord(kRemoteId, kBlock, count);
    r.elemBytes = elemBytes;
    a->mainReg = new VCommParts(r, 1);
    return a;
  }
  static std::vector<uint8_t> words16(const std::vector<int32_t>& v) {
    std::vector<uint8_t> b(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) byteio::put_u16le(b.data() + 2 * i, static_cast<uint16_t>(v[i]));
    return b;
  }
  static std::vector<uint8_t> words32(const std::vector<int32_t>& v) {
    std::vector<uint8_t> b(v.size() * 4);
    for (size_t i = 0; i < v.size(); ++i) byteio::put_i32le(b.data() + 4 * i, v[i]);
    return b;
  }
  // n words of a panel space at a, read as the system reads them.
  static std::vector<uint16_t> panel(uint8_t type, uint32_t a, int n) {
    VRegAddr r = ownLwAddr(a, static_cast<int16_t>(n));
    r.regType = type;
    std::vector<uint8_t> b(static_cast<size_t>(n) * 2);
    EXPECT_EQ(VCmpMessage::recvCommDat(r, b.data(), 4, 0), 1);
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(byteio::get_u16le(b.data() + 2 * i));
    return out;
  }
  static void putPanel(uint8_t type, uint32_t a, const std::vector<uint16_t>& v) {
    VRegAddr r = ownLwAddr(a, static_cast<int16_t>(v.size()));
    r.regType = type;
    std::vector<uint8_t> b(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) byteio::put_u16le(b.data() + 2 * i, v[i]);
    ASSERT_EQ(VCmpMessage::sendCommDat(r, b.data(), 5, 0), 1);
  }
  std::vector<uint16_t> plc(uint32_t from, int n) const {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(server_.responder.word(from + static_cast<uint32_t>(i)));
    return out;
  }
  static std::vector<uint16_t> seq(uint16_t first, int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint16_t>(first + i));
    return out;
  }
  // The block as the slot holds it given to the command; element 0 in the PLC set to the command
  // first, so that the acknowledgement shows.
  void run(const VPlcCtrlObj& a, const std::vector<uint8_t>& block) {
    server_.responder.setWord(kBlock, byteio::get_u16le(block.data()));
    a.exePlcCtrlFuncPlcCtl(block.data(), block.size());
  }

  client_test::FakeServer server_;
};

struct CopyCase {
  const char* name;
  int32_t code;
  uint8_t elemBytes;
  int16_t count;                // elements of the watched block
  std::vector<int32_t> header;  // element values (16 or 32 bits)
  uint8_t space;                // the panel space the words go to or come from
  uint32_t panelAt;
  uint32_t plcAt;  // the PLC data's first word
  int words;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class PlcBlockCopy : public PlcBlock, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PlcBlockCopy, WordsMoveAndElementZeroIsAcknowledged) {
  const CopyCase& c = GetParam();
  const auto a = action(c.code, c.count, c.elemBytes);
  const auto block = c.elemBytes == 4 ? words32(c.header) : words16(c.header);
  const int command = c.header[0];
  std::vector<uint16_t> panelWords = seq(0x5000, c.words);
  putPanel(c.space, c.panelAt, std::vector<uint16_t>(static_cast<size_t>(c.words), 0));
  if (command >= 3) putPanel(c.space, c.panelAt, panelWords);
  const std::vector<uint16_t> plcBefore = plc(c.plcAt, c.words);
  run(*a, block);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 0);
  if (command <= 2) {
    EXPECT_EQ(panel(c.space, c.panelAt, c.words), plcBefore);
    EXPECT_EQ(panel(c.space, c.panelAt + static_cast<uint32_t>(c.words), 1), std::vector<uint16_t>{0})
        << "nothing past n words";
  } else {
    EXPECT_EQ(plc(c.plcAt, c.words), panelWords);
    EXPECT_EQ(plc(c.plcAt + static_cast<uint32_t>(c.words), 1),
              seq(0x100 + static_cast<uint16_t>(c.plcAt - kBlock + c.words), 1));
  }
  EXPECT_EQ(server_.responder.word(kBlock), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlcBlockCopy,
    ::testing::Values(
        // Code 3, command 2: the ten words after the four header words into LW 100.
        CopyCase{
            "FourWordHeaderIntoLocalWords", kPlcBlock4, 2, 14, {2, 10, 0, 100}, 255, 100, kBlock + 4, 10},
        CopyCase{"OddCommandIntoSpace253", kPlcBlock4, 2, 14, {1, 10, 0, 100}, 253, 100, kBlock + 4, 10},
        CopyCase{
            "OffsetFromThePlcIntoLocalWords", kPlcBlock4, 2, 14, {2, 4, 3, 150}, 255, 150, kBlock + 7, 4},
        CopyCase{"LocalWordsToThePlc", kPlcBlock4, 2, 14, {4, 5, 2, 120}, 255, 120, kBlock + 6, 5},
        CopyCase{"Space253ToThePlc", kPlcBlock4, 2, 14, {3, 5, 0, 130}, 253, 130, kBlock + 4, 5},
        // Code 13: o in elements 2-3, a in 4-5 (a 16-bit reader would take a from the high half of o).
        CopyCase{"SixWordHeaderWith32BitOffsetAndAddress",
                 kPlcBlock6,
                 2,
                 16,
                 {2, 5, 1, 0, 200, 0},
                 255,
                 200,
                 kBlock + 7,
                 5},
        // 32-bit elements: n, o, a in elements 1-3; the data from element 4 covers n x 2 bytes.
        CopyCase{"ThirtyTwoBitElements", kPlcBlock4, 4, 8, {2, 6, 0, 300}, 255, 300, kBlock + 8, 6},
        CopyCase{
            "ThirtyTwoBitElementsWithAnOffset", kPlcBlock6, 4, 8, {2, 4, 1, 310}, 255, 310, kBlock + 10, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct NothingCase {
  const char* name;
  uint8_t elemBytes;
  std::vector<int32_t> header;
  int message;  // message 18 raised
};
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class PlcBlockNothing : public PlcBlock, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PlcBlockNothing, CountsOutsideOneToWhatFitsCopyNothingAndAreAcknowledged) {
  const NothingCase& c = GetParam();
  const auto a = action(kPlcBlock4, 8, c.elemBytes);
  putPanel(255, 100, seq(0x7000, 4));
  server_.responder.keepRequests(true);
  run(*a, c.elemBytes == 4 ? words32(c.header) : words16(c.header));
  EXPECT_EQ(panel(255, 100, 4), seq(0x7000, 4));
  EXPECT_EQ(server_.responder.word(kBlock), 0);
  // The one request the PLC saw is the acknowledgement.
  EXPECT_EQ(server_.responder.requestCount(), 1u);
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlcBlockNothing,
                         ::testing::Values(NothingCase{"Zero", 2, {2, 0, 0, 100}, 0},
                                           NothingCase{"MinusOne", 2, {2, -1, 0, 100}, 0},
                                           NothingCase{"MinusOneOf32Bits", 4, {2, -1, 0, 100}, 0},
                                           // The buffer of 2^32 - 2 bytes is refused: the PLC read fails.
                                           NothingCase{"LargestOf32Bits", 4, {2, 0x7FFFFFFF, 0, 100}, 1},
                                           NothingCase{"MoreThanOneAddressNames", 4, {2, 40000, 0, 100}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlcBlock, AFailedPlcReadRaisesMessage18AndIsAcknowledged) {
  const auto a = action(kPlcBlock4, 14);
  putPanel(255, 100, seq(0x7000, 10));
  // The PLC refuses the read (status 0); the acknowledgement is taken as ever.
  server_.responder.push(client_test::act::status(0));
  run(*a, words16({2, 10, 0, 100}));
  EXPECT_EQ(VSysMsg::isErrorInfo(VSysMsg::kMsgTransmitFailed), 1);
  EXPECT_EQ(panel(255, 100, 10), seq(0x7000, 10));
  EXPECT_EQ(server_.responder.word(kBlock), 0);
}

}  // namespace
}  // namespace bkobj_test
