// The port worker's cycle, driven in the test's own thread against an in-process driver: links,
// area reads and the records handed to the plug-in.
#include "datahub/port_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datahub/addr_norm.h"
#include "datahub/port_wake.h"
#include "datahub/realtime.h"
#include "datahub/rw_op.h"
#include "shared/byteio.h"
#include "tests/datahub/table_helpers.h"

namespace datahub {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::addr;

// One driver call as FakePlc::call saw it. The request is copied and a write's bytes are captured
// before the result is decided, so a failed write can be examined like a successful one.
struct Call {
  bool write = false;
  DrvRegRequest req;
  int32_t count = 0;
  // The caller's own pointer, kept so that a test can compare where in the worker's buffer the
  // data began. What it points at may have changed since the call.
  const uint8_t* data = nullptr;
  Bytes bytes;  // writes: the bytes given
  int result = 0;
};

// A PLC in memory: per (station, type) 65,536 elements of up to 4 bytes, as the simulated driver
// lays them out. Results are taken from a queue (0 once it is empty); a failed call changes nothing.
struct FakePlc {
  std::map<std::pair<int, int>, Bytes> mem;
  std::vector<Call> calls;
  std::deque<int> results;
  // Runs during a write, after its result is taken and before the memory changes, also when the
  // write is going to fail.
  std::function<void(const Call&)> on_write;

