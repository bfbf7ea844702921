#include "servo/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/pclink_frame.h"
#include "shared/peer_rules.h"
#include "shared/regpack.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

constexpr uint8_t kCmdTransSimulation = 85;
constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint64_t kUsbPiecePauseUs = 10;
constexpr size_t kDrainChunk = 4210;

// The sum wraps modulo 256: 0xF0 + 0x20 gives 0x10.
uint8_t sum8(std::span<const uint8_t> b) {
  uint8_t s = 0;
  for (uint8_t x : b) s = uint8_t(s + x);
  return s;
}

void close_socket(int fd) {
  if (fd >= 0) ::close(fd);
}

// Drops what waits on the connection (a late answer of an earlier request): false when the peer
// has closed it.
bool drain(int fd) {
  uint8_t buf[kDrainChunk];
  for (;;) {
    const ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) continue;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // Nothing left to read means the connection can be used. Any other error counts like a close,
    // so exchange connects again.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool send_all(int fd, std::span<const uint8_t> b) {
  size_t done = 0;
  // The time limit covers the whole block, not each piece, and is looked at only when the socket's
  // buffer is full.
  const int64_t end = monotonic_ms() + kRelayWaits;
  while (done < b.size()) {
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process; with it the failure comes back as an error.
    const ssize_t w = ::send(fd, b.data() + done, b.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && monotonic_ms() < end) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1);
      continue;
    }
    return false;
  }
  return true;
}

// One whole RegPack answer within the relay's wait, or nullopt.
std::optional<std::vector<uint8_t>> gather_answer(int fd) {
  std::vector<uint8_t> got;
  uint8_t buf[kDrainChunk];
  // One deadline for the whole answer: each poll gets only the time that is left, so an answer
  // that trickles in cannot stretch the wait.
  const int64_t end = monotonic_ms() + kRelayWaits;
  for (;;) {
    const int64_t left = end - monotonic_ms();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int pr = ::poll(&p, 1, int(left));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) return std::nullopt;
    const ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // Readiness reported by poll is no promise that recv finds data, so these results go back to
    // waiting under the same deadline.
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (r <= 0) return std::nullopt;
    got.insert(got.end(), buf, buf + r);
    // The server may hold the rest until this part is acknowledged: no delayed acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    // Everything gathered so far is checked again after each piece. The limit lets a frame that is
    // too large be given up instead of being collected until the deadline.
    const regpack::FrameCheck c = regpack::checkFrame(got, regpack::kHeadSize + kRelayMostAnswer);
    if (c.status == regpack::FrameStatus::Bad) return std::nullopt;
    if (c.status == regpack::FrameStatus::Complete) {
      // Bytes received beyond the end of the frame are cut off, so the caller gets exactly one
      // answer.
      got.resize(c.size);
      return got;
    }
  }
}

// The codes that combine reading with changing and writing count as reads too, so relay_request
// answers them with status 3 when their first address touches a secret word.
bool is_read_code(uint8_t code) {
  using namespace regpack;
  return code == REG_READ || code == REALTIME_READ || code == REALTIME_READ_CHECK ||
         code == REG_READ_OR_LINK || code == READ_CHANGE_WRITE || code == READ_CHANGE_WRITE_CHECK;
}

std::vector<uint8_t> status3(uint8_t code) {
  return regpack::encodeAnswer(regpack::Answer::statusOf(code, 0, 3));
}

}  // namespace

