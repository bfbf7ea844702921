#include "tools/projectbuilder/project_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "shared/byteio.h"

namespace project_builder {

namespace {

// Offsets of the chain's directories.
constexpr uint32_t kStartSegTable = 20;
constexpr uint32_t kStartChecksum = 16;
// Six 32-bit words; layout() writes exactly these, and the checksum's sum begins right behind
// them.
constexpr size_t kStartAreaSize = 24;
constexpr size_t kSegTableSize = 20;
constexpr size_t kGlobalDirSize = 20;
constexpr size_t kMapDirSize = 24;
// The window table is indexed by window number; a larger count is a description fault.
constexpr int32_t kMaxWindows = 65536;

Segment bytesSegment(std::span<const uint8_t> b) {
  Segment s;
  s.raw(b);
  return s;
}

}  // namespace

std::array<uint8_t, NetworkSegment::kSize> encode(const NetworkSegment& n) {
  std::array<uint8_t, NetworkSegment::kSize> b{};
  byteio::put_u32le(b.data() + 0, n.ip);
  byteio::put_u32le(b.data() + 4, n.gateway);
  byteio::put_u32le(b.data() + 8, n.mask);
  byteio::put_u16le(b.data() + 12, n.datahubPort);
  b[14] = n.serverId;
  b[15] = n.byte15;
  return b;
}

std::array<uint8_t, IpMapRow::kSize> encode(const IpMapRow& r) {
  std::array<uint8_t, IpMapRow::kSize> b{};
  b[0] = r.serverId;
  b[1] = r.byte1;
  byteio::put_u16le(b.data() + 2, r.port);
  byteio::put_u32le(b.data() + 4, r.ip);
  return b;
}

// The count goes in first and appendLink then grows the table by one offset per target, so two
// targets give 4 + 2 * 4 = 12 bytes and an empty list gives just the zero count.
Ref writeCountedOffsets(FileLayout& f, const std::vector<Ref>& targets) {
  Segment s;
  s.i32(static_cast<int32_t>(targets.size()));
  Ref table = f.add(std::move(s));
  for (const Ref& t : targets) f.appendLink(table, t);
  return table;
}

Ref writeOffsets(FileLayout& f, const std::vector<Ref>& targets) {
  Ref table = f.add(Segment{});
  for (const Ref& t : targets) f.appendLink(table, t);
  return table;
}

// The count is written as given and not compared with the length of records, so the caller must
// keep the two in step.
Ref writeCountedRecords(FileLayout& f, int32_t count, std::span<const uint8_t> records) {
  Segment s;
  s.i32(count);
  s.raw(records);
  return f.add(std::move(s));
}

// Everything else in the block stays zero until set; a caller that overwrites settingsBlock as a
// whole loses these two defaults.
Project::Project() {
  setSetting32(settings::kColorBits, 16);
  setSetting16(settings::kLanguages, 1);
}

// The offset is in bytes, not words: the constants in settings already carry the factor, as in 4 *
// 27 for the printer model.
void Project::setSetting32(size_t offset, int32_t value) {
  byteio::put_i32le(std::span<uint8_t>(settingsBlock), offset, value);
}

void Project::setSetting16(size_t offset, uint16_t value) {
  byteio::put_u16le(std::span<uint8_t>(settingsBlock), offset, value);
}

// A second call for the same table replaces the first writer, and an empty function brings the
// default table back, because layout() tests the slot before calling it.
void Project::setTable(Table table, TableWriter writer) {
  tables_[static_cast<size_t>(table)] = std::move(writer);
}

FileLayout Project::layout() const {
  FileLayout f;
  auto table = [&](Table t, const std::function<Ref()>& empty) {
    const TableWriter& w = tables_[static_cast<size_t>(t)];
    return w ? w(f) : empty();
  };
  auto emptyCounted = [&] { return writeCountedOffsets(f, {}); };

  Segment start;
  start.i32(unreadStartWords[0]);
  start.i32(unreadStartWords[1]);
  start.i32(formatVersion);
  start.i32(unreadStartWords[2]);
  start.i32(checksum.value_or(0));
  start.i32(0);
  const Ref startArea = f.add(std::move(start));
  Segment segTab;
  segTab.zeros(kSegTableSize);
  const Ref seg = f.add(std::move(segTab));
  f.link(startArea.plus(kStartSegTable), seg);

  // Global data directory and what it points to.
  Segment globDir;
  globDir.zeros(kGlobalDirSize);
  const Ref glob = f.add(std::move(globDir));
  f.link(seg.plus(0), glob);
  const auto net = encode(network);
  f.link(glob.plus(0), f.add(bytesSegment(net)));

  Segment portHead;
  portHead.i32(static_cast<int32_t>(ports.size()));
  const Ref portTable = f.add(std::move(portHead));
  for (const auto& rec : ports) f.appendLink(portTable, f.add(bytesSegment(rec)));
  f.link(glob.plus(4), portTable);

  f.link(glob.plus(8), table(Table::BackgroundDirectory, [&] {
           Segment s;
           s.zeros(4 * kBackgroundDirectoryWords);
           return f.add(std::move(s));
         }));
  f.link(glob.plus(12), f.add(bytesSegment(taskbar)));
  const Ref settingsRef = f.add(bytesSegment(settingsBlock));
  f.link(glob.plus(16), settingsRef);
  if (!users.empty()) {
    const size_t n = std::min(users.size(), settings::kMaxUsers);
    f.segment(settingsRef).setU32(settings::kUserCount, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i)
      f.link(settingsRef.plus(static_cast<uint32_t>(settings::kUserOffsets + 4 * i)),
             f.add(bytesSegment(users[i].encode())));
  }
  if (operLog) {
    f.link(settingsRef.plus(settings::kOperLogRecord), writeCsvSettings(f, *operLog));
    f.segment(settingsRef).setI32(settings::kOperLogDisk, operLogDisk);
  }
  if (eventCsv) f.link(settingsRef.plus(settings::kEvtCsvRecord), writeCsvSettings(f, *eventCsv));

  f.link(seg.plus(4), table(Table::FontLibrary, emptyCounted));
  f.link(seg.plus(8), table(Table::WindowTable, [&] {
           int32_t n = byteio::get_i32le(settingsBlock.data() + settings::kWinCount);
           n = std::clamp(n, int32_t{0}, kMaxWindows);
           return writeOffsets(f, std::vector<Ref>(static_cast<size_t>(n)));
         }));

  Segment macroDir;
  const Ref macros = f.add(std::move(macroDir));
  f.appendLink(macros, table(Table::MacroTable, emptyCounted));
  f.link(seg.plus(12), macros);

  // Map directory: every map gets a table, empty when not described, as the readers take the
  // optional ones whenever the format version says they exist.
  Segment mapDirSeg;
  mapDirSeg.zeros(kMapDirSize);
  const Ref mapDir = f.add(std::move(mapDirSeg));
  f.link(seg.plus(16), mapDir);
  std::vector<uint8_t> rows;
  for (const IpMapRow& r : ipMap) {
    auto b = encode(r);
    rows.insert(rows.end(), b.begin(), b.end());
  }
  f.link(mapDir.plus(0), writeCountedRecords(f, static_cast<int32_t>(ipMap.size()), rows));
  f.link(mapDir.plus(8), table(Table::CodeMap1, emptyCounted));
  f.link(mapDir.plus(12), table(Table::EmiMap, emptyCounted));
  f.link(mapDir.plus(16), table(Table::AudioMap, emptyCounted));
  f.link(mapDir.plus(20), table(Table::CodeMap2, emptyCounted));
  return f;
}

Ref writeCsvSettings(FileLayout& f, const CsvSettingsRecord& r) { return f.add(bytesSegment(r.encode())); }

// Call it after the last change to the bytes, since a later edit makes the sum stale. A checksum
// set in the project, even 0, is left alone.
void stampChecksum(const Project& project, std::vector<uint8_t>& file) {
  if (project.checksum || file.size() < kStartAreaSize) return;
  uint32_t sum = 0;
  // Adds single bytes, not words, and wraps modulo 2^32: bytes FF and 02 behind the start area
  // give 257. The start area is left out, so the stamp does not enter its own sum.
  for (size_t i = kStartAreaSize; i < file.size(); ++i) sum += file[i];
  byteio::put_u32le(file.data() + kStartChecksum, sum);
}

std::optional<std::vector<uint8_t>> Project::build() const {
  auto file = layout().build();
  if (!file || file->size() < kStartAreaSize) return std::nullopt;
  stampChecksum(*this, *file);
  return file;
}

bool Project::writeFile(const std::string& path, std::string* error) const {
  auto file = build();
  if (!file) {
    if (error) *error = "project description does not lay out";
    return false;
  }
  return writeProjectBytes(*file, path, error);
}

bool writeProjectBytes(const std::vector<uint8_t>& bytes, const std::string& path, std::string* error) {
  auto set = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  const std::vector<uint8_t>* file = &bytes;
  const std::string tmp = path + ".tmp";
  {
    // The temporary file sits beside the target, so the rename normally stays within one file
    // system, and the old target remains whole until then. A leftover file of that name is
    // truncated.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    // Closing first pushes buffered bytes out, so a full disk shows up in the stream state tested
    // next.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return set("cannot write " + tmp);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // The message is taken before remove(), which may change errno.
    const std::string e = std::strerror(errno);
    std::remove(tmp.c_str());
    return set("cannot rename " + tmp + " to " + path + ": " + e);
  }
  return true;
}

}  // namespace project_builder