  // The memory appears, zeroed, at its first use. Map elements don't move, so a reference taken by
  // a test stays good while other stations or types are added.
  Bytes& memory(int station, int type) {
    Bytes& m = mem[{station, type}];
    if (m.empty()) m.assign(65536 * 4, 0);
    return m;
  }
  // Each call takes one entry, retries included, so a test lists the results in the order of the
  // calls it expects.
  int next_result() {
    if (results.empty()) return 0;
    int r = results.front();
    results.pop_front();
    return r;
  }
  // Serves reads and writes alike: record the call, take its result, then move the data if the
  // result is 0. The request's byteOffset is recorded but not applied, so a write at an offset
  // lands at the start of its element.
  int call(bool write, DrvRegRequest* req, DrvDataDesc* d) {
    Call c;
    c.write = write;
    c.req = *req;
    c.count = d->count;
    c.data = d->data;
    const int e = req->elemSize;
    // Element size 0 means bits, packed eight to a byte and rounded up: 10 bits take 2 bytes.
    // Otherwise the count is in elements, so 8 elements of 4 bytes copy 32 bytes from the caller's
    // buffer.
    const size_t n = e == 0 ? (d->count + 7) / 8 : static_cast<size_t>(d->count) * e;
    if (write) c.bytes.assign(d->data, d->data + n);
    c.result = next_result();
    if (write && on_write) on_write(c);
    // Recorded ahead of the failure return, so trace() and calls.size() count failed attempts too.
    calls.push_back(c);
    if (c.result != 0) return c.result;
    Bytes& m = memory(req->station, req->regType);
    if (e == 0) {
      for (int32_t i = 0; i < d->count; ++i) {
        // The PLC side counts bits from the address, the caller's buffer from 0. With address 10,
        // the first bit is bit 2 of PLC byte 1 and bit 0 of data byte 0.
        const int32_t b = req->address + i;
        if (write) {
          const uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
          if ((d->data[i / 8] >> (i % 8)) & 1)
            m[b / 8] |= mask;
          else
            m[b / 8] &= static_cast<uint8_t>(~mask);
        } else if ((m[b / 8] >> (b % 8)) & 1) {
          // A read sets bits but doesn't clear them, so the caller has to hand in a zeroed buffer.
          d->data[i / 8] = static_cast<uint8_t>(d->data[i / 8] | (1u << (i % 8)));
        }
      }
    } else if (write) {
      memcpy(m.data() + static_cast<size_t>(req->address) * e, d->data, n);
    } else {
      memcpy(d->data, m.data() + static_cast<size_t>(req->address) * e, n);
    }
    return 0;
  }
  // Direction, address and count of each call, as in "read 200 1". Station and type are left out;
  // tests that care look at calls.
  std::vector<std::string> trace() const {
    std::vector<std::string> v;
    for (const Call& c : calls)
      v.push_back(std::string(c.write ? "write " : "read ") + std::to_string(c.req.address) + " " +
                  std::to_string(c.count));
    return v;
  }
};

// The driver entry points are plain functions without a context argument, so they reach the
// current test's PLC through this pointer. It is set in SetUp and cleared in TearDown.
FakePlc* fake = nullptr;

int fake_read(DrvRegRequest* r, DrvDataDesc* d, DrvPortInfo*, pthread_mutex_t*) {
  return fake->call(false, r, d);
}
int fake_write(DrvRegRequest* r, DrvDataDesc* d, DrvPortInfo*, pthread_mutex_t*) {
  return fake->call(true, r, d);
}

// Puts a worker for port 0 on top of the shared tables and connects its driver functions to plc_.
// Tests queue links or register blocks, run serve_link or port_cycle themselves, and then compare
// the PLC memory, the blocks and the link status.
class WorkerTest : public testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    fake = &plc_;
    make_worker(7);
  }
  void TearDown() override {
    // The worker goes first, while the PLC pointer and the tables it works with are still there.
    w_.reset();
    fake = nullptr;
    TablesTest::TearDown();
  }
  // Builds the worker from an encoded port record, then puts the fake driver functions in. A test
  // may call it again for another driver number; the PLC memory, recorded calls and pending
  // results stay as they were.
  void make_worker(uint16_t driver) {
    ComPortRecord rec;
    rec.deviceNo = 0;
    rec.driverNo = driver;
    rec.maxWords = 32;
    rec.maxBits = 64;
    // Two blocks with up to this many unused words between them can share a read: 100-109 and
    // 112-119 leave out 110 and 111 and are read as 20 words.
    rec.wordGap = 2;
    rec.bitGap = 16;
    auto bytes = rec.encode();
    w_ = std::make_unique<PortWorker>();
    worker_setup(*w_, bytes.data(), false);
    w_->drv.read = fake_read;
    w_->drv.write = fake_write;
  }

  // Fills the link completely before it is inserted, and takes the tables' mutex just for the
  // insertion. The caller must not hold that mutex, since it isn't recursive. The returned pointer
  // is good until the link is deleted or the tables are cleared.
  RealLink* queue(const VRegAddr& a, int kind, const Bytes& data = {}, const RwOperation* op = nullptr) {
    int32_t size = std::max<int32_t>(cal_commbuf_size(a), static_cast<int32_t>(data.size()));
    RealLink* l = new_realtime_link(size);
    if (!data.empty()) memcpy(l->data, data.data(), data.size());
    if (op != nullptr) op->encode(l->op);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(insert_realtime_link(l, a, kind), 1);
    return l;
  }
  // 0 while the link waits, 1 when it succeeded, 2 or 3 when it failed. This and link_data lock
  // the mutex themselves, so a test must not call them while holding it.
  int status(RealLink* l) {
    std::lock_guard<std::mutex> lock(mutex);
    return l->status;
  }
  Bytes link_data(RealLink* l) {
    std::lock_guard<std::mutex> lock(mutex);
    return Bytes(l->data, l->data + l->data_len);
  }
  // The index counts 16-bit words, so this suits types with 2-byte elements: word 4 is at bytes 8
  // and 9, low byte first.
  uint16_t plc_word(int station, int type, int a) {
    return byteio::get_u16le(plc_.memory(station, type).data() + 2 * a);
  }
  void set_plc_word(int station, int type, int a, uint16_t v) {
    byteio::put_u16le(plc_.memory(station, type).data() + 2 * a, v);
  }
  // The index counts from the start of the block, not from PLC address 0: word 9 of a block at 100
  // is PLC word 109.
  static uint16_t block_word(const OrgBlock* b, int i) { return byteio::get_u16le(b->data + 2 * i); }

  FakePlc plc_;
  std::unique_ptr<PortWorker> w_;
};

