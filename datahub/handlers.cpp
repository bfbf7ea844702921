#include "datahub/handlers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "datahub/addr_norm.h"
#include "datahub/budget.h"
#include "datahub/local.h"
#include "datahub/peers.h"
#include "datahub/realtime.h"
#include "datahub/state.h"
#include "datahub/tables.h"
#include "platform/wall_clock.h"
#include "shared/byteio.h"

namespace datahub {

using regpack::Answer;
using regpack::SubAnswer;

bool is_fresh(int16_t status, uint32_t stamp, int64_t now) {
  return status == 1 && now - int64_t{stamp} <= 15;
}

void driver_order(uint8_t* out, int32_t L, const uint8_t* data, int32_t data_size, const VRegAddr& a,
                  int driver) {
  int32_t start = 0;
  bool exchange = false;
  if (a.addrUnit == 1 && a.elemBytes == 4) {
    if (is_exchange_driver(driver)) {
      start = a.byteOffset;
      exchange = true;
    } else if (is_offset_driver(driver)) {
      start = a.byteOffset;
    }
  }
  if (start == 0 && L <= data_size) {
    memcpy(out, data, L > 0 ? L : 0);
  } else {
    for (int32_t i = 0; i < L; ++i) {
      int64_t s = int64_t{start} + i;
      out[i] = s >= 0 && s < data_size ? data[s] : 0;
    }
  }
  if (exchange) simens_change(out, L / 4);
}

namespace {

// The constant status records: code, result, status.
struct Rec {
  uint8_t code, result, status;
};
using regpack::READ_CHANGE_WRITE, regpack::READ_CHANGE_WRITE_CHECK, regpack::REALTIME_READ,
    regpack::REALTIME_READ_CHECK, regpack::REALTIME_WRITE, regpack::REALTIME_WRITE_CHECK, regpack::REG_READ,
    regpack::REG_READ_OR_LINK;
constexpr Rec com_read_err_01{REG_READ, 0, 1}, com_read_err_02{REG_READ, 0, 2},
    com_read_err_03{REG_READ, 0, 3}, com_read_err_04{REG_READ, 0, 4};
constexpr Rec realtime_read_err_01{REALTIME_READ, 0, 1};
constexpr Rec com_realtime_read_err_01{REG_READ_OR_LINK, 0, 1};
constexpr Rec write_err_01{REALTIME_WRITE, 0, 1}, write_success{REALTIME_WRITE, 1, 0};
constexpr Rec realtime_readcheck_err_01{REALTIME_READ_CHECK, 0, 1},
    realtime_readcheck_err_02{REALTIME_READ_CHECK, 0, 2},
    realtime_readcheck_err_03{REALTIME_READ_CHECK, 0, 3};
constexpr Rec writecheck_err_01{REALTIME_WRITE_CHECK, 0, 1}, writecheck_err_02{REALTIME_WRITE_CHECK, 0, 2},
    writecheck_err_03{REALTIME_WRITE_CHECK, 0, 3}, writecheck_success{REALTIME_WRITE_CHECK, 1, 0};
constexpr Rec realtime_rw_err_01{READ_CHANGE_WRITE, 0, 1}, realtime_rw_err_03{READ_CHANGE_WRITE, 0, 3};
constexpr Rec realtime_rw_check_err_01{READ_CHANGE_WRITE_CHECK, 0, 1},
    realtime_rw_check_err_02{READ_CHANGE_WRITE_CHECK, 0, 2},
    realtime_rw_check_err_03{READ_CHANGE_WRITE_CHECK, 0, 3};

size_t emit(const Answer& a, std::span<uint8_t> out) { return regpack::encodeAnswer(a, out); }
size_t emit(const Rec& r, std::span<uint8_t> out) {
  return emit(Answer::statusOf(r.code, r.result, r.status), out);
}
// The status answer 3 of any code: what a refused or impossible request gets.
size_t status3(uint8_t code, std::span<uint8_t> out) { return emit(Rec{code, 0, 3}, out); }

// A remote peer never reads, writes or changes a word that holds a secret, by any code.
bool secret_for(const RequestContext& ctx, const VRegAddr& a) { return ctx.remote && touches_secret(a); }

// A link may go into the queue: a worker serves its port (nothing else ever would, and a pending
// link never ages) and the queue has room. The caller holds `mutex`.
bool link_may_queue(const VRegAddr& a) { return port_has_worker(a.devicePort) && !realtime_links_full(); }

// Largest data answer that fits the answer buffer.
int32_t max_data(std::span<uint8_t> out) {
  return static_cast<int32_t>(out.size()) -
         static_cast<int32_t>(regpack::kHeadSize + regpack::dataAnswerN(0));
}

size_t emit_data(uint8_t code, const uint8_t* d, int32_t L, std::span<uint8_t> out) {
  if (L < 0 || L > max_data(out)) return status3(code, out);
  size_t n = emit(Answer::dataOf(code, {d, static_cast<size_t>(L)}), out);
  return n != 0 ? n : status3(code, out);
}

int64_t now_seconds() { return static_cast<int64_t>(board::wall_seconds()); }

// Least bytes of N each code needs to carry its fields.
bool long_enough(uint8_t code, int N, int n) {
  const auto bodyOf = [](size_t size) { return static_cast<int>(size - regpack::kHeadSize); };
  switch (code) {
    case regpack::REG_REGISTER:
    case regpack::REG_UNREGISTER:
    case regpack::BLOCK_READ:
      return N >= bodyOf(regpack::listRequestSize(static_cast<size_t>(n)));
    case READ_CHANGE_WRITE:
    case READ_CHANGE_WRITE_CHECK:
      return N >= bodyOf(regpack::kRcwRequestSize);
    default:
      return N >= bodyOf(regpack::kAddrRequestSize);
  }
}

// Address i of a list request (codes 1, 2, 0x13).
VRegAddr list_addr(const uint8_t* f, int i) {
  return VRegAddr::decode(f + regpack::kListPos + VRegAddr::kSize * static_cast<size_t>(i));
}

// The state byte of a read-change-write answer: the low byte of the operation's state.
uint8_t rcw_state(const uint8_t* op) { return static_cast<uint8_t>(regpack::RcwOp::decode(op).direction); }

// List addresses (codes 1, 2, 0x13): the Modbus bit-block conversion where it applies, then the
// request normalisation. False when the address cannot be a block (a bit block with a negative
// address or count, whose bits no word block can hold).
bool prepare_list_addr(VRegAddr& a, bool* modbus, VRegAddr* orig) {
  *modbus = is_modbus_bit_block(a, port_driver(a.devicePort));
  if (*modbus) {
    *orig = a;
    if (a.count < 0 || addr_of(a) < 0) return false;
    change_REG_ADDR_temp_to_Modbus_Extend(a);
  }
  reg_addr_change(a);
  return true;
}

// Data answer of a local read under the request's own code.
size_t local_data_answer(uint8_t code, const VRegAddr& a, std::span<uint8_t> out, const RequestContext& ctx) {
  if (ctx.remote && touches_secret(a)) return status3(code, out);
  int32_t size = cal_commbuf_size(a);
  if (size < 0 || size > max_data(out)) return status3(code, out);
  uint8_t data[kAnswerBuf];
  switch (local_read(a, data, size)) {
    case kLocalDone:
      return emit_data(code, data, size, out);
    case kLocalRefused:
      return status3(code, out);
    default:
      return 0;
  }
}

// Code 3 answer of a block; the caller holds the table lock.
size_t block_answer(const OrgBlock* b, std::span<uint8_t> out) {
  switch (b->status) {
    case 0:
      return emit(com_read_err_01, out);
    case 1:
      break;
    case 2:
      return emit(com_read_err_02, out);
    default:
      return emit(com_read_err_03, out);
  }
  if (!is_fresh(b->status, b->stamp, now_seconds())) return emit(com_read_err_04, out);
  int32_t L = b->data_size;
  if (L > max_data(out)) return status3(REG_READ, out);
  uint8_t data[kAnswerBuf];
  driver_order(data, L, b->data, b->data_size, b->addr, port_driver(b->addr.devicePort));
  return emit_data(REG_READ, data, L, out);
}

// Code 1 registers all of its blocks or, with status 3, none: a secret word asked by a remote peer,
// a block past the address range or blocks that would pass the memory budget refuse the request.
size_t reg_register(const uint8_t* f, int n, std::span<uint8_t> out, const RequestContext& ctx) {
  std::vector<VRegAddr> addrs;
  addrs.reserve(static_cast<size_t>(n));
  bool refused = false;
  for (int i = 0; i < n; ++i) {
    VRegAddr a = list_addr(f, i), orig;
    bool modbus;
    if (!prepare_list_addr(a, &modbus, &orig)) continue;
    if (secret_for(ctx, a) || (cal_commbuf_size(a) >= 0 && !within_address_range(a))) refused = true;
    addrs.push_back(a);
  }
  if (refused) return status3(regpack::REG_REGISTER, out);
  Pthread_rwlock_wrlock(&rwlock);
  // What the new blocks cost, each counted once, every one as if it needed an entry of its own.
  int64_t cost = 0;
  std::vector<const VRegAddr*> fresh;
  for (const VRegAddr& a : addrs) {
    if (cal_commbuf_size(a) < 0 || find_block(a) != nullptr) continue;
    bool again = false;
    for (const VRegAddr* p : fresh) again = again || *p == a;
    if (again) continue;
    fresh.push_back(&a);
    cost += block_charge(a) + entry_charge();
  }
  if (!memory_budget.take(cost)) {
    Pthread_rwlock_unlock(&rwlock);
    return status3(regpack::REG_REGISTER, out);
  }
  Prepaid prepaid{cost};
  for (const VRegAddr& a : addrs) {
    bool created;
    find_or_register(a, &created, &prepaid);
  }
  memory_budget.give(prepaid.left);
  Pthread_rwlock_unlock(&rwlock);
  return emit(Answer::ack(regpack::REG_REGISTER), out);
}

size_t reg_unregister(const uint8_t* f, int n, std::span<uint8_t> out) {
  Pthread_rwlock_wrlock(&rwlock);
  for (int i = 0; i < n; ++i) {
    VRegAddr a = list_addr(f, i), orig;
    bool modbus;
    if (!prepare_list_addr(a, &modbus, &orig)) continue;
    OrgBlock* b = find_block(a);
    if (b != nullptr) delete_ORT_FAT(check_FAT(a), b);
  }
  Pthread_rwlock_unlock(&rwlock);
  return emit(Answer::ack(regpack::REG_UNREGISTER), out);
}

size_t reg_read(VRegAddr a, std::span<uint8_t> out, const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (is_local_type(a.regType)) return local_data_answer(REG_READ, a, out, ctx);
  Pthread_rwlock_rdlock(&rwlock);
  OrgBlock* b = find_block(a);
  if (b != nullptr) {
    b->age.store(0, std::memory_order_relaxed);
    size_t n = block_answer(b, out);
    Pthread_rwlock_unlock(&rwlock);
    return n;
  }
  Pthread_rwlock_unlock(&rwlock);
  Pthread_rwlock_wrlock(&rwlock);
  bool created;
  b = find_or_register(a, &created);
  size_t n;
  if (b == nullptr) {
    n = status3(REG_READ, out);
  } else if (created) {
    n = emit(com_read_err_01, out);
  } else {  // registered by another client in between
    b->age.store(0, std::memory_order_relaxed);
    n = block_answer(b, out);
  }
  Pthread_rwlock_unlock(&rwlock);
  return n;
}

// Queues a read link of the address; the caller holds `mutex`.
size_t queue_read_link(uint8_t code, const VRegAddr& a, const Rec& queued, std::span<uint8_t> out) {
  if (!link_may_queue(a)) return status3(code, out);
  RealLink* l = new_realtime_link(cal_commbuf_size(a));
  if (l == nullptr) return status3(code, out);
  insert_realtime_link(l, a, kLinkRead);
  return emit(queued, out);
}

size_t realtime_read(VRegAddr a, std::span<uint8_t> out, const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (is_local_type(a.regType)) return local_data_answer(REALTIME_READ, a, out, ctx);
  return queue_read_link(REALTIME_READ, a, realtime_read_err_01, out);
}

size_t realtime_write(VRegAddr a, const uint8_t* data, int len, std::span<uint8_t> out,
                      const RequestContext& ctx) {
  write_reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (secret_for(ctx, a)) return status3(REALTIME_WRITE, out);
  if (is_local_type(a.regType)) {
    switch (local_write(a, data, len)) {
      case kLocalDone:
        return emit(write_success, out);
      case kLocalRefused:
        return status3(REALTIME_WRITE, out);
      default:
        return 0;
    }
  }
  int32_t size = cal_commbuf_size(a);
  if (size < 0) return status3(REALTIME_WRITE, out);
  std::lock_guard<std::mutex> lock(mutex);
  if (!link_may_queue(a)) return status3(REALTIME_WRITE, out);
  // The bytes sent, never fewer than the address's data size (missing bytes 0).
  RealLink* l = new_realtime_link(std::max<int32_t>(size, len));
  if (l == nullptr) return status3(REALTIME_WRITE, out);
  if (len > 0) memcpy(l->data, data, len);
  insert_realtime_link(l, a, kLinkWrite);
  return emit(write_err_01, out);
}

size_t realtime_read_check(VRegAddr a, std::span<uint8_t> out, const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (secret_for(ctx, a)) return status3(REALTIME_READ_CHECK, out);
  std::lock_guard<std::mutex> lock(mutex);
  RealLink* l = find_realtime_link(a, nullptr, kLinkRead);
  if (l == nullptr) {
    printf("REAL_WRITE Don't find the realtime_req 0x6\r");
    return emit(realtime_readcheck_err_03, out);
  }
  size_t n;
  switch (l->status) {
    case 0:
      return emit(realtime_readcheck_err_01, out);
    case 1: {
      int32_t L = cal_commbuf_size(l->addr);
      if (L < 0 || L > max_data(out)) {
        n = status3(REALTIME_READ_CHECK, out);
        break;
      }
      uint8_t data[kAnswerBuf];
      driver_order(data, L, l->data, l->data_len, l->addr, port_driver(l->addr.devicePort));
      n = emit_data(REALTIME_READ_CHECK, data, L, out);
      break;
    }
    case 2:
      n = emit(realtime_readcheck_err_02, out);
      break;
    default:
      n = emit(realtime_readcheck_err_03, out);
      break;
  }
  answered_realtime_link(l);
  return n;
}

size_t realtime_write_check(VRegAddr a, std::span<uint8_t> out, const RequestContext& ctx) {
  write_reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (secret_for(ctx, a)) return status3(REALTIME_WRITE_CHECK, out);
  std::lock_guard<std::mutex> lock(mutex);
  RealLink* l = find_realtime_link(a, nullptr, kLinkWrite);
  if (l == nullptr) {
    printf("REAL_WRITE Don't find the realtime_req 0x7\r");
    return emit(writecheck_err_03, out);
  }
  printf("datahub 0x7:status=%d\r\n", l->status);
  size_t n;
  switch (l->status) {
    case 0:
      return emit(writecheck_err_01, out);
    case 1:
      n = emit(writecheck_success, out);
      break;
    case 2:
      n = emit(writecheck_err_02, out);
      break;
    default:
      n = emit(writecheck_err_03, out);
      break;
  }
  delete_realtime_link(l);
  return n;
}

bool covers(const OrgBlock* b, int64_t a) {
  int64_t start = addr_of(b->addr);
  return a >= start && a < start + b->addr.count;
}

// Code 8 from the blocks: assembles the request's data from blocks of good data. False when some
// element is not there (the request then goes through a link). The caller holds the table lock.
bool assemble_from_blocks(const VRegAddr& a, uint8_t* data, int32_t size) {
  int64_t start = addr_of(a);
  OrgBlock* b = ORT_link_head->next;
  // The first block with the request's key and data kind that holds its first element. The element
  // size must match as well: elements are copied at the request's size.
  while (b != ORT_link_tail && !(same_key(b, a) && b->addr.dataKind == a.dataKind && covers(b, start)))
    b = b->next;
  if (b == ORT_link_tail) return false;
  if (a.elemBytes != 0 && a.elemBytes != 2 && a.elemBytes != 4) return false;
  memset(data, 0, size > 0 ? size : 0);
  for (int32_t j = 0; j < a.count; ++j) {
    int64_t e = start + j;
    while (!covers(b, e)) {
      OrgBlock* n = b->next;
      if (n == ORT_link_tail || int64_t{addr_of(n->addr)} > e || !same_key(n, a)) return false;
      b = n;
    }
    // Every element comes from a block whose last read was good.
    if (b->status != 1) return false;
    int64_t idx = e - addr_of(b->addr);
    if (a.elemBytes == 0) {
      if ((b->data[idx / 8] >> (idx % 8)) & 1)
        data[j / 8] = static_cast<uint8_t>(data[j / 8] | (1u << (j % 8)));
    } else {
      memcpy(data + int64_t{a.elemBytes} * j, b->data + a.elemBytes * idx, a.elemBytes);
    }
  }
  return true;
}

size_t reg_read_or_link(VRegAddr a, std::span<uint8_t> out, const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (is_local_type(a.regType)) return local_data_answer(REG_READ_OR_LINK, a, out, ctx);
  int32_t size = cal_commbuf_size(a);
  if (size < 0) return status3(REG_READ_OR_LINK, out);
  if (size <= max_data(out)) {
    uint8_t data[kAnswerBuf];
    uint8_t ordered[kAnswerBuf];
    Pthread_rwlock_rdlock(&rwlock);
    if (assemble_from_blocks(a, data, size)) {
      driver_order(ordered, size, data, size, a, port_driver(a.devicePort));
      size_t n = emit_data(REG_READ_OR_LINK, ordered, size, out);
      Pthread_rwlock_unlock(&rwlock);
      return n;
    }
    Pthread_rwlock_unlock(&rwlock);
  }
  printf("insert_realtime\r");
  std::lock_guard<std::mutex> lock(mutex);
  return queue_read_link(REG_READ_OR_LINK, a, com_realtime_read_err_01, out);
}

size_t read_change_write(VRegAddr a, const uint8_t* op_in, std::span<uint8_t> out,
                         const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (secret_for(ctx, a)) return emit(realtime_rw_err_03, out);
  uint8_t op[kOpRecordSize];
  memcpy(op, op_in, kOpRecordSize);
  if (is_local_type(a.regType)) {
    switch (local_read_change_write(a, op)) {
      case kLocalDone: {
        std::lock_guard<std::mutex> lock(mutex);
        return emit(Answer::rcwOf(READ_CHANGE_WRITE, rcw_state(op)), out);
      }
      case kLocalRefused:
        return emit(realtime_rw_err_03, out);
      default:
        return 0;
    }
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (!link_may_queue(a)) return emit(realtime_rw_err_03, out);
  RealLink* l = new_realtime_link(cal_commbuf_size(a));
  if (l == nullptr) return emit(realtime_rw_err_03, out);
  memcpy(l->op, op, kOpRecordSize);
  insert_realtime_link(l, a, kLinkReadChangeWrite);
  return emit(realtime_rw_err_01, out);
}

size_t read_change_write_check(VRegAddr a, const uint8_t* op, std::span<uint8_t> out,
                               const RequestContext& ctx) {
  reg_addr_change(a);
  if (is_unserved_type(a.regType)) return 0;
  if (secret_for(ctx, a)) return emit(realtime_rw_check_err_03, out);
  std::lock_guard<std::mutex> lock(mutex);
  RealLink* l = find_realtime_link(a, op, kLinkReadChangeWrite);
  if (l == nullptr) {
    printf("REAL_WRITE Don't find the realtime_req 0xa\r");
    return emit(realtime_rw_check_err_03, out);
  }
  size_t n;
  switch (l->status) {
    case 0:
      return emit(realtime_rw_check_err_01, out);
    case 1:
      n = emit(Answer::rcwOf(READ_CHANGE_WRITE_CHECK, rcw_state(l->op)), out);
      break;
    case 2:
      printf("Write timeout\r");
      n = emit(realtime_rw_check_err_02, out);
      break;
    default:
      printf("Write Error\r");
      n = emit(realtime_rw_check_err_03, out);
      break;
  }
  delete_realtime_link(l);
  return n;
}

// Block read: one sub-answer per address, built in place. A data sub-answer goes out only while
// two bytes stay free for every later address and the sum; otherwise that address gets {00, 03}.
class BlockRead {
 public:
  BlockRead(std::span<uint8_t> out, int n) : out_(out), n_(n), builder_(out, static_cast<uint8_t>(n)) {
    pos_ = 2 + 2 * n;
  }
  bool fits_data(int i, int64_t payload) const {
    int64_t after = 2 * int64_t{n_ - 1 - i} + 1;
    return int64_t{regpack::kHeadSize} + pos_ + 3 + payload + after <= static_cast<int64_t>(out_.size());
  }
  void status(int i, uint8_t s) { add(i, SubAnswer::withStatus(s)); }
  void data(int i, std::span<const uint8_t> d) { add(i, SubAnswer::withData(d)); }
  void bits(int i, uint16_t count, std::span<const uint8_t> d) { add(i, SubAnswer::withBits(count, d)); }
  size_t finish() { return builder_.finish(); }

 private:
  void add(int i, const SubAnswer& s) {
    if (builder_.add(static_cast<size_t>(i), s)) pos_ += static_cast<int64_t>(s.encodedSize());
  }
  std::span<uint8_t> out_;
  int n_;
  regpack::BlockReadBuilder builder_;
  int64_t pos_;
};

// Sub-answer of a registered block; the caller holds the table lock.
void block_sub_answer(BlockRead& br, int i, const OrgBlock* b, bool modbus, const VRegAddr& orig) {
  switch (b->status) {
    case 0:
      return br.status(i, 1);
    case 1:
      break;
    case 2:
      return br.status(i, 2);
    default:
      return br.status(i, 3);
  }
  if (!is_fresh(b->status, b->stamp, now_seconds())) return br.status(i, 4);
  uint8_t data[kAnswerBuf];
  if (modbus) {
    int nwords = b->data_size / 2;
    int32_t payload = 2 * nwords;
    if (!br.fits_data(i, payload)) return br.status(i, 3);
    uint8_t sub[kAnswerBuf];
    produce_sub_read_ack_pack_Modbus_Extend(sub, orig.count, b->data, nwords, addr_of(orig) % 16);
    return br.bits(i, static_cast<uint16_t>(orig.count), {sub + 3, static_cast<size_t>(payload)});
  }
  int32_t L = b->data_size;
  if (!br.fits_data(i, L)) return br.status(i, 3);
  driver_order(data, L, b->data, b->data_size, b->addr, port_driver(b->addr.devicePort));
  br.data(i, {data, static_cast<size_t>(L)});
}

void block_read_local(BlockRead& br, int i, const VRegAddr& a, const RequestContext& ctx) {
  if (ctx.remote && touches_secret(a)) return br.status(i, 3);
  int32_t size = cal_commbuf_size(a);
  if (size < 0 || !br.fits_data(i, size)) return br.status(i, 3);
  uint8_t data[kAnswerBuf];
  switch (local_read(a, data, size)) {
    case kLocalDone:
      return br.data(i, {data, static_cast<size_t>(size)});
    case kLocalRefused:
      return br.status(i, 3);
    default:
      return;  // not served: no sub-answer, offset 0
  }
}

// The table lock held for reading across the registered blocks of a request, taken once rather than
// for every address: under many connections each take of its mutex is a wake-up of another.
// Released around what must not run under it (local words, registration).
class ReadHold {
 public:
  ReadHold() = default;
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
  ~ReadHold() { release(); }
  void take() {
    if (!held_) Pthread_rwlock_rdlock(&rwlock);
    held_ = true;
  }
  void release() {
    if (held_) Pthread_rwlock_unlock(&rwlock);
    held_ = false;
    last = nullptr;
  }
  // The block found last under this hold: where the walk for the next address may start.
  const OrgBlock* last = nullptr;

 private:
  bool held_ = false;
};

size_t block_read(const uint8_t* f, int n, std::span<uint8_t> out, const RequestContext& ctx) {
  BlockRead br(out, n);
  ReadHold read;
  for (int i = 0; i < n; ++i) {
    VRegAddr a = list_addr(f, i), orig;
    bool modbus;
    bool ok = prepare_list_addr(a, &modbus, &orig);
    if (is_unserved_type(a.regType)) continue;
    if (is_local_type(a.regType)) {
      read.release();
      block_read_local(br, i, a, ctx);
      continue;
    }
    if (!ok) {
      br.status(i, 3);
      continue;
    }
    read.take();
    OrgBlock* b = find_block(a, read.last);
    if (b != nullptr) {
      b->age.store(0, std::memory_order_relaxed);
      block_sub_answer(br, i, b, modbus, orig);
      read.last = b;
      continue;
    }
    read.release();
    Pthread_rwlock_wrlock(&rwlock);
    bool created;
    b = find_or_register(a, &created);
    if (b == nullptr) {
      br.status(i, 3);
    } else if (created) {
      br.status(i, 1);
    } else {
      b->age.store(0, std::memory_order_relaxed);
      block_sub_answer(br, i, b, modbus, orig);
    }
    Pthread_rwlock_unlock(&rwlock);
  }
  read.release();
  return br.finish();
}

}  // namespace

size_t dispatch_request(std::span<const uint8_t> frame, std::span<uint8_t> out, const RequestContext& ctx) {
  if (frame.size() < regpack::kHeadSize + 2) return 0;
  const uint8_t* f = frame.data();
  int N = byteio::get_u16le(f + regpack::kLenPos);
  if (static_cast<size_t>(N) + regpack::kHeadSize != frame.size()) return 0;
  uint8_t code = f[regpack::kCodePos];
  int n = f[regpack::kListCountPos];
  bool list = code == regpack::REG_REGISTER || code == regpack::REG_UNREGISTER || code == regpack::BLOCK_READ;
  bool single = code >= REG_READ && code <= READ_CHANGE_WRITE_CHECK;
  if (!list && !single) return 0;  // 11-18 and every other code: ignored
  if (!long_enough(code, N, n)) return 0;
  if (list) {
    if (code == regpack::REG_REGISTER) return reg_register(f, n, out, ctx);
    if (code == regpack::REG_UNREGISTER) return reg_unregister(f, n, out);
    return block_read(f, n, out, ctx);
  }
  VRegAddr a = VRegAddr::decode(f + regpack::kAddrPos);
  const uint8_t* body = f + regpack::kBodyPos;
  switch (code) {
    case REG_READ:
      return reg_read(a, out, ctx);
    case REALTIME_READ:
      return realtime_read(a, out, ctx);
    case REALTIME_WRITE:
      return realtime_write(a, body, N - static_cast<int>(regpack::kAddrRequestN), out, ctx);
    case REALTIME_READ_CHECK:
      return realtime_read_check(a, out, ctx);
    case REALTIME_WRITE_CHECK:
      return realtime_write_check(a, out, ctx);
    case REG_READ_OR_LINK:
      return reg_read_or_link(a, out, ctx);
    case READ_CHANGE_WRITE:
      return read_change_write(a, body, out, ctx);
    default:
      return read_change_write_check(a, body, out, ctx);
  }
}

}  // namespace datahub
