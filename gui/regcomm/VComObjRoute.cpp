// Request routing and the transfers that are longer than one request or must wait until the server
// has finished them.
#include "gui/registers/VComObj.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/regcomm/VSerialObj.h"
#include "gui/regcomm/VSocketObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/regpack.h"

namespace {

// Link modes of gui's start mode.
constexpr int kModeSerialLink = 50;
constexpr int kModeUsbLink = 51;

// These counts bound the waiting, with a sleep of 1 ms before each pass or check: a divided read
// of 40 full pieces gets 40 * (40 / 16 + 1) = 120 passes, a divided write gets 20 whatever its
// length.
constexpr int kReadPassesPer16 = 40;
constexpr int kWritePasses = 20;
constexpr int kFinishReadChecks = 40;
constexpr int kFinishWriteChecks = 20;
constexpr useconds_t kPassGapUs = 1000;

// The results of one divided transfer: pieces + 1 words on the accounted heap, the count first.
class PieceResults {
 public:
  // Three pieces take four words: word 0 holds the count and piece 0 sits in word 1, which is why
  // operator[] adds 1. A failed allocation leaves words_ null, so ok() has to be asked before any
  // result is touched.
  explicit PieceResults(int pieces)
      : bytes_(static_cast<unsigned>(pieces + 1) * sizeof(int32_t)),
        words_(static_cast<int32_t*>(VMallocSysHeap(bytes_))) {
    if (words_ == nullptr) return;
    words_[0] = pieces;
    for (int i = 1; i <= pieces; ++i) words_[i] = VComObj::kDone;
  }
  ~PieceResults() { VFreeSysHeap(words_, bytes_); }
  PieceResults(const PieceResults&) = delete;
  PieceResults& operator=(const PieceResults&) = delete;

  bool ok() const { return words_ != nullptr; }
  int32_t& operator[](int piece) { return words_[piece + 1]; }

 private:
  // Must stay declared before words_: members are initialized in declaration order, and the
  // allocation of words_ uses this size.
  unsigned bytes_;
  int32_t* words_;
};

// The division of a block: pieces of max elements, the last one of rest.
struct Division {
  int max = 1;
  int full = 0;
  int rest = 0;
  int pieces() const { return full + (rest != 0 ? 1 : 0); }
  int16_t countOf(int piece) const { return static_cast<int16_t>(piece < full ? max : rest); }
};

// With a maximum of 100, a count of 250 gives full 2 and rest 50, so three pieces; a count of 200
// gives rest 0 and two pieces. The maximum must not be 0, as it is the divisor.
Division divide(const VRegAddr& a) {
  Division d;
  d.max = writePackMaxRegs(a);
  d.full = a.count / d.max;
  d.rest = a.count % d.max;
  return d;
}

// Walks the pieces in order: the piece's address and its byte position in the block.
template <typename F>
void forEachPiece(const VRegAddr& a, const Division& d, F&& f) {
  VRegAddr piece = a;
  int pos = 0;
  for (int i = 0; i < d.pieces(); ++i) {
    piece.count = d.countOf(i);
    if (!f(i, piece, pos)) return;
    pos += getBytes(piece);
    ++piece;
  }
}

// The divided transfer: first requests of every piece, then passes over the pending ones.
template <typename First, typename Check>
int dividePacks(const VRegAddr& a, int pendingResult, int passes, First&& first, Check&& check) {
  // An empty block succeeds here without any request, which is why the callers let a null buffer
  // through when the count is 0.
  if (a.count < 0) return 0;
  if (a.count == 0) return 1;
  const Division d = divide(a);
  PieceResults results(d.pieces());
  if (!results.ok()) return 0;
  bool allDone = true;
  forEachPiece(a, d, [&](int i, const VRegAddr& piece, int pos) {
    // A failed piece does not stop the first round; the remaining pieces are still requested, and
    // the failure is noticed only in the first pass below.
    results[i] = first(piece, pos);
    if (results[i] != VComObj::kDone) allDone = false;
    return true;
  });
  if (allDone) return 1;
  for (int pass = 0; pass < passes; ++pass) {
    ::usleep(kPassGapUs);
    bool failed = false;
    bool pending = false;
    forEachPiece(a, d, [&](int i, const VRegAddr& piece, int pos) {
      if (results[i] == VComObj::kDone) return true;
      // Only the pending result given by the caller is waited for. In a divided read kNoAnswer
      // therefore ends the whole transfer, while finishRecvPackData keeps checking after it.
      if (results[i] != pendingResult) {
        failed = true;
        return false;
      }
      // The new result is judged in the next pass, so a transfer whose last piece finishes here
      // returns 1 one pass later.
      results[i] = check(piece, pos);
      pending = true;
      return true;
    });
    if (failed) return 0;
    if (!pending) return 1;
  }
  // Needed for pieces that finished in the very last pass, since no further pass is left to find
  // nothing pending.
  for (int i = 0; i < d.pieces(); ++i)
    if (results[i] != VComObj::kDone) return 0;
  return 1;
}

}  // namespace

