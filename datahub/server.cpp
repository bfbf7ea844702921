/*
 * Brings the server up from the shared memory segment and then admits TCP clients in an endless
 * accept loop. Start-up copies the port records into com_info, starts the port workers from those
 * copies, opens the listening socket, starts the service thread, and loads the IP map and the
 * connection limits before the first accept. Each accepted socket goes through
 * hand_over_connection, which checks the peer, takes a slot in connection_slots and passes socket
 * and slot to a request thread in one record.
 */
#include "datahub/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datahub/budget.h"
#include "datahub/connection.h"
#include "datahub/peers.h"
#include "datahub/realtime.h"
#include "datahub/slots.h"
#include "datahub/state.h"
#include "datahub/tables.h"
#include "datahub/workers.h"
#include "platform/board.h"
#include "platform/netaddr.h"
#include "shared/panel_conf.h"

namespace datahub {

std::vector<uint32_t> ip_map;
std::atomic<int> refused_peers{0};
int max_connections = kDefaultMaxConnections;
std::atomic<int> capped_connections{0};
int peer_share_percent = kDefaultPeerSharePercent;
std::atomic<int> share_refused{0};

namespace {

// CAN start records, one per port, for the whole run; the device is opened once for all of them.
CanStartRecord can_records[ShareMemSeg::kMaxPorts];
// Stays -1 until the first CAN port opens the device; later CAN ports reuse the descriptor.
int spi_fd = -1;

// For start-up only: a port worker that cannot be started ends the process, whereas
// start_detached_thread reports the error to its caller.
void start_detached(pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  pthread_t tid;
  if (pthread_create(&tid, attr, fn, arg) != 0) {
    printf("Create thread error\r");
    exit(0);
  }
}

// Without a map ip_map stays empty and the server still runs. This must finish before the accept
// loop, because hand_over_connection reads ip_map without a lock.
void load_ip_map() {
  std::string file = project_file_for_target(read_load_target(semid));
  std::optional<std::vector<uint32_t>> map = read_ip_map(file);
  if (!map) {
    printf("datahub: no IP map in %s, serving loopback and this panel only\r\n", file.c_str());
    return;
  }
  ip_map = std::move(*map);
  printf("datahub: %d panels of the IP map may connect\r\n", static_cast<int>(ip_map.size()));
}

void start_ports(pthread_attr_t* attr) {
  for (size_t i = 0; i < com_info.size(); ++i) {
    const ComPortRecord& rec = com_info[i];
    printf("working_mode=%d\r\n", rec.workingMode);
    printf("plc_driver_no=%d\r\n", rec.driverNo);
    if (!rec.hasDriver() || rec.workingMode == ComPortRecord::kModeNoWorker) continue;
    if (rec.workingMode == ComPortRecord::kModeCan) {
      if (spi_fd < 0) {
        spi_fd = board::open_device("/dev/spi", O_RDWR);
        if (spi_fd < 0) {
          printf("open error: can't open the spi file! ");
          // Workers of earlier ports are already running: end without running static destructors
          // under them.
          fflush(stdout);
          _exit(0);
        }
      }
      CanStartRecord& cr = can_records[i];
      rec.encode(std::span<uint8_t, ComPortRecord::kSize>(cr.port_record));
      cr.spi_fd = spi_fd;
      if (kCanWorkerBuilt) start_detached(attr, can_process_thread, &cr);
      continue;
    }
    if (kPortWorkerBuilt) {
      // The pointer outlives this pass of the loop, so the worker gets a heap copy; nothing here
      // frees it once the thread has started.
      auto* copy = new uint8_t[ComPortRecord::kSize];
      rec.encode(std::span<uint8_t, ComPortRecord::kSize>(copy, ComPortRecord::kSize));
      start_detached(attr, process_thread, copy);
    }
  }
}

}  // namespace

// Nobody joins a detached thread, so its resources are released when it ends. The error number is
// returned so that the caller can undo what it prepared for the thread.
int start_detached_thread(void* (*fn)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  const int r = pthread_create(&tid, &attr, fn, arg);
  pthread_attr_destroy(&attr);
  return r;
}

// The division rounds down: 64 connections at 50 percent give 32, and 1 at 50 percent gives 0,
// which is raised to 1 so that a remote peer can still connect.
int peer_slots() { return std::max(1, max_connections * peer_share_percent / 100); }

namespace {

std::string dotted(const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return text;
}

// A peer that re-takes every slot it loses makes room at every connection: one line a second
// tells of it without flooding the console.
void note_slot_taken(int n) {
  // Kept without a lock, so only the accept loop may come here. INT64_MIN stands for no line yet
  // and is tested first, because subtracting it from the current time would overflow. Skipped
  // lines lose nothing from the count, since n is the running total.
  static int64_t last_line_ms = INT64_MIN;
  const int64_t now = monotonic_ms();
  if (last_line_ms != INT64_MIN && now - last_line_ms < 1000) return;
  last_line_ms = now;
  printf("datahub: %d connections open, the one longest without a request closed (%d closed)\r\n",
         max_connections, n);
}

}  // namespace

// Takes over conn at once: each path that returns false has closed it, and on success the record,
// with socket and slot, belongs to the request thread.
bool hand_over_connection(int conn, const sockaddr_in& peer, uint32_t local, ThreadStarter start) {
  const uint32_t address = ntohl(peer.sin_addr.s_addr);
  PeerClass pc = classify_peer(address, local, ip_map);
  if (pc == PeerClass::kRefused) {
    close(conn);
    int n = ++refused_peers;
    printf("datahub: refused %s, not in the IP map (%d refused)\r\n", dotted(peer).c_str(), n);
    return false;
  }
  // Only this loop admits connections, so the counts below cannot race with another admission.
  const ConnectionSlots::Result admitted =
      connection_slots.admit(conn, address, is_remote(pc), max_connections, peer_slots(), monotonic_ms());
  if (admitted.admission == ConnectionSlots::Admission::kPeerFull) {
    // No slot was given in this case, so there is none to give back.
    close(conn);
    int n = ++share_refused;
    printf("datahub: %s holds %d of %d connections, one more closed (%d closed)\r\n", dotted(peer).c_str(),
           peer_slots(), max_connections, n);
    return false;
  }
  if (admitted.admission == ConnectionSlots::Admission::kTookSlot) note_slot_taken(++capped_connections);
  // With nothrow, a lack of memory gives a null that is handled here instead of an exception that
  // would leave the accept loop.
  auto* rec = new (std::nothrow) ConnectionRecord;
  if (rec == nullptr) {
    printf("Malloc failed\r");
    // The slot goes before the descriptor: a slot must not name a closed socket, whose number the
    // system may give to another connection.
    connection_slots.leave(admitted.slot);
    close(conn);
    return false;
  }
  rec->socket = conn;
  rec->semid = semid;
  rec->peer = peer;
  rec->remote = is_remote(pc);
  rec->slot = admitted.slot;
  // Counted before the start, so the total already includes this connection when its thread runs;
  // a failed start takes it back.
  open_connections.fetch_add(1, std::memory_order_relaxed);
  if (start(request_thread, rec) != 0) {
    printf("Create thread error\r");
    open_connections.fetch_sub(1, std::memory_order_relaxed);
    delete rec;
    connection_slots.leave(admitted.slot);
    close(conn);
    return false;
  }
  return true;
}

int datahub_main(int argc, char** argv) {
  // The console is read line by line by whoever watches the panel; do not hold lines back.
  setvbuf(stdout, nullptr, _IONBF, 0);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  real_link_len = 0;
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // Threads inherit this mask from their creator, so it must be set before the first one starts.
  // With SIGPIPE blocked, writing to a connection the peer has closed fails with an error instead
  // of ending the process.
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);

