// The block read of the request client, on the caller's side: the address list is cut into
// slices, each kept alive by a block item of the block communication; the newest answer that the
// thread stored for a slice is copied into the caller's records. Nothing here waits for the
// network.
#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VTempHeap.h"
#include "gui/regcomm/VComBase.h"
#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace {

constexpr int kModeSerialLink = 50;
constexpr int kModeUsbLink = 51;

// PLC statuses of the error state.
constexpr int kPlcPending = 0;
constexpr int kPlcAnswered = 1;
constexpr int kPlcNoResponse = 2;
constexpr int kPlcError = 3;
constexpr int kPlcMasked = 4;  // counts as an answer

int sliceLimit() {
  switch (VLwObj::mode.load(std::memory_order_relaxed)) {
    case kModeSerialLink:
      return VComBase::kSliceSerial;
    case kModeUsbLink:
      return VComBase::kSliceUsb;
    default:
      return VComBase::kSliceSocket;
  }
}

// Addresses of the next slice: at most the link's limit, and no more than the server's answer
// buffer holds (13 + 2m + the sum of 3 + getBytes()); an address too large alone gets its own.
unsigned sliceSize(const VRegAddr* a, unsigned left, int limit) {
  unsigned m = 0;
  int64_t answer = 13;
  while (m < left && m < static_cast<unsigned>(limit)) {
    const int64_t add = 2 + 3 + getBytes(a[m]);
    if (m > 0 && answer + add > VComBase::kServerAnswerMax) break;
    answer += add;
    ++m;
  }
  return m;
}

// Result byte and PLC status of a status sub-record.
void statusResult(uint8_t st, uint8_t* result, int* plc) {
  switch (st) {
    case 1:
      *result = 2;
      *plc = kPlcPending;
      return;
    case 2:
    case 4:
      *plc = kPlcNoResponse;
      break;
    case 3:
      *plc = kPlcError;
      break;
    case 6:
      *plc = kPlcMasked;
      break;
    default:
      *plc = kPlcPending;
      break;
  }
  *result = 0;
}

// The offset table for the walk: a cell of the temporary heap when it has one, else the answer's
// own table (the answer is a private copy either way).
class OffsetCopy {
 public:
  OffsetCopy(const unsigned char* table, int bytes) {
    cell_ = static_cast<unsigned char*>(tempHeapObj.allocate(bytes));
    if (cell_ != nullptr) {
      std::memcpy(cell_, table, static_cast<size_t>(bytes));
      table_ = cell_;
    } else {
      table_ = table;
    }
  }
  ~OffsetCopy() {
    if (cell_ != nullptr) tempHeapObj.freeCell(cell_);
  }
  OffsetCopy(const OffsetCopy&) = delete;
  OffsetCopy& operator=(const OffsetCopy&) = delete;
  const unsigned char* table() const { return table_; }

 private:
  unsigned char* cell_ = nullptr;
  const unsigned char* table_ = nullptr;
};

constexpr int kInvalidAnswer = -2;
constexpr int kNothingHandled = -1;

// One slice's stored answer into its records; the result byte of its last address.
int takeSlice(const VRegAddr* a, unsigned m, unsigned char* out, unsigned char* ans, int len) {
  const size_t head = regpack::kHeadSize;
  if (len < static_cast<int>(head) + 3) return kInvalidAnswer;
  const int total = static_cast<int>(head) + byteio::get_u16le(ans + regpack::kLenPos);
  if (total > len || ans[regpack::kCodePos] != regpack::BLOCK_READ || ans[11] != m ||
      CheckPackSum(ans, total) != 1 || 12 + 2 * static_cast<int>(m) > total - 1)
    return kInvalidAnswer;
  const OffsetCopy offsets(ans + 12, 2 * static_cast<int>(m));
  int last = kNothingHandled;
  for (unsigned i = 0; i < m; ++i) {
    const int bytes = getBytes(a[i]);
    const BlockSubRecord s =
        blockSubRecord(ans, offsets.table(), static_cast<int>(m), static_cast<int>(i), bytes);
    uint8_t result = 0;
    int plc = -1;
    if (s.kind == BlockSubRecord::kData) {
      // The copy is private: converted in place, then its bytes into the record.
      unsigned char* d = const_cast<unsigned char*>(s.data);
      cvtDataBcds2Bins(a[i], d);
      cvtDataBins2Lsbs(a[i], d);
      std::memcpy(out + 1, d, static_cast<size_t>(bytes));
      result = 1;
      plc = kPlcAnswered;
    } else if (s.kind == BlockSubRecord::kStatus) {
      statusResult(s.status, &result, &plc);
    }
    out[0] = result;
    if (plc >= 0) {
      if (VPLCErrInfo* rec = VPLCErrInfo::statPLCError(a[i], plc)) rec->loadRequestTime();
    }
    last = result;
    out += 1 + bytes;
  }
  return last;
}

}  // namespace

int VExComObj::recvBlockCommDat(const VRegAddr* addrs, unsigned n, unsigned char* out, int key) {
  if (addrs == nullptr || out == nullptr) return 1;
  const int limit = sliceLimit();
  int result = 1;
  bool invalid = false;
  unsigned char ans[VComBase::kAnswerBuf];
  int block = 0;
  for (unsigned start = 0; start < n; ++block) {
    const VRegAddr* slice = addrs + start;
    const unsigned m = sliceSize(slice, n - start, limit);
    const int serverId = slice[0].serverId;
    int len = 0;
    const int got = VComBase::TakeAnswer(key, block, serverId, ans, &len);
    if (got < 0) {
      // A new slice: its item; the records stay as they are until the thread has polled.
      unsigned char req[regpack::kServerBuf];
      const size_t rl = regpack::encodeRequest(
          regpack::Request::list(regpack::BLOCK_READ, std::span<const VRegAddr>(slice, m)),
          std::span<uint8_t>(req, sizeof req));
      if (rl != 0)
        VComBase::AddItem(req, static_cast<int>(rl), key, block, serverId,
                          static_cast<ComMethod>(getComMethod()));
    } else if (got == 1) {
      const int r = takeSlice(slice, m, out, ans, len);
      if (r == kInvalidAnswer) {
        // The thread alone talks on the block channel: it drops the connection before its next poll.
        VComBase::MarkDropLink(key, block, serverId);
        invalid = true;
      } else {
        if (r != kNothingHandled) result = r;
        if (VIpMapTable* row = VIpMapTable::FindObj(serverId)) row->clrCommErrors();
      }
    }
    for (unsigned i = 0; i < m; ++i) out += 1 + getBytes(slice[i]);
    start += m;
  }
  return invalid ? 0 : result;
}
