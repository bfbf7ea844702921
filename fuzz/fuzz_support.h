// What the fuzz targets share: a reader of the fuzzed bytes that hands out numbers and pieces, and a
// temporary folder per process (removed at exit) for readers that take a file by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t left() const { return size_ - pos_; }
  bool empty() const { return pos_ >= size_; }
  // 0 once the bytes are used up.
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  // The next n bytes, fewer at the end.
  std::span<const uint8_t> take(size_t n) {
    if (n > left()) n = left();
    std::span<const uint8_t> s(data_ + pos_, n);
    pos_ += n;
    return s;
  }
  std::span<const uint8_t> rest() { return take(left()); }
  // A piece whose length is the next 16-bit word.
  std::span<const uint8_t> piece() { return take(u16()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The process's own temporary folder (mkdtemp under TMPDIR), made on first use.
const std::string& tempDir();
// Writes bytes to tempDir()/name and returns the path; empty when it cannot.
std::string writeTemp(const std::string& name, std::span<const uint8_t> bytes);
// The bytes as a project file opened for reading, as the panel opens its own (a stream in memory
// has no descriptor, so the readers would see a file of no size); null when it cannot.
std::FILE* openProjectBytes(std::span<const uint8_t> bytes);
// A simulated board of the default model under tempDir(), made on first use: PANEL_ROOT names it and
// the working folder is its work/. Nothing a target does reaches outside it.
const std::string& board();
// Keeps the bytes of a board file as they are now and puts them back after each input.
class KeptFile {
 public:
  explicit KeptFile(const std::string& boardPath);
  void restore() const;

 private:
  std::string path_;
  std::vector<uint8_t> bytes_;
};

// The process's own shared segment (the launcher's layout), for targets that have no launcher.
std::span<uint8_t> segment();
// The segment formatted afresh and mapped into gui's local words without a semaphore (the targets
// run on one thread); defined with the gui targets' setting, fuzz/gui_env.cpp.
void mapLocalWords();

// Stops the run with a message when a reader left state behind.
void mustHold(bool ok, const char* what);

}  // namespace fuzz
