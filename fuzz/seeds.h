// The seed writers of fuzz_make_seeds, one function per group of targets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace fuzz::seeds {

using Bytes = std::vector<uint8_t>;

// Writes <folder>/<target>/<name>.
void put(const std::string& target, const std::string& name, std::span<const uint8_t> bytes);
// The parts one after another.
Bytes cat(std::initializer_list<std::span<const uint8_t>> parts);
inline Bytes le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

void pictures();      // readbgdata, bmp, gif, jpeg, lzw
void regpack();       // regpack_request, regpack_answer, panel_frame
void pclinkSeeds();   // pclink_receivers, fifomsg
void projectSeeds();  // project_file, chart_records
void fileSeeds();     // idmap, csv, account, recipe, ttf
void servoSeeds();    // package, host_request
void storeSeeds();    // hold_files, sram_images
void mediaSeeds();    // mp3, folders, camera_frames

}  // namespace fuzz::seeds