VComObj::Server VComObj::routeOf(const VRegAddr& a) {
  Server own;
  // The panel's own spaces are decided first, so the link mode never redirects them.
  if (ownRouteOf(a, &own)) return own;
  switch (VLwObj::mode.load(std::memory_order_relaxed)) {
    case kModeUsbLink:
      return Server::Usb;
    case kModeSerialLink:
      return Server::Serial;
    default:
      return VSerialObj::Instance().isOpen() && !isNativeCommserver(a) ? Server::Serial : Server::Socket;
  }
}

VComObj* VComObj::TheComObj(const VRegAddr& a) {
  const Server s = routeOf(a);
  // Null means that the route is a link; the switch then picks the link's object, with the socket
  // one as the fallback.
  if (VComObj* own = ownServer(s)) return own;
  switch (s) {
    case Server::Serial:
      return &VSerialObj::Instance();
    case Server::Usb:
      return &VUsbObj::Instance();
    default:
      break;
  }
  return &VSocketObj::Instance();
}

namespace {

// The spaces of this panel reach the links through the router.
const bool routesForTheSpaces = [] {
  // Run for its side effect during static initialization: it hands TheComObj to the spaces as a
  // function pointer.
  VComObj::linkRouter.store(VComObj::TheComObj, std::memory_order_release);
  return true;
}();

}  // namespace

int VComObj::recvDataDividePacks(const VRegAddr& a, void* buf, int channel) {
  if (buf == nullptr && a.count > 0) return 0;
  // Chosen once for the whole block, so the first requests and all later checks of every piece go
  // to the same object even if the routing changes meanwhile.
  VComObj* obj = TheComObj(a);
  auto* out = static_cast<uint8_t*>(buf);
  return dividePacks(
      a, kReadPending, kReadPassesPer16 * (divide(a).full / 16 + 1),
      [&](const VRegAddr& p, int pos) {
        return obj->recvCommDat(p, out + pos, regpack::REALTIME_READ, channel);
      },
      [&](const VRegAddr& p, int pos) {
        // The check gets the piece's own position again, so that data arriving late land in the
        // same place as data answered at once.
        return obj->recvCommDat(p, out + pos, regpack::REALTIME_READ_CHECK, channel);
      });
}

int VComObj::sendDataDividePacks(const VRegAddr& a, const void* data, int channel) {
  if (data == nullptr && a.count > 0) return 0;
  VComObj* obj = TheComObj(a);
  const auto* in = static_cast<const uint8_t*>(data);
  return dividePacks(
      a, kWritePending, kWritePasses,
      [&](const VRegAddr& p, int pos) {
        return obj->sendCommDat(p, in + pos, regpack::REALTIME_WRITE, channel);
      },
      [&](const VRegAddr& p, int) {
        // A check asks only about the write already sent, so it carries no data and the byte
        // position is unused.
        return obj->sendCommDat(p, nullptr, regpack::REALTIME_WRITE_CHECK, channel);
      });
}

// Sends the block as one request without dividing it, then checks up to 40 times. A read still
// pending after the last check counts as failed.
int VComObj::finishRecvPackData(const VRegAddr& a, void* buf, int channel) {
  if (buf == nullptr) return 0;
  VComObj* obj = TheComObj(a);
  int r = obj->recvCommDat(a, buf, regpack::REALTIME_READ, channel);
  for (int i = 0; i < kFinishReadChecks && (r == kReadPending || r == kNoAnswer); ++i) {
    ::usleep(kPassGapUs);
    r = obj->recvCommDat(a, buf, regpack::REALTIME_READ_CHECK, channel);
  }
  return r == kDone ? 1 : 0;
}

int VComObj::finishSendPackData(const VRegAddr& a, const void* data, int channel) {
  if (data == nullptr) return 0;
  VComObj* obj = TheComObj(a);
  int r = obj->sendCommDat(a, data, regpack::REALTIME_WRITE, channel);
  // Unlike the read above, only a pending write is checked again; any other result ends the loop
  // at once.
  for (int i = 0; i < kFinishWriteChecks && r == kWritePending; ++i) {
    ::usleep(kPassGapUs);
    r = obj->sendCommDat(a, nullptr, regpack::REALTIME_WRITE_CHECK, channel);
  }
  return r == kDone ? 1 : 0;
}
