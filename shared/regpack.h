// RegPack: the register requests gui (and other panels) send to a datahub and the answers datahub
// sends back, over TCP or inside a panel link frame.
//
//   bytes 0-7   head: 01 00 00 00 00 00 00 00 (answers carry the same fixed head)
//   bytes 8-9   N, little-endian: the bytes from byte 10 to the end, the sum byte included
//   byte 10     function code
//   ...         body
//   10 + N - 1  8-bit sum of the N - 1 bytes from byte 10
//
// Decoders take exactly one frame (use checkFrame to find where it ends) and refuse anything whose
// lengths, offsets or sum disagree with the bytes given. Byte payloads in decoded structs are views
// into the frame that was decoded: they are valid while that buffer lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "shared/vregaddr_codec.h"

namespace regpack {

inline constexpr size_t kHeadSize = 10;  // head + N
inline constexpr size_t kLenPos = 8;
inline constexpr size_t kCodePos = 10;
inline constexpr size_t kMaxPack = 8192;    // one link read of gui; its request and answer buffers
inline constexpr size_t kServerBuf = 4096;  // datahub's receive and answer buffers
inline constexpr size_t kMaxListAddrs = 255;

// Function codes.
inline constexpr uint8_t REG_REGISTER = 1;
inline constexpr uint8_t REG_UNREGISTER = 2;
inline constexpr uint8_t REG_READ = 3;
inline constexpr uint8_t REALTIME_READ = 4;
inline constexpr uint8_t REALTIME_WRITE = 5;
inline constexpr uint8_t REALTIME_READ_CHECK = 6;
inline constexpr uint8_t REALTIME_WRITE_CHECK = 7;
inline constexpr uint8_t REG_READ_OR_LINK = 8;
inline constexpr uint8_t READ_CHANGE_WRITE = 9;
inline constexpr uint8_t READ_CHANGE_WRITE_CHECK = 10;
inline constexpr uint8_t BLOCK_READ = 0x13;

// Request sizes.
inline constexpr size_t kAddrRequestSize = 28;  // codes 3, 4, 6, 7, 8
inline constexpr size_t kRcwOpSize = 20;
inline constexpr size_t kRcwRequestSize = 48;  // codes 9, 10

// Byte positions of a request.
inline constexpr size_t kAddrPos = 11;                          // the one address of codes 3-10
inline constexpr size_t kListCountPos = 11;                     // n of codes 1, 2, 0x13
inline constexpr size_t kListPos = 12;                          // first address of a list
inline constexpr size_t kBodyPos = kAddrPos + VRegAddr::kSize;  // 27: data of code 5, operation of 9 and 10
// N of an address request without data: code 5 carries N - kAddrRequestN data bytes.
inline constexpr size_t kAddrRequestN = kAddrRequestSize - kHeadSize;
static_assert(kBodyPos + 1 == kAddrRequestSize);
static_assert(kBodyPos + kRcwOpSize + 1 == kRcwRequestSize);

// Byte positions of an answer (block-read answers: n at kListCountPos, then their offset table).
inline constexpr size_t kResultPos = 11;   // 1 done
inline constexpr size_t kStatusPos = 12;   // status answer: the status; read-change-write: the new state
inline constexpr size_t kDataLenPos = 12;  // data answer: L, 16 bits
inline constexpr size_t kDataPos = 14;     // data answer: the L data bytes
inline constexpr size_t kStatusAnswerN = 4;
inline constexpr size_t kAckAnswerN = 3;
inline constexpr size_t dataAnswerN(size_t dataBytes) { return dataBytes + 5; }
constexpr size_t writeRequestSize(size_t dataBytes) { return kAddrRequestSize + dataBytes; }
constexpr size_t listRequestSize(size_t n) { return 16 * n + 13; }  // codes 1, 2, 0x13
static_assert(listRequestSize(240) == 3853);

// ---------------------------------------------------------------- frame check
// A reader of a stream gathers bytes until the frame's own length says it is complete; bytes after
// it belong to the next frame.
enum class FrameStatus : uint8_t { NeedMore, Complete, Bad };
enum class FrameFault : uint8_t { None, Length, Sum };

struct FrameCheck {
  FrameStatus status = FrameStatus::NeedMore;
  size_t size = 0;  // Complete: bytes of the frame (10 + N)
  FrameFault fault = FrameFault::None;
  uint16_t declared = 0;    // N as read, once bytes 8-9 are there
  uint8_t computedSum = 0;  // Sum fault: the sum of the bytes
  uint8_t receivedSum = 0;  // Sum fault: the sum byte of the frame
};

// bytes: what has been received so far, from the first byte of a frame. N of 0 (no sum byte) or a
// frame longer than maxFrame is Bad at once, before waiting for its bytes.
FrameCheck checkFrame(std::span<const uint8_t> bytes, size_t maxFrame = kMaxPack);

// Recomputes the sum byte of a frame whose N is already set (after changing its code or body).
// False, and nothing written, when N does not match the span.
bool sealFrame(std::span<uint8_t> frame);

// ---------------------------------------------------------------- requests
// Operation of a read-change-write (the 20 bytes behind the address of codes 9 and 10, and the
// record datahub keeps with a queued link): mode (datahub: operation code), step, first and second
// limit, loop direction (datahub: state), each signed 32-bit little-endian.
struct RcwOp {
  int32_t mode = 0;
  int32_t step = 0;
  int32_t limit1 = 0;
  int32_t limit2 = 0;
  int32_t direction = 0;
  bool operator==(const RcwOp&) const = default;

