// Raw records at chosen file offsets of a project file: for readers that follow a segment pointer
// wherever a record puts it, and for files that end inside a record or a segment. The records are
// placed behind the laid-out chain of a Project, the gaps filled with zeros.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

struct RawRecord {
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

// The size of the file that `project` builds: the first offset free for raw records.
std::optional<uint32_t> chainEnd(const Project& project);

// The project's file with each record at its offset. nullopt when a record starts inside the chain,
// overlaps another record or would pass 2 GiB, or the project does not lay out. The checksum rule
// of Project::build holds over the whole file.
std::optional<std::vector<uint8_t>> buildWithRecords(const Project& project, std::vector<RawRecord> records);
bool writeWithRecords(const Project& project, const std::vector<RawRecord>& records, const std::string& path,
                      std::string* error = nullptr);

// Signed 32-bit words, little-endian, back to back (a record of segment pointers).
std::vector<uint8_t> leWords(std::initializer_list<int32_t> words);

// Reads the chain of a built file: the format version (start area word 2), the segment table
// (word 5), the global data directory (segment table word 0), the settings block (directory
// word 4) and the window offset table (segment table word 2). nullopt when an offset points
// outside the file.
struct ChainOffsets {
  int32_t formatVersion = 0;
  uint32_t segTable = 0;
  uint32_t globalDir = 0;
  uint32_t settings = 0;
  uint32_t winTable = 0;
};
std::optional<ChainOffsets> readChain(std::span<const uint8_t> file);

// The components of window `number` of a built file, as its record lists them: the type code, the
// record offset and the rectangle that begins the record (window coordinates, edges inside).
// nullopt when the window has no record or an offset points outside the file.
struct FileComponent {
  int32_t typeCode = 0;
  uint32_t offset = 0;
  int16_t left = 0, top = 0, right = -1, bottom = -1;
};
std::optional<std::vector<FileComponent>> readWindowComponents(std::span<const uint8_t> file, int number);

}  // namespace project_builder
