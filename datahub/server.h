// Start-up of the communication server and its accept loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace datahub {

// Runs the server: start-up from the shared memory named on the command line ("mode shmid semid"),
// then the accept loop. Returns only when start-up fails (the exit status).
int datahub_main(int argc, char** argv);

// Address the listening socket binds: 127.0.0.1 on a simulated board, every local address on a
// panel. In host byte order.
uint32_t listen_address();

// IPv4 addresses of the project's IP map, read once at start-up.
extern std::vector<uint32_t> ip_map;
// Connections closed at once because their peer may not use this server.
extern std::atomic<int> refused_peers;

}  // namespace datahub