std::string tranToStrIP(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

int isNeedConnect() { return 1; }

RegisterRelay::~RegisterRelay() {
  // The list owns its sockets; closing them here ends the connections together with the relay.
  for (const Link& l : ipPortMap) close_socket(l.socket);
}

// There is at most one link per address and port, because getSocketDescriptor searches before it
// adds. The loop must stop after erase, which invalidates the iterator. A pair that is not listed
// is ignored.
void RegisterRelay::forget(uint32_t address, uint16_t port) {
  for (auto it = ipPortMap.begin(); it != ipPortMap.end(); ++it) {
    if (it->address == address && it->port == port) {
      close_socket(it->socket);
      ipPortMap.erase(it);
      return;
    }
  }
}

// The descriptor returned stays owned by ipPortMap, so callers drop it through forget and do not
// close it themselves. A failed attempt returns -1 and records nothing, so the next call tries
// again.
int RegisterRelay::getSocketDescriptor(uint32_t address, uint16_t port) {
  for (const Link& l : ipPortMap)
    if (l.address == address && l.port == port) return l.socket;
  if (!isNeedConnect()) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, tranToStrIP(address).c_str(), &to.sin_addr) != 1) {
    console("Error resolving local host!\n");
    return -1;
  }
  // Non-blocking from the start, so connect returns at once and the loop below bounds the wait to
  // kConnectAttempts polls of about 1 ms, instead of the system's much longer connect timeout.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    console("Error opening socket!\n");
    return -1;
  }
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  if (!connected && errno == EINPROGRESS) {
    for (int i = 0; i < kConnectAttempts && !connected; ++i) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      // A socket also becomes writable when connecting has failed; only SO_ERROR tells the two
      // apart. A refusal ends the loop without using up the remaining attempts.
      int err = 0;
      socklen_t len = sizeof err;
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      if (!connected) break;
    }
  }
  if (!connected) {
    console("Error connecting to socket!\n");
    ::close(fd);
    return -1;
  }
  // Small requests leave at once instead of being held back until earlier data is acknowledged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ipPortMap.push_back({fd, address, port});
  return fd;
}

// *status is written only when nullopt is returned: kRelayNoConnection when no socket could be
// had, kRelayNoAnswer when the server gave no whole answer.
std::optional<std::vector<uint8_t>> RegisterRelay::exchange(uint32_t address, uint16_t port,
                                                            std::span<const uint8_t> request,
                                                            uint8_t* status) {
  int fd = getSocketDescriptor(address, port);
  // A connection the server has closed (it restarted) is made again once.
  if (fd >= 0 && !drain(fd)) {
    forget(address, port);
    fd = getSocketDescriptor(address, port);
  }
  if (fd < 0) {
    *status = kRelayNoConnection;
    return std::nullopt;
  }
  // A failed send is only reported here; the missing answer then ends the exchange through the
  // branch below.
  if (!send_all(fd, request)) console("Error in sending data to server!\n");
  auto answer = gather_answer(fd);
  if (!answer) {
    *status = kRelayNoAnswer;
    // The connection must go with the lost answer: if that answer came late on a kept connection,
    // it could be taken for the answer to the next request.
    forget(address, port);
  }
  return answer;
}

RegisterRelay& register_relay(ServoState& st) {
  // Created at first use and then kept, so later requests find the connections opened by earlier
  // ones.
  if (!st.relay) st.relay = std::make_shared<RegisterRelay>();
  return *st.relay;
}

uint32_t own_address(const ServoState& st) {
  // Stored first octet in the lowest byte.
  const uint32_t v = byteio::get_u32le(st.eeprom_shadow.data() + SramMap::kNetBlock + SramMap::kNetIp);
  // Reverses the byte order: stored bytes 1, 2, 3, 4 are read as 0x04030201 and become 0x01020304,
  // the form that tranToStrIP and the peer comparison expect.
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

uint16_t own_datahub_port(const ServoState& st) {
  // A port in the shared segment goes first; the EEPROM shadow is used when there is no segment or
  // its port is 0.
  if (st.seg) {
    const uint16_t p = st.seg->datahubPort();
    if (p != 0) return p;
  }
  return byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kNetBlock + SramMap::kNetDatahubPort);
}

bool relay_peer_allowed(const ServoState& st, uint32_t address) {
  // Loopback and the panel's own address pass without opening the file. For others the map is read
  // anew at each request, and a file that cannot be opened or read means refusal.
  if (address == kLoopback || address == own_address(st)) return true;
  const int fd = OpenHmiFile();
  if (fd < 0) return false;
  const auto map = peer_rules::read_ip_map_fd(fd);
  ::close(fd);
  return map && std::find(map->begin(), map->end(), address) != map->end();
}

