// The request client's common steps: refuse what must not be sent, build the RegPack request, let
// the link carry it, check the answer, turn it into a result code and into the PLC error state.
#include "gui/regcomm/VExComObj.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "gui/regcomm/VIpMapTable.h"
#include "gui/regcomm/VModeSet.h"
#include "gui/regcomm/VPLCErrInfo.h"
#include "gui/registers/VRegAddr.h"
#include "shared/byteio.h"
#include "shared/regpack.h"

namespace {

enum class Op { Read, Write, Rcw };

// Statuses of the PLC error state.
constexpr int kPlcPending = 0;
constexpr int kPlcAnswered = 1;
constexpr int kPlcNoResponse = 2;
constexpr int kPlcError = 3;

// Status given to the PLC error state for an answer that is not a success, by its status byte.
int plcStatusOf(int status, Op op) {
  switch (status) {
    case 2:
      return kPlcNoResponse;
    case 3:
      return kPlcError;
    case 4:  // no valid data
      return op == Op::Read ? kPlcNoResponse : kPlcPending;
    default:  // 1 in progress, and statuses that mean nothing to the client
      return kPlcPending;
  }
}

bool isReadCode(int code) {
  return code == regpack::REALTIME_READ || code == regpack::REALTIME_READ_CHECK ||
         code == regpack::REG_READ || code == regpack::REG_READ_OR_LINK;
}

// Requests of this client are built in one buffer per call, on the stack of the calling thread.
struct PackBuf {
  uint8_t b[VExComObj::kPackBuf + VExComObj::kPackRoom];
};

}  // namespace

constinit VPlcMask VExComObj::PlcMask;

int VExComObj::clrCommErrs(int descriptor) {
  VIpMapTable* row = VIpMapTable::findDescriptor(descriptor);
  if (row == nullptr) return 0;
  row->clrCommErrors();
  return 1;
}

void VExComObj::closeSocket(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

int VExComObj::exchange(const VRegAddr& a, uint8_t* buf, size_t len, int code, int channel, void* readBuf,
                        VModeSetReg* rcw) {
  const Op op = readBuf != nullptr ? Op::Read : rcw != nullptr ? Op::Rcw : Op::Write;
  const int noAnswer = op == Op::Read ? kNoAnswer : kFailed;

  // Registers that must not be asked for: nothing is sent and no PLC error is counted.
  if (VPLCErrInfo::detectDisableReg(a) || PlcMask.isMasked(a)) return kFailed;
  // The server takes one request of at most kMaxRequest bytes.
  if (len > kMaxRequest) return kFailed;

  // The connection.
  const int fd = getDescriptor(a, channel);
  if (fd == -1) return kFailed;
  VIpMapTable::CurrentRow current(VIpMapTable::FindObj(a.serverId));

  // The answer lands in the request's buffer.
  const int n = dataCom(fd, buf, static_cast<int>(len), buf, a.serverId);
  if (n <= 0) {
    restartDescriptor(fd);
    return noAnswer;
  }

  // One whole answer to this request: its N inside what was received and the buffer, its sum
  // right, its code ours.
  const size_t got = static_cast<size_t>(n) < kPackBuf ? static_cast<size_t>(n) : kPackBuf;
  const regpack::FrameCheck fc = regpack::checkFrame(std::span<const uint8_t>(buf, got), kPackBuf);
  if (fc.status != regpack::FrameStatus::Complete || buf[regpack::kCodePos] != code) {
    restartDescriptor(fd);
    return kFailed;
  }
  const size_t nBytes = byteio::get_u16le(buf + regpack::kLenPos);
  const uint8_t flag = buf[regpack::kResultPos];

  // The result, each form with its own N.
  int result = kFailed;
  int status = kPlcAnswered;
  if (flag == 1) {
    if (op == Op::Read) {
      const size_t want = static_cast<size_t>(getBytes(a));
      const size_t dataLen =
          nBytes >= regpack::dataAnswerN(0) ? byteio::get_u16le(buf + regpack::kDataLenPos) : 0;
      if (nBytes < regpack::dataAnswerN(0) || regpack::dataAnswerN(dataLen) != nBytes || dataLen < want) {
        restartDescriptor(fd);
        return kFailed;
      }
      uint8_t* data = buf + regpack::kDataPos;
      cvtDataBcds2Bins(a, data);
      cvtDataBins2Lsbs(a, data);
      std::memcpy(readBuf, data, want);
    } else {
      if (nBytes != regpack::kStatusAnswerN) {
        restartDescriptor(fd);
        return kFailed;
      }
      if (op == Op::Rcw) rcw->updateLoopDirection(buf[regpack::kStatusPos]);
    }
    result = kDone;
  } else {
    if (nBytes != regpack::kStatusAnswerN) {
      restartDescriptor(fd);
      return kFailed;
    }
    const int st = buf[regpack::kStatusPos];
    if (st == 1) result = op == Op::Read ? kReadPending : kWritePending;
    status = plcStatusOf(st, op);
  }

  // The PLC's error state, with the time of this request.
  if (VPLCErrInfo* rec = VPLCErrInfo::statPLCError(a, status)) rec->loadRequestTime();
  // An answer came: the link is alive.
  clrCommErrs(fd);
  return result;
}

int VExComObj::recvCommDat(const VRegAddr& a, void* buf, int code, int channel) {
  if (buf == nullptr || !isReadCode(code)) return kFailed;
  PackBuf pb;
  const size_t len = regpack::encodeRequest(regpack::Request::single(static_cast<uint8_t>(code), a),
                                            std::span<uint8_t>(pb.b, kPackBuf));
  if (len == 0) return kFailed;
  return exchange(a, pb.b, len, code, channel, buf, nullptr);
}

int VExComObj::sendCommDat(const VRegAddr& a, const void* data, int code, int channel) {
  PackBuf pb;
  size_t len = 0;
  if (code == regpack::REALTIME_WRITE) {
    const int bytes = getBytes(a);
    if (data == nullptr || regpack::writeRequestSize(static_cast<size_t>(bytes)) > kMaxRequest)
      return kFailed;
    // The data are converted on a copy: the caller's values stay as they are.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    cvtDataLsbs2Bins(a, copy.data());
    cvtDataBins2Bcds(a, copy.data());
    len = regpack::encodeRequest(regpack::Request::write(a, copy), std::span<uint8_t>(pb.b, kPackBuf));
  } else if (code == regpack::REALTIME_WRITE_CHECK) {
    len = regpack::encodeRequest(regpack::Request::single(regpack::REALTIME_WRITE_CHECK, a),
                                 std::span<uint8_t>(pb.b, kPackBuf));
  } else {
    return kFailed;
  }
  if (len == 0) return kFailed;
  return exchange(a, pb.b, len, code, channel, nullptr, nullptr);
}

int VExComObj::readChangeWriteCommDat(VModeSetReg* request, int code, int channel) {
  if (request == nullptr || (code != regpack::READ_CHANGE_WRITE && code != regpack::READ_CHANGE_WRITE_CHECK))
    return kFailed;
  PackBuf pb;
  const size_t len =
      regpack::encodeRequest(regpack::Request::rcw(static_cast<uint8_t>(code), request->addr, request->op),
                             std::span<uint8_t>(pb.b, kPackBuf));
  if (len == 0) return kFailed;
  return exchange(request->addr, pb.b, len, code, channel, nullptr, request);
}