// The links are neighbours in the PLC, yet each gets a call of its own, in the order queued. The
// fourth waits for the next cycle, and the area is read in both.
TEST_F(WorkerTest, ThreeLinksACycleThenTheAreaRead) {
  reg(addr(0, 1, 2, 3, 100, 10));
  RealLink* links[4];
  for (int i = 0; i < 4; ++i) {
    set_plc_word(1, 3, 200 + i, static_cast<uint16_t>(0x700 + i));
    links[i] = queue(addr(0, 1, 2, 3, 200 + i, 1), kLinkRead);
  }
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(),
            (std::vector<std::string>{"read 200 1", "read 201 1", "read 202 1", "read 100 10"}));
  EXPECT_EQ(status(links[3]), 0);
  port_cycle(*w_);
  // Four calls from the first cycle, then the last link and the area again.
  EXPECT_EQ(plc_.trace().size(), 6u);
  EXPECT_EQ(plc_.trace()[4], "read 203 1");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(status(links[i]), 1);
    // The words 0x700 to 0x703 arrive low byte first, so link 2 holds 02 07.
    EXPECT_EQ(link_data(links[i]), (Bytes{static_cast<uint8_t>(i), 7}));
  }
}

// The first argument of addr is the port, here 1 against the worker's 0.
TEST_F(WorkerTest, LinksOfOtherPortsAreNotServed) {
  RealLink* other = queue(addr(1, 1, 2, 3, 5, 1), kLinkRead);
  port_cycle(*w_);
  EXPECT_TRUE(plc_.calls.empty());
  EXPECT_EQ(status(other), 0);
}

// Result 0 gives status 1, 2 stays 2, and the other failures tried here, negative or positive,
// become 3.
TEST_F(WorkerTest, ReadLinkStatusFromTheResult) {
  set_plc_word(1, 3, 9, 0x1234);
  struct Case {
    int result, want;
  } cases[] = {{0, 1}, {2, 2}, {3, 3}, {-1, 3}, {7, 3}};
  for (const Case& c : cases) {
    // One entry for one call. A retry after the 2 would find the queue empty, succeed and show
    // status 1, so this also checks that a read is not repeated.
    plc_.results = {c.result};
    RealLink* l = queue(addr(0, 1, 2, 3, 9, 1), kLinkRead);
    ASSERT_TRUE(serve_link(*w_));
    EXPECT_EQ(status(l), c.want) << c.result;
    EXPECT_EQ(link_data(l), c.want == 1 ? (Bytes{0x34, 0x12}) : (Bytes{0, 0})) << c.result;
    // Locked after status() and link_data(), which take the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    delete_realtime_link(l);
  }
  EXPECT_FALSE(serve_link(*w_));
}

TEST_F(WorkerTest, WriteTakesUpToThreeCallsAndGoesIntoTheBlocks) {
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 10));
  // Two failures, then success: the third call is the one that changes the PLC and the blocks.
  plc_.results = {2, 2, 0};
  RealLink* l = queue(addr(0, 1, 2, 3, 4, 2), kLinkWrite, Bytes{0x11, 0x22, 0x33, 0x44});
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"write 4 2", "write 4 2", "write 4 2"}));
  EXPECT_EQ(plc_.calls.back().bytes, (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(status(l), 1);
  EXPECT_EQ(plc_word(1, 3, 4), 0x2211);
  EXPECT_EQ(block_word(b, 4), 0x2211);
  EXPECT_EQ(block_word(b, 5), 0x4433);

  plc_.calls.clear();
  // The final 0 would turn a fourth attempt into a success. The worker stops after three, so the
  // status comes from the third result, 2, and not from the first, 3.
  plc_.results = {3, 2, 2, 0};
  l = queue(addr(0, 1, 2, 3, 6, 1), kLinkWrite, Bytes{0x55, 0x66});
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.calls.size(), 3u);
  EXPECT_EQ(status(l), 2);  // from the last call
  EXPECT_EQ(block_word(b, 6), 0);
}

TEST_F(WorkerTest, WritesOfByteAddressedWordsOfByteOrderDriversStayOutOfTheBlocks) {
  for (uint16_t driver : {1, 38, 550}) {
    make_worker(driver);
    links_clear();
    VRegAddr a = addr(0, 1, 2, 3, 8, 1, 1);  // byte address 8: word 4
    // Turns the byte address into an element address before the link is queued: byte 8 with 2-byte
    // elements is word 4, the word looked at in the block.
    write_reg_addr_change(a);
    OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 10, 1));
    RealLink* l = queue(a, kLinkWrite, Bytes{1, 2});
    ASSERT_TRUE(serve_link(*w_));
    EXPECT_EQ(status(l), 1);
    EXPECT_EQ(block_word(b, 4), 0) << driver;
  }
  // Other drivers, or the same drivers with word addresses, copy.
  make_worker(7);
  links_clear();
  VRegAddr a = addr(0, 1, 2, 3, 8, 1, 1);
  write_reg_addr_change(a);
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 10, 1));
  queue(a, kLinkWrite, Bytes{1, 2});
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(block_word(b, 4), 0x0201);
}

