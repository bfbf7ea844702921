// The caller's side of the block communication without its thread: slices and their items, stored
// answers copied into the records with their result bytes and PLC statuses, malformed answers, the
// selection of masked addresses and the full-size answer rebuilt from it, and item liveness.
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VSerialObj.h"
#include "routing_fixture.h"
#include "shared/byteio.h"

namespace routing_test {
namespace {

using regpack::SubAnswer;
constexpr int kKey = 7;

class BlockCaller : public RoutingBoard {
 protected:
  using ClientBoard::record;
  void SetUp() override {
    RoutingBoard::SetUp();
    if (HasFatalFailure()) return;
    loadRows({client_test::ipRow(kNativeId, 1), client_test::ipRow(kRemoteId, 1)});
  }
  // One turn of the caller over the list into records_ (made on the first call, 0xEE-filled).
  int turn(const std::vector<VRegAddr>& list, int key = kKey) {
    if (records_.size() != recordBytes(list)) records_.assign(recordBytes(list), 0xEE);
    return VComObj::TheComObj(list[0])->recvBlockCommDat(list.data(), static_cast<unsigned>(list.size()),
                                                         records_.data(), key);
  }
  VComBase* item(int block, int server = kNativeId, int key = kKey) {
    return VComBase::FindItem(key, block, server);
  }
  // Stores an answer in the item as the thread would.
  void store(const Bytes& answer, int block = 0, int server = kNativeId) {
    VComBase* it = item(block, server);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->loadRecvBuf(answer.data(), static_cast<int>(answer.size())), 1);
  }
  const uint8_t* record(const std::vector<VRegAddr>& list, size_t i) const {
    return records_.data() + recordAt(list, i);
  }
  std::vector<uint8_t> records_;
};

struct SliceCase {
  const char* what;
  int mode;
  std::vector<VRegAddr> list;
  std::vector<int> slices;
};

TEST_F(BlockCaller, SlicesByLinkLimitAndAnswerBudget) {
  std::vector<VRegAddr> mixed = {plcWord(kNativeId, 0), plcWord(kNativeId, 10, 2100),
                                 plcWord(kNativeId, 5000)};
  const std::vector<SliceCase> cases = {
      {"500 one-word addresses", 0, wordList(kNativeId, 500), {240, 240, 20}},
      {"200 addresses of 20 words: the answer budget", 0, wordList(kNativeId, 200, 20), {90, 90, 20}},
      {"an address too large alone gets its own slice", 0, mixed, {1, 1, 1}},
      {"serial link", 50, wordList(kRemoteId, 100), {64, 36}},
      {"USB link", 51, wordList(kRemoteId, 200), {192, 8}},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.what);
    VComBase::FreeAllItems();
    records_.clear();
    VLwObj::mode = c.mode;
    const int server = c.list[0].serverId;
    // The first call makes the items and leaves every record as it was.
    EXPECT_EQ(turn(c.list), 1);
    EXPECT_TRUE(std::all_of(records_.begin(), records_.end(), [](uint8_t b) { return b == 0xEE; }));
    ASSERT_EQ(VComBase::ItemCount(), static_cast<int>(c.slices.size()));
    size_t first = 0;
    for (size_t b = 0; b < c.slices.size(); ++b) {
      VComBase* it = item(static_cast<int>(b), server);
      ASSERT_NE(it, nullptr) << "block " << b;
      EXPECT_EQ(it->comObj(), VComObj::TheComObj(c.list[0]));
      std::optional<regpack::Request> r =
          regpack::decodeRequest(std::span<const uint8_t>(it->request, static_cast<size_t>(it->reqLen)));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->code, regpack::BLOCK_READ);
      ASSERT_EQ(r->addrs.size(), static_cast<size_t>(c.slices[b]));
      for (size_t i = 0; i < r->addrs.size(); ++i) EXPECT_EQ(r->addrs[i], c.list[first + i]);
      first += r->addrs.size();
    }
    // Asking again finds the same items.
    EXPECT_EQ(turn(c.list), 1);
    EXPECT_EQ(VComBase::ItemCount(), static_cast<int>(c.slices.size()));
  }
  // The serial and USB kinds.
  VLwObj::mode = 50;
  EXPECT_NE(dynamic_cast<VSerialCom*>(item(0, kRemoteId)), nullptr);
}

