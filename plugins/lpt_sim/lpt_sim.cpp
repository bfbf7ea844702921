/*
 * Hands out a driver block whose two routines write print jobs and paper feeds to a descriptor the
 * caller passes in. A call of getPrinterInfo starts a job: it resets the shared config and block,
 * then reads the conf file over them. The print and feed routines take their results and their
 * output form from that config, and feed also counts its calls there. The block handed out is a
 * static one, so the next call rewrites it in place.
 */
#include "plugins/lpt_sim/lpt_sim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/board.h"

namespace {

// Repeats the write until n bytes are out, since a FIFO or device may take just a part at a time.
// An interrupted call is retried; another error or a zero count gives false, with the earlier
// bytes already written.
bool writeAll(int fd, const void* buf, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The largest job accepted: a page of dots far beyond any panel printer.
constexpr int64_t kMaxPlaneBytes = 16 * 1024 * 1024;
constexpr int kMaxFeedResults = 16;

// The configured printer of one load.
struct Config {
  // Set as soon as the conf file opens, even if it is empty; it switches the output from head
  // lines to bare data.
  bool configured = false;
  int printResult = 1;
  // The first feedCount entries are in use; the initialiser sets entry 0 to 1 and the rest to 0.
  int feedResults[kMaxFeedResults] = {1};
  int feedCount = 1;
  int feedCalls = 0;
};
Config config;

// Declared ahead because kFixedBlock takes the addresses of both routines.
int print(int fd, int, int, int width, int height, int kind, void** data);
int feed(int fd);

constexpr lpt_sim::DriverBlock kFixedBlock = {print,
                                              feed,
                                              lpt_sim::kPrinterId,
                                              lpt_sim::kAmplifies,
                                              lpt_sim::kAmplifies,
                                              lpt_sim::kPrintMode,
                                              lpt_sim::kDivisor,
                                              lpt_sim::kDivisor};
lpt_sim::DriverBlock block = kFixedBlock;

// Takes the whole string in base 0, so 0x10 gives 16 and 010 gives 8. An empty string, trailing
// characters or a value outside 32 bits gives false and leaves *out as it was.
bool parseInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

void setWord(const std::string& value, int32_t* word) {
  int v = 0;
  if (parseInt(value, &v)) *word = v;
}

void readConfig() {
  config = Config{};
  // Starts from the fixed values again, so a key dropped from the file does not linger from the
  // job before.
  block = kFixedBlock;
  std::ifstream in(lpt_sim::kConfName);
  if (!in) return;
  config.configured = true;
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "id") setWord(value, &block.id);
    if (key == "w_amplifies") setWord(value, &block.wAmplifies);
    if (key == "h_amplifies") setWord(value, &block.hAmplifies);
    if (key == "print_mode") setWord(value, &block.printMode);
    if (key == "w_divisor") setWord(value, &block.wDivisor);
    if (key == "h_divisor") setWord(value, &block.hDivisor);
    if (key == "print") {
      if (value == "none") block.print = nullptr;
      // The word none does not parse, so printResult then keeps its 1.
      parseInt(value, &config.printResult);
    }
    if (key == "feed") {
      if (value == "none") {
        block.feed = nullptr;
        continue;
      }
      int n = 0;
      // The list ends at the first item that does not parse: "1,0," gives 1 and 0, then the empty
      // item at position 4 stops the loop with n = 2.
      for (size_t at = 0; at <= value.size() && n < kMaxFeedResults;) {
        const size_t comma = std::min(value.find(',', at), value.size());
        if (!parseInt(value.substr(at, comma - at), &config.feedResults[n])) break;
        ++n;
        at = comma + 1;
      }
      if (n > 0) config.feedCount = n;
    }
  }
}

void logCall(const std::string& line) { board::log_line(lpt_sim::kLogName, line); }

// A PBM of one bit matrix: rows of (width + 7) / 8 bytes, most significant bit first, 1 ink.
bool writePbm(int fd, int width, int height, const void* plane, size_t bytes) {
  char head[48];
  const int n = std::snprintf(head, sizeof head, "P4\n%d %d\n", width, height);
  return n > 0 && writeAll(fd, head, static_cast<size_t>(n)) && writeAll(fd, plane, bytes);
}

bool writeJob(int fd, int width, int height, int kind, void** data, int planes, size_t planeBytes,
              size_t bytes) {
  if (config.configured) {
    if (kind == 2) return writeAll(fd, data[0], bytes);
    for (int i = 0; i < planes; ++i) {
      if (!writePbm(fd, width, height, data[i], planeBytes)) return false;
    }
    return true;
  }
  char head[96];
  const int n =
      std::snprintf(head, sizeof head, "%s %d %d %d %zu\n", lpt_sim::kPrintHead, kind, width, height, bytes);
  if (n <= 0 || !writeAll(fd, head, static_cast<size_t>(n))) return false;
  if (kind == 2) return writeAll(fd, data[0], bytes);
  for (int i = 0; i < planes; ++i) {
    if (!writeAll(fd, data[i], planeBytes)) return false;
  }
  return true;
}

// A port that is a plain file collects the jobs one after the other, as paper leaves a printer
// (each job opens the port afresh at its start).
void toEndOfFile(int fd) {
  // Only a regular file has an end to seek to; a FIFO or device is left as it is.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::lseek(fd, 0, SEEK_END);
}

int print(int fd, int, int, int width, int height, int kind, void** data) {
  if (fd < 0 || data == nullptr || width < 0 || height < 0) return 0;
  toEndOfFile(fd);
  // In 64 bits: long has 32 on the panel.
  const int64_t planeBytes = (static_cast<int64_t>(width) + 7) / 8 * height;
  if (planeBytes > kMaxPlaneBytes) return 0;
  int planes = 0;
  size_t bytes = 0;
  switch (kind) {
    case 0:
      planes = 1;
      break;
    case 1:
      planes = 3;
      break;
    case 2:
      if (data[0] == nullptr) return 0;
      bytes = std::strlen(static_cast<const char*>(data[0]));
      break;
    default:
      return 0;
  }
  for (int i = 0; i < planes; ++i) {
    if (data[i] == nullptr) return 0;
  }
  if (planes > 0) bytes = static_cast<size_t>(planeBytes) * static_cast<size_t>(planes);
  int result = config.printResult;
  // A configured result other than 1 is returned without writing, and a failed write turns 1 into
  // 0.
  if (result == 1 && !writeJob(fd, width, height, kind, data, planes, static_cast<size_t>(planeBytes), bytes))
    result = 0;
  logCall("print " + std::to_string(kind) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
          std::to_string(bytes) + " " + std::to_string(result));
  return result;
}

int feed(int fd) {
  // Past the end of the list the last entry repeats: with feed=1,0 the calls give 1, 0, 0 and so
  // on.
  const int i = config.feedCalls < config.feedCount ? config.feedCalls : config.feedCount - 1;
  ++config.feedCalls;
  int result = config.feedResults[i];
  if (fd < 0) result = 0;
  if (result == 1) toEndOfFile(fd);
  if (result == 1 && !config.configured && !writeAll(fd, lpt_sim::kFeedLine, std::strlen(lpt_sim::kFeedLine)))
    result = 0;
  logCall("feed " + std::to_string(result));
  return result;
}

}  // namespace

// C linkage and default visibility let a loader find the routine by its plain name.
extern "C" __attribute__((visibility("default"))) lpt_sim::DriverBlock* getPrinterInfo() {
  readConfig();
  return &block;
}