namespace {

// The server's answer to the request, with the secret words kept out of it: a read of them gets
// the status answer 3, a block read {00, 03} for each address that touches them (the others are
// read). nullopt with *status when no answer came.
std::optional<std::vector<uint8_t>> relay_request(ServoState& st, uint32_t address, uint16_t port,
                                                  std::span<const uint8_t> request, uint8_t* status) {
  RegisterRelay& relay = register_relay(st);
  const auto r = regpack::decodeRequest(request);
  if (!r) return relay.exchange(address, port, request, status);
  if (r->code != regpack::BLOCK_READ) {
    if (is_read_code(r->code) && !r->addrs.empty() && peer_rules::touches_secret(r->addrs[0]))
      return status3(r->code);
    return relay.exchange(address, port, request, status);
  }
  // One flag per requested address, in request order, so the answer can be put together again in
  // that order. For addresses A, S, C with S secret, the flags are 0, 1, 0 and only A and C are
  // sent.
  std::vector<bool> secret;
  std::vector<VRegAddr> open;
  for (const VRegAddr& a : r->addrs) {
    secret.push_back(peer_rules::touches_secret(a));
    if (!secret.back()) open.push_back(a);
  }
  // With nothing secret the original bytes are forwarded without encoding them again.
  if (open.size() == r->addrs.size()) return relay.exchange(address, port, request, status);
  std::vector<regpack::SubAnswer> subs;
  // Declared outside the block below because the data in decoded are views into answer, which must
  // live until the whole answer has been encoded.
  std::optional<std::vector<uint8_t>> answer;
  std::optional<regpack::Answer> decoded;
  if (!open.empty()) {
    answer = relay.exchange(
        address, port, regpack::encodeRequest(regpack::Request::list(regpack::BLOCK_READ, open)), status);
    if (!answer) return std::nullopt;
    decoded = regpack::decodeAnswer(*answer);
    // The number of parts must match the addresses sent; otherwise the merge below would run past
    // the end or give data to the wrong address.
    if (!decoded || decoded->form != regpack::AnswerForm::BlockRead || decoded->subs.size() != open.size()) {
      *status = kRelayNoAnswer;
      return std::nullopt;
    }
  }
  // j steps through the server's parts only, while the loop steps through all addresses. For A, S,
  // C the result is part 0, status 3, part 1. If every address is secret, no server was asked and
  // decoded is not touched.
  size_t j = 0;
  for (bool s : secret) subs.push_back(s ? regpack::SubAnswer::withStatus(3) : decoded->subs[j++]);
  auto whole = regpack::encodeAnswer(regpack::Answer::blockRead(std::move(subs)));
  if (whole.empty()) {
    *status = kRelayNoAnswer;
    return std::nullopt;
  }
  return whole;
}

std::vector<uint8_t> relay_answer_head(std::span<const uint8_t> frame) {
  // The answer repeats the request's head. A frame shorter than that is filled up with zeros, so
  // close_answer can write the length into bytes 2-3.
  std::vector<uint8_t> a(frame.begin(), frame.begin() + std::ptrdiff_t(std::min(frame.size(), kRelayHead)));
  a.resize(kRelayHead, 0);
  return a;
}

void close_answer(std::vector<uint8_t>& a) {
  a.push_back(0);  // the sum
  // Written after the sum byte is added, because the length counts the whole frame: a head of 11,
  // one status byte and the sum give 13.
  byteio::put_u16be(a.data() + 2, uint16_t(a.size()));
}

}  // namespace

std::vector<uint8_t> cmd_trans_simulation(ServoState& st, std::span<const uint8_t> frame) {
  std::vector<uint8_t> a = relay_answer_head(frame);
  const size_t length = frame.size() >= 4 ? byteio::get_u16be(frame.data() + 2) : 0;
  // The limit is 11 + 1 + 10 = 22, so 23 is the smallest length accepted. Refusing a length beyond
  // the received bytes keeps the subspan below inside the frame; a frame under 4 bytes has length
  // 0 and ends here too.
  if (length <= kRelayHead + 1 + 10 || length > frame.size()) {
    a.push_back(kRelayTooShort);
    close_answer(a);
    return a;
  }
  const uint32_t address = byteio::get_u32be(frame.data() + 5);
  const uint16_t port = byteio::get_u16be(frame.data() + 9);
  // Head and closing sum are left out: a length of 40 gives the 28 bytes from byte 11 on.
  const std::span<const uint8_t> request = frame.subspan(kRelayHead, length - kRelayHead - 1);
  // This value stands when the peer is refused, so the asking side sees the same status as for a
  // failed connection.
  uint8_t status = kRelayNoConnection;
  std::optional<std::vector<uint8_t>> answer;
  if (relay_peer_allowed(st, address)) {
    answer = relay_request(st, address, port, request, &status);
  } else {
    console("relay: %s is no peer of this panel\n", tranToStrIP(address).c_str());
  }
  if (answer)
    a.insert(a.end(), answer->begin(), answer->end());
  else
    a.push_back(status);
  close_answer(a);
  return a;
}