TEST_F(BlockCaller, StoredAnswerGoesIntoTheRecordsOnce) {
  VRegAddr bcd = plcWord(kNativeId, 0);
  bcd.dataKind = kDataKindBcd;
  VRegAddr bitNo = plcWord(kNativeId, 1);
  bitNo.dataKind = kDataKindBitNo;
  VRegAddr bits = plcWord(kNativeId, 16, 3);
  bits.elemBytes = 0;
  const std::vector<VRegAddr> list = {bcd, bitNo, plcWord(kNativeId, 2, 2), bits};
  EXPECT_EQ(turn(list), 1);
  VIpMapTable& row = *VIpMapTable::FindObj(kNativeId);
  row.incCommErrors();

  const Bytes d0 = {0x34, 0x12}, d1 = {0x08, 0x00}, d2 = {1, 2, 3, 4}, d3 = {0x05};
  store(blockAnswer(
      {SubAnswer::withData(d0), SubAnswer::withData(d1), SubAnswer::withData(d2), SubAnswer::withData(d3)}));
  EXPECT_EQ(turn(list), 1);
  EXPECT_EQ(records_, (std::vector<uint8_t>{1, 0xD2, 0x04,  // BCD 1234
                                            1, 3, 0,        // lowest set bit of 8
                                            1, 1, 2, 3, 4,  // two words
                                            1, 0x05}));
  EXPECT_EQ(row.commErrors.load(), 0);
  ASSERT_NE(record(bcd), nullptr);
  EXPECT_EQ(record(bcd)->lastRequestTick, timer_info.load());

  // Nothing new: the records keep what they hold.
  records_[1] = 0x77;
  EXPECT_EQ(turn(list), 1);
  EXPECT_EQ(records_[1], 0x77);
}

TEST_F(BlockCaller, StatusSubRecordsGiveResultBytesAndPlcStatuses) {
  // One PLC per status (station s), each record's data left as it was.
  struct StatusCase {
    uint8_t status;
    uint8_t result;
    uint32_t pending, noResponse, errors;
  };
  const std::vector<StatusCase> cases = {
      {1, 2, 1, 0, 0}, {2, 0, 0, 1, 0}, {3, 0, 0, 0, 1}, {4, 0, 0, 1, 0},
      {5, 0, 1, 0, 0}, {6, 0, 0, 0, 0}, {9, 0, 1, 0, 0},
  };
  std::vector<VRegAddr> list;
  std::vector<SubAnswer> subs;
  for (const StatusCase& c : cases) {
    list.push_back(plcWord(kNativeId, 0, 1, 2, c.status));
    subs.push_back(SubAnswer::withStatus(c.status));
  }
  turn(list);
  store(blockAnswer(subs));
  EXPECT_EQ(turn(list), 0);  // the last address's result
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(int(cases[i].status));
    EXPECT_EQ(record(list, i)[0], cases[i].result);
    EXPECT_EQ(record(list, i)[1], 0xEE);
    VPLCErrInfo* rec = record(list[i]);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->pendingCount, cases[i].pending);
    EXPECT_EQ(rec->noResponseCount, cases[i].noResponse);
    EXPECT_EQ(rec->errorCount, cases[i].errors);
    EXPECT_EQ(rec->lastRequestTick, timer_info.load());
  }
}

// A block-read answer written by hand: n offsets (counted from byte 10) and the sub-record bytes.
Bytes handAnswer(int n, const std::vector<uint16_t>& offsets, const Bytes& subs) {
  Bytes f = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, regpack::BLOCK_READ, static_cast<uint8_t>(n)};
  for (uint16_t o : offsets) {
    f.push_back(static_cast<uint8_t>(o));
    f.push_back(static_cast<uint8_t>(o >> 8));
  }
  f.insert(f.end(), subs.begin(), subs.end());
  f.push_back(0);
  byteio::put_u16le(f.data() + 8, static_cast<uint16_t>(f.size() - 10));
  EXPECT_TRUE(regpack::sealFrame(f));
  return f;
}

