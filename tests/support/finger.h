// A virtual finger for the touch calibration: a thread that watches a board's frame buffer for the
// black calibration cross at each place where one can stand, and presses it through a raw map of its
// own, writing the driver's samples into the board's touch FIFO: the 12-byte samples that the
// launcher's calibration reads, or the 8-byte records of gui's reader. It works on the board
// folder's files, so the calibrating program may run in this process or in another.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/touch_block.h"
#include "tools/board/board_tool.h"

namespace test_support {

using Point = TouchMatrix::Point;

// raw x = ax*X + bx*Y + cx, raw y = ay*X + by*Y + cy (integer, so that a touch of a pixel maps back
// to exactly that pixel).
struct RawMap {
  int ax, bx, cx, ay, by, cy;
  Point raw(Point s) const { return {ax * s.x + bx * s.y + cx, ay * s.x + by * s.y + cy}; }
};
// A skewed 12-bit map of a panel whose raw axes run along the screen's.
inline constexpr RawMap kSkewedMap{4, 1, 300, -1, 6, 900};

class VirtualFinger {
 public:
  // How the finger presses the k-th cross it finds (k from 0).
  struct Press {
    int dx = 0, dy = 0;       // pixels off the cross
    int samples = 6;          // pen-down samples
    uint32_t pressure = 200;  // of every sample
    bool wild_tail = false;   // samples after the fifth lie far off
  };

  // The driver records written: the launcher's 12-byte samples or gui's 8-byte records.
  enum class Records { launcher12, gui8 };

  VirtualFinger(std::string board_dir, int width, int height, RawMap map,
                Records records = Records::launcher12)
      : dir_(std::move(board_dir)), w_(width), h_(height), map_(map), records_(records) {}
  ~VirtualFinger() { stop(); }

  void plan(size_t k, Press p) { plans_[k] = p; }
  // Unplanned presses hit the cross with a pressure of their own (200 + 10 k).
  Press pressFor(size_t k) const {
    auto it = plans_.find(k);
    if (it != plans_.end()) return it->second;
    Press p;
    p.pressure = 200 + 10 * uint32_t(k);
    return p;
  }

  void start() {
    stop_ = false;
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Point> touched() const {
    std::lock_guard lock(m_);
    return touched_;
  }
  std::vector<uint32_t> pressures() const {
    std::lock_guard lock(m_);
    return pressures_;
  }

 private:
  std::vector<Point> candidates() const {
    return {{20, 20}, {w_ - 20, h_ - 20}, {w_ - 20, 20}, {20, h_ - 20}, {w_ / 2, h_ / 2}};
  }

  bool readFrame(std::vector<uint8_t>& frame) const {
    const int fd = ::open((dir_ + "/dev/fb0").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    frame.resize(size_t(w_) * size_t(h_) * 2);
    const ssize_t n = ::pread(fd, frame.data(), frame.size(), 0);
    ::close(fd);
    return n == ssize_t(frame.size());
  }
  static uint16_t px(const std::vector<uint8_t>& f, int w, int x, int y) {
    const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 2;
    return uint16_t(f[at] | (f[at + 1] << 8));
  }
  // Black is 0, or 1 where 0 is a transparent key.
  static bool black(uint16_t v) { return v <= 1; }
  bool isCross(const std::vector<uint8_t>& f, Point c) const {
    for (int d = -10; d <= 10; ++d)
      if (!black(px(f, w_, c.x + d, c.y)) || !black(px(f, w_, c.x, c.y + d))) return false;
    return px(f, w_, c.x + 2, c.y + 2) == 0xFFFF && px(f, w_, c.x - 2, c.y - 2) == 0xFFFF &&
           px(f, w_, c.x + 11, c.y) == 0xFFFF && px(f, w_, c.x, c.y - 11) == 0xFFFF;
  }

  void press(size_t k, Point c) {
    const Press p = pressFor(k);
    const Point raw = map_.raw({c.x + p.dx, c.y + p.dy});
    std::vector<board_tool::RawTouchSample> s =
        board_tool::rawPressSamples(raw.x, raw.y, p.pressure, p.samples);
    if (p.wild_tail)
      for (size_t i = 5; i + 1 < s.size(); ++i)
        s[i] = {1, uint16_t(raw.x / 3), uint16_t(raw.y * 2 % 4000), 9999};
    if (records_ == Records::launcher12) {
      board_tool::feedRawTouch(dir_, s);
    } else {
      std::vector<board_tool::TouchSample> g;
      for (const auto& r : s) g.push_back({r.pen, int16_t(r.x), int16_t(r.y), stamp_++});
      board_tool::feedTouch(dir_, g);
    }
    std::lock_guard lock(m_);
    touched_.push_back(c);
    pressures_.push_back(p.pressure);
  }

  void run() {
    std::vector<uint8_t> frame;
    bool have_last = false;
    Point last{};
    size_t k = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      if (!readFrame(frame)) continue;
      bool seen = false;
      for (Point c : candidates()) {
        if (!isCross(frame, c)) continue;
        seen = true;
        // A cross that stays where the last one was is the one already pressed.
        if (have_last && c == last) break;
        press(k++, c);
        last = c;
        have_last = true;
        break;
      }
      if (!seen) have_last = false;  // a screen without a cross: the next cross is new
    }
  }

  std::string dir_;
  int w_, h_;
  RawMap map_;
  Records records_;
  uint16_t stamp_ = 1000;
  std::map<size_t, Press> plans_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<Point> touched_;
  std::vector<uint32_t> pressures_;
};

}  // namespace test_support