  static RcwOp decode(const uint8_t* p);  // kRcwOpSize bytes
  void encode(uint8_t* p) const;          // kRcwOpSize bytes
};

struct Request {
  uint8_t code = 0;
  std::vector<VRegAddr> addrs;    // one address for codes 3-10; 0-255 for codes 1, 2 and 0x13
  std::span<const uint8_t> data;  // code 5: the bytes to write
  RcwOp op;                       // codes 9 and 10

  static Request single(uint8_t code, const VRegAddr& a) { return Request{code, {a}, {}, {}}; }
  static Request write(const VRegAddr& a, std::span<const uint8_t> d) {
    return Request{REALTIME_WRITE, {a}, d, {}};
  }
  static Request rcw(uint8_t code, const VRegAddr& a, const RcwOp& o) { return Request{code, {a}, {}, o}; }
  static Request list(uint8_t code, std::span<const VRegAddr> as) {
    return Request{code, std::vector<VRegAddr>(as.begin(), as.end()), {}, {}};
  }
};

// Size of the encoded request; 0 when the request is malformed (unknown code, wrong number of
// addresses, more than 255 addresses, data on a code other than 5, too long for a 16-bit N).
size_t requestSize(const Request& r);
// Writes the request into out; returns its size, 0 when malformed or when out is too small.
size_t encodeRequest(const Request& r, std::span<uint8_t> out);
// The request as bytes; empty when malformed.
std::vector<uint8_t> encodeRequest(const Request& r);
// Decodes one whole request frame (sum checked). nullopt for an unknown code, a body that does not
// fill N exactly (code 5 carries N - 18 data bytes), a bad sum, or a span that is not 10 + N bytes.
std::optional<Request> decodeRequest(std::span<const uint8_t> frame);

// ---------------------------------------------------------------- answers
enum class AnswerForm : uint8_t {
  Ack,              // N 3: code, 1, sum (register_ok, unregister_ok)
  Status,           // N 4: code, result, status, sum (RegAck)
  Data,             // N L + 5: code, 1, L, L data bytes, sum
  ReadChangeWrite,  // N 4: code 9 or 10, 1, state (new loop direction), sum
  BlockRead,        // code 0x13: n, n offsets, sub-answers, sum
};

// One sub-answer of a block-read answer.
struct SubAnswer {
  enum class Kind : uint8_t { None, Data, Status };
  Kind kind = Kind::None;  // None: the address got no sub-answer (offset 0)
  uint8_t status = 0;      // Status: 1 not read yet, 2 failed, 3 error, 4 too old
  uint16_t length = 0;     // Data: the length field as sent (the bit count of a Modbus bit block)
  // Data: every byte behind the length field up to the next sub-answer (or the sum byte), as
  // given. Its size can differ from `length` for a Modbus bit block; take the address's own byte
  // count from it, after checking it is there.
  std::span<const uint8_t> data;
  uint16_t offset = 0;  // decoded: position of the sub-answer counted from byte 10; encode ignores it

