// Where the picture reader takes its bytes from: the project file behind a small reader interface
// (the project-file access plugs its file in here), memory images of built-in pictures, and
// seekable streams that a GIF decoder keeps for re-reading its frames. Also the few project facts
// the reader needs: the project's picture colour depth and the naming of external files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "gui/base/VMemCtrl.h"

// Random access to the project file: up to n bytes at a file offset. Reads never move a shared file
// position, so a reader can serve several streams at once.
class VPicReader {
 public:
  virtual ~VPicReader() = default;
  // The bytes read into buf: fewer than n at the end of the file, 0 on an error.
  virtual uint32_t readAt(uint32_t offset, void* buf, uint32_t n) = 0;
};

// A reader over an open descriptor (pread); the descriptor stays the caller's.
class VFdPicReader : public VPicReader {
 public:
  explicit VFdPicReader(int fd) : fd_(fd) {}
  uint32_t readAt(uint32_t offset, void* buf, uint32_t n) override;

 private:
  int fd_;
};

// A reader over bytes in memory that outlive it.
class VMemPicReader : public VPicReader {
 public:
  VMemPicReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint32_t readAt(uint32_t offset, void* buf, uint32_t n) override;

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// A picture given in memory instead of at a project offset (the built-in icons): the bytes of one
// record, bounded.
struct VPicImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// A readable, seekable byte stream with positions from its own start.
class VPicStream : public VKvGui {
 public:
  // The bytes read: fewer than n at the end.
  virtual uint32_t read(void* buf, uint32_t n) = 0;
  // false (position unchanged) past the end.
  virtual bool seek(uint32_t pos) = 0;
  virtual uint32_t tell() const = 0;
};

// A stream over an external file, which it owns and closes.
class VFilePicStream : public VPicStream {
 public:
  explicit VFilePicStream(FILE* f) : file_(f) {}
  ~VFilePicStream() override;
  VFilePicStream(const VFilePicStream&) = delete;
  VFilePicStream& operator=(const VFilePicStream&) = delete;

  uint32_t read(void* buf, uint32_t n) override;
  bool seek(uint32_t pos) override;
  uint32_t tell() const override;

 private:
  FILE* file_;
};

// A stream over the bytes [base, base + size) of a reader (a GIF inside the project file, or inside
// a memory image); the reader must outlive it and is never closed by it.
class VRangePicStream : public VPicStream {
 public:
  VRangePicStream(VPicReader* reader, uint32_t base, uint32_t size)
      : reader_(reader), base_(base), size_(size) {}
  uint32_t read(void* buf, uint32_t n) override;
  bool seek(uint32_t pos) override;
  uint32_t tell() const override { return pos_; }

 private:
  VPicReader* reader_;
  uint32_t base_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

// A stream over a memory image's bytes [base, base + size).
class VMemPicStream : public VPicStream {
 public:
  VMemPicStream(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint32_t read(void* buf, uint32_t n) override;
  bool seek(uint32_t pos) override;
  uint32_t tell() const override { return pos_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

// Names the file of an external picture record (the 44-byte record whose bytes 4-7 are "exfl"):
// writes the full path (NUL-terminated, at most cap bytes) and returns 1, or returns 0 for none
// (a disk number other than 1-3, or a name that leaves its disk root).
using VPicFileNamer = int (*)(const uint8_t* record, char* dst, size_t cap);

// The default namer until the project-file access provides its own: disk 1 "/disk/sd", 2
// "/disk/usb1", 3 "/disk/usb2" (through the board's paths), the name joined inside that root.
int defaultPicFileName(const uint8_t* record, char* dst, size_t cap);

// What the picture reader needs of the project. Set by the project loader before any picture is
// read (main thread).
struct VPictureEnv {
  VPicReader* project = nullptr;  // the project file (pfile)
  int projectDepth = 16;          // first word of the settings block: the project's picture depth
  VPicFileNamer fileName = defaultPicFileName;
};
VPictureEnv& pictureEnv();

// The external-file record (44 bytes) that stands where embedded picture or sound data begins.
inline constexpr uint32_t kExFileInfSize = 44;
// 1 when bytes 4-7 are "exfl".
int isExFileInf(const uint8_t* record);
