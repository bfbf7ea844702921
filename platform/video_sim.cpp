/*
 * Plays a Video4Linux 1 camera from a file of raw frames. video_open registers the descriptor with
 * its settings, video_map gives it shared memory for the frames, and video_ioctl answers the
 * driver requests. A capture copies the next file frame into that memory at once, so the later
 * sync request only checks and clears the frame's pending bit. Memory must therefore be mapped
 * before a capture, and a capture must come before its sync. One mutex guards the camera and
 * mapping tables; the helpers that use them expect the caller to hold it.
 */
#include "platform/video_sim.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/board.h"
#include "platform/v4l1.h"

namespace board::sim {
namespace {

struct Mapping {
  uint8_t* base = nullptr;
  size_t length = 0;
};

// State of one open descriptor. The device and inode numbers tell whether the descriptor still
// refers to the file it was opened on.
struct Camera {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string node;  // "/dev/video0"
  CameraConf conf;
  video_picture picture{};
  uint8_t* map = nullptr;  // the frame memory while mapped
  size_t map_length = 0;
  uint64_t next_frame = 0;  // of the file, counted in a loop
  uint32_t pending = 0;     // bit f: frame f captured, not yet waited for
};

std::mutex& video_mutex() {
  static std::mutex m;
  return m;
}
std::map<int, Camera>& cameras() {
  static std::map<int, Camera> c;
  return c;
}
// Kept apart from the cameras because a mapping outlives its descriptor: memory can still be
// unmapped after video_close.
std::map<uint8_t*, size_t>& mappings() {
  static std::map<uint8_t*, size_t> m;
  return m;
}

// An entry whose descriptor was closed elsewhere, and perhaps reused for another file, fails the
// identity check and is dropped. The pointer returned is valid only while the mutex is held.
Camera* find_camera(int fd) {
  auto it = cameras().find(fd);
  if (it == cameras().end()) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
    cameras().erase(it);
    return nullptr;
  }
  return &it->second;
}

// Limits the configured count to 0 to 32, the room in the offsets table and in the pending bits:
// 40 counts as 32, and -1 as 0.
int mapped_frames(const CameraConf& s) {
  return s.frames < 1 ? 0 : (s.frames > VIDEO_MAX_FRAME ? VIDEO_MAX_FRAME : s.frames);
}
size_t frame_bytes(const Camera& c) {
  // For example, 640 x 480 at 2 bytes per pixel is 614400 bytes. The result changes with the
  // current palette and is 0 for an unknown one.
  return size_t(c.conf.width) * size_t(c.conf.height) * palette_pixel_bytes(c.picture.palette);
}
size_t memory_bytes(const Camera& c) { return frame_bytes(c) * size_t(mapped_frames(c.conf)); }

bool accepts(const CameraConf& s, int palette) {
  for (int p : s.palettes)
    if (p == palette) return true;
  return false;
}

int refuse(int e) {
  errno = e;
  return -1;
}

void record(const Camera& c, const std::string& what) { log_line("ioctl.log", c.node + " " + what); }

// Copies the camera file's next frame into frame f of the mapped memory.
int capture(int fd, Camera& c, const video_mmap& m) {
  const size_t bytes = frame_bytes(c);
  // The palette may have changed since the memory was mapped, so the frame's end is checked
  // against the mapped length: frame 1 of 614400 bytes needs 1228800.
  if (c.map == nullptr || m.frame >= unsigned(mapped_frames(c.conf)) || m.width != c.conf.width ||
      m.height != c.conf.height || m.format != c.picture.palette || bytes == 0 ||
      (size_t(m.frame) + 1) * bytes > c.map_length)
    return refuse(EINVAL);
  struct stat st {};
  // Requiring at least one whole frame also keeps in_file above zero for the modulo below.
  if (::fstat(fd, &st) != 0 || size_t(st.st_size) < bytes) return refuse(EIO);
  const uint64_t in_file = uint64_t(st.st_size) / bytes;
  // The file plays in a loop: with 3 frames in it, the fourth capture has next_frame 3 and reads
  // from offset 0 again. A failed read neither advances the counter nor sets a pending bit.
  const off_t at = off_t((c.next_frame % in_file) * bytes);
  if (::pread(fd, c.map + size_t(m.frame) * bytes, bytes, at) != ssize_t(bytes)) return refuse(EIO);
  ++c.next_frame;
  c.pending |= 1u << m.frame;
  record(c, "capture " + std::to_string(m.frame));
  return 0;
}

}  // namespace