TEST_F(BlockCaller, SubRecordsOutsideTheirAreaOrTooShortGiveZero) {
  const std::vector<VRegAddr> list = wordList(kNativeId, 5);
  turn(list);
  // Sub-records start at 2 + 2n = 12. Address 0: into the offset table; 1: past the sum byte;
  // 2: data of one byte for a two-byte register; 3: a good one; 4: no sub-record (offset 0).
  const Bytes subs = {1, 1, 0, 0x55, /* at 12 */ 1, 2, 0, 0xAB, 0xCD /* at 16 */};
  store(handAnswer(5, {4, 200, 12, 16, 0}, subs));
  EXPECT_EQ(turn(list), 0);
  for (size_t i : {0u, 1u, 2u, 4u}) {
    EXPECT_EQ(record(list, i)[0], 0) << i;
    EXPECT_EQ(record(list, i)[1], 0xEE) << i;
  }
  EXPECT_EQ(record(list, 3)[0], 1);
  EXPECT_EQ(le16(record(list, 3) + 1), 0xCDAB);
  // The sum byte itself is not data: a record that would end on it is refused.
  const Bytes tail = {1, 2, 0, 0x11};
  store(handAnswer(1, {4}, tail));
  const std::vector<VRegAddr> one = {list[0]};
  records_.clear();
  EXPECT_EQ(turn(one), 0);
  EXPECT_EQ(records_[0], 0);
}

TEST_F(BlockCaller, InvalidStoredAnswerIsRefusedAndDropsTheLink) {
  const std::vector<VRegAddr> list = wordList(kNativeId, 2);
  const Bytes d = {1, 2};
  const Bytes good = blockAnswer({SubAnswer::withData(d), SubAnswer::withData(d)});
  Bytes wrongCode = good;
  wrongCode[10] = regpack::REG_READ;
  regpack::sealFrame(wrongCode);
  Bytes wrongCount = good;
  wrongCount[11] = 3;
  regpack::sealFrame(wrongCount);
  Bytes wrongSum = good;
  wrongSum.back() ^= 1;
  Bytes cut(good.begin(), good.end() - 1);
  for (const Bytes& bad : {wrongCode, wrongCount, wrongSum, cut}) {
    VComBase::FreeAllItems();
    records_.clear();
    turn(list);
    store(bad);
    EXPECT_EQ(turn(list), 0);
    EXPECT_TRUE(std::all_of(records_.begin(), records_.end(), [](uint8_t b) { return b == 0xEE; }));
    VComBase* it = item(0);
    ASSERT_NE(it, nullptr);
    VMutexLock l(VComBase::MutexComList);
    EXPECT_NE(it->flags & VComBase::kDropLink, 0u);
  }
}

TEST_F(BlockCaller, MaskedAddressesAreLeftOutAndAnsweredAsMasked) {
  // Port 5 is switched off; the other two addresses are read.
  const std::vector<VRegAddr> list = {plcWord(kNativeId, 0, 1, 2), plcWord(kNativeId, 1, 1, 5),
                                      plcWord(kNativeId, 2, 1, 2)};
  maskBit(VPlcMask::kPortMask, 5);
  turn(list);
  VComBase* it = item(0);
  ASSERT_NE(it, nullptr);
  const unsigned char* sel = it->calSelBuf();
  const size_t selLen = 10 + byteio::get_u16le(sel + 8);
  std::optional<regpack::Request> r = regpack::decodeRequest(std::span<const uint8_t>(sel, selLen));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->addrs, (std::vector<VRegAddr>{list[0], list[2]}));

  // The code-1 request is the selection; the code-2 one the whole stored request.
  uint8_t pack[4096];
  const int n1 = it->buildLogPack(pack, regpack::REG_REGISTER);
  std::optional<regpack::Request> reg =
      regpack::decodeRequest(std::span<const uint8_t>(pack, static_cast<size_t>(n1)));
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->code, regpack::REG_REGISTER);
  EXPECT_EQ(reg->addrs.size(), 2u);
  const int n2 = it->buildLogPack(pack, regpack::REG_UNREGISTER);
  std::optional<regpack::Request> unreg =
      regpack::decodeRequest(std::span<const uint8_t>(pack, static_cast<size_t>(n2)));
  ASSERT_TRUE(unreg);
  EXPECT_EQ(unreg->addrs, list);

  // The answer to the selection is stored full-size.
  const Bytes d0 = {0x10, 0x00}, d2 = {0x30, 0x00};
  store(blockAnswer({SubAnswer::withData(d0), SubAnswer::withData(d2)}));
  EXPECT_EQ(turn(list), 1);
  EXPECT_EQ(records_, (std::vector<uint8_t>{1, 0x10, 0, 0, 0xEE, 0xEE, 1, 0x30, 0}));
  // The masked one counts as answered.
  EXPECT_EQ(record(list[1])->lastRequestTick, timer_info.load());

  // A bad sub-record in the answer to the selection stays bad in the full-size answer.
  store(handAnswer(2, {6, 300}, {1, 2, 0, 0x99, 0x00}));
  records_.assign(records_.size(), 0xEE);
  EXPECT_EQ(turn(list), 0);
  EXPECT_EQ(records_, (std::vector<uint8_t>{1, 0x99, 0, 0, 0xEE, 0xEE, 0, 0xEE, 0xEE}));
}

