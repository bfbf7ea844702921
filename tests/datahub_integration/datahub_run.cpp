/*
 * Installs the datahub program in a test board's work folder, starts it and talks to it over TCP.
 * The pid from startDatahub is what waitConsole needs to read the program's console. A Client
 * holds one connection at a time: answer collects received bytes in pending_ and cuts whole frames
 * from them, so what follows a frame stays for the next call. Deadlines use steady_clock, so a
 * change of the system time does not move them.
 */
#include "datahub_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "shared/regpack.h"

namespace fs = std::filesystem;

namespace datahub_it {

ComPortRecord simPlcPort(uint8_t device) {
  ComPortRecord r = ComPortRecord::launcherDefault(device);
  r.workingMode = 0;
  r.driverNo = 7;
  r.maxWords = 32;
  r.maxBits = 64;
  return r;
}

// Gives -1 when the copy fails, so a caller checks for a pid above 0.
pid_t startDatahub(test_support::LauncherBoard& board, int mode) {
  std::error_code ec;
  const std::string target = board.workDir() + "/datahub";
  fs::copy_file(DATAHUB_PROGRAM, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return -1;
  fs::permissions(target, fs::perms::owner_all, ec);
  return board.startProgram("./datahub", mode);
}

// Matches do not overlap: "aa" counts twice in "aaaa". The needle must not be empty, or the search
// would not advance.
int countOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + needle.size()))
    ++n;
  return n;
}

bool waitConsole(const test_support::LauncherBoard& board, pid_t pid, const std::string& text,
                 std::chrono::milliseconds timeout, int times) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looking before checking the deadline gives even a zero time-out one look; text printed
    // before the call counts too.
    if (countOf(board.console(pid), text) >= times) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}

Client::~Client() { close(); }

void Client::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Left-over bytes would otherwise be taken for the start of the next connection's first answer.
  pending_.clear();
}

bool Client::connect(uint16_t port, std::chrono::milliseconds timeout) {
  return connect_to(INADDR_LOOPBACK, port, 0, timeout);
}

bool Client::connect_to(uint32_t address, uint16_t port, uint32_t from, std::chrono::milliseconds timeout) {
  close();
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each attempt gets a fresh socket, because one whose connect failed cannot portably be used
    // again.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (from != 0) {
      sockaddr_in src{};
      src.sin_family = AF_INET;
      src.sin_addr.s_addr = htonl(from);
      // The source port stays 0, so the kernel picks one. A failed bind ends the call without a
      // retry.
      if (bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
        close();
        return false;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    close();
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool Client::send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// After false, part of the frame may already be out, so the stream may no longer stand at a frame
// boundary.
bool Client::send_nowait(const Bytes& bytes) {
  ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return n == static_cast<ssize_t>(bytes.size());
}

std::optional<Bytes> Client::answer(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered bytes come first: with 20 bytes held and frames of 14, one frame returns at once
    // and 6 bytes wait for 8 more.
    regpack::FrameCheck fc = regpack::checkFrame(pending_);
    if (fc.status == regpack::FrameStatus::Complete) {
      Bytes frame(pending_.begin(), pending_.begin() + fc.size);
      pending_.erase(pending_.begin(), pending_.begin() + fc.size);
      return frame;
    }
    if (fc.status == regpack::FrameStatus::Bad) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, where the remaining time decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buf[8192];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    pending_.insert(pending_.end(), buf, buf + n);
  }
}

bool Client::silent(std::chrono::milliseconds quiet) {
  // Bytes received behind an earlier answer count as noise too.
  if (!pending_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  // Readable means bytes came (or the server closed): not silent either way.
  return poll(&p, 1, static_cast<int>(quiet.count())) == 0;
}

bool Client::closed(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (fd_ < 0 || left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    // Unread data would hide the end of the stream, so it is drained here and does not reach
    // pending_.
    uint8_t buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

// Takes the oldest unread answer, so answers to earlier sends must be fetched first.
std::optional<Bytes> Client::ask(const Bytes& request, std::chrono::milliseconds timeout) {
  if (!send(request)) return std::nullopt;
  return answer(timeout);
}

bool listens(const test_support::LauncherBoard& board, std::chrono::milliseconds timeout) {
  Client probe;
  return probe.connect(board.datahubPort(), timeout);
}

}  // namespace datahub_it
