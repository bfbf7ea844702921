/*
 * Answers the two frame-buffer information requests from the configured geometry and keeps the
 * backing file long enough to be mapped. The geometry is worked out anew on each call, so reloaded
 * settings apply from the next request. Both init_fb_file and the fixed-information request size
 * the file as page offset plus frame.
 */
#include "platform/fb_sim.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board.h"

namespace board::sim {
namespace {

// Only lengthens the file, so a picture already in it survives repeated calls.
bool grow_to(int fd, uint64_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (uint64_t(st.st_size) >= size) return true;
  return ::ftruncate(fd, off_t(size)) == 0;
}

void fill_var(const FbGeometry& g, fb_var_screeninfo* v) {
  std::memset(v, 0, sizeof *v);
  v->xres = v->xres_virtual = g.width;
  v->yres = v->yres_virtual = g.height;
  v->bits_per_pixel = g.bits;
  v->height = v->width = uint32_t(-1);
  // Each triple is offset, length and msb_right. At 16 bits red has bits 11 to 15, green 5 to 10
  // and blue 0 to 4, so full red is 0xF800.
  if (g.bits == 16) {
    v->red = {11, 5, 0};
    v->green = {5, 6, 0};
    v->blue = {0, 5, 0};
  } else if (g.bits >= 24) {
    v->red = {16, 8, 0};
    v->green = {8, 8, 0};
    v->blue = {0, 8, 0};
    if (g.bits == 32) v->transp = {24, 8, 0};
  } else {
    v->red = v->green = v->blue = {0, g.bits, 0};
  }
}

void fill_fix(const FbGeometry& g, fb_fix_screeninfo* f) {
  std::memset(f, 0, sizeof *f);
  std::snprintf(f->id, sizeof f->id, "simfb");
  f->smem_start = g.start;
  f->smem_len = g.frame_bytes;
  f->type = FB_TYPE_PACKED_PIXELS;
  f->visual = g.bits >= 16 ? FB_VISUAL_TRUECOLOR : FB_VISUAL_PSEUDOCOLOR;
  f->line_length = g.line_length;
}

}  // namespace

std::optional<FbGeometry> fb_geometry() {
  std::string cfg = board::setting("fb").value_or("800x480x16");
  unsigned w = 0, h = 0, b = 0;
  char tail = 0;
  // The extra %c catches trailing text: "800x480x16x" converts four items and is refused.
  if (std::sscanf(cfg.c_str(), "%ux%ux%u%c", &w, &h, &b, &tail) != 3) return std::nullopt;
  // These limits keep the sizes within 32 bits: 8192 x 8192 at 32 bits is 268435456 bytes.
  if (w == 0 || h == 0 || w > 8192 || h > 8192) return std::nullopt;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return std::nullopt;
  FbGeometry g;
  g.width = w;
  g.height = h;
  g.bits = b;
  g.start = uint32_t(board::setting_int("fb_start", 0));
  g.page_offset = g.start % 4096u;
  // Rounds a row up to whole bytes: 10 pixels of 1 bit take 2. The default gives 1600 bytes a row
  // and 768000 a frame.
  g.line_length = (w * b + 7) / 8;
  g.frame_bytes = g.line_length * h;
  return g;
}

std::string fb_file_path() { return board::path("/dev/fb0"); }

bool init_fb_file() {
  auto g = fb_geometry();
  std::string p = fb_file_path();
  if (!g || p.empty()) return false;
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = grow_to(fd, uint64_t(g->page_offset) + g->frame_bytes);
  ::close(fd);
  return ok;
}

int fb_device_ioctl(int fd, unsigned long request, void* arg, bool* handled) {
  *handled = request == FBIOGET_VSCREENINFO || request == FBIOGET_FSCREENINFO;
  if (!*handled) return 0;
  auto g = fb_geometry();
  if (!g) {
    errno = EINVAL;
    return -1;
  }
  if (arg == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (request == FBIOGET_VSCREENINFO) {
    fill_var(*g, static_cast<fb_var_screeninfo*>(arg));
    return 0;
  }
  // Done before the length is answered, because the caller may map that length straight away.
  if (!grow_to(fd, uint64_t(g->page_offset) + g->frame_bytes)) {
    errno = EIO;
    return -1;
  }
  fill_fix(*g, static_cast<fb_fix_screeninfo*>(arg));
  return 0;
}

}  // namespace board::sim