// The link reads the value, applies its operation and writes the result back. Here 9, with 9 as
// the operation's third value, becomes 0 in the PLC and in the link's data.
TEST_F(WorkerTest, ReadChangeWrite) {
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 10));
  set_plc_word(1, 3, 3, 9);
  RwOperation op{2, 1, 9, 0, 0};
  RealLink* l = queue(addr(0, 1, 2, 3, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 3 1", "write 3 1"}));
  EXPECT_EQ(plc_word(1, 3, 3), 0);
  EXPECT_EQ(status(l), 1);
  EXPECT_EQ(link_data(l), (Bytes{0, 0}));
  {
    // The operation's state is written back into the link, where whoever queued it can pick it up.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(RwOperation::decode(l->op).direction, 2);
  }
  // The block took the new value; set it apart first to see it.
  set_plc_word(1, 3, 3, 4);
  // 4 in the PLC plus 3 gives 7. The 4 was put into the PLC memory behind the worker's back, so
  // the block can have its 7 from this link alone.
  op = RwOperation{8, 3, 100, 0, 5};
  l = queue(addr(0, 1, 2, 3, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(block_word(b, 3), 7);
  // A failed read ends it without a write.
  plc_.calls.clear();
  // The single failure goes to the read, which is not retried the way a write is.
  plc_.results = {2};
  l = queue(addr(0, 1, 2, 3, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 3 1"}));
  EXPECT_EQ(status(l), 2);
}

TEST_F(WorkerTest, ExchangeSetReadChangeWriteAtAByteOffset) {
  make_worker(1);
  VRegAddr a = addr(0, 1, 4, 3, 10, 1, 1);  // the double word at PLC byte 10
  // Byte 10 is element 2 with 2 bytes left over. The double word covers bytes 10-13 and so touches
  // elements 2 and 3, which is why the count grows from 1 to 2 and the read fetches bytes 8-15.
  reg_addr_change(a);
  ASSERT_EQ(a.byteOffset, 2);
  ASSERT_EQ(a.count, 2);
  OrgBlock* b = reg(a);
  Bytes& m = plc_.memory(1, 3);
  const Bytes stored = {0xAA, 0xBB, 0x02, 0x00, 0x01, 0x00, 0xCC, 0xDD};  // bytes 8-15
  std::copy(stored.begin(), stored.end(), m.begin() + 8);
  RwOperation op{8, 1, 0x7FFFFFFF, 0, 0};
  RealLink* l = queue(a, kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  ASSERT_EQ(plc_.calls.size(), 2u);
  const Call& rd = plc_.calls[0];
  EXPECT_EQ(rd.req.address, 2);
  EXPECT_EQ(rd.count, 2);
  EXPECT_EQ(rd.req.byteOffset, 2);
  // The value's halves exchanged (01 00 02 00 = 0x00020001), plus 1, written from the byte offset
  // with the plug-ins' count of 8.
  const Call& wr = plc_.calls[1];
  EXPECT_EQ(wr.count, 8);
  // Compares the pointers: the write starts 2 bytes into the worker's buffer, past the bytes that
  // belong to the neighbour.
  EXPECT_EQ(wr.data, w_->write_buf.data() + 2);
  // 0x00020001 plus 1 is 0x00020002, whose bytes are the same in either order of the halves. The
  // count of 8 makes the fake record 32 bytes, of which the first 4 are the value.
  EXPECT_EQ(Bytes(wr.bytes.begin(), wr.bytes.begin() + 4), (Bytes{0x02, 0x00, 0x02, 0x00}));
  EXPECT_EQ(status(l), 1);
  EXPECT_EQ(link_data(l), (Bytes{0xAA, 0xBB, 0x02, 0x00, 0x02, 0x00, 0xCC, 0xDD}));
  // Not copied into the blocks: the next read brings the PLC's own order.
  EXPECT_EQ(b->data[2], 0);

  // The offset drivers work on the element at the offset without exchanging it.
  make_worker(38);
  // The fake ignores the byte offset, so the write before this one landed at byte 8. The starting
  // bytes have to be put back.
  std::copy(stored.begin(), stored.end(), m.begin() + 8);
  plc_.calls.clear();
  l = queue(a, kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  ASSERT_EQ(plc_.calls.size(), 2u);
  EXPECT_EQ(plc_.calls[1].count, 8);
  // Without the exchange 02 00 01 00 is 0x00010002, and plus 1 it is 0x00010003.
  EXPECT_EQ(Bytes(plc_.calls[1].bytes.begin(), plc_.calls[1].bytes.begin() + 4),
            (Bytes{0x03, 0x00, 0x01, 0x00}));

  // At offset 0 the address's own count from the buffer start.
  VRegAddr z = addr(0, 1, 4, 3, 12, 1, 1);
  // Byte 12 divides evenly by 4, so the value lies within element 3 and the count stays 1.
  reg_addr_change(z);
  ASSERT_EQ(z.byteOffset, 0);
  plc_.calls.clear();
  queue(z, kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  ASSERT_EQ(plc_.calls.size(), 2u);
  EXPECT_EQ(plc_.calls[1].count, 1);
  EXPECT_EQ(plc_.calls[1].data, w_->write_buf.data());
}

// 0xA4 without bit 2 is 0xA0. The link's one byte holds the new bit at position 0, whatever its
// address.
TEST_F(WorkerTest, OneBitToggleKeepsTheNeighbours) {
  plc_.memory(1, 5)[0] = 0xA4;  // bits 2, 5, 7
  RwOperation op{1, 0, 0, 0, 0};
  RealLink* l = queue(addr(0, 1, 0, 5, 2, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_EQ(l->data_len, 1);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.memory(1, 5)[0], 0xA0);
  EXPECT_EQ(link_data(l), (Bytes{0x00}));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(RwOperation::decode(l->op).direction, 2);
}

// A pulse writes 1 and then 0 without reading first.
TEST_F(WorkerTest, PulseShowsOneInTheBlocksThenZero) {
  OrgBlock* b = reg(addr(0, 1, 0, 5, 0, 16));
  std::vector<int> block_bit_at_write;
  // Samples bit 3 of the block while each write is under way. Two ones mean that the block shows
  // the bit before the PLC gets it, and drops it after the write of 0.
  plc_.on_write = [&](const Call&) { block_bit_at_write.push_back(b->data[0] >> 3 & 1); };
  RwOperation op{256, 0, 0, 0, 0};
  RealLink* l = queue(addr(0, 1, 0, 5, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  ASSERT_EQ(plc_.calls.size(), 2u);
  EXPECT_EQ(plc_.calls[0].bytes, Bytes{1});
  EXPECT_EQ(plc_.calls[1].bytes, Bytes{0});
  EXPECT_EQ(block_bit_at_write, (std::vector<int>{1, 1}));
  EXPECT_EQ(b->data[0], 0);
  EXPECT_EQ(status(l), 1);
  // The second write is retried; a failing first one is not.
  plc_.calls.clear();
  // The first write succeeds, the 0 fails once and is repeated: three calls.
  plc_.results = {0, 2, 0};
  l = queue(addr(0, 1, 0, 5, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.calls.size(), 3u);
  EXPECT_EQ(status(l), 1);
  plc_.calls.clear();
  plc_.results = {3};
  l = queue(addr(0, 1, 0, 5, 3, 1), kLinkReadChangeWrite, {}, &op);
  ASSERT_TRUE(serve_link(*w_));
  EXPECT_EQ(plc_.calls.size(), 1u);
  EXPECT_EQ(status(l), 3);
}

// The bad link ends with status 3 without touching the PLC, and the link behind it is served in
// the same cycle.
TEST_F(WorkerTest, UnknownOperationEndsAtOnceAndDoesNotHoldUpTheOthers) {
  RwOperation op{300, 0, 0, 0, 0};
  RealLink* bad = queue(addr(0, 1, 2, 3, 1, 1), kLinkReadChangeWrite, {}, &op);
  RealLink* next = queue(addr(0, 1, 2, 3, 2, 1), kLinkRead);
  port_cycle(*w_);
  EXPECT_EQ(status(bad), 3);
  EXPECT_EQ(status(next), 1);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 2 1"}));
}

// One read of 20 words serves both blocks, across the two words between them. Word 12 of what was
// read becomes word 0 of the second block.
TEST_F(WorkerTest, AreaReadsStoreIntoTheBlocks) {
  OrgBlock* a = reg(addr(0, 1, 2, 3, 100, 10));
  OrgBlock* b = reg(addr(0, 1, 2, 3, 112, 8));
  for (int i = 100; i < 120; ++i) set_plc_word(1, 3, i, static_cast<uint16_t>(i));
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 100 20"}));
  EXPECT_EQ(plc_.calls[0].req.station, 1);
  EXPECT_EQ(plc_.calls[0].req.elemSize, 2);
  EXPECT_EQ(plc_.calls[0].req.regType, 3);
  EXPECT_EQ(a->status, 1);
  EXPECT_EQ(b->status, 1);
  EXPECT_EQ(block_word(a, 9), 109);
  EXPECT_EQ(block_word(b, 0), 112);
  // A failed read keeps the data.
  set_plc_word(1, 3, 112, 1);
  plc_.results = {2};
  port_cycle(*w_);
  EXPECT_EQ(b->status, 2);
  EXPECT_EQ(block_word(b, 0), 112);
  port_cycle(*w_);
  EXPECT_EQ(b->status, 1);
  EXPECT_EQ(block_word(b, 0), 1);
}

TEST_F(WorkerTest, AreaLargerThanTheFirstBufferGrowsIt) {
  make_worker(7);
  // Replaces the limit of 32 from the port record, so that the area can go in a single read of
  // 1500 words, or 3000 bytes.
  w_->limits.words = 2000;
  OrgBlock* b = reg(addr(0, 1, 2, 3, 0, 1500));
  set_plc_word(1, 3, 1499, 0xBEEF);
  port_cycle(*w_);
  EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 0 1500"}));
  EXPECT_GE(w_->read_buf.size(), 3000u);
  EXPECT_EQ(block_word(b, 1499), 0xBEEF);
}

TEST_F(WorkerTest, WithoutAreasTheCycleWaitsForNews) {
  // What ends the wait of a worker without areas, and what the cycle that follows does.
  struct Case {
    const char* news;
    std::function<void()> post;
    std::function<void()> check;
  };
  const VRegAddr area = addr(0, 1, 2, 3, 0, 1);
  const std::vector<Case> cases = {
      {"a block registered", [&] { reg(area); },
       [&] { EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 0 1"})); }},
      {"a link queued", [&] { queue(addr(0, 1, 2, 3, 9, 1), kLinkRead); },
       [&] { EXPECT_EQ(plc_.trace(), (std::vector<std::string>{"read 9 1"})); }},
      {"a block of another port", [&] { reg(addr(1, 1, 2, 3, 0, 1)); },
       [&] { EXPECT_TRUE(plc_.trace().empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.news);
    // Each case must start with neither links nor areas, since either would keep the second cycle
    // from waiting.
    links_clear();
    make_worker(7);
    plc_.calls.clear();
    // The first cycle of a worker takes what came before it; the second has nothing and waits.
    RealLink* l = queue(addr(0, 1, 2, 3, 2, 1), kLinkRead);
    port_cycle(*w_);
    EXPECT_EQ(status(l), 1);
    EXPECT_EQ(w_->idle_pauses, 0u);
    // Taken before the thread starts, so that its wait is sure to count as the next one.
    // await_waits then holds the test until the worker is really waiting, and the news arrives
    // during the wait, not ahead of it.
    const uint64_t waits = port_wake().waits();
    std::thread waiting([&] { port_cycle(*w_); });
    port_wake().await_waits(waits + 1);
    // No race with the worker's thread, which is waiting until the news is posted.
    plc_.calls.clear();
    c.post();
    // Returns once the news has ended the wait. The area case later expects exactly one read after
    // two cycles, so the cycle that waited does not read the area itself.
    waiting.join();
    EXPECT_EQ(w_->idle_pauses, 1u);
    // The cycle after the news takes it without waiting.
    port_cycle(*w_);
    // Holds for the other port's block too: it ends the wait and lets one more cycle run, though
    // there is nothing to read for this port.
    EXPECT_EQ(w_->idle_pauses, 1u);
    c.check();
  }
}

TEST_F(WorkerTest, LinksLeftOverOrAnAreaKeepTheWorkerGoing) {
  // Six links of its port: three a cycle, and no wait while some may be left (the second cycle has
  // no news of its own).
  std::vector<RealLink*> links;
  for (int i = 0; i < 6; ++i) links.push_back(queue(addr(0, 1, 2, 3, 10 + i, 1), kLinkRead));
  // Two cycles of three links take all six, the second without anything new having been queued.
  for (int i = 0; i < 2; ++i) port_cycle(*w_);
  for (RealLink* l : links) EXPECT_EQ(status(l), 1);
  EXPECT_EQ(w_->idle_pauses, 0u);
  // With an area there is no wait at all.
  reg(addr(0, 1, 2, 3, 0, 1));
  for (int i = 0; i < 20; ++i) port_cycle(*w_);
  EXPECT_EQ(w_->idle_pauses, 0u);
}

// Checks how one encoded port record is spread over the worker's fields, without a driver or
// tables.
TEST(WorkerSetup, RecordsForThePlugIn) {
  ComPortRecord rec;
  rec.deviceNo = 1;
  rec.workingMode = 2;
  rec.dataBits = 8;
  rec.parity = 2;
  rec.baud = 115200;
  rec.stopBits = 1;
  rec.driverNo = 1003;
  rec.setting12 = 0x12;
  rec.setting16 = 0x16;
  rec.setting20 = 0x20;
  rec.station = 5;
  rec.slaveFlag = 1;
  auto bytes = rec.encode();
  PortWorker w;
  worker_setup(w, bytes.data(), false);
  EXPECT_EQ(w.port, 1);
  EXPECT_STREQ(w.device, "/dev/ttyS2");
  // Compares pointers, not text: the line settings refer to the worker's own path, so the worker
  // must outlive their use.
  EXPECT_EQ(w.line.device, w.device);
  EXPECT_EQ(w.line.baud, 115200u);
  EXPECT_EQ(w.line.lineA, 2);  // parity
  EXPECT_EQ(w.line.lineB, 8);  // data bits
  EXPECT_EQ(w.line.stopBits, 1);
  EXPECT_EQ(w.line.workingMode, 2);
  EXPECT_EQ(w.info.workingMode, 2);
  EXPECT_EQ(w.info.driverNo, 1003);
  EXPECT_EQ(w.info.setting12, 0x12u);
  EXPECT_EQ(w.info.setting20, 0x20u);
  EXPECT_EQ(w.limits.words, 1);  // driver 1003
  EXPECT_EQ(w.limits.bits, 16);
  EXPECT_TRUE(w.slave);
  EXPECT_EQ(0, memcmp(w.record, bytes.data(), bytes.size()));

  PortWorker swapped;
  // The last argument selects the other device table: device 1 is ttyS2 without it and ttyS1 with
  // it.
  worker_setup(swapped, bytes.data(), true);
  EXPECT_STREQ(swapped.device, "/dev/ttyS1");
  // Beyond the tables: no device path.
  rec.deviceNo = 6;
  bytes = rec.encode();
  PortWorker far;
  worker_setup(far, bytes.data(), false);
  // Device 6 still has a path in the first table but is already past the end of the second; 7 is
  // past both.
  EXPECT_STREQ(far.device, "/dev/ttyXR3");
  worker_setup(far, bytes.data(), true);
  EXPECT_STREQ(far.device, "");
  rec.deviceNo = 7;
  bytes = rec.encode();
  worker_setup(far, bytes.data(), false);
  EXPECT_STREQ(far.device, "");
  // Working mode 85: the short form without a device path.
  rec.deviceNo = 0;
  rec.workingMode = 85;
  bytes = rec.encode();
  PortWorker fixed;
  worker_setup(fixed, bytes.data(), false);
  EXPECT_EQ(fixed.line.device, nullptr);
  EXPECT_EQ(fixed.line.lineA, 8);  // data bits first
  EXPECT_EQ(fixed.line.lineB, 2);
}

// The first argument picks the file: 0 gives the real driver, and both 1 and -2 the simulated one.
// The port number goes into the name unchanged.
TEST(WorkerSetup, DriverFileNames) {
  EXPECT_EQ(driver_file_name(0, 3), "./drv_p3.so");
  EXPECT_EQ(driver_file_name(1, 0), "./sim_drv_p0.so");
  EXPECT_EQ(driver_file_name(-2, 6), "./sim_drv_p6.so");
}

}  // namespace
}  // namespace datahub
