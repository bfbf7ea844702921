// Writers of the global tables behind the map directory (code, EMI and audio maps) and of the
// background-object directory with raw lists, installed on a Project through setTable(), and the
// setup-project list `idmap`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/projectbuilder/file_layout.h"
#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

// One code map entry: a glyph number and the character code it stands for.
struct CodeMapEntry {
  uint16_t from = 0;
  uint16_t to = 0;
};
// The first (Table::CodeMap1) or second (Table::CodeMap2) code map: count, then 4-byte entries.
void setCodeMap(Project& p, Table which, const std::vector<CodeMapEntry>& entries);

inline constexpr size_t kEmiRecordSize = 20;
// The EMI map: one 20-byte record per medium word (1 SD card, 2 USB disk 1, 3 USB disk 2); the 16
// bytes behind the word, which the run time does not read, are `fill`.
void setEmiMap(Project& p, const std::vector<int32_t>& media, uint8_t fill = 0);

inline constexpr size_t kAudioEntrySize = 16;
// One sound of the audio map: its bytes are written as a segment of their own, and the entry holds
// their length (unless `length` is given) and file offset.
struct AudioEntry {
  std::vector<uint8_t> data;
  std::optional<uint32_t> length;
  std::array<uint8_t, 8> spare{};
};
void setAudioMap(Project& p, const std::vector<AudioEntry>& entries);

// The background-object directory with its lists. A list is a count followed by the offsets of its
// records; each record is written as given. An absent list leaves its word 0.
using RawList = std::vector<std::vector<uint8_t>>;
struct BackgroundLists {
  int32_t word0 = 0;  // not read by the run time
  std::optional<RawList> plcCtrl;
  std::optional<RawList> events;
  int32_t eventPrintFormat = 0;  // behind the event list's offsets
  std::optional<RawList> alarms;
  std::optional<RawList> trends;
  std::optional<RawList> diagrams;
  int32_t word6 = 0;  // not read by the run time
  // Lists whose records come from writers of their own (records that link further records, as the
  // samplers' do); such a list takes the place of the raw one.
  using RecordWriter = std::function<Ref(FileLayout&)>;
  std::optional<std::vector<RecordWriter>> trendWriters;
  std::optional<std::vector<RecordWriter>> diagramWriters;
};
void setBackgroundLists(Project& p, const BackgroundLists& lists);

// One entry of `idmap`: "$" number "," name. The number is written as given (so "0012" or "7x"
// can be tried); an entry without a name has no ",".
struct IdmapEntry {
  std::string number;
  std::optional<std::string> name;
};
// The entries one to a line (CR LF), closed by "#" when `terminated`.
std::string idmapText(const std::vector<IdmapEntry>& entries, bool terminated = true);
bool writeIdmap(const std::string& path, const std::vector<IdmapEntry>& entries, bool terminated = true,
                std::string* error = nullptr);

}  // namespace project_builder
