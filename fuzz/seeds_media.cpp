// Seeds of the disk and camera targets: MP3 streams of the frames the sound tests build (each a
// valid Layer III header followed by silence), folder trees of a USB disk in the folders target's
// entries, and cameras of the board's test pattern.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "fuzz/store_heads.h"
#include "platform/video_sim.h"
#include "tests/support/sound_streams.h"

namespace fuzz::seeds {

namespace {

void mp3Seeds() {
  using namespace sound_test;
  struct Stream {
    const char* name;
    uint8_t device;  // the target's device answers: 0 44.1 kHz, 1 48 kHz, 2 8 kHz mono
    std::vector<uint8_t> frames;
  };
  std::vector<uint8_t> mixed = silentFrames(kStereo32, 2);
  appendFrames(mixed, kStereo32Padded, 2);
  appendFrames(mixed, kMono128, 2);
  std::vector<uint8_t> cut = silentFrames(kStereo128, 3);
  cut.resize(cut.size() - 100);
  // A stream that starts behind some bytes that are no frame.
  std::vector<uint8_t> junk = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4};
  appendFrames(junk, kStereo128, 2);
  const Stream streams[] = {{"stereo_44k", 0, silentFrames(kStereo128, 4)},
                            {"mono_resampled_48k", 1, silentFrames(kMono128, 4)},
                            {"stereo_to_mono_8k", 2, silentFrames(kStereo128, 3)},
                            {"mixed_rates", 3, mixed},
                            {"cut_frame", 0, cut},
                            {"junk_in_front", 4, junk}};
  for (const Stream& s : streams) put("mp3", s.name, cat({Bytes{s.device}, s.frames}));
}

// The folders target's entries.
struct Tree {
  Bytes bytes;
  void entry(uint8_t op, const std::string& name, const Bytes& content = {}) {
    bytes.push_back(op);
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), content.begin(), content.end());
  }
  void file(const std::string& name, const Bytes& content = {}) {
    entry(static_cast<uint8_t>(content.size() << 2), name, content);
  }
  void folder(const std::string& name) { entry(1, name); }
  void up() { bytes.push_back(2); }
  void link(const std::string& name, int target) { entry(static_cast<uint8_t>(3 | target << 2), name); }
};

void folderSeeds() {
  Tree browser;
  browser.folder("projects");
  browser.file("line1.pkg");
  browser.file("line2.PKG");
  browser.file("notes.txt");
  browser.up();
  browser.folder("recipes");
  browser.file("oven.rcp");
  browser.file("20240101.csv");
  browser.file("20240102.csv");
  browser.up();
  browser.folder("historystore");
  uint8_t head[VFileStoreHead::kSize];
  VFileStoreHead h = holdHead(".trd");
  h.stamp = 0x01020304;
  h.medium = 2;
  h.owner = 0;
  h.encode(head);
  browser.file("h0003.trd", Bytes(head, head + sizeof head));
  browser.file("h0007.evt");
  put("folders", "browser", browser.bytes);

  // Names as long as a file system takes, nested until the panel's path cannot hold them.
  Tree deep;
  for (int i = 0; i < 12; ++i) deep.folder(std::string(40 + i * 20, static_cast<char>('a' + i)));
  deep.file(std::string(255, 'z') + "");
  put("folders", "deep_long_names", deep.bytes);

  // Bytes of another code page, spaces, controls and names with dots.
  Tree odd;
  odd.folder("\xC4\xE3\xBA\xC3 folder");
  odd.file("\x01\x7F\xFF.rcp");
  odd.folder(" .. ");
  odd.up();
  odd.folder("...");
  odd.file(".pkg");
  odd.up();
  odd.up();
  odd.folder("tab\there");
  put("folders", "odd_bytes", odd.bytes);

  // Links to the folder itself, to its parent and to a sibling: a tree without end.
  Tree links;
  links.folder("a");
  links.folder("b");
  links.link("self", 0);
  links.link("parent", 1);
  links.up();
  links.link("to_b", 2);
  links.link("nowhere", 3);
  put("folders", "links", links.bytes);
}

// The camera target's header (frame count, palettes, frame size, area and depth, failing request)
// and the board's test pattern as the camera's file.
void cameraSeeds() {
  struct Camera {
    const char* name;
    uint8_t header[5];
    int width, height, frames;
  };
  const Camera cameras[] = {{"two_frames", {2, 0, 0, 0, 0}, 320, 240, 2},
                            {"three_frames_small_area", {3, 0, 0, 1, 0}, 320, 240, 3},
                            {"one_frame_grey_panel", {1, 0, 0, 4, 0}, 320, 240, 1},
                            {"stretched", {2, 0, 0, 2, 0}, 320, 240, 2},
                            {"another_size", {2, 0, 1, 0, 0}, 160, 120, 2},
                            {"short_file", {2, 0, 0, 0, 0}, 320, 100, 1},
                            {"capture_fails", {2, 0, 0, 0, 3}, 320, 240, 2}};
  // The pattern's writer takes a file: one of this process's own.
  const std::string tmp =
      (std::filesystem::temp_directory_path() / ("panel-seed-camera-" + std::to_string(::getpid()))).string();
  for (const Camera& c : cameras) {
    if (!board::sim::write_test_frames(tmp, c.width, c.height, c.frames)) continue;
    std::ifstream in(tmp, std::ios::binary);
    const Bytes frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes h(c.header, c.header + 5);
    h.resize(8, 0);
    put("camera_frames", c.name, cat({h, frames}));
  }
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
}

}  // namespace

void mediaSeeds() {
  mp3Seeds();
  folderSeeds();
  cameraSeeds();
}

}  // namespace fuzz::seeds
