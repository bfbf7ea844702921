// A PC-link port that a test plays: readChunk hands out the chunks queued for it, one per call (cut
// to the size asked for), and every send is recorded.
#pragma once

#include <deque>
#include <vector>

#include "servo/pc_link.h"

namespace servo_link_test {

class FakePort : public servo::LinkTransport {
 public:
  explicit FakePort(int code) : code_(code) {}
  int code() const override { return code_; }
  size_t readChunk(servo::ServoState&, uint8_t* buf, size_t n) override {
    ++reads;
    if (chunks.empty()) return 0;
    std::vector<uint8_t>& c = chunks.front();
    const size_t k = std::min(n, c.size());
    std::copy_n(c.begin(), k, buf);
    c.erase(c.begin(), c.begin() + std::ptrdiff_t(k));
    if (c.empty()) chunks.pop_front();
    return k;
  }
  bool send(servo::ServoState&, const uint8_t* bytes, size_t n) override {
    sent.emplace_back(bytes, bytes + n);
    return true;
  }
  void queue(std::vector<uint8_t> bytes) { chunks.push_back(std::move(bytes)); }
  std::vector<std::vector<uint8_t>> takeSent() {
    auto s = std::move(sent);
    sent.clear();
    return s;
  }

  std::deque<std::vector<uint8_t>> chunks;
  std::vector<std::vector<uint8_t>> sent;
  int reads = 0;

 private:
  int code_;
};

}  // namespace servo_link_test