  static SubAnswer none() { return SubAnswer{}; }
  static SubAnswer withStatus(uint8_t s) { return SubAnswer{Kind::Status, s, 0, {}, 0}; }
  static SubAnswer withData(std::span<const uint8_t> d) {
    return SubAnswer{Kind::Data, 0, static_cast<uint16_t>(d.size()), d, 0};
  }
  // A Modbus bit block: the requested bit count in the length field, the words as read.
  static SubAnswer withBits(uint16_t bitCount, std::span<const uint8_t> words) {
    return SubAnswer{Kind::Data, 0, bitCount, words, 0};
  }
  size_t encodedSize() const { return kind == Kind::Data ? 3 + data.size() : kind == Kind::Status ? 2 : 0; }
};

struct Answer {
  AnswerForm form = AnswerForm::Status;
  uint8_t code = 0;
  uint8_t result = 0;             // byte 11 (1 done); for BlockRead unused (n = subs.size())
  uint8_t status = 0;             // Status: byte 12; ReadChangeWrite: the state byte
  std::span<const uint8_t> data;  // Data
  std::vector<SubAnswer> subs;    // BlockRead

  static Answer ack(uint8_t code) { return Answer{AnswerForm::Ack, code, 1, 0, {}, {}}; }
  static Answer statusOf(uint8_t code, uint8_t result, uint8_t status) {
    return Answer{AnswerForm::Status, code, result, status, {}, {}};
  }
  static Answer dataOf(uint8_t code, std::span<const uint8_t> d) {
    return Answer{AnswerForm::Data, code, 1, 0, d, {}};
  }
  static Answer rcwOf(uint8_t code, uint8_t state) {
    return Answer{AnswerForm::ReadChangeWrite, code, 1, state, {}, {}};
  }
  static Answer blockRead(std::vector<SubAnswer> s) {
    return Answer{AnswerForm::BlockRead, BLOCK_READ, 0, 0, {}, std::move(s)};
  }
};

// Size of the encoded answer; 0 when it cannot be encoded (more than 255 sub-answers, N beyond 16
// bits).
size_t answerSize(const Answer& a);
size_t encodeAnswer(const Answer& a, std::span<uint8_t> out);  // 0 when it does not fit
std::vector<uint8_t> encodeAnswer(const Answer& a);            // empty when it cannot be encoded

// Decodes one whole answer frame. Code 0x13 is a block-read answer; otherwise N 3 is an Ack, N 4 a
// Status answer (ReadChangeWrite for codes 9 and 10 with result 1) and N of 5 or more a Data answer
// whose L must fill N exactly. A block-read answer's sub-answers are bounded by its offset table:
// the offsets that are not 0 rise strictly, the first lies right behind the table, each sub-answer
// ends where the next one starts or at the sum byte; {00, status} takes exactly 2 bytes, a data
// sub-answer at least 3. Anything else is nullopt.
std::optional<Answer> decodeAnswer(std::span<const uint8_t> frame);

// Builds a block-read answer straight into a caller buffer, one address after another, as datahub
// walks the request's addresses. Addresses that get no sub-answer are simply not added (offset 0).
class BlockReadBuilder {
 public:
  BlockReadBuilder(std::span<uint8_t> out, uint8_t n);
  // Sub-answer for address i; i must rise from call to call. False (and nothing written, the
  // builder failed) when i is out of order or out of range, or the bytes would not fit.
  bool add(size_t i, const SubAnswer& sub);
  bool addData(size_t i, std::span<const uint8_t> d) { return add(i, SubAnswer::withData(d)); }
  bool addStatus(size_t i, uint8_t status) { return add(i, SubAnswer::withStatus(status)); }
  // Writes N and the sum; returns the frame size, 0 when the builder failed.
  size_t finish();

 private:
  std::span<uint8_t> out_;
  size_t n_;
  size_t pos_ = 0;  // running length T counted from byte 10
  int last_ = -1;   // last address index given a sub-answer
  bool ok_ = true;
};

}  // namespace regpack