TEST_F(BlockCaller, DisabledPlcsAreLeftOutWhileSkippingIsOn) {
  const std::vector<VRegAddr> list = {plcWord(kNativeId, 0, 1, 2, 1), plcWord(kNativeId, 1, 1, 2, 9)};
  // Station 9 does not answer, and requests to non-answering PLCs are skipped.
  VPLCErrInfo* dead = record(list[1]);
  ASSERT_NE(dead, nullptr);
  {
    VMutexLock l(mutex_plcinfo);
    dead->noResponseCount = 100000;
  }
  VPLCErrInfo::trigErrorInfo(VPLCErrInfo::kSkipDeadPlcsBit);
  turn(list);
  VComBase* it = item(0);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->calSelBuf()[11], 1);
  const Bytes d = {0x21, 0x43};
  store(blockAnswer({SubAnswer::withData(d)}));
  EXPECT_EQ(turn(list), 0);
  EXPECT_EQ(records_, (std::vector<uint8_t>{1, 0x21, 0x43, 0, 0xEE, 0xEE}));
  // Its sub-record {0, 2} counts as one more answer without response.
  EXPECT_EQ(dead->noResponseCount, 100001u);
  VPLCErrInfo::clearErrorInfo(VPLCErrInfo::kSkipDeadPlcsBit);
  EXPECT_EQ(it->calSelBuf()[11], 2);
}

TEST_F(BlockCaller, ItemsLiveWhileAskedForAndCancelled) {
  const std::vector<VRegAddr> list = wordList(kNativeId, 3);
  turn(list);
  VComBase* it = item(0);
  ASSERT_NE(it, nullptr);
  timer_info += 30;
  EXPECT_EQ(it->isDead(), 0);
  EXPECT_EQ(item(0), it);  // renewed
  timer_info += 30;
  EXPECT_EQ(it->isDead(), 0);
  timer_info += 31;
  EXPECT_EQ(it->isDead(), 1);
  EXPECT_EQ(item(0), nullptr);
  // A dead item is not found again: the next turn makes a new one.
  turn(list);
  EXPECT_EQ(VComBase::ItemCount(), 2);
  VComBase* fresh = item(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, it);

  EXPECT_EQ(VComBase::CancelItem(kKey + 1, kNativeId), 0);
  EXPECT_EQ(VComBase::CancelItem(kKey, kRemoteId), 0);
  EXPECT_EQ(VComBase::CancelItem(kKey, kNativeId), 1);
  EXPECT_EQ(fresh->isDead(), 1);
  EXPECT_EQ(item(0), nullptr);
}

TEST_F(BlockCaller, AnotherPanelsServerIsNeverToldOfItsItems) {
  const std::vector<VRegAddr> list = wordList(kRemoteId, 2);
  turn(list);
  VComBase* it = item(0, kRemoteId);
  ASSERT_NE(it, nullptr);
  // No server listens on port 1: a request would fail. Another panel's server is not asked.
  EXPECT_EQ(it->log(regpack::REG_REGISTER), 1);
  EXPECT_EQ(it->logout(), 1);
  EXPECT_EQ(VIpMapTable::FindObj(kRemoteId)->descriptor[VComObj::kChanBlockCom].load(), -1);
}

TEST_F(BlockCaller, MalformedItemsAreRefused) {
  const std::vector<VRegAddr> list = wordList(kNativeId, 2);
  Bytes req = regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, list));
  EXPECT_NE(VComBase::AddItem(req.data(), static_cast<int>(req.size()), 1, 0, kNativeId, kComMethodSocket),
            nullptr);
  EXPECT_EQ(
      VComBase::AddItem(req.data(), static_cast<int>(req.size()) - 1, 1, 1, kNativeId, kComMethodSocket),
      nullptr);
  Bytes reg = regpack::encodeRequest(regpack::Request::list(regpack::REG_REGISTER, list));
  EXPECT_EQ(VComBase::AddItem(reg.data(), static_cast<int>(reg.size()), 1, 2, kNativeId, kComMethodSocket),
            nullptr);
  req.back() ^= 1;
  EXPECT_EQ(VComBase::AddItem(req.data(), static_cast<int>(req.size()), 1, 3, kNativeId, kComMethodSocket),
            nullptr);
  EXPECT_EQ(VComBase::ItemCount(), 1);
}

}  // namespace
}  // namespace routing_test
