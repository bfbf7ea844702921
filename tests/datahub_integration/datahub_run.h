// Running the real datahub on the fixture's board: installing the program as ./datahub in the work
// folder, waiting for console lines, and a RegPack client over loopback. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/launcher_fixture.h"

namespace datahub_it {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A port record for the simulated PLC driver (driver 7, mode 0), 32 words and 64 bits per request.
ComPortRecord simPlcPort(uint8_t device);

// Copies the built program to $PANEL_ROOT/work/datahub and starts "./datahub mode shmid semid".
pid_t startDatahub(test_support::LauncherBoard& board, int mode = 0);

// Waits until the program's console holds `text` `times` times; false at the time-out.
bool waitConsole(const test_support::LauncherBoard& board, pid_t pid, const std::string& text,
                 std::chrono::milliseconds timeout = 5s, int times = 1);
int countOf(const std::string& haystack, const std::string& needle);

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects to 127.0.0.1:port, retrying while the server is not listening yet.
  bool connect(uint16_t port, std::chrono::milliseconds timeout = 5s);
  // The same to any IPv4 address (host byte order), from the source address `from` when it is not 0.
  bool connect_to(uint32_t address, uint16_t port, uint32_t from, std::chrono::milliseconds timeout = 5s);
  bool send(const Bytes& bytes);
  // Sends without waiting; false when not all of it went out at once (the peer stopped reading).
  bool send_nowait(const Bytes& bytes);
  // The next whole answer frame, or nullopt when none came in time (or the peer closed).
  std::optional<Bytes> answer(std::chrono::milliseconds timeout = 2s);
  // True when no byte arrives within `quiet`.
  bool silent(std::chrono::milliseconds quiet = 300ms);
  // True when the server ends the connection within `timeout` (bytes before the end are dropped).
  bool closed(std::chrono::milliseconds timeout = 2s);
  // Sends a request and takes its answer.
  std::optional<Bytes> ask(const Bytes& request, std::chrono::milliseconds timeout = 2s);
  void close();

 private:
  int fd_ = -1;
  Bytes pending_;
};

// True once the program accepts a connection on the board's port (it listens once it has started);
// the probe is closed again.
bool listens(const test_support::LauncherBoard& board, std::chrono::milliseconds timeout = 5s);

}  // namespace datahub_it
