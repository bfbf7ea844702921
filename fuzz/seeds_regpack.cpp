// Seeds of the register targets: every request code on the panel's own words, bits and recipe words
// and on PLC registers of each driver kind, whole, split over receives and run together; every
// answer form for the requests gui sends; the same packs inside panel-link frames.
#include "fuzz/seeds.h"
#include "shared/panel_frame.h"
#include "shared/regpack.h"

namespace fuzz::seeds {

namespace {

using regpack::Answer;
using regpack::Request;
using regpack::SubAnswer;

VRegAddr addr(int port, int elem, int type, uint32_t a, int16_t count, int unit = 2) {
  VRegAddr r;
  r.devicePort = static_cast<uint8_t>(port);
  r.addrUnit = static_cast<uint8_t>(unit);
  r.elemBytes = static_cast<uint8_t>(elem);
  r.regType = static_cast<uint8_t>(type);
  r.address = a;
  r.count = count;
  return r;
}

// Words, bits and recipe words of the panel, and a word block on each of the four ports.
std::vector<VRegAddr> addresses() {
  return {addr(0, 2, 255, 100, 4), addr(0, 2, 254, 9059, 2), addr(0, 0, 249, 40, 12, 0),
          addr(0, 2, 250, 8, 3),   addr(0, 4, 251, 2, 2, 4), addr(0, 2, 1, 10, 4),
          addr(1, 4, 2, 20, 2, 1), addr(2, 4, 3, 30, 2, 1),  addr(3, 0, 4, 7, 20, 0)};
}

std::vector<Request> requests(std::vector<uint8_t>& data) {
  std::vector<Request> rs;
  const std::vector<VRegAddr> as = addresses();
  data.assign(64, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
  for (const VRegAddr& a : as) {
    for (uint8_t code : {regpack::REG_READ, regpack::REALTIME_READ, regpack::REALTIME_READ_CHECK,
                         regpack::REALTIME_WRITE_CHECK, regpack::REG_READ_OR_LINK})
      rs.push_back(Request::single(code, a));
    rs.push_back(Request::write(a, std::span<const uint8_t>(data).first(8)));
    rs.push_back(Request::rcw(regpack::READ_CHANGE_WRITE, a, {1, 2, 0, 100, 0}));
    rs.push_back(Request::rcw(regpack::READ_CHANGE_WRITE_CHECK, a, {2, 5, 10, 20, 1}));
  }
  for (uint8_t code : {regpack::REG_REGISTER, regpack::BLOCK_READ, regpack::REG_UNREGISTER})
    rs.push_back(Request::list(code, as));
  return rs;
}

// The request target's input: a peer byte, then the pieces, each a 16-bit length and its bytes.
Bytes receives(uint8_t peer, const std::vector<Bytes>& pieces) {
  Bytes out{peer};
  for (const Bytes& p : pieces) {
    const Bytes n = le16(p.size());
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

void requestSeeds() {
  std::vector<uint8_t> data;
  const std::vector<Request> rs = requests(data);
  int n = 0;
  for (const Request& r : rs) {
    const Bytes f = regpack::encodeRequest(r);
    put("regpack_request", "req" + std::to_string(n), receives(static_cast<uint8_t>(n % 2), {f}));
    ++n;
  }
  // A registration, its block read, reads and the removal in one session, split at odd places.
  const std::vector<VRegAddr> as = addresses();
  Bytes session;
  for (const Request& r :
       {Request::list(regpack::REG_REGISTER, as), Request::list(regpack::BLOCK_READ, as),
        Request::single(regpack::REG_READ, as[5]), Request::list(regpack::REG_UNREGISTER, as)}) {
    const Bytes f = regpack::encodeRequest(r);
    session.insert(session.end(), f.begin(), f.end());
  }
  std::vector<Bytes> pieces;
  for (size_t at = 0; at < session.size(); at += 7 + at % 13)
    pieces.emplace_back(session.begin() + at, session.begin() + std::min(session.size(), at + 7 + at % 13));
  put("regpack_request", "session_split", receives(0, pieces));
  put("regpack_request", "session_whole", receives(1, {session}));
  // A frame with a bad sum followed by a good one.
  Bytes bad = regpack::encodeRequest(Request::single(regpack::REG_READ, as[0]));
  bad.back() ^= 0x55;
  put("regpack_request", "bad_sum",
      receives(0, {cat({bad, regpack::encodeRequest(Request::single(3, as[0]))})}));
}

// The answer target's input: the request (a code byte, an address count byte, the addresses as 16
// bytes each, then the data of a write or the operation of a read-change-write behind a 16-bit
// length) and the answer bytes behind a 16-bit length.
Bytes requestAndAnswer(const Request& r, const Bytes& answer) {
  Bytes out{r.code, static_cast<uint8_t>(r.addrs.size())};
  for (const VRegAddr& a : r.addrs) {
    const auto b = a.toBytes();
    out.insert(out.end(), b.begin(), b.end());
  }
  Bytes payload(r.data.begin(), r.data.end());
  if (r.code == regpack::READ_CHANGE_WRITE || r.code == regpack::READ_CHANGE_WRITE_CHECK)
    for (int32_t v : {r.op.mode, r.op.step, r.op.limit1, r.op.limit2, r.op.direction})
      payload = cat({payload, le16(static_cast<uint32_t>(v) & 0xFFFF), le16(static_cast<uint32_t>(v) >> 16)});
  return cat({out, le16(payload.size()), payload, le16(answer.size()), answer});
}

void answerSeeds() {
  const std::vector<VRegAddr> as = addresses();
  const Bytes words{1, 2, 3, 4, 5, 6, 7, 8};
  int n = 0;
  auto seed = [&](const Request& r, const Answer& a) {
    put("regpack_answer", "ans" + std::to_string(n++), requestAndAnswer(r, regpack::encodeAnswer(a)));
  };
  for (const VRegAddr& a : as) {
    seed(Request::single(regpack::REG_READ, a), Answer::dataOf(regpack::REG_READ, words));
    seed(Request::single(regpack::REG_READ, a), Answer::statusOf(regpack::REG_READ, 0, 1));
    seed(Request::single(regpack::REALTIME_READ, a), Answer::dataOf(regpack::REALTIME_READ, words));
    seed(Request::single(regpack::REALTIME_READ_CHECK, a),
         Answer::statusOf(regpack::REALTIME_READ_CHECK, 1, 0));
    seed(Request::single(regpack::REG_READ_OR_LINK, a), Answer::dataOf(regpack::REG_READ_OR_LINK, words));
    seed(Request::write(a, words), Answer::statusOf(regpack::REALTIME_WRITE, 1, 0));
    seed(Request::rcw(regpack::READ_CHANGE_WRITE, a, {1, 1, 0, 9, 0}),
         Answer::rcwOf(regpack::READ_CHANGE_WRITE, 1));
  }
  seed(Request::list(regpack::REG_REGISTER, as), Answer::ack(regpack::REG_REGISTER));
  seed(Request::list(regpack::REG_UNREGISTER, as), Answer::ack(regpack::REG_UNREGISTER));
  std::vector<SubAnswer> subs;
  // Data, status and no sub-answer in turn; a Modbus bit block for the last address.
  for (size_t i = 0; i + 1 < as.size(); ++i)
    subs.push_back(i % 3 == 0   ? SubAnswer::withData(std::span<const uint8_t>(words).first(2 + i % 6))
                   : i % 3 == 1 ? SubAnswer::withStatus(static_cast<uint8_t>(1 + i % 4))
                                : SubAnswer::none());
  subs.push_back(SubAnswer::withBits(20, std::span<const uint8_t>(words).first(4)));
  seed(Request::list(regpack::BLOCK_READ, as), Answer::blockRead(subs));
  // An answer to another request than the one sent.
  seed(Request::single(regpack::REG_READ, as[0]), Answer::ack(regpack::REG_REGISTER));
}

void frameSeeds() {
  const std::vector<VRegAddr> as = addresses();
  int n = 0;
  std::vector<Bytes> packs = {regpack::encodeRequest(Request::single(regpack::REG_READ, as[0])),
                              regpack::encodeRequest(Request::list(regpack::BLOCK_READ, as)),
                              regpack::encodeAnswer(Answer::dataOf(regpack::REG_READ, Bytes{1, 2, 3, 4}))};
  for (const Bytes& p : packs) {
    const Bytes f = panel_frame::encode(p, 0x7F000001, 4660);
    put("panel_frame", "frame" + std::to_string(n++), receives(0, {f}));
    // Noise before it, and the frame in pieces.
    std::vector<Bytes> pieces{Bytes{0x00, 0x13, 0x55}};
    for (size_t at = 0; at < f.size(); at += 5)
      pieces.emplace_back(f.begin() + at, f.begin() + std::min(f.size(), at + 5));
    put("panel_frame", "frame" + std::to_string(n++), receives(1, pieces));
  }
}

}  // namespace

void regpack() {
  requestSeeds();
  answerSeeds();
  frameSeeds();
}

}  // namespace fuzz::seeds