bool is_video_path(std::string_view p) { return p == "/dev/video0" || p == "/dev/video1"; }

CameraConf camera_conf(std::string_view abs_path) {
  CameraConf s;
  // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path becomes the
  // key.
  const std::string key(abs_path.substr(abs_path.rfind('/') + 1));
  const auto line = setting(key);
  if (!line) return s;
  std::istringstream in(*line);
  std::string part;
  bool first = true;
  // The first part is the size and the rest are key=value pairs, as in
  // "640x480,frames=2,palettes=3:8". An unusable size leaves the defaults, unknown keys are
  // ignored, and a palettes entry replaces the default list.
  while (std::getline(in, part, ',')) {
    if (first) {
      first = false;
      int w = 0, h = 0;
      if (std::sscanf(part.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        s.width = w;
        s.height = h;
      }
      continue;
    }
    const auto eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = part.substr(0, eq), v = part.substr(eq + 1);
    if (k == "frames") {
      s.frames = std::atoi(v.c_str());
    } else if (k == "fail") {
      s.fail = v;
    } else if (k == "palettes") {
      s.palettes.clear();
      std::istringstream list(v);
      for (std::string p; std::getline(list, p, ':');) s.palettes.push_back(std::atoi(p.c_str()));
    }
  }
  return s;
}

// 0 marks an unknown palette, which video_ioctl and capture use to refuse it.
size_t palette_pixel_bytes(int palette) {
  switch (palette) {
    case VIDEO_PALETTE_GREY:
    case VIDEO_PALETTE_HI240:
      return 1;
    case VIDEO_PALETTE_RGB565:
    case VIDEO_PALETTE_RGB555:
    case VIDEO_PALETTE_YUV422:
    case VIDEO_PALETTE_YUYV:
    case VIDEO_PALETTE_UYVY:
      return 2;
    case VIDEO_PALETTE_RGB24:
      return 3;
    case VIDEO_PALETTE_RGB32:
      return 4;
    default:
      return 0;
  }
}

bool write_test_frames(const std::string& file, int width, int height, int frames) {
  if (width <= 0 || height <= 0 || frames <= 0) return false;
  static constexpr uint16_t kBars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> row(size_t(width) * 2);
  // At least one pixel, so that widths below 8 do not divide by zero; a width of 640 gives bars of
  // 80.
  const int bar = width / 8 > 0 ? width / 8 : 1;
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Adding f moves the pattern by one bar per frame, so consecutive frames differ.
        uint16_t px = kBars[((x / bar) + f) % 8];
        if (x == f % width) px = 0xFFFF;  // the frame number, as a bright column
        // Pixels are stored low byte first, whatever the host's byte order.
        row[size_t(x) * 2] = uint8_t(px);
        row[size_t(x) * 2 + 1] = uint8_t(px >> 8);
      }
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
  }
  return bool(out);
}

int video_open(std::string_view abs_path) {
  const std::string p = path(abs_path);
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  Camera c;
  c.dev = st.st_dev;
  c.ino = st.st_ino;
  c.node = std::string(abs_path);
  c.conf = camera_conf(abs_path);
  c.picture = video_picture{
      32768, 32768, 32768, 32768, 32768, 16, uint16_t(c.conf.palettes.empty() ? 0 : c.conf.palettes.front())};
  record(c, "open");
  std::lock_guard lock(video_mutex());
  // Assignment replaces a stale entry that may still stand under a reused descriptor number.
  cameras()[fd] = c;
  return fd;
}

bool video_owns(int fd) {
  std::lock_guard lock(video_mutex());
  return find_camera(fd) != nullptr;
}

