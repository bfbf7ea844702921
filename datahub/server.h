// Start-up of the communication server and its accept loop.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace datahub {

// Runs the server: start-up from the shared memory named on the command line ("mode shmid semid"),
// then the accept loop. Returns only when start-up fails (the exit status).
int datahub_main(int argc, char** argv);

// IPv4 addresses of the project's IP map, read once at start-up.
extern std::vector<uint32_t> ip_map;
// Connections closed at once because their peer may not use this server.
extern std::atomic<int> refused_peers;

// At most this many connections at once (panel.conf); at the cap a new connection takes the slot
// of the one that has gone longest without a request (datahub/slots.h), which is closed and counted.
inline constexpr const char* kMaxConnectionsSetting = "datahub_max_connections";
inline constexpr int kDefaultMaxConnections = 64;
inline constexpr int kMaxConnectionsLimit = 4096;
extern int max_connections;
extern std::atomic<int> capped_connections;

// The share of the slots, in percent, that one remote peer address may hold (panel.conf); a
// connection past it is closed at once and counted.
inline constexpr const char* kPeerShareSetting = "datahub_peer_share_percent";
inline constexpr int kDefaultPeerSharePercent = 50;
extern int peer_share_percent;
extern std::atomic<int> share_refused;
// The slots a remote peer may hold: its share of the cap, at least one.
int peer_slots();

// Starts a detached thread; 0, or the error number of pthread_create.
using ThreadStarter = int (*)(void* (*fn)(void*), void* arg);
int start_detached_thread(void* (*fn)(void*), void* arg);

// What the accept loop does with an accepted socket (`local` is the address it was accepted on, in
// host byte order). A refused peer or a remote peer past its share is closed at once and counted;
// at the cap the connection longest without a request is closed to make room and counted; a
// connection whose record or thread cannot be made is closed with the message, and the server goes
// on accepting: one connection too many must not end the server every screen depends on. True when
// a thread took the connection.
bool hand_over_connection(int conn, const sockaddr_in& peer, uint32_t local, ThreadStarter start);

}  // namespace datahub
