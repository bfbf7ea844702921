// The TCP link to a communication server: this panel's own datahub or another panel's. Channels
// connect lazily when a request needs them, retry on a countdown after a failure and are probed
// when they have been idle for a long time.
#pragma once

#include <netinet/in.h>

#include "gui/regcomm/VExComObj.h"

class VIpMapTable;

class VSocketObj : public VExComObj {
 public:
  static VSocketObj& Instance();

  // Time a request waits for its answer: 80 steps of 20 ms.
  static constexpr int kRecvSteps = 80;
  static constexpr int kRecvStepMs = 20;
  // Time a non-blocking connect may take.
  static constexpr int kConnectMs = 1000;

  // Drops bytes left over from an earlier exchange, sends the request whole and receives exactly
  // one answer (its 10-byte head, then the N bytes the head names). The bytes received; -1 when the
  // send failed (message 8), 0 when nothing came or the server closed the connection.
  int dataCom(int descriptor, const unsigned char* out, int len, unsigned char* in, int serverId) override;
  int getComMethod() override { return kComSocket; }
  int getDescriptor(const VRegAddr& addr, int channel) override;
  int restartDescriptor(int descriptor) override;

  // Non-blocking connect, waiting at most kConnectMs; 1 connected, 0 failed (errno set).
  static int connecting(int fd, sockaddr_in* address);
  // One answer into in (cap bytes): the head, then the rest that its N names, within the receive
  // budget. The bytes received: 10 + N for a whole answer, fewer when it stopped early (a head
  // whose 10 + N exceeds cap is not read on); 0 or less when nothing came.
  static int recvBy(int fd, unsigned char* in, int cap);
  // The whole request; len on success, -1 on failure. Raises message 8 on failure, clears it on
  // success.
  static int sendBy(int fd, const unsigned char* out, int len);

 private:
  VSocketObj() = default;
  ~VSocketObj() = default;
  // A connect attempt for the row's channel: the descriptor, or -1.
  int connectRow(VIpMapTable& row, int channel);
};