  if (argc < 4) {
    printf("usage: datahub mode shmid semid\r\n");
    return 0;
  }
  mode = atoi(argv[1]);
  int shmid = atoi(argv[2]);
  semid = atoi(argv[3]);
  share_sem = ShareMemSem(semid);
  links_init();
  // The attachment lives for the whole run.
  static std::optional<ShareMemAttach> attach = ShareMemAttach::attach(shmid);
  if (!attach || !(share_mem = ShareMemSeg::open(attach->bytes()))) {
    printf("datahub: can't attach the shared memory %d\r\n", shmid);
    return 0;
  }
  pid_t pid = getpid();

  share_sem.P();
  uint16_t port = share_mem->datahubPort();
  printf("PORT=%d\r\n", static_cast<int16_t>(port));
  size_t nports = share_mem->portCount();
  printf("port_num=%d\r\n", static_cast<int>(nports));
  share_mem->setDatahubPid(static_cast<uint32_t>(pid));
  printf("Datahub: pid=%d\r\n", static_cast<int>(pid));
  printf("datahub:release sem");
  share_sem.V();
  printf("datahub:released");

  // Sized in full first, so that the index remains the port number even when a record cannot be
  // read and its default stays. The semaphore is taken afresh for each record, which lets other
  // holders in between. Once start_ports runs, the vector must not change, since threads read it
  // without a lock.
  com_info.assign(nports, ComPortRecord{});
  for (size_t i = 0; i < nports; ++i) {
    share_sem.P();
    std::optional<ComPortRecord> rec = share_mem->portRecord(i);
    share_sem.V();
    if (rec) com_info[i] = *rec;
  }
  start_ports(&attr);

  int listenfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenfd < 0) {
    printf("Create listen socket error\r");
    return 0;
  }
  int on = 1;
  // Lets a restarted server bind while connections of the previous run are still in TIME_WAIT.
  setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(board::listen_address());
  addr.sin_port = htons(port);
  // Tries once a second until the port can be had; the service thread and the accept loop wait for
  // that, but the port workers are already running.
  while (bind(listenfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    printf("datahub: Bind socket error\r");
    sleep(1);
  }
  if (listen(listenfd, 5) < 0) {
    printf("datahub: Listening socket error");
    return 0;
  }
  pthread_t service;
  if (pthread_create(&service, nullptr, service_thread, nullptr) != 0) {
    printf("datahub:Create thread error\r");
    return 0;
  }
  load_ip_map();
  load_memory_budget();
  max_connections = static_cast<int>(
      panel_conf_number(kMaxConnectionsSetting, kDefaultMaxConnections, 1, kMaxConnectionsLimit));
  printf("datahub: at most %d connections\r\n", max_connections);
  peer_share_percent =
      static_cast<int>(panel_conf_number(kPeerShareSetting, kDefaultPeerSharePercent, 1, 100));
  first_request_seconds =
      static_cast<int>(panel_conf_number(kFirstRequestSetting, kDefaultFirstRequestSeconds, 1, kIdleSeconds));
  printf("datahub: at most %d connections per panel of the IP map, a request within %d s of connecting\r\n",
         peer_slots(), first_request_seconds);

  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int conn = accept4(listenfd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      printf("Accept error\r");
      perror("perror\r\n");
      // Keeps a lasting failure, such as running out of descriptors, from spinning the loop.
      sleep(1);
      continue;
    }
    sockaddr_in local{};
    socklen_t llen = sizeof local;
    getsockname(conn, reinterpret_cast<sockaddr*>(&local), &llen);
    hand_over_connection(conn, peer, ntohl(local.sin_addr.s_addr), start_detached_thread);
  }
}

}  // namespace datahub
