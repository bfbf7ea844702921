/*
 * Feeds simulated input to a board folder. Touch, key, mouse and keyboard input is encoded into
 * records and goes through writeRecords into a FIFO under dev/, start keys and GPIO lines go
 * through the GPIO simulation, and a remote touch is a file in var/. Screen points have to pass
 * toRawSamples before feedTouch, which sends its samples as they are. No state is kept here
 * between calls: the calibration and the model are read from the folder each time.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gpio_sim.h"
#include "shared/byteio.h"
#include "shared/touch_block.h"
#include "tools/board/board_files.h"
#include "tools/board/board_tool.h"

namespace board_tool {

namespace {

using detail::setError;

// The path is only tidied as text; whether the device exists shows when it is opened.
std::string devicePath(const std::string& dir, const char* name) {
  return std::filesystem::path(dir).lexically_normal().string() + "/dev/" + name;
}

// Writes whole records into a device FIFO. Each write holds whole records and stays within
// PIPE_BUF, so a reader never sees half a record; a full pipe is waited on for at most 2 s.
bool writeRecords(const std::string& path, const std::vector<uint8_t>& bytes, size_t record,
                  std::string* error) {
  // O_NONBLOCK makes the open fail with ENXIO when nobody reads the FIFO, where it would otherwise
  // wait for a reader. It also makes a full pipe answer EAGAIN.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setError(error, errno == ENXIO ? "no program reads " + path : detail::sysError("cannot open", path));
    return false;
  }
  struct stat st {};
  // An ordinary file of that name would open and take the bytes without any program seeing them,
  // so it is refused.
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(fd);
    setError(error, path + " is not a FIFO");
    return false;
  }
  // The largest multiple of the record size within PIPE_BUF. With 4096, as on Linux, 12-byte
  // records go 341 at a time, 4092 bytes. The test for 0 avoids a division by zero.
  const size_t chunk = record == 0 ? 1 : (PIPE_BUF / record) * record;
  // One deadline for the whole call, not a fresh one for each write.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const size_t want = std::min(chunk, bytes.size() - done);
    ssize_t n = ::write(fd, bytes.data() + done, want);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe has no room for the whole chunk. The time left is worked out anew on each round, so
    // repeated waits cannot add up past the deadline.
    if (n < 0 && errno == EAGAIN) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // ok stays true on this exit; the timeout is noticed below because done is short of the
      // size.
      if (left.count() <= 0) break;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    ok = false;
  }
  ::close(fd);
  // Records written before the failure remain in the pipe, so false does not mean that the reader
  // got nothing.
  if (!ok || done < bytes.size()) {
    setError(error, "cannot write all records to " + path);
    return false;
  }
  return true;
}

}  // namespace

// Fields are little-endian. The casts keep the two's complement bits, so an x of -1 is stored as
// FF FF.
std::array<uint8_t, kTouchRecordSize> encodeTouch(const TouchSample& s) {
  std::array<uint8_t, kTouchRecordSize> r{};
  byteio::put_u16le(r.data() + 0, s.pen);
  byteio::put_u16le(r.data() + 2, static_cast<uint16_t>(s.x));
  byteio::put_u16le(r.data() + 4, static_cast<uint16_t>(s.y));
  byteio::put_u16le(r.data() + 6, s.stamp);
  return r;
}

// The pen-up has to stay last, since holdTouch splits it off. Stamps count up by one and wrap from
// 65535 to 0.
std::vector<TouchSample> tapSamples(int x, int y, uint16_t stamp) {
  const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
  return {{1, sx, sy, stamp},
          {1, sx, sy, static_cast<uint16_t>(stamp + 1)},
          {0, sx, sy, static_cast<uint16_t>(stamp + 2)}};
}

std::vector<TouchSample> dragSamples(int x0, int y0, int x1, int y1, int steps, uint16_t stamp) {
  if (steps < 2) steps = 2;
  std::vector<TouchSample> out;
  for (int i = 0; i < steps; ++i) {
    // Rounded to the nearest pixel, ends exact.
    const long dx = static_cast<long>(x1 - x0) * i, dy = static_cast<long>(y1 - y0) * i;
    const long d = steps - 1;
    // Division truncates toward zero, so half the divisor is added in the direction of the
    // movement. From 0 to 10 in 4 steps d is 3, and the points are 0, 3, 7 and 10.
    const int x = x0 + static_cast<int>((dx >= 0 ? dx + d / 2 : dx - d / 2) / d);
    const int y = y0 + static_cast<int>((dy >= 0 ? dy + d / 2 : dy - d / 2) / d);
    out.push_back({1, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(stamp + i)});
  }
  // The pen lifts where the last sample lies, one stamp later, so the result holds steps + 1
  // samples.
  out.push_back(
      {0, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<uint16_t>(stamp + steps)});
  return out;
}

// The same FIFO also carries the 12-byte records of feedRawTouch; the program reading it must
// expect the size that is sent.
bool feedTouch(const std::string& dir, const std::vector<TouchSample>& samples, std::string* error) {
  std::vector<uint8_t> bytes;
  for (const auto& s : samples) {
    auto r = encodeTouch(s);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return writeRecords(devicePath(dir, "ads7846"), bytes, kTouchRecordSize, error);
}

bool holdTouch(const std::string& dir, int x, int y, int ms, uint16_t stamp, std::string* error) {
  std::vector<TouchSample> down = tapSamples(x, y, stamp);
  // All three samples are converted before the first write, so an unusable calibration fails
  // before the pen goes down.
  if (!toRawSamples(dir, down, error)) return false;
  const std::vector<TouchSample> up{down.back()};
  down.pop_back();
  if (!feedTouch(dir, down, error)) return false;
  // Sleeps in the calling thread; a negative time counts as 0. The pen-up keeps its stamp of stamp
  // + 2 however long the hold lasts.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
  return feedTouch(dir, up, error);
}

namespace {

constexpr size_t kSramMatrix = 104;  // the matrix of the calibration record at SRAM 96

// Squared screen distance of raw (x, y) through m from (sx, sy); max for a point it cannot map.
int64_t missBy(const TouchMatrix& m, int x, int y, int sx, int sy) {
  const auto p = m.map({x, y});
  // The largest value makes any point that can be mapped the better one in the search of
  // rawForScreen.
  if (!p) return INT64_MAX;
  const int64_t dx = p->x - sx, dy = p->y - sy;
  return dx * dx + dy * dy;
}

}  // namespace

// Inverts the stored matrix for a first guess, then tries the raw points around it. *rx and *ry
// are written only on success.
bool rawForScreen(const std::string& dir, int x, int y, int* rx, int* ry, std::string* error) {
  const std::string sram = std::filesystem::path(dir).lexically_normal().string() + "/dev/sram-mmap";
  // The matrix is seven 32-bit values, 28 bytes, so the file must reach at least byte 132.
  const auto bytes = detail::readFile(sram, kSramMatrix + 28);
  if (!bytes || bytes->size() < kSramMatrix + 28) {
    setError(error, "cannot read the touch calibration in " + sram);
    return false;
  }
  const uint8_t* p = bytes->data() + kSramMatrix;
  TouchMatrix m;
  // The order of these pointers is the order of the values in SRAM and must not change.
  int32_t* f[7] = {&m.An, &m.Bn, &m.Cn, &m.Dn, &m.En, &m.Fn, &m.Divider};
  for (int i = 0; i < 7; ++i) *f[i] = byteio::get_i32le(p + 4 * i);
  // Screen = (M raw + c) / Div: raw = M^-1 (Div screen - c), then the neighbourhood searched for
  // the raw point that the panel's truncating division maps exactly onto (x, y).
  const double det = double(m.An) * m.En - double(m.Bn) * m.Dn;
  // With a determinant of 0 the matrix has no inverse, and the divisions below would have no
  // meaning.
  if (m.Divider == 0 || det == 0) {
    setError(error, "the touch calibration in " + sram + " maps nothing");
    return false;
  }
  // Cramer's rule for two equations. With An = En = 2, Divider 1 and the rest 0, screen (10, 20)
  // gives det 4 and raw (20 / 4, 40 / 4) = (5, 10).
  const double u = double(x) * m.Divider - m.Cn, v = double(y) * m.Divider - m.Fn;
  const int x0 = int(std::lround((m.En * u - m.Bn * v) / det));
  const int y0 = int(std::lround((m.An * v - m.Dn * u) / det));
  int bx = x0, by = y0;
  int64_t best = missBy(m, x0, y0, x, y);
  // Squares of growing radius, up to 8 raw units each way, until a point maps exactly. If none
  // does, the one with the smallest miss is kept.
  for (int r = 1; r <= 8 && best != 0; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int64_t d = missBy(m, x0 + dx, y0 + dy, x, y);
        // Strictly smaller, so among equal misses the point found first stays.
        if (d < best) {
          best = d;
          bx = x0 + dx;
          by = y0 + dy;
        }
      }
  *rx = bx;
  *ry = by;
  return true;
}

// Works in place and reads SRAM again for each sample. After a failure the vector may be partly
// converted and should be dropped.
bool toRawSamples(const std::string& dir, std::vector<TouchSample>& samples, std::string* error) {
  for (TouchSample& s : samples) {
    int rx = 0, ry = 0;
    if (!rawForScreen(dir, s.x, s.y, &rx, &ry, error)) return false;
    s.x = static_cast<int16_t>(rx);
    s.y = static_cast<int16_t>(ry);
  }
  return true;
}

std::array<uint8_t, kRawTouchRecordSize> encodeRawTouch(const RawTouchSample& s) {
  std::array<uint8_t, kRawTouchRecordSize> r{};
  byteio::put_u16le(r.data() + 0, s.pen);
  // Bytes 6 and 7 stay zero, which puts the 32-bit pressure at offset 8.
  byteio::put_u16le(r.data() + 2, s.x);
  byteio::put_u16le(r.data() + 4, s.y);
  byteio::put_u32le(r.data() + 8, s.pressure);
  return r;
}

std::vector<RawTouchSample> rawPressSamples(int x, int y, uint32_t pressure, int samples) {
  if (samples < 1) samples = 1;
  const auto rx = static_cast<uint16_t>(x), ry = static_cast<uint16_t>(y);
  std::vector<RawTouchSample> out(static_cast<size_t>(samples), RawTouchSample{1, rx, ry, pressure});
  // The release repeats the position with pressure 0, so a request for 5 samples gives 6 records.
  out.push_back({0, rx, ry, 0});
  return out;
}

bool feedRawTouch(const std::string& dir, const std::vector<RawTouchSample>& samples, std::string* error) {
  std::vector<uint8_t> bytes;
  for (const auto& s : samples) {
    auto r = encodeRawTouch(s);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return writeRecords(devicePath(dir, "ads7846"), bytes, kRawTouchRecordSize, error);
}

namespace {

std::string boardFolder(const std::string& dir) {
  return std::filesystem::path(dir).lexically_normal().string();
}

// A board.conf without a model line counts as the default model.
int boardModel(const std::string& dir) {
  auto conf = detail::readConf(boardFolder(dir) + "/board.conf");
  auto it = conf.find("model");
  if (it == conf.end()) return panel::kDefaultModel;
  return std::atoi(it->second.c_str());
}

bool driveLine(const std::string& dir, int line, int level, int ms, std::string* error) {
  const std::string folder = boardFolder(dir);
  const int unit = board::sim::gpio_unit_for_model(boardModel(dir));
  // A positive time gives a timed hold; 0 or less sets the level and leaves it.
  const bool ok = ms > 0 ? board::sim::gpio_hold_line(unit, line, level, ms, folder)
                         : board::sim::gpio_drive_line(unit, line, level, folder);
  if (!ok) setError(error, "cannot set GPIO " + std::to_string(line) + " in " + folder + "/dev/gpio");
  return ok;
}

int startKeyLine(int model, int key) {
  int a = 0, b = 0;
  // Both lines are looked up together; key 0 picks the first and any other value the second.
  board::sim::start_key_lines(model, &a, &b);
  return key == 0 ? a : b;
}

bool invertedKeys(int model) { return model == 233 || model == 234; }

}  // namespace

bool holdStartKey(const std::string& dir, int key, int ms, std::string* error) {
  const int model = boardModel(dir);
  return driveLine(dir, startKeyLine(model, key), invertedKeys(model) ? 1 : 0, ms, error);
}

// Drives the level opposite to that of holdStartKey, untimed, so the key stays released.
bool releaseStartKey(const std::string& dir, int key, std::string* error) {
  const int model = boardModel(dir);
  return driveLine(dir, startKeyLine(model, key), invertedKeys(model) ? 0 : 1, 0, error);
}

bool setInputLine(const std::string& dir, int line, int level, int ms, std::string* error) {
  if (line < 0 || line >= board::sim::kGpioLinesPerUnit) {
    setError(error, "GPIO line must be 0 to 127");
    return false;
  }
  return driveLine(dir, line, level ? 1 : 0, ms, error);
}

std::array<uint8_t, 4> encodeKey(bool pressed, uint8_t code, uint8_t id1, uint8_t id2) {
  return {static_cast<uint8_t>(pressed ? 1 : 0), code, id1, id2};
}

bool feedKey(const std::string& dir, uint8_t code, int held, std::string* error) {
  if (held < 1) held = 1;
  std::vector<uint8_t> bytes;
  // The bound is inclusive to add the release: held 2 sends pressed, pressed, released, 12 bytes
  // written in one call.
  for (int i = 0; i <= held; ++i) {
    auto r = encodeKey(i < held, code);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return writeRecords(devicePath(dir, "gpio_keyboard"), bytes, 4, error);
}

std::array<uint8_t, 4> encodeMouse(int dx, int dy, uint8_t buttons, int8_t wheel) {
  // PS/2: bit 3 of byte 0 is always set; movements are 9-bit two's complement with the sign bits
  // in byte 0.
  uint8_t b0 = static_cast<uint8_t>((buttons & 7) | 0x08);
  // The sign bit is the ninth bit of the movement. For dx = -3 it is set and the low byte is 253,
  // which reads back as 253 - 256 = -3.
  if (dx < 0) b0 |= 0x10;
  if (dy < 0) b0 |= 0x20;
  return {b0, static_cast<uint8_t>(dx & 0xFF), static_cast<uint8_t>(dy & 0xFF), static_cast<uint8_t>(wheel)};
}

bool feedMouse(const std::string& dir, int dx, int dy, uint8_t buttons, int8_t wheel, std::string* error) {
  // Larger movements would lose their upper bits in the 9-bit fields, so they are refused and not
  // split into several packets.
  if (dx < -255 || dx > 255 || dy < -255 || dy > 255) {
    setError(error, "mouse movement must be -255 to 255 per packet");
    return false;
  }
  auto r = encodeMouse(dx, dy, buttons, wheel);
  return writeRecords(devicePath(dir, "mouse"), std::vector<uint8_t>(r.begin(), r.end()), 4, error);
}

// Records of one byte let a long text be cut anywhere between writes, even inside an escape
// sequence.
bool feedKeyboard(const std::string& dir, const std::string& bytes, std::string* error) {
  return writeRecords(devicePath(dir, "tty1"), std::vector<uint8_t>(bytes.begin(), bytes.end()), 1, error);
}

std::array<uint8_t, 12> encodeRemoteTouch(int x, int y) {
  std::array<uint8_t, 12> r{};
  byteio::put_u32le(r.data() + 0, 1);
  byteio::put_u32le(r.data() + 4, static_cast<uint32_t>(x));
  byteio::put_u32le(r.data() + 8, static_cast<uint32_t>(y));
  return r;
}

bool feedRemoteTouch(const std::string& dir, int x, int y, std::string* error) {
  auto r = encodeRemoteTouch(x, y);
  const std::string var = std::filesystem::path(dir).lexically_normal().string() + "/var/";
  // Renamed into place so that the panel never reads half a record.
  const std::string tmp = var + ".touchpos.dat.tmp";
  // The temporary file lies in the same folder because rename replaces a file in one step only
  // within a file system. A touch still pending there is overwritten.
  if (!detail::writeFile(tmp, std::vector<uint8_t>(r.begin(), r.end()), 0, 0644, error)) return false;
  if (::rename(tmp.c_str(), (var + "touchpos.dat").c_str()) != 0) {
    setError(error, detail::sysError("cannot write", var + "touchpos.dat"));
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace board_tool
