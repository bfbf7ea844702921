// Room for the value of one register part: on the stack for the usual sizes, on the heap beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VValueBuf {
 public:
  explicit VValueBuf(int bytes) {
    if (bytes > kOnStack) {
      big_.resize(static_cast<size_t>(bytes));
      p_ = big_.data();
    }
    size_ = bytes > kOnStack ? big_.size() : sizeof small_;
  }
  VValueBuf(const VValueBuf&) = delete;
  VValueBuf& operator=(const VValueBuf&) = delete;
  uint8_t* data() { return p_; }
  // The room it gives: at least the bytes asked for.
  size_t size() const { return size_; }

 private:
  static constexpr int kOnStack = 64;
  uint8_t small_[kOnStack] = {};
  std::vector<uint8_t> big_;
  uint8_t* p_ = small_;
  size_t size_ = 0;
};