int video_ioctl(int fd, unsigned long request, void* arg, bool* handled) {
  std::lock_guard lock(video_mutex());
  Camera* c = find_camera(fd);
  *handled = c != nullptr;
  // The 0 returned here means nothing; the caller has to look at handled first.
  if (c == nullptr) return 0;
  if (arg == nullptr) return refuse(EFAULT);
  const std::string& fail = c->conf.fail;
  switch (request) {
    case VIDIOCGCAP: {
      if (fail == "cap") return refuse(EIO);
      video_capability cap{};
      std::snprintf(cap.name, sizeof cap.name, "simulated camera");
      cap.type = VID_TYPE_CAPTURE;
      cap.channels = 1;
      cap.maxwidth = cap.minwidth = c->conf.width;
      cap.maxheight = cap.minheight = c->conf.height;
      std::memcpy(arg, &cap, sizeof cap);
      return 0;
    }
    case VIDIOCGPICT:
      if (fail == "pict") return refuse(EIO);
      std::memcpy(arg, &c->picture, sizeof c->picture);
      return 0;
    case VIDIOCSPICT: {
      video_picture want{};
      std::memcpy(&want, arg, sizeof want);
      // A refused palette leaves the current picture settings untouched.
      if (fail == "spict" || !accepts(c->conf, want.palette) || palette_pixel_bytes(want.palette) == 0)
        return refuse(EINVAL);
      c->picture = want;
      return 0;
    }
    case VIDIOCGMBUF: {
      if (fail == "mbuf") return refuse(EIO);
      video_mbuf mb{};
      mb.frames = c->conf.frames;
      mb.size = int(memory_bytes(*c));
      for (int i = 0; i < mapped_frames(c->conf); ++i) mb.offsets[i] = int(size_t(i) * frame_bytes(*c));
      std::memcpy(arg, &mb, sizeof mb);
      return 0;
    }
    case VIDIOCMCAPTURE: {
      if (fail == "capture") return refuse(EIO);
      video_mmap m{};
      std::memcpy(&m, arg, sizeof m);
      return capture(fd, *c, m);
    }
    case VIDIOCSYNC: {
      int f = 0;
      std::memcpy(&f, arg, sizeof f);
      // The range is checked before the shift, which would be undefined for a negative f or one of
      // 32 and above. Each capture satisfies one sync; a second without a new capture is refused.
      if (fail == "sync" || f < 0 || f >= VIDEO_MAX_FRAME || (c->pending & (1u << f)) == 0)
        return refuse(EINVAL);
      c->pending &= ~(1u << f);
      return 0;
    }
    default:
      return refuse(EINVAL);
  }
}

void* video_map(int fd, size_t length, int prot, int flags, off_t offset) {
  std::lock_guard lock(video_mutex());
  Camera* c = find_camera(fd);
  // A camera has one mapping at a time, no larger than its frames need in the current palette.
  if (c == nullptr || c->conf.fail == "map" || offset != 0 || length == 0 || length > memory_bytes(*c) ||
      c->map != nullptr) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // Anonymous memory stands in for the driver's. capture writes into it through pread, so without
  // write permission in prot captures end in EIO.
  void* m = ::mmap(nullptr, length, prot, (flags & ~MAP_PRIVATE) | MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return m;
  c->map = static_cast<uint8_t*>(m);
  c->map_length = length;
  mappings()[c->map] = length;
  return m;
}

bool video_unmap(void* addr, size_t length, int* rc) {
  std::lock_guard lock(video_mutex());
  auto it = mappings().find(static_cast<uint8_t*>(addr));
  if (it == mappings().end()) return false;
  // Clearing the pointer keeps capture from writing into released memory and lets the camera be
  // mapped again.
  for (auto& [fd, c] : cameras())
    if (c.map == it->first) c.map = nullptr;
  mappings().erase(it);
  *rc = ::munmap(addr, length);
  return true;
}

int video_close(int fd) {
  std::string node;
  {
    // The entry goes before the descriptor is closed; otherwise another thread could be given the
    // same number by video_open and lose its new entry here.
    std::lock_guard lock(video_mutex());
    auto it = cameras().find(fd);
    if (it != cameras().end()) {
      node = it->second.node;
      cameras().erase(it);
    }
  }
  if (!node.empty()) log_line("ioctl.log", node + " close");
  return ::close(fd);
}

}  // namespace board::sim
