/*
 * Installs tables on a project as callbacks that append segments to the file layout and return the
 * Ref where their table starts. Each callback captures its input by value, so the caller's data
 * need not outlive the call. File offsets inside the tables are left as links, which the layout
 * resolves when it is built. The idmap functions stand apart: they format text and write it
 * straight to a file of its own.
 */
#include "tools/projectbuilder/global_tables.h"

#include <fstream>

namespace project_builder {

void setCodeMap(Project& p, Table which, const std::vector<CodeMapEntry>& entries) {
  p.setTable(which, [entries](FileLayout& f) {
    Segment s;
    s.i32(static_cast<int32_t>(entries.size()));
    for (const CodeMapEntry& e : entries) {
      s.u16(e.from);
      s.u16(e.to);
    }
    return f.add(std::move(s));
  });
}

void setEmiMap(Project& p, const std::vector<int32_t>& media, uint8_t fill) {
  p.setTable(Table::EmiMap, [media, fill](FileLayout& f) {
    Segment s;
    s.i32(static_cast<int32_t>(media.size()));
    for (int32_t m : media) {
      s.i32(m);
      for (size_t i = 4; i < kEmiRecordSize; ++i) s.u8(fill);
    }
    return f.add(std::move(s));
  });
}

void setAudioMap(Project& p, const std::vector<AudioEntry>& entries) {
  p.setTable(Table::AudioMap, [entries](FileLayout& f) {
    Segment s;
    s.i32(static_cast<int32_t>(entries.size()));
    for (const AudioEntry& e : entries) {
      s.u32(e.length.value_or(static_cast<uint32_t>(e.data.size())));
      s.u32(0);  // the data's offset, linked below
      s.raw(e.spare);
    }
    const Ref map = f.add(std::move(s));
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].data.empty()) continue;  // no sound data: offset 0
      Segment d;
      d.raw(entries[i].data);
      // The offset field of entry i lies behind the count (4 bytes), the i entries before it and
      // its own length word: for entry 1 that is 4 + 16 + 4 = 24. The map is added before the data
      // because the link needs its Ref.
      f.link(map.plus(static_cast<uint32_t>(4 + kAudioEntrySize * i + 4)), f.add(std::move(d)));
    }
    return map;
  });
}

void setBackgroundLists(Project& p, const BackgroundLists& lists) {
  p.setTable(Table::BackgroundDirectory, [lists](FileLayout& f) {
    Segment dir;
    dir.i32(lists.word0);
    dir.zeros(4 * 5);
    dir.i32(lists.word6);
    const Ref d = f.add(std::move(dir));
    const std::optional<RawList>* words[] = {&lists.plcCtrl, &lists.events, &lists.alarms, &lists.trends,
                                             &lists.diagrams};
    const std::optional<std::vector<BackgroundLists::RecordWriter>>* writers[] = {
        nullptr, nullptr, nullptr, &lists.trendWriters, &lists.diagramWriters};
    // Index w stands for directory word w + 1, since word 0 is no list; events (w = 1) are linked
    // at byte 8. Both arrays must keep this order.
    for (size_t w = 0; w < 5; ++w) {
      const bool written = writers[w] != nullptr && writers[w]->has_value();
      // An empty but present list passes this test and is still linked; only one absent in both
      // forms keeps its zero word.
      if (!*words[w] && !written) continue;
      std::vector<Ref> records;
      if (written) {
        for (const BackgroundLists::RecordWriter& r : **writers[w]) records.push_back(r(f));
      } else {
        for (const std::vector<uint8_t>& r : **words[w]) {
          Segment s;
          s.raw(r);
          records.push_back(f.add(std::move(s)));
        }
      }
      const Ref list = writeCountedOffsets(f, records);
      if (words[w] == &lists.events) f.segment(list).i32(lists.eventPrintFormat);
      f.link(d.plus(static_cast<uint32_t>(4 + 4 * w)), list);
    }
    return d;
  });
}

std::string idmapText(const std::vector<IdmapEntry>& entries, bool terminated) {
  std::string t;
  for (const IdmapEntry& e : entries) {
    t += "$" + e.number;
    if (e.name) t += "," + *e.name;
    t += "\r\n";
  }
  if (terminated) t += "#\r\n";
  return t;
}

bool writeIdmap(const std::string& path, const std::vector<IdmapEntry>& entries, bool terminated,
                std::string* error) {
  const std::string t = idmapText(entries, terminated);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(t.data(), static_cast<std::streamsize>(t.size()));
  // Closing flushes the buffered bytes, so the check below also catches a write that fails only at
  // that point.
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace project_builder
