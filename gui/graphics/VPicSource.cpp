/*
 * Supplies picture bytes from an open descriptor, a stdio file or memory. Readers take the offset
 * with each call, while streams keep a position of their own, so a range stream can lay its
 * position over a shared reader. Out-of-range reads come back short or zero. The remaining
 * functions recognise external-file records, turn one into a path under a disk root and hold the
 * shared picture settings.
 */
#include "gui/graphics/VPicSource.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/board.h"
#include "shared/byteio.h"

uint32_t VFdPicReader::readAt(uint32_t offset, void* buf, uint32_t n) {
  uint32_t done = 0;
  auto* out = static_cast<uint8_t*>(buf);
  // pread may deliver less than asked, so the loop asks for the rest. An interrupted call is
  // repeated; end of file or an error returns what was gathered so far.
  while (done < n) {
    const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset) + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<uint32_t>(r);
  }
  return done;
}

uint32_t VMemPicReader::readAt(uint32_t offset, void* buf, uint32_t n) {
  if (data_ == nullptr || offset >= size_) return 0;
  // Compared by subtraction because offset + n could wrap in 32 bits.
  const uint32_t k = n < size_ - offset ? n : size_ - offset;
  std::memcpy(buf, data_ + offset, k);
  return k;
}

VFilePicStream::~VFilePicStream() {
  if (file_ != nullptr) std::fclose(file_);
}

uint32_t VFilePicStream::read(void* buf, uint32_t n) {
  return file_ == nullptr ? 0 : static_cast<uint32_t>(std::fread(buf, 1, n, file_));
}

bool VFilePicStream::seek(uint32_t pos) {
  return file_ != nullptr && std::fseek(file_, static_cast<long>(pos), SEEK_SET) == 0;
}

uint32_t VFilePicStream::tell() const {
  const long p = file_ == nullptr ? 0 : std::ftell(file_);
  return p < 0 ? 0 : static_cast<uint32_t>(p);
}

uint32_t VRangePicStream::read(void* buf, uint32_t n) {
  if (reader_ == nullptr || pos_ >= size_) return 0;
  const uint32_t k = n < size_ - pos_ ? n : size_ - pos_;
  // Offsets past 4 GiB cannot be named by a project file.
  if (base_ + pos_ < base_) return 0;
  const uint32_t got = reader_->readAt(base_ + pos_, buf, k);
  pos_ += got;
  return got;
}

bool VRangePicStream::seek(uint32_t pos) {
  // A position equal to size_ is accepted; the next read then returns 0.
  if (pos > size_) return false;
  pos_ = pos;
  return true;
}

uint32_t VMemPicStream::read(void* buf, uint32_t n) {
  if (data_ == nullptr || pos_ >= size_) return 0;
  const uint32_t k = n < size_ - pos_ ? n : size_ - pos_;
  std::memcpy(buf, data_ + pos_, k);
  pos_ += k;
  return k;
}

bool VMemPicStream::seek(uint32_t pos) {
  if (pos > size_) return false;
  pos_ = pos;
  return true;
}

int isExFileInf(const uint8_t* record) { return std::memcmp(record + 4, "exfl", 4) == 0 ? 1 : 0; }

int defaultPicFileName(const uint8_t* record, char* dst, size_t cap) {
  static constexpr const char* kRoots[3] = {"/disk/sd", "/disk/usb1", "/disk/usb2"};
  // The low three bits select the disk: 2 gives kRoots[1], while 0 and 4 to 7 name none.
  const uint32_t disk = byteio::get_u32le(record + 8) & 7;
  if (disk < 1 || disk > 3 || dst == nullptr || cap == 0) return 0;
  // The name field is 32 bytes; a name without its NUL is taken as the whole field.
  const char* name = reinterpret_cast<const char*>(record + 12);
  const std::string file(name, strnlen(name, kExFileInfSize - 12));
  if (file.empty()) return 0;
  const std::optional<std::string> full = board::join_inside(board::path(kRoots[disk - 1]), file);
  // The extra byte is the NUL; a path that does not fit whole is refused, not cut.
  if (!full || full->size() + 1 > cap) return 0;
  std::memcpy(dst, full->c_str(), full->size() + 1);
  return 1;
}

VPictureEnv& pictureEnv() {
  static VPictureEnv env;
  return env;
}
