#include "shared/regpack.h"

#include <cstring>

#include "shared/byteio.h"
#include "shared/checksum.h"

namespace regpack {
namespace {

constexpr size_t kMaxN = 0xFFFF;

bool isListCode(uint8_t c) { return c == REG_REGISTER || c == REG_UNREGISTER || c == BLOCK_READ; }
// Relies on the codes from REG_READ to READ_CHANGE_WRITE_CHECK being consecutive.
bool isSingleCode(uint8_t c) { return c >= REG_READ && c <= READ_CHANGE_WRITE_CHECK; }
bool isRcwCode(uint8_t c) { return c == READ_CHANGE_WRITE || c == READ_CHANGE_WRITE_CHECK; }

void writeHead(uint8_t* out, size_t n) {
  // Clears the head bytes that are not set below. N excludes the head, so a 28-byte frame stores
  // 18.
  std::memset(out, 0, kHeadSize);
  out[0] = 1;
  byteio::put_u16le(out + kLenPos, static_cast<uint16_t>(n));
}

// Sum over the N - 1 bytes from byte 10, placed at the last byte of a frame of `size` bytes.
void writeSum(uint8_t* out, size_t size) {
  // Must run after the last body byte is written. In a 28-byte frame it sums the 17 bytes 10 to 26
  // and stores the result in byte 27.
  out[size - 1] = getCheckSum(out + kCodePos, static_cast<int>(size - kHeadSize - 1));
}

// The frame must be exactly 10 + N bytes with a good sum; returns N.
std::optional<size_t> wholeFrame(std::span<const uint8_t> frame) {
  // With the frame's own size as the limit, a declared length beyond its end is bad; surplus bytes
  // behind the frame fail the size comparison.
  FrameCheck fc = checkFrame(frame, frame.size());
  if (fc.status != FrameStatus::Complete || fc.size != frame.size()) return std::nullopt;
  return fc.declared;
}

}  // namespace

// Also works on a partly received frame: while bytes are lacking, the status keeps its initial
// value, and declared is filled as soon as the head is there. The field size is set only for a
// complete frame.
FrameCheck checkFrame(std::span<const uint8_t> bytes, size_t maxFrame) {
  FrameCheck fc;
  if (bytes.size() < kHeadSize) return fc;  // N not there yet
  fc.declared = byteio::get_u16le(bytes.data() + kLenPos);
  size_t size = kHeadSize + fc.declared;
  // N counts the sum byte, so 0 is impossible, and refusing it keeps declared - 1 below from going
  // negative. Testing the limit here avoids waiting for a frame that would never fit.
  if (fc.declared == 0 || size > maxFrame) {
    fc.status = FrameStatus::Bad;
    fc.fault = FrameFault::Length;
    return fc;
  }
  if (bytes.size() < size) return fc;
  fc.computedSum = getCheckSum(bytes.data() + kCodePos, fc.declared - 1);
  fc.receivedSum = bytes[size - 1];
  if (fc.computedSum != fc.receivedSum) {
    fc.status = FrameStatus::Bad;
    fc.fault = FrameFault::Sum;
    return fc;
  }
  fc.status = FrameStatus::Complete;
  fc.size = size;
  return fc;
}

// The caller must have stored N already; a frame whose size disagrees with it is left unchanged.
bool sealFrame(std::span<uint8_t> frame) {
  if (frame.size() < kHeadSize + 1) return false;
  if (kHeadSize + byteio::get_u16le(frame.data() + kLenPos) != frame.size()) return false;
  writeSum(frame.data(), frame.size());
  return true;
}

// ---------------------------------------------------------------- requests

RcwOp RcwOp::decode(const uint8_t* p) {
  return RcwOp{byteio::get_i32le(p), byteio::get_i32le(p + 4), byteio::get_i32le(p + 8),
               byteio::get_i32le(p + 12), byteio::get_i32le(p + 16)};
}

void RcwOp::encode(uint8_t* p) const {
  byteio::put_i32le(p, mode);
  byteio::put_i32le(p + 4, step);
  byteio::put_i32le(p + 8, limit1);
  byteio::put_i32le(p + 12, limit2);
  byteio::put_i32le(p + 16, direction);
}

size_t requestSize(const Request& r) {
  // Data is accepted with REALTIME_WRITE only, so bytes that would not be sent are refused instead
  // of dropped.
  if (!r.data.empty() && r.code != REALTIME_WRITE) return 0;
  if (isListCode(r.code)) return r.addrs.size() <= kMaxListAddrs ? listRequestSize(r.addrs.size()) : 0;
  if (!isSingleCode(r.code) || r.addrs.size() != 1) return 0;
  if (isRcwCode(r.code)) return kRcwRequestSize;
  // With empty data this also serves the other single-address codes.
  size_t size = writeRequestSize(r.data.size());
  return size - kHeadSize <= kMaxN ? size : 0;
}

size_t encodeRequest(const Request& r, std::span<uint8_t> out) {
  size_t size = requestSize(r);
  if (size == 0 || out.size() < size) return 0;
  uint8_t* p = out.data();
  writeHead(p, size - kHeadSize);
  p[kCodePos] = r.code;
  if (isListCode(r.code)) {
    p[kListCountPos] = static_cast<uint8_t>(r.addrs.size());
    for (size_t i = 0; i < r.addrs.size(); ++i) r.addrs[i].encode(p + kListPos + VRegAddr::kSize * i);
  } else {
    r.addrs[0].encode(p + kAddrPos);
    if (isRcwCode(r.code)) {
      r.op.encode(p + kBodyPos);
    } else if (!r.data.empty()) {
      std::memcpy(p + kBodyPos, r.data.data(), r.data.size());
    }
  }
  writeSum(p, size);
  return size;
}

std::vector<uint8_t> encodeRequest(const Request& r) {
  std::vector<uint8_t> out(requestSize(r));
  if (!out.empty()) encodeRequest(r, out);
  return out;
}

std::optional<Request> decodeRequest(std::span<const uint8_t> frame) {
  std::optional<size_t> n = wholeFrame(frame);
  if (!n) return std::nullopt;
  const uint8_t* p = frame.data();
  Request r;
  r.code = p[kCodePos];
  if (isListCode(r.code)) {
    if (*n < 3) return std::nullopt;
    size_t count = p[kListCountPos];
    if (listRequestSize(count) != frame.size()) return std::nullopt;
    r.addrs.reserve(count);
    for (size_t i = 0; i < count; ++i)
      r.addrs.push_back(VRegAddr::decode(p + kListPos + VRegAddr::kSize * i));
    return r;
  }
  if (!isSingleCode(r.code)) return std::nullopt;
  if (isRcwCode(r.code)) {
    if (frame.size() != kRcwRequestSize) return std::nullopt;
  } else if (r.code == REALTIME_WRITE) {
    if (frame.size() < kAddrRequestSize) return std::nullopt;
  } else if (frame.size() != kAddrRequestSize) {
    return std::nullopt;
  }
  r.addrs.push_back(VRegAddr::decode(p + kAddrPos));
  if (isRcwCode(r.code)) {
    r.op = RcwOp::decode(p + kBodyPos);
  } else if (r.code == REALTIME_WRITE) {
    r.data = frame.subspan(kBodyPos, frame.size() - kAddrRequestSize);
  }
  return r;
}

// ---------------------------------------------------------------- answers

size_t answerSize(const Answer& a) {
  size_t n = 0;
  switch (a.form) {
    case AnswerForm::Ack:
      n = kAckAnswerN;
      break;
    case AnswerForm::Status:
    case AnswerForm::ReadChangeWrite:
      n = kStatusAnswerN;
      break;
    case AnswerForm::Data:
      n = dataAnswerN(a.data.size());
      break;
    case AnswerForm::BlockRead:
      if (a.subs.size() > kMaxListAddrs) return 0;
      n = 2 + 2 * a.subs.size() + 1;
      for (const SubAnswer& s : a.subs) {
        if (s.kind == SubAnswer::Kind::Data && s.data.size() > kMaxN) return 0;
        n += s.encodedSize();
      }
      break;
  }
  return n <= kMaxN ? kHeadSize + n : 0;
}

size_t encodeAnswer(const Answer& a, std::span<uint8_t> out) {
  size_t size = answerSize(a);
  if (size == 0 || out.size() < size) return 0;
  if (a.form == AnswerForm::BlockRead) {
    BlockReadBuilder b(out, static_cast<uint8_t>(a.subs.size()));
    for (size_t i = 0; i < a.subs.size(); ++i)
      if (a.subs[i].kind != SubAnswer::Kind::None && !b.add(i, a.subs[i])) return 0;
    return b.finish();
  }
  uint8_t* p = out.data();
  writeHead(p, size - kHeadSize);
  p[kCodePos] = a.code;
  switch (a.form) {
    case AnswerForm::Ack:
      p[kResultPos] = 1;
      break;
    case AnswerForm::Status:
      p[kResultPos] = a.result;
      p[kStatusPos] = a.status;
      break;
    case AnswerForm::ReadChangeWrite:
      p[kResultPos] = 1;
      p[kStatusPos] = a.status;
      break;
    case AnswerForm::Data:
      p[kResultPos] = 1;
      byteio::put_u16le(p + kDataLenPos, static_cast<uint16_t>(a.data.size()));
      if (!a.data.empty()) std::memcpy(p + kDataPos, a.data.data(), a.data.size());
      break;
    case AnswerForm::BlockRead:
      break;
  }
  writeSum(p, size);
  return size;
}

std::vector<uint8_t> encodeAnswer(const Answer& a) {
  std::vector<uint8_t> out(answerSize(a));
  // The encoder can still refuse after the size was computed, and a half-filled frame must not be
  // returned.
  if (!out.empty() && encodeAnswer(a, out) == 0) out.clear();
  return out;
}

namespace {

std::optional<Answer> decodeBlockRead(std::span<const uint8_t> frame, size_t n) {
  // Positions below count from byte 10, as the offsets do; T is where the sum byte stands.
  std::span<const uint8_t> body = frame.subspan(kCodePos, n - 1);
  const size_t t = body.size();
  if (t < 2) return std::nullopt;
  const size_t count = body[1];
  const size_t table = 2 + 2 * count;
  if (t < table) return std::nullopt;

  Answer a;
  a.form = AnswerForm::BlockRead;
  a.code = BLOCK_READ;
  a.subs.resize(count);
  size_t expect = table;  // where the next sub-answer has to begin
  int open = -1;          // index of the sub-answer whose end is not known yet
  // A sub-answer carries its start only, so it is parsed once its end is known: the start of the
  // next one, or the sum byte for the last.
  auto close = [&](size_t end) -> bool {
    if (open < 0) return true;
    SubAnswer& s = a.subs[static_cast<size_t>(open)];
    std::span<const uint8_t> sub = body.subspan(s.offset, end - s.offset);
    // There is at least one byte here, as every accepted offset lies beyond the previous one and
    // before the sum.
    if (sub[0] == 0) {
      if (sub.size() != 2) return false;
      s.kind = SubAnswer::Kind::Status;
      s.status = sub[1];
    } else if (sub[0] == 1) {
      if (sub.size() < 3) return false;
      s.kind = SubAnswer::Kind::Data;
      s.length = byteio::get_u16le(sub.data() + 1);
      s.data = sub.subspan(3);
    } else {
      return false;
    }
    return true;
  };
  for (size_t i = 0; i < count; ++i) {
    uint16_t off = byteio::get_u16le(body.data() + 2 + 2 * i);
    // Offset 0 is the code byte, so it can only mean that the entry has no answer.
    if (off == 0) continue;
    // Each sub-answer starts where the one before it ends: the first right behind the table.
    if (off < expect || off >= t || (open < 0 && off != table)) return std::nullopt;
    if (!close(off)) return std::nullopt;
    a.subs[i].offset = off;
    open = static_cast<int>(i);
    // With two entries the table ends at 6. Offsets 6 and 8 with t = 15 give a 2-byte status at 6
    // and a data part at 8 to 14 with 4 data bytes.
    expect = off + 1;
  }
  // Without any sub-answer, the sum must follow the table directly.
  if (open < 0) return t == table ? std::optional<Answer>(std::move(a)) : std::nullopt;
  if (!close(t)) return std::nullopt;
  return a;
}

}  // namespace

std::optional<Answer> decodeAnswer(std::span<const uint8_t> frame) {
  std::optional<size_t> n = wholeFrame(frame);
  if (!n) return std::nullopt;
  const uint8_t* p = frame.data();
  const uint8_t code = p[kCodePos];
  if (code == BLOCK_READ) return decodeBlockRead(frame, *n);
  Answer a;
  a.code = code;
  if (*n == kAckAnswerN) {
    a.form = AnswerForm::Ack;
    a.result = p[kResultPos];
    return a;
  }
  if (*n == kStatusAnswerN) {
    a.result = p[kResultPos];
    a.status = p[kStatusPos];
    a.form = isRcwCode(code) && a.result == 1 ? AnswerForm::ReadChangeWrite : AnswerForm::Status;
    return a;
  }
  if (*n < dataAnswerN(0)) return std::nullopt;
  size_t len = byteio::get_u16le(p + kDataLenPos);
  if (dataAnswerN(len) != *n) return std::nullopt;
  a.form = AnswerForm::Data;
  a.result = p[kResultPos];
  a.data = frame.subspan(kDataPos, len);
  return a;
}

// ---------------------------------------------------------------- block-read builder

BlockReadBuilder::BlockReadBuilder(std::span<uint8_t> out, uint8_t n) : out_(out), n_(n) {
  pos_ = 2 + 2 * n_;
  if (out_.size() < kHeadSize + pos_ + 1) {
    ok_ = false;
    return;
  }
  std::memset(out_.data(), 0, kHeadSize + pos_);
  out_[0] = 1;
  out_[kCodePos] = BLOCK_READ;
  out_[kListCountPos] = n;
}

// Entries must come in rising index order, though indexes may be skipped. A refusal is final:
// later calls fail too and finish returns 0.
bool BlockReadBuilder::add(size_t i, const SubAnswer& sub) {
  if (!ok_) return false;
  const size_t len = sub.encodedSize();
  // Room for the sub-answer and the sum byte after it; offsets are 16-bit.
  if (i >= n_ || static_cast<int>(i) <= last_ || len == 0 || sub.data.size() > kMaxN ||
      pos_ + len > kMaxN - 1 || kHeadSize + pos_ + len + 1 > out_.size()) {
    ok_ = false;
    return false;
  }
  uint8_t* p = out_.data() + kCodePos;
  byteio::put_u16le(p + 2 + 2 * i, static_cast<uint16_t>(pos_));
  if (sub.kind == SubAnswer::Kind::Status) {
    p[pos_] = 0;
    p[pos_ + 1] = sub.status;
  } else {
    p[pos_] = 1;
    byteio::put_u16le(p + pos_ + 1, sub.length);
    if (!sub.data.empty()) std::memcpy(p + pos_ + 3, sub.data.data(), sub.data.size());
  }
  pos_ += len;
  last_ = static_cast<int>(i);
  return true;
}

size_t BlockReadBuilder::finish() {
  if (!ok_) return 0;
  const size_t size = kHeadSize + pos_ + 1;
  // N is known only now. Since add keeps pos_ at 65534 or less, pos_ + 1 fits 16 bits.
  byteio::put_u16le(out_.data() + kLenPos, static_cast<uint16_t>(pos_ + 1));
  writeSum(out_.data(), size);
  return size;
}

}  // namespace regpack
