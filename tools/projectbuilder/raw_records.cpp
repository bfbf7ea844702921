/*
 * Appends raw records behind a laid-out project and reads built files back by following their
 * offsets. Writing goes through buildWithRecords, which lays out the chain, adds the records in
 * offset order and stamps the checksum over the result. Reading starts at readChain, whose offsets
 * readWindowComponents uses to find one window's record and its component list. Offsets are
 * fetched through wordAt, so a file that ends too early yields nullopt there.
 */
#include "tools/projectbuilder/raw_records.h"

#include <algorithm>
#include <limits>

#include "shared/byteio.h"
#include "tools/projectbuilder/windows.h"

namespace project_builder {

namespace {

// Keeps file offsets within a signed 32-bit word, the form leWords writes.
constexpr uint64_t kMaxFile = std::numeric_limits<int32_t>::max();
constexpr size_t kStartArea = 24;
constexpr size_t kSegTableWord = 20;
constexpr size_t kSettingsWord = 16;
constexpr size_t kSettingsSize = settings::kSize;

// The position is 64-bit so that adding to a 32-bit offset near its top cannot wrap. In a 24-byte
// file a word can be read at 20 but not at 21.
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
  // Takes the layout's bytes rather than project.build(), as the checksum has to wait until the
  // records are in.
  auto file = project.layout().build();
  if (!file || file->size() < kStartArea) return std::nullopt;
  std::sort(records.begin(), records.end(),
            [](const RawRecord& a, const RawRecord& b) { return a.offset < b.offset; });
  for (const RawRecord& r : records) {
    const uint64_t end = uint64_t{r.offset} + r.bytes.size();
    // In sorted order, one comparison with the current end catches overlap with both the chain and
    // earlier records. With the end at 108, a record at 104 fails, and one at 112 gets four zero
    // bytes before it.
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
  // The whole 512-byte block has to fit, so a caller can read its settings without a further
  // length check.
  if (!settingsAt || uint64_t{*settingsAt} + kSettingsSize > file.size()) return std::nullopt;
  c.settings = *settingsAt;
  auto winTable = wordAt(file, uint64_t{c.segTable} + 8);
  if (!winTable) return std::nullopt;
  c.winTable = *winTable;
  return c;
}

std::optional<std::vector<FileComponent>> readWindowComponents(std::span<const uint8_t> file, int number) {
  constexpr size_t kCountAt = kWinHeadSize - 2, kEntrySize = 8;
  const auto chain = readChain(file);
  if (!chain || number < 0) return std::nullopt;
  // The slot of window 3 lies 12 bytes into the table; a zero in it means no record.
  const auto win = wordAt(file, uint64_t{chain->winTable} + 4u * static_cast<uint64_t>(number));
  if (!win || *win == 0 || uint64_t{*win} + kWinHeadSize > file.size()) return std::nullopt;
  // The count is the last two bytes of the window head, with the 8-byte entries right behind it. A
  // negative count gives an empty list.
  const int16_t count = byteio::get_i16le(file.data() + *win + kCountAt);
  std::vector<FileComponent> out;
  for (int i = 0; i < count; ++i) {
    const uint64_t entry = uint64_t{*win} + kWinHeadSize + kEntrySize * static_cast<uint64_t>(i);
    const auto code = wordAt(file, entry), at = wordAt(file, entry + 4);
    // The eight bytes are the four 16-bit edges read below; one entry out of range drops the whole
    // list.
    if (!code || !at || uint64_t{*at} + 8 > file.size()) return std::nullopt;
    const uint8_t* r = file.data() + *at;
    out.push_back({static_cast<int32_t>(*code), *at, byteio::get_i16le(r), byteio::get_i16le(r + 2),
                   byteio::get_i16le(r + 4), byteio::get_i16le(r + 6)});
  }
  return out;
}

}  // namespace project_builder
