/*
 * Decodes a JPEG file into one block of RGB bytes and writes such a block out as a JPEG, each in a
 * single pass through libjpeg. Both calls keep the same order: install the error manager, arm
 * setjmp, create the library object, attach the file, then start, run through the rows and finish.
 * A fatal library error after setjmp comes back by longjmp to the setjmp branch, which gives back
 * what the call holds by then. The calls share no state with each other.
 */
#include "gui/graphics/VJpegFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>

#include "gui/base/VMemCtrl.h"

// Kept free of C++ objects with destructors: longjmp passes over these frames.

namespace {

// pub has to stay the first member: the library only knows a jpeg_error_mgr pointer, and
// my_error_exit casts that back to the whole struct to reach jump.
struct VJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

}  // namespace

void my_error_exit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  VJpegError* err = reinterpret_cast<VJpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

uint8_t* read_JPEG_file(const char* name, int* width, int* height) {
  if (name == nullptr) return nullptr;
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "can't open %s\n", name);
    return nullptr;
  }
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  VJpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = my_error_exit;
  // Volatile because it changes between setjmp and longjmp; an ordinary local could read as stale
  // in the error branch, and the pixels would leak.
  uint8_t* volatile buffer = nullptr;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (buffer != nullptr) VFreeSysHeap2(buffer);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // Colour and greyscale files both come out as three bytes a pixel; a file the library cannot
  // turn into RGB (CMYK) ends at the error exit.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const uint64_t rowSize =
      static_cast<uint64_t>(cinfo.output_width) * static_cast<uint64_t>(cinfo.output_components);
  // Kept in 64 bits for the limit check below: 65500 x 21900 pixels need 4,303,350,000 bytes,
  // which 32 bits would wrap to 8,382,704 and let through.
  const uint64_t total = rowSize * cinfo.output_height;
  uint8_t* buf = nullptr;
  if (cinfo.output_components == 3 && total > 0 && total <= kMaxJpegBytes)
    buf = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(total)));
  if (buf == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return nullptr;
  }
  buffer = buf;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = buf + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(rowSize);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (width != nullptr) *width = static_cast<int>(cinfo.output_width);
  if (height != nullptr) *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return buf;
}

int write_JPEG_file(const char* name, int quality, const uint8_t* rgb, int width, int height) {
  if (name == nullptr || rgb == nullptr || width < 1 || height < 1) return 0;
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  VJpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = my_error_exit;
  FILE* volatile out = nullptr;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    if (out != nullptr) std::fclose(out);
    return 0;
  }
  jpeg_create_compress(&cinfo);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "can't open %s\n", name);
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  out = file;
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // A write that failed (a full disk) shows in the stream's error flag or in the close.
  const bool ok = std::ferror(file) == 0;
  // Cleared before fclose, so that a jump from here on could not close the same stream twice.
  out = nullptr;
  const bool closed = std::fclose(file) == 0;
  jpeg_destroy_compress(&cinfo);
  return ok && closed ? 1 : 0;
}