bool cmd_answer_simulation(ServoState& st, std::vector<uint8_t>& answer, int transport) {
  return send_long_answer(st, answer.data(), answer.size(), transport, kUsbPiecePauseUs);
}

void trans_simulation(ServoState& st, std::span<const uint8_t> frame, int transport) {
  std::vector<uint8_t> a;
  if (st.datahub_running) {
    a = cmd_trans_simulation(st, frame);
  } else {
    // With datahub not running the answer is the head and the sum alone, without a status byte.
    a = relay_answer_head(frame);
    close_answer(a);
  }
  cmd_answer_simulation(st, a, transport);
}

// ---- host requests ----

VRegAddr GetRegAddr(std::span<const uint8_t> r) {
  // Reads bytes 5 to 13, so the request must hold at least 14 bytes.
  VRegAddr a;
  a.serverId = 0;
  a.devicePort = r[5];
  a.station = r[6];
  a.addrUnit = r[7];
  a.elemBytes = r[9];
  a.regType = r[10];
  // The 16-bit address is sign-extended before it becomes unsigned: 0xFFFF turns into 0xFFFFFFFF,
  // not 65535.
  a.address = uint32_t(int32_t(byteio::get_i16le(r.data() + 12)));
  a.count = int16_t(r[11]);
  return a;
}

size_t getBytes(const VRegAddr& a) { return size_t(elementBytes(a.elemBytes, uint16_t(a.count))); }

