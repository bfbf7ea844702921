/*
 * Makes audio entries that refer to a file on a disk, and reads back the audio map of a built file
 * by following offsets from the segment table to the map directory to the map. Each step is
 * bounds-checked, and a failed one ends the read with nullopt.
 */
#include "tools/projectbuilder/sounds.h"

#include "shared/byteio.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/raw_records.h"

namespace project_builder {

namespace {

// The offset is 64-bit so that adding to a 32-bit value read from the file cannot wrap past the
// check.
std::optional<uint32_t> wordAt(std::span<const uint8_t> file, uint64_t at) {
  if (at + 4 > file.size()) return std::nullopt;
  return byteio::get_u32le(file.data() + at);
}

}  // namespace

AudioEntry externalSound(uint32_t disk, const std::string& name) {
  // The record is the pictures' external record: the run time reads both alike.
  AudioEntry e;
  e.data = encodeExternalPicture(disk, name);
  return e;
}

std::optional<std::vector<AudioMapRow>> readAudioMap(std::span<const uint8_t> file) {
  const auto chain = readChain(file);
  if (!chain) return std::nullopt;
  const auto mapDir = wordAt(file, uint64_t{chain->segTable} + 16);
  if (!mapDir) return std::nullopt;
  const auto map = wordAt(file, uint64_t{*mapDir} + 16);
  if (!map) return std::nullopt;
  const auto count = wordAt(file, *map);
  // The whole table is checked before the loop, in 64 bits, so a huge count fails here. A count of
  // 0 passes and gives an empty vector, not nullopt.
  if (!count || uint64_t{*map} + 4 + uint64_t{*count} * kAudioEntrySize > file.size()) return std::nullopt;
  std::vector<AudioMapRow> rows;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint8_t* e = file.data() + *map + 4 + uint64_t{i} * kAudioEntrySize;
    rows.push_back({byteio::get_u32le(e), byteio::get_u32le(e + 4)});
  }
  return rows;
}

}  // namespace project_builder
