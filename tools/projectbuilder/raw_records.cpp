#include "tools/projectbuilder/raw_records.h"

#include <algorithm>
#include <limits>

#include "shared/byteio.h"

namespace project_builder {

namespace {

constexpr uint64_t kMaxFile = std::numeric_limits<int32_t>::max();
constexpr size_t kStartArea = 24;
constexpr size_t kSegTableWord = 20;
constexpr size_t kSettingsWord = 16;
constexpr size_t kSettingsSize = settings::kSize;

std::optional<uint32_t> wordAt(std::span<const uint8_t> file, uint64_t at) {
  if (at + 4 > file.size()) return std::nullopt;
  return byteio::get_u32le(file.data() + at);
}

}  // namespace

std::optional<uint32_t> chainEnd(const Project& project) {
  auto file = project.build();
  if (!file) return std::nullopt;
  return static_cast<uint32_t>(file->size());
}

std::optional<std::vector<uint8_t>> buildWithRecords(const Project& project, std::vector<RawRecord> records) {
  auto file = project.layout().build();
  if (!file || file->size() < kStartArea) return std::nullopt;
  std::sort(records.begin(), records.end(),
            [](const RawRecord& a, const RawRecord& b) { return a.offset < b.offset; });
  for (const RawRecord& r : records) {
    const uint64_t end = uint64_t{r.offset} + r.bytes.size();
    if (r.offset < file->size() || end > kMaxFile) return std::nullopt;
    file->resize(r.offset, 0);
    file->insert(file->end(), r.bytes.begin(), r.bytes.end());
  }
  stampChecksum(project, *file);
  return file;
}

bool writeWithRecords(const Project& project, const std::vector<RawRecord>& records, const std::string& path,
                      std::string* error) {
  auto file = buildWithRecords(project, records);
  if (!file) {
    if (error) *error = "records overlap the project or each other";
    return false;
  }
  return writeProjectBytes(*file, path, error);
}

std::vector<uint8_t> leWords(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t at = 0;
  for (int32_t w : words) {
    byteio::put_i32le(out.data() + at, w);
    at += 4;
  }
  return out;
}

std::optional<ChainOffsets> readChain(std::span<const uint8_t> file) {
  ChainOffsets c;
  auto version = wordAt(file, 8);
  auto seg = wordAt(file, kSegTableWord);
  if (!version || !seg) return std::nullopt;
  c.formatVersion = static_cast<int32_t>(*version);
  c.segTable = *seg;
  auto glob = wordAt(file, c.segTable);
  if (!glob) return std::nullopt;
  c.globalDir = *glob;
  auto settingsAt = wordAt(file, uint64_t{c.globalDir} + kSettingsWord);
  if (!settingsAt || uint64_t{*settingsAt} + kSettingsSize > file.size()) return std::nullopt;
  c.settings = *settingsAt;
  auto winTable = wordAt(file, uint64_t{c.segTable} + 8);
  if (!winTable) return std::nullopt;
  c.winTable = *winTable;
  return c;
}

}  // namespace project_builder
