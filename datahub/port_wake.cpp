#include "datahub/port_wake.h"

namespace datahub {

uint64_t PortWake::posts() {
  std::lock_guard<std::mutex> lock(m_);
  return posts_;
}

void PortWake::post() {
  {
    std::lock_guard<std::mutex> lock(m_);
    ++posts_;
  }
  cv_.notify_all();
}

void PortWake::wait_past(uint64_t seen) {
  std::unique_lock<std::mutex> lock(m_);
  ++waits_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return posts_ != seen; });
}

uint64_t PortWake::waits() {
  std::lock_guard<std::mutex> lock(m_);
  return waits_;
}

void PortWake::await_waits(uint64_t n) {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return waits_ >= n; });
}

PortWake& port_wake() {
  static PortWake& w = *new PortWake;
  return w;
}

}  // namespace datahub
