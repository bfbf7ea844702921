// Seeds of the project-file target: the builder's projects, from the empty one to one with network,
// ports, IP map, accounts, operation log, upload password, font library, pictures and windows with
// a component of every type code, in the format versions whose layouts differ.
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "fuzz/seeds.h"
#include "shared/byteio.h"
#include "shared/com_port_record.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/alarm_views.h"
#include "tools/projectbuilder/background_records.h"
#include "tools/projectbuilder/bars.h"
#include "tools/projectbuilder/chart_prints.h"
#include "tools/projectbuilder/charts.h"
#include "tools/projectbuilder/early_displays.h"
#include "tools/projectbuilder/event_records.h"
#include "tools/projectbuilder/fonts.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/graph_records.h"
#include "tools/projectbuilder/lists.h"
#include "tools/projectbuilder/motion.h"
#include "tools/projectbuilder/notes.h"
#include "tools/projectbuilder/pictures.h"
#include "tools/projectbuilder/plc_views.h"
#include "tools/projectbuilder/pointers.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/recipes.h"
#include "tools/projectbuilder/samplers.h"
#include "tools/projectbuilder/screen_shapes.h"
#include "tools/projectbuilder/sliders.h"
#include "tools/projectbuilder/tables.h"
#include "tools/projectbuilder/timers.h"
#include "tools/projectbuilder/trend_views.h"
#include "tools/projectbuilder/upload_password.h"
#include "tools/projectbuilder/videos.h"
#include "tools/projectbuilder/windows.h"