std::vector<uint8_t> Packaging(const ServoState& st, std::span<const uint8_t> payload) {
  std::vector<uint8_t> f(kRelayHead + regpack::kHeadSize);
  f[0] = PcLinkFrame::kHead0;
  f[1] = PcLinkFrame::kHead0;
  // 22 is the relay head of 11, the RegPack head of 10 and the sum byte; a payload of 20 gives a
  // frame of 42.
  byteio::put_u16be(f.data() + 2, uint16_t(payload.size() + 22));
  f[4] = kCmdTransSimulation;
  byteio::put_u32be(f.data() + 5, own_address(st));
  byteio::put_u16be(f.data() + 9, own_datahub_port(st));
  // setPackHeadInfo: {1, seven zero bytes, payload length}.
  f[kRelayHead] = 1;
  byteio::put_u16le(f.data() + kRelayHead + regpack::kLenPos, uint16_t(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(0);
  return f;
}

std::vector<uint8_t> host_read_reply(std::span<const uint8_t> data) {
  std::vector<uint8_t> r{0x87, 0x50};
  r.insert(r.end(), data.begin(), data.end());
  r.push_back(0x00);
  // The first sum leaves out the two head bytes, the last one covers everything before it. Data 01
  // 02 give 87 50 01 02 00 03, then the end mark and the outer sum.
  r.push_back(sum8(std::span<const uint8_t>(r).subspan(2)));
  r.push_back(kHostEnd);
  r.push_back(sum8(r));
  return r;
}

std::vector<uint8_t> host_write_reply(bool done) {
  std::vector<uint8_t> r{0x87, 0x50, 0xB3, uint8_t(done ? 0x07 : 0x70), 0x00};
  // Covers bytes 2 to 4: 0xB3 + 0x07 = 0xBA for a finished write, 0xB3 + 0x70 wraps to 0x23 for a
  // failed one.
  r.push_back(sum8(std::span<const uint8_t>(r).subspan(2, 3)));
  r.push_back(kHostEnd);
  r.push_back(sum8(r));
  return r;
}

std::vector<uint8_t> host_error_reply() { return {0x87, 0x05, uint8_t(0x87 + 0x05)}; }

namespace {

// The RegPack answer of one relay to this panel's datahub, when one came.
std::optional<std::vector<uint8_t>> relay_to_own(ServoState& st, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> frame = Packaging(st, payload);
  const std::vector<uint8_t> a = cmd_trans_simulation(st, frame);
  // Head, one byte and sum make 13 bytes, which is how a relay status is told from a RegPack
  // answer.
  if (a.size() <= kRelayHead + 1 + 1) return std::nullopt;  // a status byte
  return std::vector<uint8_t>(a.begin() + kRelayHead, a.end() - 1);
}

// A counted answer of `code`: its decoded form, whose data are views into `a`.
std::optional<regpack::Answer> counted(const std::optional<std::vector<uint8_t>>& a, uint8_t code) {
  if (!a) return std::nullopt;
  auto d = regpack::decodeAnswer(*a);
  if (!d || d->code != code) return std::nullopt;
  return d;
}

// The RegPack payload of a request (code to sum) without the 10-byte head.
std::vector<uint8_t> payload_of(const regpack::Request& r) {
  std::vector<uint8_t> b = regpack::encodeRequest(r);
  // Packaging writes its own RegPack head, so this one is cut off. An encoding too short to hold a
  // head gives an empty payload.
  if (b.size() < regpack::kHeadSize) return {};
  return std::vector<uint8_t>(b.begin() + regpack::kHeadSize, b.end());
}

bool send_reply(ServoState& st, const std::vector<uint8_t>& reply, int transport) {
  return pc_link(st).sending(st, reply.data(), reply.size(), transport);
}

}  // namespace

std::optional<std::vector<uint8_t>> Reading(ServoState& st, std::span<const uint8_t> request, int tries) {
  const VRegAddr a = GetRegAddr(request);
  // Refused before anything is sent; ReadHostSlave turns the nullopt into an error reply.
  if (peer_rules::touches_secret(a)) return std::nullopt;
  const std::vector<VRegAddr> one{a};
  const std::vector<uint8_t> payload = payload_of(regpack::Request::list(regpack::BLOCK_READ, one));
  // Only status 1 leads to another try, with a pause before each repeat: 3 tries make at most 3
  // exchanges and 2 pauses. A lost or unexpected answer ends the read at once.
  for (int i = 0; i < tries; ++i) {
    if (i > 0) st.ops.sleep_us(kHostTryPauseUs);
    // Kept in a variable of its own because d holds views into it.
    const auto answer = relay_to_own(st, payload);
    const auto d = counted(answer, regpack::BLOCK_READ);
    if (!d || d->subs.size() != 1) return std::nullopt;
    const regpack::SubAnswer& s = d->subs[0];
    if (s.kind == regpack::SubAnswer::Kind::Data) {
      // The count it announces must lie inside the answer.
      if (s.length > s.data.size()) return std::nullopt;
      return host_read_reply(s.data.first(s.length));
    }
    if (!(s.kind == regpack::SubAnswer::Kind::Status && s.status == 1)) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<uint8_t> Writing(ServoState& st, std::span<const uint8_t> request, int tries) {
  const VRegAddr a = GetRegAddr(request);
  // The data follow the 14 bytes of fields, and the request must hold all getBytes(a) of them;
  // TestHostSlave waits for that many before it passes a write on.
  const std::span<const uint8_t> data = request.subspan(14, getBytes(a));
  const auto written = relay_to_own(st, payload_of(regpack::Request::write(a, data)));
  const auto first = counted(written, regpack::REALTIME_WRITE);
  if (!first || first->form != regpack::AnswerForm::Status) return host_write_reply(false);
  if (first->result == 1) return host_write_reply(true);
  // Result 1 means done and status 1 means still pending; only a pending write is followed up with
  // the polls below.
  if (first->status != 1) return host_write_reply(false);
  const std::vector<uint8_t> poll = payload_of(regpack::Request::single(regpack::REALTIME_WRITE_CHECK, a));
  bool pending = false;
  for (int i = 0; i < tries; ++i) {
    st.ops.sleep_us(kHostTryPauseUs);
    const auto answer = relay_to_own(st, poll);
    const auto d = counted(answer, regpack::REALTIME_WRITE_CHECK);
    // A lost answer stops the polling but does not decide the outcome; that depends on whether an
    // earlier poll said pending.
    if (!d) break;
    if (d->form == regpack::AnswerForm::Status && d->result == 1) return host_write_reply(true);
    // A poll that says failed after saying pending is a failed write.
    if (!(d->form == regpack::AnswerForm::Status && d->status == 1)) return host_write_reply(false);
    pending = true;
  }
  // Reached when the polls run out or an answer is lost. The write is reported as done if at least
  // one poll said pending, otherwise as failed.
  return host_write_reply(pending);
}

bool ReplyError(ServoState& st, int transport) { return send_reply(st, host_error_reply(), transport); }

bool ReadHostSlave(ServoState& st, std::span<const uint8_t> request, int transport) {
  const auto reply = Reading(st, request, kHostTries);
  if (!reply) {
    ReplyError(st, transport);
    // False although a reply has gone out: it tells that the read failed, not that nothing was
    // sent.
    return false;
  }
  return send_reply(st, *reply, transport);
}

bool WriteHostSlave(ServoState& st, std::span<const uint8_t> request, int transport) {
  return send_reply(st, Writing(st, request, kHostTries), transport);
}

HostSlave::HostSlave() {
  // Each transport collects into its own buffer, so pieces from different links cannot mix, and
  // each has its own limit.
  c_[0].capacity = PcLinkFrame::kBufSize;        // UDP
  c_[1].capacity = PcLinkFrame::kSerialBufSize;  // serial
  c_[2].capacity = PcLinkFrame::kBufSize;        // USB
}

HostSlave::Collection* HostSlave::collection(int transport) {
  if (transport == kLinkUdp) return &c_[0];
  if (transport == kLinkSerial) return &c_[1];
  if (transport == kLinkUsb) return &c_[2];
  return nullptr;
}

size_t HostSlave::collected(int transport) const {
  const int i = transport == kLinkUdp ? 0 : transport == kLinkSerial ? 1 : transport == kLinkUsb ? 2 : -1;
  return i < 0 ? 0 : c_[size_t(i)].bytes.size();
}

// True means the chunk was taken as host protocol, whether it is complete, still being gathered or
// answered with an error; false leaves it to the PC link.
bool HostSlave::TestHostSlave(ServoState& st, std::span<const uint8_t> chunk, int transport) {
  Collection* c = collection(transport);
  if (c == nullptr) return false;
  if (st.HostSlaveMode != 1) {
    c->bytes.clear();
    return false;
  }
  const int64_t now = monotonic_ms();
  // since_ms is the time of the first piece and is not renewed by later ones, so a slow sender
  // cannot keep an old beginning alive.
  if (!c->bytes.empty() && now - c->since_ms > kHostStaleMs) c->bytes.clear();
  if (c->bytes.empty()) c->since_ms = now;
  if (c->bytes.size() + chunk.size() > c->capacity) {
    // Too long for its buffer: it cannot be a request that is served.
    const bool was_request = !c->bytes.empty();
    c->bytes.clear();
    if (!was_request) return false;
    ReplyError(st, transport);
    return true;
  }
  c->bytes.insert(c->bytes.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t>& b = c->bytes;
  const auto at = std::search(b.begin(), b.end(), kHostMarker.begin(), kHostMarker.end());
  if (at == b.end()) {
    // The start of a marker that comes in pieces is kept; anything else is the PC link's.
    const size_t n = std::min(b.size(), kHostMarker.size());
    if (b.size() < kHostMarker.size() &&
        std::equal(b.begin(), b.begin() + std::ptrdiff_t(n), kHostMarker.begin()))
      return true;
    b.clear();
    return false;
  }
  // Bytes before the marker are dropped so that the fixed positions used below count from the
  // marker's first byte.
  b.erase(b.begin(), at);
  // The code at byte 8 and the fields GetRegAddr reads must have arrived before the length can be
  // worked out.
  if (b.size() < kHostHeadNeeded) return true;
  size_t length = kHostReadLength;
  // A write is longer than a read by its data: 10 elements of 2 bytes add 20.
  if (b[8] == kHostWrite) length += getBytes(GetRegAddr(b));
  // A request longer than the buffer could not be completed, so it is refused now instead of
  // waiting for the rest.
  if (length > c->capacity) {
    b.clear();
    ReplyError(st, transport);
    return true;
  }
  if (b.size() < length) return true;
  // Copied out before the buffer is emptied for the next request. Bytes that came after this
  // request are dropped with it.
  const std::vector<uint8_t> request(b.begin(), b.begin() + std::ptrdiff_t(length));
  b.clear();
  st.loop_usleep_time = kLoopBusyUsec;
  // The sum covers byte 8 up to the byte before the sum itself: with a length of 20 that is bytes
  // 8 to 17, with the sum at 18 and the end mark at 19.
  const bool sound = request[length - 1] == kHostEnd &&
                     request[length - 2] == sum8(std::span<const uint8_t>(request).subspan(8, length - 10));
  if (!sound || (request[8] != kHostRead && request[8] != kHostWrite)) {
    console("host request: damaged\n");
    ReplyError(st, transport);
    return true;
  }
  if (request[8] == kHostRead)
    ReadHostSlave(st, request, transport);
  else
    WriteHostSlave(st, request, transport);
  return true;
}

}  // namespace servo
