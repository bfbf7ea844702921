// The project's sounds: audio-map entries that name a file on a disk instead of holding the MP3
// data, and a reader of a built file's audio map (where each sound's data was laid).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/projectbuilder/global_tables.h"

namespace project_builder {

// A sound whose data is the 44-byte "exfl" record: the disk number (1 SD card, 2 USB disk 1, 3 USB
// disk 2; written as given, so that others can be tried) and the file name relative to the disk
// root (at most 31 characters; cut).
AudioEntry externalSound(uint32_t disk, const std::string& name);

// One entry of a built file's audio map.
struct AudioMapRow {
  uint32_t length = 0;
  uint32_t offset = 0;
};
// The audio map of a built file (segment table word 4, the map directory's word 4); nullopt when an
// offset or the table points outside the file.
std::optional<std::vector<AudioMapRow>> readAudioMap(std::span<const uint8_t> file);

}  // namespace project_builder