namespace fuzz::seeds {

namespace {

namespace pb = project_builder;

// Every component code the factory knows.
constexpr int32_t kCodes[] = {0x101, 0x102, 0x103, 0x104,  0x105,  0x106, 0x107, 0x108, 0x109, 0x10a, 0x10b,
                              0x201, 0x202, 0x203, 0x204,  0x205,  0x206, 0x207, 0x208, 0x209, 0x20a, 0x20b,
                              0x20c, 0x20d, 0x20e, 0x20f,  0x210,  0x211, 0x212, 0x301, 0x302, 0x303, 0x304,
                              0x305, 0x306, 0x307, 0x308,  0x309,  0x30a, 0x30b, 0x30c, 0x30d, 0x30e, 0x30f,
                              0x310, 0x311, 0x312, 0x501,  0x502,  0x503, 0x504, 0x505, 0x506, 0x507, 0x508,
                              0x509, 0x601, 0x602, 0xff01, 0xff02, 0xff03};

VUserItem user(const std::string& name, uint32_t password, uint32_t rights) {
  return pb::projectUser(name, password, rights);
}

// Only fills a pb::Project; nothing is written until projectSeeds calls build() on the result. The
// contents are the same for any version passed in, except where a helper looks at p.formatVersion,
// so the seeds differ mainly through the layout build() chooses for that version.
pb::Project full(int32_t version) {
  pb::Project p;
  p.formatVersion = version;
  p.network.ip = pb::ipv4(127, 0, 0, 1);
  p.network.mask = pb::ipv4(255, 0, 0, 0);
  p.network.datahubPort = 4660;
  for (uint8_t d = 0; d < 3; ++d) p.addPort(ComPortRecord::launcherDefault(d));
  // The first row repeats the address and port given to p.network above, the second row differs
  // from it in both, so the map holds this panel and one other.
  p.ipMap = {{1, 0, 4660, pb::ipv4(127, 0, 0, 1)}, {3, 0, 4670, pb::ipv4(127, 0, 0, 3)}};
  p.users = {user("admin", 1234, 7), user("op", 99, 1)};
  pb::setUploadPassword(p);
  CsvSettingsRecord log;
  log.setName("oplog");
  p.operLog = log;
  pb::setFontLibrary(p, pb::demoFontLibrary());
  // Windows: a base window with a component of every code (records of a rectangle and zeros),
  // one with an included window, and a number without a record.
  pb::WinRecordDesc base;
  base.right = 319;
  base.bottom = 239;
  base.brushStyle = 1;
  base.brushFore = 0x1234;
  // Filler that stands behind each rectangle. A component reader finds 64 zero bytes where its own
  // fields would be, which gives each type code a record with plain zero settings instead of a
  // tailored one.
  const std::vector<uint8_t> zeros(64, 0);
  int i = 0;
  for (int32_t code : kCodes) {
    // The remainders scatter the components but keep them inside the 320 by 240 window: x is at
    // most 299 and y at most 219, so the far corners stay at or below 314 and 234. Entry 43, for
    // example, gives x = 301 % 300 = 1 and y = 473 % 220 = 33.
    const int x = (i * 7) % 300, y = (i * 11) % 220;
    // The last member is the raw offset. It stays empty here because the record's bytes are
    // supplied directly; withComponents does the reverse, with no bytes and an offset to a record
    // placed elsewhere.
    base.components.push_back({code, pb::componentRecord(x, y, x + 15, y + 15, zeros), std::nullopt});
    ++i;
  }
  // A window of 100 by 50 pixels, smaller than the base and with its origin away from zero, unlike
  // the base window, whose left and top keep their defaults.
  pb::WinRecordDesc sub;
  sub.left = 10;
  sub.top = 10;
  sub.right = 109;
  sub.bottom = 59;
  sub.frameByte = 0x42;
  sub.included = {0, -1, -1};
  sub.components.push_back({0x109, pb::componentRecord(1, 1, 20, 10), std::nullopt});
  sub.components.push_back({0x103, {}, 0});  // a table entry without a record
  // The position in this list is the window's number, so the empty optional has to stay in the
  // middle: without it sub would move from number 2 to number 1 and the gap in the numbering would
  // be gone.
  pb::setWindows(p, {base, std::nullopt, sub});
  return p;
}

// The chart records' target: the header (format, element bytes, a point), the grid's pointer,
// a channel record at byte 8, the grid record behind it and, for a value column, its label.
void chartSeeds() {
  // One row per seed. The format and element bytes go unchanged into the first two bytes of the
  // file; column decides whether the channel comes from valueColumnRecord, which also places a
  // label, or from graphChannelRecord.
  struct Chart {
    const char* name;
    uint8_t format, elem;
    uint32_t style;
    bool column;
  };
  const Chart charts[] = {{"disc_fill_down", 3, 3, pb::channelStyle(1, 1, 5), false},
                          {"cross_fill_left", 2, 2, pb::channelStyle(7, 2, 9), false},
                          {"triangle_line_v23", 0, 3, pb::channelStyle(2, 0, 15), false},
                          {"value_column", 3, 3, pb::channelStyle(0, 0, 0), true}};
  for (const Chart& c : charts) {
    pb::GraphChannelDesc d;
    d.dataType = 0;  // signed 16-bit
    d.highLimit1 = 100;
    d.style = c.style;
    d.nodeColour = 0x07E0;
    d.pen = pb::ChartPen{1, 0, 2, 0xF800};
    // The offsets are fixed before anything is written, as the header and the records name each
    // other by position. The channel starts at 8 because four header bytes and a four-byte pointer
    // precede it; the grid and the label follow from the record sizes.
    constexpr uint32_t kChannelAt = 8, kGridAt = kChannelAt + pb::kXyChannelRecordSize;
    constexpr uint32_t kLabelAt = kGridAt + pb::kGraphGridRecordSize;
    pb::RecordPlacer label{kLabelAt, {}};
    Bytes channel =
        c.column ? pb::valueColumnRecord(label, d, u"Flow", {4, 1, 0, 0}) : pb::graphChannelRecord(d, 2);
    // Pads or cuts the channel to the fixed size that kGridAt was computed with. Without this the
    // grid would start wherever the writer happened to stop, and the pointer in the header would
    // miss it.
    channel.resize(pb::kXyChannelRecordSize);
    const Bytes grid = pb::graphGridRecord({3, 4, pb::ChartPen{2, 0, 1, 0x8410}, 0xFFFF});
    Bytes f = {c.format, c.elem, 10, 12};
    // The little-endian grid pointer, spelled out as its low byte and three zeros. This form holds
    // only while kGridAt is below 256; a larger channel record would need the second byte as well.
    const Bytes ptr = {static_cast<uint8_t>(kGridAt), 0, 0, 0};
    f = cat({f, ptr, channel, grid});
    // Only a value column puts anything into label.out; for the other charts the loop does nothing
    // and the file ends with the grid.
    for (const auto& r : label.out) f = cat({f, r.bytes});
    put("chart_records", c.name, f);
  }
}

// A sampler of `words` channels over the block at this panel's LW 10100, or at LW 2600 of server 1.
pb::SamplerDesc samplerDesc(bool ownWords, int16_t words, uint16_t flags, uint32_t extraFlags,
                            uint32_t sramWord) {
  pb::SamplerDesc d;
  d.block.serverId = ownWords ? 0 : 1;
  d.block.addrUnit = 2;
  d.block.elemBytes = 2;
  d.block.regType = 255;
  d.block.address = ownWords ? 10100 : 2600;
  d.block.count = words;
  d.cycle = 1;
  // Two pages of four dots make eight samples. With the widest block used here, eight words or 16
  // bytes, the sampler target's size check gives 2 * 4 * (16 + 8) = 192, far below its limit of
  // 1048576, so it leaves both counts as they are written.
  d.pages = 2;
  d.dots = 4;
  d.flags = flags;
  d.extraFlags = extraFlags;
  // The cycle register and the trigger are filled in whatever the flags say, and both are the
  // sampled block itself. Words that change therefore act on all three roles at once.
  d.cycleReg = d.block;
  d.trigger = d.block;
  d.sramWord = sramWord;
  // One default channel per word of the block, so the channels together cover the block exactly.
  // Raising words without adding channels would break that match.
  for (int16_t i = 0; i < words; ++i) d.channels.push_back(pb::GraphChannelDesc{});
  return d;
}

// The sampler records' target: the header (format, private flag, ticks), the record at byte 8 in
// the forms of the formats, its channel records behind it.
void samplerSeeds() {
  // Each row is one seed. The first members are positional, so the rows above rely on the order
  // here, and the trailing members have defaults so that a row can stop early.
  struct Sampler {
    const char* name;
    uint8_t format;  // index of 15, 16, 23, 24, 25, 26
    // Goes into byte 1 of the file as it is. The target reads bit 0 as private and hands bit 1 to
    // VDiagramObj::init as a separate flag: the value 2 of diagram_pages_v26 is thus a sampler
    // that is not private but has the second flag set. The record writer is given bit 0 only.
    uint8_t isPrivate;
    int16_t words;
    uint16_t flags;
    uint32_t extraFlags;
    uint32_t sramWord = 0;
    bool csv = false;  // CSV settings behind the channel records
    // The block at this panel's LW 10100, words in battery SRAM that the target samples; else
    // LW 2600 of server 1.
    bool ownWords = false;
    // A chart print record behind the others, of these flags.
    std::optional<uint32_t> chartPrint = std::nullopt;
  };
  constexpr uint16_t kTicks = pb::kSampCycleInTicks;
  namespace cp = pb::chart_print;
  const Sampler samplers[] = {
      {"timed_v26", 5, 0, 4, kTicks, 0},
      {"cycle_register_v26", 5, 0, 2, 0, pb::kSampExCycleReg},
      {"rising_edge_v24", 3, 0, 3, static_cast<uint16_t>(pb::sampTrigger(1) | pb::kSampTriggerWriteBack), 0},
      {"diagram_pages_v26", 5, 2, 8, kTicks, 0},
      {"short_v15", 0, 0, 5, kTicks, 0},
      {"private_v26", 5, 1, 2, kTicks, 0},
      {"sram_store_v26", 5, 0, 2, kTicks | pb::kSampSram, 0, 100, false, true},
      {"hold_file_v26", 5, 0, 3, kTicks | pb::kSampHoldFile | pb::sampMedium(2), 0, 0, false, true},
      {"csv_history_v26", 5, 0, 2, kTicks | pb::kSampCsv | pb::sampMedium(1), 0, 0, true, true},
      {"sram_hold_csv_v16", 1, 0, 3,
       kTicks | pb::kSampSram | pb::kSampHoldFile | pb::kSampCsv | pb::sampMedium(3), 0, 0, true, true},
      {"chart_print_v26", 5, 0, 2, kTicks, 0, 0, false, true,
       cp::pageMode(0) | cp::kAxes | cp::kTimeMarks | cp::kYLabels | cp::kRefLine1 | cp::kTrigMarks |
           cp::kTrigTime | cp::kTrigValue | cp::kTrigDesc},
      {"chart_print_no_page_v26", 5, 0, 1, kTicks, 0, 0, false, true, cp::pageMode(5) | cp::kAxes}};
  // Must list the same versions in the same order as the array in the sampler target. The file
  // carries only the index, so the target looks the version up in its own array while the record
  // is laid out with this one; index 5 has to mean 26 in both.
  constexpr int32_t kFormats[6] = {15, 16, 23, 24, 25, 26};
  for (const Sampler& c : samplers) {
    pb::SamplerDesc d = samplerDesc(c.ownWords, c.words, c.flags, c.extraFlags, c.sramWord);
    // The record at byte 8, its channel records behind it, then the CSV settings.
    const Bytes head = pb::samplerRecord(d, kFormats[c.format], c.isPrivate & 1, {});
    // The first record is built with no channels, just to learn its length; the layout relies on
    // the final call further down giving the same length. The sum rounds the end up to a multiple
    // of four: a head of 50 bytes would end at 58 and the next record would start at 60.
    uint32_t next = (8 + static_cast<uint32_t>(head.size()) + 3) & ~3u;
    std::vector<int32_t> channels;
    // Reserves a place for each channel record and remembers it. The same list serves twice, first
    // as the offsets stored in the sampler record and later as the places the channel bytes are
    // copied to.
    for (size_t i = 0; i < d.channels.size(); ++i) {
      channels.push_back(static_cast<int32_t>(next));
      next += pb::kTrendChannelRecordSize;
    }
    CsvSettingsRecord csv;
    csv.setName("seed");
    if (c.csv) {
      // The offset has to be in the descriptor before the final samplerRecord call, since that
      // call writes it into the record. The settings themselves are encoded at the very end, once
      // the file buffer exists.
      d.csvSettings = static_cast<int32_t>(next);
      next += static_cast<uint32_t>(CsvSettingsRecord::kSize);
    }
    std::vector<pb::RawRecord> chart;
    if (c.chartPrint) {
      pb::ChartPrintDesc print;
      print.flags = *c.chartPrint;
      print.face.right = 15;
      print.face.bottom = 7;
      print.face.reg = d.block;
      print.face.states = 2;
      print.face.texts = {std::u16string(u"A"), std::u16string(u"B")};
      // The placer lays out records from the first free offset and collects them with their
      // offsets. Its out list is copied into the file later, and its next becomes the new end,
      // which sets the size of the buffer.
      pb::RecordPlacer placer{next, {}};
      d.chartPrint = pb::placeChartPrint(placer, print, kFormats[c.format]);
      chart = placer.out;
      next = placer.next;
    }
    // The second pass: the same record as the one measured above, now with the channel, CSV and
    // chart print offsets known.
    const Bytes record = pb::samplerRecord(d, kFormats[c.format], c.isPrivate & 1, channels);
    // next is now the end of the last record, so each copy below lands inside the buffer. Bytes
    // that no record covers, such as the gaps left by rounding and bytes 4 to 7 of the header,
    // stay zero.
    Bytes f(next, 0);
    for (const pb::RawRecord& r : chart) std::copy(r.bytes.begin(), r.bytes.end(), f.begin() + r.offset);
    f[0] = c.format;
    f[1] = c.isPrivate;
    // Bytes 2 and 3 are the ticks of the first pass and the increase per pass. With 3 and 1 the
    // target's four passes run with 3, 4, 5 and 6 ticks.
    f[2] = 3;
    f[3] = 1;
    std::copy(record.begin(), record.end(), f.begin() + 8);
    for (size_t i = 0; i < d.channels.size(); ++i) {
      const Bytes ch = pb::graphChannelRecord(d.channels[i], 1);
      std::copy(ch.begin(), ch.end(), f.begin() + channels[i]);
    }
    if (c.csv) csv.encode(f.data() + d.csvSettings);
    put("sampler_records", c.name, f);
  }
}

// The background lists' target: the format index, then at byte 4 a list of two alarms (a label
// text, none) and two PLC-control actions, read both as alarms and as actions.
// The lists' records of both background targets: an alarm with a label text and one without, a
// bit event with every action and a word event of a range, on LB 100 and LW 100.
struct ListDescs {
  // The two alarms and two events that backgroundSeeds writes as bare lists and backgroundProjects
  // puts into whole projects, so both targets start from the same records.
  pb::AlarmDesc labelled, none;
  VRegAddr word;
  pb::EventDesc bitEvent, wordEvent;
};
ListDescs listDescs() {
  ListDescs l;
  l.labelled.bit = VRegAddr{};
  l.labelled.bit.regType = 254;
  l.labelled.bit.address = 100;
  l.labelled.bit.count = 1;
  l.labelled.beepTime = 3;
  l.labelled.sound = 0;
  l.labelled.group = 2;
  // A copy of the finished labelled alarm, taken before the text kind is cleared: bit, beep time,
  // sound and group are equal, and the two records differ only in the text.
  l.none = l.labelled;
  l.none.textKind = 0;
  // Starts from the bit's address, so the word keeps address 100 and count 1. The type, element
  // size and address unit have to change together, as they jointly turn a bit address into one of
  // two-byte words.
  l.word = l.labelled.bit;
  l.word.regType = 255;
  l.word.elemBytes = 2;
  l.word.addrUnit = 2;
  l.bitEvent.reg = l.labelled.bit;
  l.bitEvent.actions = 0x0F;
  l.bitEvent.windowNo = 10;
  l.bitEvent.writeValue = 3;
  l.bitEvent.writeTarget = l.labelled.bit;
  l.bitEvent.sound = 0;
  l.bitEvent.group = 4;
  // The word event inherits the actions, window number, write value, write target, sound and
  // group. Its write target is therefore still the bit at 100, although the event itself watches a
  // word.
  l.wordEvent = l.bitEvent;
  l.wordEvent.reg = l.word;
  l.wordEvent.condition = 2;
  // A range with a negative lower end and an upper end of 70000, which is more than 16 bits can
  // hold, so the bounds have to be kept wider than the watched word.
  l.wordEvent.lowBound = -5;
  l.wordEvent.highBound = 70000;
  l.wordEvent.textKind = 0;
  return l;
}

void backgroundSeeds() {
  const ListDescs l = listDescs();
  // These references point into l, which has to live as long as they are used.
  const pb::AlarmDesc& labelled = l.labelled;
  const pb::AlarmDesc& none = l.none;
  const VRegAddr& word = l.word;
  for (uint8_t format : {0, 1, 3}) {
    // The format byte counts from version 23, so 0, 1 and 3 stand for 23, 24 and 26. The records
    // must be built with the version that the byte names, or the target would read them in another
    // layout.
    const int32_t version = static_cast<int32_t>(23 + format);
    const std::vector<Bytes> records = {pb::alarmRecord(labelled, version), pb::alarmRecord(none, version),
                                        pb::plcCtrlRecord(word, 3), pb::plcCtrlRecord(word, 22, 0x8001)};
    Bytes f = {format, 0, 0, 0};
    // The list head is a count followed by one offset per record. With four records it takes 4 +
    // 16 = 20 bytes.
    Bytes head(4 + 4 * records.size());
    byteio::put_u32le(head.data(), static_cast<uint32_t>(records.size()));
    // Offsets count from the start of the file, not of the list, hence the extra 4 for the format
    // header. The first of four records lies at 4 + 20 = 24, and each further one directly behind
    // its predecessor without rounding.
    uint32_t at = 4 + static_cast<uint32_t>(head.size());
    for (size_t i = 0; i < records.size(); ++i) {
      byteio::put_u32le(head.data() + 4 + 4 * i, at);
      at += static_cast<uint32_t>(records[i].size());
    }
    f = cat({f, head});
    for (const Bytes& r : records) f = cat({f, r});
    put("background_records", "lists_v" + std::to_string(version), f);

    const std::vector<Bytes> events = {pb::eventRecord(l.bitEvent, version),
                                       pb::eventRecord(l.wordEvent, version)};
    Bytes e = {format, 0, 0, 0};
    // As for the alarm list, with four more bytes at the end for the print format. Two events give
    // 4 + 8 + 4 = 16 bytes, so the first event record starts at offset 20 and the print format
    // sits at byte 12 of this head.
    Bytes eventHead(4 + 4 * events.size() + 4);
    byteio::put_u32le(eventHead.data(), static_cast<uint32_t>(events.size()));
    at = 4 + static_cast<uint32_t>(eventHead.size());
    for (size_t i = 0; i < events.size(); ++i) {
      byteio::put_u32le(eventHead.data() + 4 + 4 * i, at);
      at += static_cast<uint32_t>(events[i].size());
    }
    byteio::put_u32le(eventHead.data() + 4 + 4 * events.size(), 0x83);  // the print format
    e = cat({e, eventHead});
    for (const Bytes& r : events) e = cat({e, r});
    put("background_records", "events_v" + std::to_string(version), e);
  }
}

// Projects of every background list as gui's load reads them: the alarms, the PLC-control
// actions, the events with their stores in battery SRAM and on the SD card (and its CSV history),
// trend samplers in memory, in battery SRAM and saved to a hold file, and a diagram sampler.
void backgroundProjects() {
  const ListDescs l = listDescs();
  constexpr uint16_t kTicks = pb::kSampCycleInTicks;
  for (int32_t version : {23, 24, 26}) {
    pb::Project p;
    p.formatVersion = version;
    p.checksum = 0x00C0FFEE;
    pb::BackgroundLists lists;
    lists.alarms = pb::RawList{pb::alarmRecord(l.labelled, version), pb::alarmRecord(l.none, version)};
    lists.plcCtrl = pb::RawList{pb::plcCtrlRecord(l.word, 3), pb::plcCtrlRecord(l.word, 22, 0x8001)};
    lists.events = pb::RawList{pb::eventRecord(l.bitEvent, version), pb::eventRecord(l.wordEvent, version)};
    // Three samplers on the panel's own words that differ in where the samples are kept: plain
    // memory, battery SRAM from word 2000, and a hold file on a medium.
    const std::vector<pb::SamplerDesc> trends = {
        samplerDesc(true, 2, kTicks, 0, 0), samplerDesc(true, 3, kTicks | pb::kSampSram, 0, 2000),
        samplerDesc(true, 2, kTicks | pb::kSampHoldFile | pb::sampMedium(1), 0, 0)};
    // Sampler records are handed over as functions, because their offsets are known only when the
    // file is laid out. Each function takes its descriptor and the version by value, so it does
    // not matter that the loop variable is gone by the time it runs.
    std::vector<pb::BackgroundLists::RecordWriter> writers;
    for (const pb::SamplerDesc& d : trends)
      writers.push_back([d, version](pb::FileLayout& f) { return pb::addSampler(f, d, version); });
    lists.trendWriters = writers;
    const pb::SamplerDesc diagram = samplerDesc(true, 4, kTicks, 0, 0);
    lists.diagramWriters = std::vector<pb::BackgroundLists::RecordWriter>{
        [diagram, version](pb::FileLayout& f) { return pb::addSampler(f, diagram, version); }};
    pb::setBackgroundLists(p, lists);
    p.setSetting32(pb::settings::kEvtRecords, 50);
    p.setSetting32(pb::settings::kEvtRecipeWords, 300);
    p.setSetting16(pb::settings::kEvtMedium, 1);
    p.settingsBlock[pb::settings::kEvtOwner] = 2;
    CsvSettingsRecord csv;
    csv.setName("events");
    p.eventCsv = csv;
    // build() can come back empty; then there is simply no seed for that version and the loop goes
    // on with the next.
    if (const auto f = p.build()) put("project_file", "background_v" + std::to_string(version), *f);
  }
}

// Records of one component, written from an offset on: *end the first free offset behind them.
using Writer = std::function<std::vector<pb::RawRecord>(uint32_t at, int32_t version, uint32_t* end)>;

// A project whose base window holds the components the writers lay out behind the chain.
std::optional<std::vector<uint8_t>> withComponents(int32_t version,
                                                   const std::vector<std::pair<int32_t, Writer>>& cmps) {
  // Works in two passes, since a component's offset depends on how long the chain is and the chain
  // contains the window table. The first pass enters each component with offset 0 to measure the
  // chain; the second stores the real offsets, which changes values but not lengths.
  pb::Project p;
  p.formatVersion = version;
  pb::WinRecordDesc w;
  w.right = 319;
  w.bottom = 239;
  for (const auto& c : cmps) w.components.push_back({c.first, {}, 0});
  pb::setWindows(p, {w});
  const auto chain = pb::chainEnd(p);
  if (!chain) return std::nullopt;
  // The first component starts behind the chain, rounded up to a multiple of four: a chain that
  // ends at 1001 puts it at 1004.
  uint32_t at = (*chain + 3u) & ~3u;
  std::vector<pb::RawRecord> records;
  for (size_t i = 0; i < cmps.size(); ++i) {
    // Stored before the writer runs, because the writer moves at forward.
    w.components[i].rawOffset = static_cast<int32_t>(at);
    // The writer receives at twice, as a value to start from and as the place for its end. The
    // value is copied for the call, so setting *end does not disturb the writer's own start. Each
    // writer must set it, or the next component would get the same offset as this one.
    for (auto& r : cmps[i].second(at, version, &at)) records.push_back(std::move(r));
  }
  // Replaces the windows of the first pass; w now carries the real offsets. Leaving this out would
  // build a file whose components all point to offset 0.
  pb::setWindows(p, {w});
  return pb::buildWithRecords(p, std::move(records));
}

// The scroll lamps, the moving component with a limit register and the animated one.
std::vector<std::pair<int32_t, Writer>> motionComponents() {
  pb::WordModeFace face;
  face.right = 59;
  face.bottom = 19;
  face.reg.regType = 255;
  face.reg.addrUnit = 2;
  face.reg.elemBytes = 2;
  face.reg.count = 3;
  face.states = 2;
  face.texts = {u"a", u"b"};
  // One drawing list for each of the two states; the second is empty, so that state has a text but
  // no drawing.
  face.vectmaps = {{pb::shapeDesc(pb::kShapeRect, 0, 0, 59, 19, 0x1234)}, {}};
  pb::BitScrollLampDesc bit;
  bit.face.right = 59;
  bit.face.bottom = 19;
  bit.face.texts = {u"off", u"on"};
  pb::WordScrollLampDesc word;
  word.face = face;
  word.values = {1, 2};
  pb::MoveDesc move;
  move.face = face;
  move.mode = 7;
  move.x = {0, 100, 0, 200};
  move.y = {0, 10, 0, 50};
  move.option = 1;
  move.limit = face.reg;
  // Eight words, as many as the four x and the four y figures above together.
  move.limit.count = 8;
  pb::AnimateDesc anim;
  anim.face = face;
  // The last point lies outside a 320 by 240 window on both axes, to the left of it and below it,
  // so the path leads off the screen.
  anim.points = {{0, 0}, {100, 50}, {-20, 300}};
  // The descriptors are locals of this function, while withComponents calls the writers after it
  // has returned. Each lambda therefore holds its own copy; a capture by reference would dangle.
  // The other component lists below follow the same rule.
  return {
      {0x20a,
       [bit](uint32_t at, int32_t v, uint32_t* end) { return pb::bitScrollLampRecords(at, bit, v, end); }},
      {0x209,
       [word](uint32_t at, int32_t v, uint32_t* end) { return pb::wordScrollLampRecords(at, word, v, end); }},
      {0x205, [move](uint32_t at, int32_t v, uint32_t* end) { return pb::moveRecords(at, move, v, end); }},
      {0x206, [anim](uint32_t at, int32_t v, uint32_t* end) { return pb::animateRecords(at, anim, v, end); }},
  };
}

// A bar with limit and range registers, a bias, a scale with labels and a vector drawing over it,
// and an arc bar.
std::vector<std::pair<int32_t, Writer>> barComponents() {
  pb::BarDesc bar;
  bar.right = 99;
  bar.bottom = 19;
  bar.reg.regType = 255;
  bar.reg.addrUnit = 2;
  bar.reg.elemBytes = 2;
  bar.reg.count = 1;
  bar.bar.direction = 3;
  bar.bar.flags = 0x0F;
  bar.bar.maximum = 100;
  bar.bar.barColour = 0x07E0;
  bar.limit = bar.reg;
  bar.limit.address = 10;
  bar.limit.count = 3;
  // Copied after the count of the limit register was set, so the range register is also three
  // words long and only its address differs.
  bar.range = bar.limit;
  bar.range.address = 20;
  bar.shape = pb::BarShape{0x30, 50, 40, 2, 0xF800, 0, 0, 0, 0};
  bar.scale = pb::ScaleDesc{0x3 | (1 << 3), 0x1F, 5, 1, 6, 3};
  bar.labels = pb::ScaleTextDesc{1, 0x1F, 16, 0, 0, 1};
  pb::ShapeDesc s = pb::shapeDesc(pb::kShapeRect, 2, 2, 20, 10, 0xF800);
  bar.overlay = {s};
  // Taken when the bar is complete, so the arc keeps its registers, bias, scale, labels and
  // overlay and changes only the size and the shape. Fields set on bar after this point would not
  // reach the arc.
  pb::BarDesc arc = bar;
  arc.right = 79;
  arc.bottom = 79;
  arc.shape = pb::BarShape{0x51, 0, 0, 0, 0, 40, 40, 180, 0};
  return {
      {0x208, [bar](uint32_t at, int32_t v, uint32_t* end) { return pb::barRecords(at, bar, v, end); }},
      {0x208, [arc](uint32_t at, int32_t v, uint32_t* end) { return pb::barRecords(at, arc, v, end); }},
  };
}

// A pointer meter with limit and band-limit registers, scale, labels, bands and hub.
std::vector<std::pair<int32_t, Writer>> pointerComponents() {
  pb::PointerDesc m;
  m.right = 79;
  m.bottom = 79;
  m.reg.regType = 255;
  m.reg.addrUnit = 2;
  m.reg.elemBytes = 2;
  m.reg.count = 1;
  m.pointer = {2, 135, 45, 0xF800, 0, 100};
  m.limitFlags = 1;
  m.limit = m.reg;
  m.limit.address = 20;
  m.limit.count = 2;
  m.scale = pb::ScaleDesc{0x3, 0x001F, 5, 1, 6, 3};
  m.labels = pb::ScaleTextDesc{1, 0x0841, 12, 0, 0, 1};
  m.range = pb::PointerRange{0x3, 70, 30, 8, 38, 0xF800, 0xFFE0, 0x07E0, m.limit};
  // The range holds its own copy of the limit register. Moving that copy to address 30 leaves
  // m.limit at 20, while both stay two words long.
  m.range->limitRegister.address = 30;
  m.hub = pb::PointerHub{0x10, 30, 10, 0x001F};
  return {
      {0x207, [m](uint32_t at, int32_t v, uint32_t* end) { return pb::pointerRecords(at, m, v, end); }},
  };
}

// Sliders: one with the extension and a limit register, one of the three-value layout.
std::vector<std::pair<int32_t, Writer>> sliderComponents() {
  pb::SliderDesc s;
  s.right = 99;
  s.bottom = 19;
  s.reg.regType = 255;
  s.reg.addrUnit = 2;
  s.reg.elemBytes = 2;
  s.reg.count = 1;
  s.track = {pb::shapeDesc(pb::kShapeRect, 0, 0, 99, 19, 0x8410)};
  s.thumb = {pb::shapeDesc(pb::kShapeRect, 0, 0, 9, 19, 0x001F)};
  // Combines flag 0x2 with the value 12 in the second byte, which gives 0xC02.
  s.flags = 0x2 | (12u << 8);
  s.limit = s.reg;
  s.limit.address = 20;
  s.limit.count = 2;
  // Inherits the limit register, flags and drawings of the first slider. Width and height are
  // swapped to 20 by 100 but the track stays 100 by 20, so the track drawing is wider than its
  // component.
  pb::SliderDesc three = s;
  three.orientation = 3;
  three.right = 19;
  three.bottom = 99;
  three.reg.count = 3;
  three.tagged = false;
  return {
      {0x309, [s](uint32_t at, int32_t v, uint32_t* end) { return pb::sliderRecords(at, s, v, end); }},
      {0x309,
       [three](uint32_t at, int32_t v, uint32_t* end) { return pb::sliderRecords(at, three, v, end); }},
  };
}

// The clock, the touch trigger, the memory display (bits with a trigger, pixels), the tab grid
// on a word pair and the moving shape with both registers.
std::vector<std::pair<int32_t, Writer>> plcViewComponents() {
  VRegAddr word;
  word.regType = 255;
  word.addrUnit = 2;
  word.elemBytes = 2;
  word.address = 300;
  word.count = 1;
  VRegAddr pair = word;
  pair.count = 2;
  // Makes a 64 by 32 face with a single state for whichever register it is given, so the
  // components below share everything but the word or word pair.
  auto face = [](const VRegAddr& r) {
    pb::WordModeFace f;
    f.right = 63;
    f.bottom = 31;
    f.reg = r;
    f.states = 1;
    return f;
  };
  pb::DateTimeDesc clock;
  clock.face = face(word);
  // Leaves a margin of two pixels on each side of the 64 by 32 face.
  clock.textRect = {2, 2, 61, 29};
  clock.dateMode = 3;
  clock.timeMode = 1;
  clock.options = 0xF;
  pb::TouchTrigDesc trig;
  trig.face = face(word);
  trig.options = 0x7;
  pb::DispMemDesc bits;
  bits.face = face(word);
  bits.options = 0x1 | 0x4 | 0x8;
  bits.trigger = word;
  pb::DispMemDesc pixels = bits;
  // Replaces the options as a whole, so none of the bits set for the first display remain; the
  // trigger register is still carried over by the copy.
  pixels.options = 0x10;
  pb::TabGridDesc grid;
  grid.face = face(pair);
  grid.write = pair;
  grid.options = 0x3;
  grid.rows = 3;
  grid.columns = 4;
  pb::DynGraphDesc shape;
  shape.right = 39;
  shape.bottom = 29;
  shape.options = 0x31;
  // Position and size read the same two words, so a change of either word moves and resizes the
  // shape together.
  shape.position = pair;
  shape.size = pair;
  return {
      {0x20b,
       [clock](uint32_t at, int32_t v, uint32_t* end) { return pb::dateTimeRecords(at, clock, v, end); }},
      {0x20c,
       [trig](uint32_t at, int32_t v, uint32_t* end) { return pb::touchTrigRecords(at, trig, v, end); }},
      {0x20d, [bits](uint32_t at, int32_t v, uint32_t* end) { return pb::dispMemRecords(at, bits, v, end); }},
      {0x20d,
       [pixels](uint32_t at, int32_t v, uint32_t* end) { return pb::dispMemRecords(at, pixels, v, end); }},
      {0x311, [grid](uint32_t at, int32_t v, uint32_t* end) { return pb::tabGridRecords(at, grid, v, end); }},
      {0x20e,
       [shape](uint32_t at, int32_t v, uint32_t* end) { return pb::dynGraphRecords(at, shape, v, end); }},
  };
}

// The three timers (a trigger timer among them) and both window components with a position
// register.
std::vector<std::pair<int32_t, Writer>> unseenComponents() {
  VRegAddr word;
  word.regType = 255;
  word.addrUnit = 2;
  word.elemBytes = 2;
  word.address = 300;
  word.count = 1;
  // The bit that triggers the transfer timer. It is built from scratch and not copied from word,
  // so its element size keeps the default.
  VRegAddr bit;
  bit.regType = 254;
  bit.addrUnit = 1;
  bit.address = 1500;
  bit.count = 1;
  pb::DataTranTimerDesc tran;
  tran.timing.interval = 2;
  tran.timing.mode = 3;
  tran.timing.trigger = 1;
  tran.timing.triggerReg = bit;
  tran.timing.repeat = 2;
  tran.source = word;
  tran.dest = word;
  tran.dest.address = 310;
  pb::MacroTimerDesc macro;
  macro.timing.mode = 2;
  // One more than 16 bits can hold, so a reader that narrows the number would see 0.
  macro.macro = 0x10000;
  pb::ModeSetTimerDesc loop;
  loop.target = word;
  const int32_t words[5] = {4, 5, 100, 0, 1};
  // Copies five values, so loop.words needs room for at least five.
  std::copy(std::begin(words), std::end(words), std::begin(loop.words));
  pb::WindowCmpDesc win;
  win.right = 63;
  win.bottom = 31;
  win.reg = word;
  win.winNo = 1;
  win.options = 1;
  win.position = word;
  win.position.address = 320;
  // One window descriptor serves both window codes. The timer writers take no format version,
  // hence their unnamed parameter; the window writers do and pass it on.
  return {
      {0xff01,
       [tran](uint32_t at, int32_t, uint32_t* end) { return pb::dataTranTimerRecords(at, tran, end); }},
      {0xff02,
       [macro](uint32_t at, int32_t, uint32_t* end) { return pb::macroTimerRecords(at, macro, end); }},
      {0xff03,
       [loop](uint32_t at, int32_t, uint32_t* end) { return pb::modeSetTimerRecords(at, loop, end); }},
      {0x602,
       [win](uint32_t at, int32_t v, uint32_t* end) { return pb::directWindowRecords(at, win, v, end); }},
      {0x601,
       [win](uint32_t at, int32_t v, uint32_t* end) { return pb::indirectWindowRecords(at, win, v, end); }},
  };
}

// The number and text displays of early projects.
std::vector<std::pair<int32_t, Writer>> earlyDisplays() {
  pb::DigitDispDesc digits;
  digits.right = 63;
  digits.bottom = 15;
  digits.reg.regType = 255;
  digits.reg.addrUnit = 2;
  digits.reg.elemBytes = 2;
  digits.reg.count = 2;
  // Three digits before and two after the point, on a register of two words.
  digits.trait.intDigits = 3;
  digits.trait.fracDigits = 2;
  pb::TextDispDesc text;
  text.right = 63;
  text.bottom = 15;
  text.reg = digits.reg;
  text.reg.address = 10;
  text.reg.count = 4;
  return {
      {0x203,
       [digits](uint32_t at, int32_t v, uint32_t* end) { return pb::digitDispRecords(at, digits, v, end); }},
      {0x204,
       [text](uint32_t at, int32_t v, uint32_t* end) { return pb::textDispRecords(at, text, v, end); }},
  };
}

// The notepad on a run of words and a drawing pad.
std::vector<std::pair<int32_t, Writer>> notesComponents() {
  pb::NotepadDesc note;
  note.entry.face.right = 99;
  note.entry.face.bottom = 39;
  note.entry.face.reg.regType = 255;
  note.entry.face.reg.addrUnit = 2;
  note.entry.face.reg.elemBytes = 2;
  note.entry.face.reg.count = 20;
  note.entry.editRight = 99;
  note.entry.editBottom = 39;
  // Four lines of ten make 40, which is also the number of bytes in the twenty two-byte words of
  // the register.
  note.lines = 4;
  note.lineLength = 10;
  note.options = 2u << 24;
  pb::DrawingPadDesc pad;
  pad.right = 79;
  pad.bottom = 49;
  pad.frameWidth = 3;
  return {
      {0x30b, [note](uint32_t at, int32_t v, uint32_t* end) { return pb::notepadRecords(at, note, v, end); }},
      {0x30a, [pad](uint32_t at, int32_t, uint32_t* end) { return pb::drawingPadRecords(at, pad, end); }},
  };
}

// The analogue camera's window on a block of four words and the USB camera on one word.
std::vector<std::pair<int32_t, Writer>> videoComponents() {
  pb::VideoDesc analogue;
  analogue.right = 159;
  analogue.bottom = 119;
  analogue.reg.regType = 255;
  analogue.reg.addrUnit = 2;
  analogue.reg.elemBytes = 2;
  analogue.reg.count = 4;
  // Keeps the size and register type of the analogue window; only the address and the word count
  // differ.
  pb::VideoDesc usb = analogue;
  usb.reg.address = 10;
  usb.reg.count = 1;
  return {
      {pb::kTypeVideo,
       [analogue](uint32_t at, int32_t, uint32_t* end) { return pb::videoRecords(at, analogue, end); }},
      {pb::kTypeUsbVideo,
       [usb](uint32_t at, int32_t v, uint32_t* end) { return pb::usbVideoRecords(at, usb, v, end); }},
  };
}

// The static drawings: every shape kind and scale, a vector picture and a picture.
std::vector<std::pair<int32_t, Writer>> drawingComponents() {
  std::vector<std::pair<int32_t, Writer>> out;
  const uint16_t kinds[] = {pb::kShapePolyLine, pb::kShapeArc,   pb::kShapeRect,        pb::kShapePolyg,
                            pb::kShapePie,      pb::kShapeElips, pb::kShapeLinearScale, pb::kShapeCurveScale};
  for (const uint16_t k : kinds) {
    pb::ShapeDesc s = pb::shapeDesc(k, 4, 4, 63, 43, 0x1234);
    // The points, arrows, divisions, tick length and end angle are set for each kind alike,
    // whether or not that kind has a use for them, which keeps one descriptor for the whole loop.
    s.points = {{2, 2}, {50, 8}, {20, 30}};
    s.arrows = 0x0102;
    s.divisions = 6;
    s.tickLength = 5;
    s.end = 270;
    // The shape kind doubles as the component's type code, so k is used for both.
    out.push_back({k, [s](uint32_t at, int32_t, uint32_t* end) { return pb::shapeCmpRecords(at, s, end); }});
  }
  // Corners are inclusive: 70 to 129 is 60 columns and 4 to 43 is 40 rows, which matches the 60 by
  // 40 given for the vector picture and for the picture below.
  const pb::CmpRect box{70, 4, 129, 43};
  out.push_back({0x107, [box](uint32_t at, int32_t, uint32_t* end) {
                   return pb::vectmapCmpRecords(at, box, 60, 40,
                                                {pb::shapeDesc(pb::kShapeElips, 0, 0, 59, 39, 7)}, end);
                 }});
  pb::Picture pic;
  pic.width = 60;
  pic.height = 40;
  // The buffer has to match the size and depth: the bytes of one row of 60 pixels at 16 bits,
  // times 40 rows.
  pic.pixels.assign(pb::pictureRowBytes(60, 16) * 40, 0x5A);
  out.push_back({0x108, [box, pic](uint32_t at, int32_t, uint32_t* end) {
                   return pb::pictureCmpRecords(at, box, pic, 16, end);
                 }});
  return out;
}

// The operation-log, event-history and account tables with every column.
std::vector<std::pair<int32_t, Writer>> tableComponents() {
  pb::TableDesc d;
  d.right = 299;
  d.bottom = 199;
  d.reg.regType = 255;
  d.reg.addrUnit = 2;
  d.reg.elemBytes = 2;
  d.reg.count = 1;
  d.flags = 0xFB;
  d.margin = 4;
  d.frameWidth = 2;
  d.dateFormat = 1;
  d.timeFormat = 3;
  d.number = d.date = d.time = d.user = pb::TableTitle{u"t", 20, 16};
  d.name = d.rights = d.logout = d.runTime = d.action = pb::TableTitle{u"a", 20, 16};
  // The middle action has no title, so a reader meets a gap between two titles that are there.
  d.actionTexts = {pb::TableTitle{u"on", 20, 16}, std::nullopt, pb::TableTitle{u"off", 20, 16}};
  d.content = pb::TableTitle{u"content", 60, 16};
  return {{pb::kOperLogTableCode,
           [d](uint32_t at, int32_t v, uint32_t* end) { return pb::operLogTableRecords(at, d, v, end); }},
          {pb::kEventTableCode,
           [d](uint32_t at, int32_t v, uint32_t* end) { return pb::eventTableRecords(at, d, v, end); }},
          {pb::kUserTableCode,
           [d](uint32_t at, int32_t v, uint32_t* end) { return pb::userTableRecords(at, d, v, end); }}};
}

// A selection list and a drop-down list of five states, the pop-up's rows more than fit, and a file
// browser.
std::vector<std::pair<int32_t, Writer>> listComponents() {
  pb::StateListDesc d;
  d.face.right = 99;
  d.face.bottom = 79;
  d.face.reg.regType = 255;
  d.face.reg.addrUnit = 2;
  d.face.reg.elemBytes = 2;
  d.face.reg.count = 1;
  d.face.states = 5;
  d.face.texts = {u"a", u"b", u"c", u"d", u"e"};
  // The value 2 stands for both the second and the fourth state, so a lookup from a value back to
  // its state finds two candidates.
  d.values = {1, 2, 3, 2, 5};
  d.write = d.face.reg;
  d.dropHeight = 60;
  // A negative gap, so the distance between rows is smaller than the rows themselves.
  d.rowGap = -3;
  // The file browser over a small area: its lists narrower than their bars.
  pb::FileBrowserDesc b;
  b.right = 39;
  b.bottom = 29;
  b.reg = d.face.reg;
  return {
      {0x30f, [d](uint32_t at, int32_t v, uint32_t* end) { return pb::stateListRecords(at, d, v, end); }},
      {0x310, [d](uint32_t at, int32_t v, uint32_t* end) { return pb::stateListRecords(at, d, v, end); }},
      {0x30d, [b](uint32_t at, int32_t v, uint32_t* end) { return pb::fileBrowserRecords(at, b, v, end); }},
  };
}

// An oscillograph with its control and browse registers, a limits register and the display-dots
// register, and the three X/Y charts of diagram sampler 0.
std::vector<std::pair<int32_t, Writer>> chartComponents() {
  VRegAddr lw;
  lw.regType = 255;
  lw.addrUnit = 2;
  lw.elemBytes = 2;
  // Two words, one for each of the two channels the chart part gets below.
  lw.count = 2;
  pb::GraphChannelDesc ch;
  ch.highLimit1 = 100;
  ch.highLimit2 = 100;
  ch.style = pb::channelStyle(3, 1, 5, true);
  ch.limitsReg = lw;
  ch.limitsReg.address = 40;
  ch.limitsReg.count = 4;
  pb::ChartPartDesc part;
  // Both channels are the same descriptor and so share one limits register of four words at
  // address 40.
  part.channels = {ch, ch};
  part.grid = pb::GraphGridDesc{4, 5, pb::ChartPen{}, 0xFFFF};
  part.exFlags = pb::kChartExDotsReg;
  part.dotsReg = lw;
  part.dotsReg.address = 50;
  part.dotsReg.count = 1;
  pb::OscillographDesc osc;
  osc.right = 99;
  osc.bottom = 59;
  osc.block = lw;
  osc.control = lw;
  osc.control.address = 10;
  osc.dots = 20;
  osc.flags = 0x2006;
  osc.browse = lw;
  osc.browse.address = 20;
  osc.browse.count = 3;
  osc.time = lw;
  osc.time.address = 30;
  osc.time.count = 12;
  osc.chart = part;
  pb::XYChartDesc xy;
  xy.right = 99;
  xy.bottom = 59;
  // The X/Y charts reuse the oscillograph's browse and time registers and its chart part, so osc
  // has to be complete before these lines.
  xy.reg = osc.browse;
  xy.time = osc.time;
  xy.chart = part;
  std::vector<std::pair<int32_t, Writer>> out = {
      {pb::kCmpOscillograph,
       [osc](uint32_t at, int32_t v, uint32_t* end) { return pb::oscillographRecords(at, osc, v, end); }}};
  for (int32_t code : {pb::kCmpXY, pb::kCmpTrackXY, pb::kCmpTrendXY})
    out.push_back({code, [xy, code](uint32_t at, int32_t v, uint32_t* end) {
                     // The trend chart passes 1 and the other two pass 2. code is captured by
                     // value, since the lambda outlives the loop variable.
                     return pb::xyChartRecords(at, xy, code == pb::kCmpTrendXY ? 1 : 2, v, end);
                   }});
  out.push_back({pb::kCmpHistoryTrend, [xy](uint32_t at, int32_t v, uint32_t* end) {
                   return pb::historyTrendRecords(at, xy, v, end);
                 }});
  pb::SampDataListDesc list;
  list.right = 199;
  list.bottom = 119;
  list.reg = osc.browse;
  list.chart = part;
  // One column per channel. The first two figures of the second column are 255, the largest value
  // a byte can hold, against 4 and 2 in the first.
  list.columns = {{u"A", {4, 2, 0, 0}}, {u"B", {255, 255, 0, 0}}};
  list.form.flags = pb::kSampListHistory | pb::kSampListNumbers | pb::kSampListColumnLines;
  list.form.margin = 4;
  list.form.frameWidth = 2;
  list.form.dateFormat = 3;
  list.form.timeFormat = 3;
  list.date = pb::TableTitle{u"Date", 40, 16};
  list.time = pb::TableTitle{u"Time", 40, 16};
  list.number = pb::TableTitle{u"No.", 24, 16};
  list.selection = lw;
  list.selection.address = 60;
  list.selection.count = 1;
  out.push_back({pb::kCmpSampDataList, [list](uint32_t at, int32_t v, uint32_t* end) {
                   return pb::sampDataListRecords(at, list, v, end);
                 }});
  return out;
}

// The alarm bar, the alarm display and the event display on an LW row offset, with a group range.
std::vector<std::pair<int32_t, Writer>> alarmViewComponents() {
  VRegAddr lw;
  lw.regType = 255;
  lw.addrUnit = 2;
  lw.elemBytes = 2;
  lw.address = 2900;
  lw.count = 1;
  pb::AlarmBarDesc bar;
  // The three views are stacked without overlap: rows 0 to 19 for the bar, 20 to 79 for the alarms
  // and 80 to 159 for the events.
  bar.rect = {0, 0, 119, 19};
  bar.step = 3;
  bar.interval = 2;
  bar.lastGroup = 4;
  pb::AlarmDispDesc alarms;
  alarms.rect = {0, 20, 119, 79};
  alarms.reg = lw;
  alarms.rowSpacing = 2;
  alarms.lastGroup = 4;
  pb::EventDispDesc events;
  events.rect = {0, 80, 159, 159};
  events.reg = lw;
  events.ackMode = 1;
  events.frameColour = 0xFFE0;
  events.format = 0x301FF;
  events.lastGroup = 4;
  // Turns a single record's bytes into what a Writer has to deliver: a list with that record at
  // its offset, and the next free offset rounded up to a multiple of four. A record of 37 bytes at
  // 100 ends at 137 and sets the end to 140.
  const auto one = [](std::vector<uint8_t> b, uint32_t at, uint32_t* end) {
    *end = (at + static_cast<uint32_t>(b.size()) + 3u) & ~3u;
    // b is moved away here, so its size had to be read before this line.
    return std::vector<pb::RawRecord>{{at, std::move(b)}};
  };
  return {{pb::kCmpAlarmBar, [bar, one](uint32_t at, int32_t v,
                                        uint32_t* end) { return one(pb::alarmBarRecord(bar, v), at, end); }},
          {pb::kCmpAlarmDisp,
           [alarms, one](uint32_t at, int32_t v, uint32_t* end) {
             return one(pb::alarmDispRecord(alarms, v), at, end);
           }},
          {pb::kCmpEventDisp, [events, one](uint32_t at, int32_t v, uint32_t* end) {
             return one(pb::eventDispRecord(events, v), at, end);
           }}};
}

// An upload button on an LW block into the RWI space, and a data-transfer button whose source,
// destination and count come from a parameter register, on a trigger with reset.
std::vector<std::pair<int32_t, Writer>> copyingButtons() {
  VRegAddr lwBlock;
  lwBlock.regType = 255;
  lwBlock.addrUnit = 2;
  lwBlock.elemBytes = 2;
  lwBlock.address = 1400;
  lwBlock.count = 40;
  pb::RecipeButtonDesc rp;
  rp.face.right = 59;
  rp.face.bottom = 19;
  rp.face.reg = lwBlock;
  rp.face.texts = {u"up", u"up"};
  pb::DataTranButtonDesc dt;
  dt.face = rp.face;
  dt.options = 0x10000 | 0x40 | 0x20 | 0x10 | 0x4 | 0x2;
  // Destination, parameter and trigger all begin at word block address 1400, the same as the
  // button's own register, so a transfer can overwrite its own parameters.
  dt.dest = lwBlock;
  dt.param = lwBlock;
  dt.param.count = 6;
  dt.trigger = lwBlock;
  // Turns the copied word block into a single bit: type, element size, address unit and count all
  // have to change, while the address 1400 is kept.
  dt.trigger.regType = 254;
  dt.trigger.elemBytes = 0;
  dt.trigger.addrUnit = 1;
  dt.trigger.count = 1;
  return {{0x308,
           [rp](uint32_t at, int32_t v, uint32_t* end) { return pb::recipeButtonRecords(at, rp, v, end); }},
          {0x30e, [dt](uint32_t at, int32_t v, uint32_t* end) {
             return pb::dataTranButtonRecords(at, dt, v, end);
           }}};
}

}  // namespace

void projectSeeds() {
  chartSeeds();
  samplerSeeds();
  backgroundSeeds();
  backgroundProjects();
  put("project_file", "empty", *pb::Project{}.build());
  // The version becomes part of the seed's name. put files a seed under its target and name, so
  // without it the seeds of one project in several versions would share a name.
  for (int32_t version : {7, 15, 17, 23, 25, 26}) {
    const auto f = full(version).build();
    if (f) put("project_file", "full_v" + std::to_string(version), *f);
  }
  // The pictures the windows would name, as records of the file.
  pb::Picture pic;
  pic.width = 8;
  pic.height = 4;
  pic.bpp = 16;
  pic.format = pb::PictureFormat::Lzw;
  pic.pixels.assign(pb::pictureRowBytes(8, 16) * 4, 0x5A);
  std::vector<uint32_t> ids;
  // The picture is encoded for a project depth of 16 bits, the same depth its row size above is
  // computed with. ids receives an output of the call that nothing here needs.
  const auto withPictures = pb::buildWithPictures(full(26), {pb::encodePicture(pic, 16)}, &ids);
  if (withPictures) put("project_file", "pictures", *withPictures);
  // The demo project as the run script boots it: its screens with every component it shows.
  pb::Project demoProject;
  demoProject.network.ip = pb::ipv4(127, 0, 0, 1);
  demoProject.network.mask = pb::ipv4(255, 0, 0, 0);
  demoProject.network.datahubPort = 4660;
  demoProject.addPort(ComPortRecord::launcherDefault(0));
  demo::addOperLog(demoProject);
  // addDemoPanel changes the project and also returns records that lie outside it. Both have to go
  // into buildWithRecords together, since a plain build() would not be given those records.
  const auto demoRecords = demo::addDemoPanel(demoProject);
  if (const auto f = pb::buildWithRecords(demoProject, demoRecords)) put("project_file", "demo", *f);
  // Components as their writers lay them out, in the formats whose layouts differ.
  for (int32_t version : {24, 25, 26})
    if (const auto f = withComponents(version, motionComponents()))
      put("project_file", "motion_v" + std::to_string(version), *f);
  for (int32_t version : {5, 18, 25, 26})
    if (const auto f = withComponents(version, barComponents()))
      put("project_file", "bars_v" + std::to_string(version), *f);
  if (const auto f = withComponents(7, earlyDisplays())) put("project_file", "early_displays_v7", *f);
  for (int32_t version : {24, 25, 26})
    if (const auto f = withComponents(version, pointerComponents()))
      put("project_file", "pointers_v" + std::to_string(version), *f);
  for (int32_t version : {23, 24, 26})
    if (const auto f = withComponents(version, sliderComponents()))
      put("project_file", "sliders_v" + std::to_string(version), *f);
  for (int32_t version : {24, 26})
    if (const auto f = withComponents(version, videoComponents()))
      put("project_file", "videos_v" + std::to_string(version), *f);
  if (const auto f = withComponents(26, drawingComponents())) put("project_file", "drawings", *f);
  for (int32_t version : {23, 24, 26})
    if (const auto f = withComponents(version, plcViewComponents()))
      put("project_file", "plc_views_v" + std::to_string(version), *f);
  for (int32_t version : {24, 26})
    if (const auto f = withComponents(version, tableComponents()))
      put("project_file", "tables_v" + std::to_string(version), *f);
  for (int32_t version : {21, 22, 26})
    if (const auto f = withComponents(version, notesComponents()))
      put("project_file", "notes_v" + std::to_string(version), *f);
  for (int32_t version : {23, 24, 25, 26})
    if (const auto f = withComponents(version, listComponents()))
      put("project_file", "lists_v" + std::to_string(version), *f);
  for (int32_t version : {23, 24, 26, 27})
    if (const auto f = withComponents(version, chartComponents()))
      put("project_file", "charts_v" + std::to_string(version), *f);
  for (int32_t version : {25, 26})
    if (const auto f = withComponents(version, unseenComponents()))
      put("project_file", "unseen_v" + std::to_string(version), *f);
  for (int32_t version : {23, 26})
    if (const auto f = withComponents(version, copyingButtons()))
      put("project_file", "copying_buttons_v" + std::to_string(version), *f);
  for (int32_t version : {24, 26})
    if (const auto f = withComponents(version, alarmViewComponents()))
      put("project_file", "alarm_views_v" + std::to_string(version), *f);
}

}  // namespace fuzz::seeds
