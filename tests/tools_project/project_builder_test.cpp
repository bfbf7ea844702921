/*
 * Builds projects in memory and reads the resulting bytes back by following stored offsets, from
 * the start area through the segment table to the single tables. A typical case fills a
 * pb::Project, passes it to build and wraps the bytes in a Chain that checks each offset it
 * follows. Other groups test FileLayout and Segment, with which table writers place and link their
 * records, then the global tables, the idmap text and the window records. Expected bytes are
 * written out by hand, so a change of layout shows up here.
 */
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/windows.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "shared/byteio.h"
#include "tests/tools_board/test_dir.h"

namespace pb = project_builder;

namespace {

using Bytes = std::vector<uint8_t>;

// Follows offsets the way the panel's readers do, checking every one against the file.
class Chain {
 public:
  // Keeps only a reference, so the bytes must be in a variable that outlives the Chain; the result
  // of build cannot be passed in directly.
  explicit Chain(const Bytes& f) : f_(f) {}

  // A read past the end records a failure and returns 0, so the test goes on and reports the
  // remaining differences too.
  int32_t i32(uint32_t off) {
    EXPECT_TRUE(off + 4 <= f_.size()) << "word at " << off << " past the end of " << f_.size();
    return off + 4 <= f_.size() ? byteio::get_i32le(f_.data() + off) : 0;
  }
  uint16_t u16(uint32_t off) {
    EXPECT_TRUE(off + 2 <= f_.size());
    return off + 2 <= f_.size() ? byteio::get_u16le(f_.data() + off) : 0;
  }
  // The target of the offset stored at `off`, checked to leave `size` bytes in the file.
  uint32_t follow(uint32_t off, size_t size) {
    // A stored 0 means "absent", so following it is a failure; use i32 to check for an absent
    // target. The size check does not stop the test either, and the target is still returned.
    int32_t t = i32(off);
    EXPECT_GT(t, 0) << "offset at " << off;
    EXPECT_LE(size_t(t) + size, f_.size()) << "target of " << off;
    return t > 0 ? uint32_t(t) : 0;
  }
  Bytes slice(uint32_t off, size_t n) {
    // Returns empty data without a failure of its own; the caller's comparison has to notice it.
    if (off + n > f_.size()) return {};
    return Bytes(f_.begin() + off, f_.begin() + off + n);
  }

  // Five words: global directory at 0, font library at 4, window table at 8, macro directory at 12
  // and map directory at 16.
  uint32_t segTable() { return follow(20, 20); }
  // Five words again: network at 0, ports at 4, background lists at 8, task bar at 12 and settings
  // at 16.
  uint32_t globalDir() { return follow(segTable() + 0, 20); }
  uint32_t mapDir() { return follow(segTable() + 16, 24); }

 private:
  const Bytes& f_;
};

// A failed build is recorded and gives empty bytes, on which Chain's bounds checks fail without
// reading anything.
Bytes build(const pb::Project& p) {
  auto f = p.build();
  EXPECT_TRUE(f.has_value());
  return f ? *f : Bytes{};
}

TEST(ProjectFile, EmptyProjectHasEveryTableReadersLookFor) {
  pb::Project p;
  Bytes f = build(p);
  Chain c(f);
  EXPECT_EQ(c.i32(8), 26);  // format version
  // The stored checksum is the plain sum of all bytes from 24 on, so it covers neither itself nor
  // the rest of the start area. The unsigned start value lets the sum wrap at 32 bits.
  const uint32_t sum = std::accumulate(f.begin() + 24, f.end(), 0u);
  EXPECT_EQ(uint32_t(c.i32(16)), sum);

  const uint32_t seg = c.segTable();
  const uint32_t glob = c.globalDir();
  // Network segment: 127.0.0.1, mask 255.0.0.0, datahub port 4660.
  EXPECT_EQ(c.slice(c.follow(glob + 0, 16), 16),
            (Bytes{1, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 255, 0x34, 0x12, 0, 0}));
  EXPECT_EQ(c.i32(c.follow(glob + 4, 4)), 0);  // no ports
  // Seven words, one for each background list; 0 stands for a list that is absent.
  const uint32_t bk = c.follow(glob + 8, 28);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(c.i32(bk + 4 * i), 0);
  EXPECT_EQ(c.slice(c.follow(glob + 12, 44), 44), Bytes(44, 0));
  const uint32_t set = c.follow(glob + 16, 512);
  EXPECT_EQ(c.i32(set + 0), 16);  // colour project
  EXPECT_EQ(c.i32(set + 8), 0);   // no windows
  EXPECT_EQ(c.u16(set + 30), 1);  // one language

  EXPECT_EQ(c.i32(c.follow(seg + 4, 4)), 0);                // font library
  EXPECT_EQ(c.i32(c.follow(c.follow(seg + 12, 4), 4)), 0);  // macro table through its directory
  const uint32_t maps = c.mapDir();
  EXPECT_EQ(c.i32(c.follow(maps + 0, 4)), 0);  // IP map
  EXPECT_EQ(c.i32(maps + 4), 0);               // word 1 is not used
  // Unlike word 1, these words must lead to a real table whose count is 0.
  for (uint32_t w : {2u, 3u, 4u, 5u}) EXPECT_EQ(c.i32(c.follow(maps + 4 * w, 4)), 0) << w;
}

// The chain the communication server reads its peers from: start area byte 20, segment table
// byte 16, map directory word 0, count and 8-byte rows with the IPv4 address at 4-7.
TEST(ProjectFile, IpMapRowsAreWhereTheServerReadsThem) {
  pb::Project p;
  p.ipMap.push_back({3, 0, 4660, pb::ipv4(192, 168, 1, 20)});
  p.ipMap.push_back({7, 0, 8000, pb::ipv4(127, 0, 0, 1)});
  Bytes f = build(p);
  Chain c(f);
  const uint32_t ip = c.follow(c.mapDir() + 0, 4 + 16);
  EXPECT_EQ(c.i32(ip), 2);
  EXPECT_EQ(c.slice(ip + 4, 16), (Bytes{3, 0, 0x34, 0x12, 20, 1, 168, 192, 7, 0, 0x40, 0x1F, 1, 0, 0, 127}));
  EXPECT_EQ(byteio::get_u32le(f.data() + ip + 8), 0xC0A80114u);
}

// The launcher's reading: network segment port at 12, a 16-bit record count at the port table's
// start and one offset per record from its byte 4.
TEST(ProjectFile, PortRecordsAreWhereTheLauncherReadsThem) {
  pb::Project p;
  p.network.datahubPort = 5001;
  p.network.serverId = 9;
  for (uint8_t i = 0; i < 3; ++i) {
    std::array<uint8_t, 32> rec{};
    // The three records hold 0 to 31, 40 to 71 and 80 to 111. The ranges do not overlap, so a
    // swapped or shifted record is noticed.
    for (size_t b = 0; b < rec.size(); ++b) rec[b] = uint8_t(i * 40 + b);
    p.ports.push_back(rec);
  }
  Bytes f = build(p);
  Chain c(f);
  const uint32_t glob = c.globalDir();
  const uint32_t net = c.follow(glob + 0, 16);
  EXPECT_EQ(c.u16(net + 12), 5001);
  EXPECT_EQ(f[net + 14], 9);
  const uint32_t table = c.follow(glob + 4, 4 + 3 * 4);
  EXPECT_EQ(c.u16(table), 3);
  EXPECT_EQ(c.i32(table), 3);  // the screen runtime reads the same count as 32 bits
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint32_t rec = c.follow(table + 4 + 4 * i, 32);
    EXPECT_EQ(c.slice(rec, 32), Bytes(p.ports[i].begin(), p.ports[i].end()));
  }
}

TEST(ProjectFile, PortRecordsFromTheSharedCodec) {
  pb::Project p;
  ComPortRecord rec = ComPortRecord::launcherDefault(1);
  rec.baud = 115200;
  rec.driverNo = 7;
  p.addPort(rec);
  Bytes f = build(p);
  Chain c(f);
  const uint32_t table = c.follow(c.globalDir() + 4, 8);
  ASSERT_EQ(c.i32(table), 1);
  // Goes through encoder, file and decoder, so a field lost on the way makes the records differ.
  auto back = ComPortRecord::decode(c.slice(c.follow(table + 4, 32), 32));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, rec);
}

TEST(ProjectFile, SettingsStartAreaAndChecksum) {
  pb::Project p;
  p.formatVersion = 17;
  // A checksum set by hand is written as it is in place of the computed sum.
  p.checksum = -2;
  p.unreadStartWords = {11, 22, 33};
  p.setSetting32(pb::settings::kBaseWinNo, 10);
  p.setSetting16(pb::settings::kStartMacro, 0xABCD);
  p.settingsBlock[pb::settings::kVertical] = 1;
  p.taskbar[0] = 0x11;
  Bytes f = build(p);
  Chain c(f);
  // The three unread words go to bytes 0, 4 and 12, around the format version at 8. The checksum
  // of -2 at byte 16 becomes FE FF FF FF.
  EXPECT_EQ(c.slice(0, 20),
            (Bytes{11, 0, 0, 0, 22, 0, 0, 0, 17, 0, 0, 0, 33, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  const uint32_t glob = c.globalDir();
  const uint32_t set = c.follow(glob + 16, 512);
  EXPECT_EQ(c.i32(set + 12), 10);
  EXPECT_EQ(c.u16(set + 26), 0xABCD);
  EXPECT_EQ(f[set + 128], 1);
  EXPECT_EQ(f[c.follow(glob + 12, 44)], 0x11);

  // Without an explicit checksum two different projects get different stamps.
  pb::Project a, b;
  // The default port 4660 adds 0x34 + 0x12 = 70 to the byte sum and port 1 adds 1, so the stamps
  // differ by 69.
  b.network.datahubPort = 1;
  EXPECT_NE(build(a)[16] | build(a)[17] << 8, build(b)[16] | build(b)[17] << 8);
}

// The project's operator accounts: count at settings byte 368, the items' offsets from 372.
TEST(ProjectFile, UsersAreWhereTheAccountsReadThem) {
  pb::Project p;
  VUserItem admin;
  admin.flags = 1;
  admin.setName("admin");
  admin.password = 1234;
  admin.rights = 7;
  admin.logoutMinutes = 10;
  VUserItem op = admin;
  op.setName("op");
  p.users = {admin, op};
  Bytes f = build(p);
  Chain c(f);
  const uint32_t set = c.follow(c.globalDir() + 16, 512);
  EXPECT_EQ(c.i32(set + pb::settings::kUserCount), 2);
  const auto a = admin.encode();
  // The settings hold offsets, not the 48-byte user records themselves; the second offset follows
  // four bytes after the first.
  EXPECT_EQ(c.slice(c.follow(set + pb::settings::kUserOffsets, 48), 48), Bytes(a.begin(), a.end()));
  EXPECT_EQ(VUserItem::decode(f.data() + c.follow(set + pb::settings::kUserOffsets + 4, 48)), op);
  // The offset after the last user stays 0.
  EXPECT_EQ(c.i32(set + pb::settings::kUserOffsets + 8), 0);

  // Without users the block stays as set; more than 32 fill the 32 offsets the block has room for.
  pb::Project none;
  // With no users in the list, a count set directly in the settings block is not overwritten.
  none.setSetting32(pb::settings::kUserCount, 70);
  Bytes g = build(none);
  Chain d(g);
  EXPECT_EQ(d.i32(d.follow(d.globalDir() + 16, 512) + pb::settings::kUserCount), 70);
  pb::Project many;
  // 40 users are cut to 32, and the last offset in use lies 4 * 31 = 124 bytes after the first.
  many.users.assign(40, admin);
  Bytes h = build(many);
  Chain e(h);
  const uint32_t mset = e.follow(e.globalDir() + 16, 512);
  EXPECT_EQ(e.i32(mset + pb::settings::kUserCount), 32);
  EXPECT_GT(e.i32(mset + pb::settings::kUserOffsets + 4 * 31), 0);
}

TEST(ProjectFile, OperationLogRecordIsWhereTheLogReadsIt) {
  pb::Project p;
  CsvSettingsRecord r;
  r.flags = CsvSettingsRecord::kFixedName | CsvSettingsRecord::kMillis;
  // The name is cut to 31 bytes so that the 32-byte field at byte 4 of the record still ends in a
  // zero, checked below at byte 4 + 31.
  r.setName("a name longer than the thirty-one bytes of its field");
  r.limit = 500;
  r.bufSize = 8192;
  p.operLog = r;
  p.operLogDisk = 3;
  Bytes f = build(p);
  Chain c(f);
  const uint32_t set = c.follow(c.globalDir() + 16, 512);
  // The settings hold only an offset to the record, while the disk number is stored in the block
  // itself.
  const uint32_t at = c.follow(set + pb::settings::kOperLogRecord, CsvSettingsRecord::kSize);
  EXPECT_EQ(CsvSettingsRecord::decode(f.data() + at), r);
  EXPECT_EQ(r.nameText(), "a name longer than the thirty-o");
  EXPECT_EQ(f[at + 4 + 31], 0);
  EXPECT_EQ(c.i32(set + pb::settings::kOperLogDisk), 3);
  // Without a record the project keeps no log.
  Bytes g = build(pb::Project{});
  Chain d(g);
  EXPECT_EQ(d.i32(d.follow(d.globalDir() + 16, 512) + pb::settings::kOperLogRecord), 0);
}

// Later record writers take over a table; their segments link to each other freely.
TEST(ProjectFile, RecordWritersInstallTheirTables) {
  pb::Project p;
  p.setSetting32(pb::settings::kWinCount, 3);
  // The callback adds its segments to the layout and returns the Ref of its table, which the
  // builder then links into the segment table. The window count is set separately above, as
  // installing a writer says nothing about it.
  p.setTable(pb::Table::WindowTable, [](pb::FileLayout& f) {
    // Window 0 and 2 have records; each record points at a component record after it.
    std::vector<pb::Ref> wins;
    for (int w = 0; w < 3; ++w) {
      if (w == 1) {
        // An empty Ref keeps the place in the table and is written as offset 0.
        wins.push_back({});
        continue;
      }
      pb::Segment rec;
      rec.u16(uint16_t(w));
      rec.align(4);
      // The 16-bit number and the alignment put this placeholder at byte 4. u32 returns that
      // position, which link needs to fill in the offset later.
      size_t link_at = rec.u32(0);
      pb::Ref r = f.add(std::move(rec));
      pb::Segment cmp;
      cmp.fixedText("cmp" + std::to_string(w), 8);
      // The target is added after the record that points at it; this works because offsets are
      // filled in only when the layout is built.
      f.link(r.plus(uint32_t(link_at)), f.add(std::move(cmp)));
      wins.push_back(r);
    }
    return pb::writeOffsets(f, wins);
  });
  p.setTable(pb::Table::MacroTable, [](pb::FileLayout& f) {
    pb::Segment m;
    m.raw(Bytes{0xC0, 0xDE});
    return pb::writeCountedOffsets(f, {{}, f.add(std::move(m))});
  });
  p.setTable(pb::Table::AudioMap,
             [](pb::FileLayout& f) { return pb::writeCountedRecords(f, 1, Bytes(16, 0xAA)); });

  Bytes f = build(p);
  Chain c(f);
  const uint32_t seg = c.segTable();
  // This table has no count in front: entry w is at 4 * w. The macro table below starts with its
  // count, so its entry i is at 4 + 4 * i.
  const uint32_t wt = c.follow(seg + 8, 12);
  EXPECT_EQ(c.i32(wt + 4), 0);
  for (uint32_t w : {0u, 2u}) {
    const uint32_t rec = c.follow(wt + 4 * w, 8);
    EXPECT_EQ(c.u16(rec), w);
    EXPECT_EQ(c.slice(c.follow(rec + 4, 8), 4), (Bytes{'c', 'm', 'p', uint8_t('0' + w)}));
  }
  const uint32_t mt = c.follow(c.follow(seg + 12, 4), 12);
  EXPECT_EQ(c.i32(mt), 2);
  EXPECT_EQ(c.i32(mt + 4), 0);
  EXPECT_EQ(c.slice(c.follow(mt + 8, 2), 2), (Bytes{0xC0, 0xDE}));
  const uint32_t audio = c.follow(c.mapDir() + 16, 20);
  EXPECT_EQ(c.i32(audio), 1);
  EXPECT_EQ(c.slice(audio + 4, 16), Bytes(16, 0xAA));
}

TEST(ProjectFile, DefaultWindowTableFollowsTheWindowCount) {
  for (int32_t n : {0, 5, -3}) {
    pb::Project p;
    p.setSetting32(pb::settings::kWinCount, n);
    Bytes f = build(p);
    Chain c(f);
    // A size of 0 because a count of 0 or -3 gives a table without rows. The offset itself must
    // still be set, and the loop does not run.
    const uint32_t wt = c.follow(c.segTable() + 8, 0);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(c.i32(wt + 4 * uint32_t(i)), 0);
  }
}

TEST(FileLayout, SegmentsAlignAndLinksResolve) {
  pb::FileLayout f;
  pb::Segment a;
  // One byte, so the next segment has to move up to byte 4. The empty segment takes no room and
  // shares that start with the segment after it.
  a.u8(1);
  const pb::Ref ra = f.add(std::move(a));
  const pb::Ref empty = f.add(pb::Segment{});
  pb::Segment b;
  b.u32(0);
  b.u32(0);
  b.u32(0);
  const pb::Ref rb = f.add(std::move(b));
  // Three kinds of target: byte 1 inside the first segment gives 1, an empty Ref gives 0, and the
  // empty segment gives its start, 4.
  f.link(rb, ra.plus(1));
  f.link(rb.plus(4), pb::Ref{});
  f.link(rb.plus(8), empty);
  EXPECT_EQ(f.placement(), (std::vector<uint32_t>{0, 4, 4}));
  auto file = f.build();
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
}

TEST(FileLayout, BadLinksFailTheBuild) {
  // The layout has one segment of 8 bytes, number 0. A 4-byte field at 5 would end at byte 9, and
  // target 9 lies beyond the end; segments 3 and 7 do not exist.
  struct Case {
    const char* what;
    pb::Ref at, target;
  } cases[] = {
      {"field past its segment", {0, 5}, {0, 0}},
      {"field in no segment", {3, 0}, {0, 0}},
      {"target past its segment", {0, 0}, {0, 9}},
      {"target in no segment", {0, 0}, {7, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pb::FileLayout f;
    pb::Segment s;
    s.zeros(8);
    f.add(std::move(s));
    f.link(k.at, k.target);
    EXPECT_FALSE(f.build());
  }
}

TEST(FileLayout, SegmentWritesAndPatches) {
  pb::Segment s;
  // Each write returns the position where it starts. The sizes 1, 2, 4, 4 and 3 add up to 14,
  // which align rounds up to 16.
  EXPECT_EQ(s.u8(0xAB), 0u);
  EXPECT_EQ(s.i16(-2), 1u);
  EXPECT_EQ(s.i32(-1), 3u);
  // Longer text is cut with no terminating zero, and shorter text is filled up with zeros.
  EXPECT_EQ(s.fixedText("abcdef", 4), 7u);
  EXPECT_EQ(s.fixedText("x", 3), 11u);
  s.align(4);
  EXPECT_EQ(s.size(), 16u);
  // Patches overwrite bytes in place and never lengthen the segment: four bytes at 12 just fit
  // into 16, while four at 13 or one at 16 are refused and change nothing.
  EXPECT_TRUE(s.setU16(1, 0x1234));
  EXPECT_TRUE(s.setU32(12, 0xDEADBEEF));
  EXPECT_FALSE(s.setU32(13, 1));
  EXPECT_FALSE(s.setU8(16, 1));
  EXPECT_EQ(s.bytes(), (Bytes{0xAB, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd', 'x', 0xEF, 0xBE,
                              0xAD, 0xDE}));
}

TEST(ProjectFile, WriteFilePutsTheBuiltBytesInPlace) {
  TestDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string& dir = tmp.path();
  pb::Project p;
  p.ipMap.push_back({1, 0, 4660, pb::ipv4(10, 0, 0, 1)});
  std::string error;
  ASSERT_TRUE(p.writeFile(dir + "/HMI0.hmi", &error)) << error;
  std::ifstream in(dir + "/HMI0.hmi", std::ios::binary);
  Bytes got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The project is built a second time here, so the same project must give the same bytes each
  // time.
  EXPECT_EQ(got, build(p));
  EXPECT_FALSE(std::filesystem::exists(dir + "/HMI0.hmi.tmp"));
  // Missing folders are not created; the call fails and sets the error text.
  EXPECT_FALSE(p.writeFile(dir + "/no/such/folder/HMI0.hmi", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

TEST(GlobalTables, MapsAndBackgroundListsLayOut) {
  pb::Project p;
  pb::setCodeMap(p, pb::Table::CodeMap2, {{0x8001, 0x4E00}});
  pb::setEmiMap(p, {2}, 0x5A);
  // The first entry takes its length from its three data bytes; the second states 99 although it
  // has no data.
  pb::setAudioMap(p, {{Bytes{1, 2, 3}, std::nullopt, {}}, {Bytes{}, 99u, {}}});
  // Lists left unset are written as offset 0, while an empty RawList still gets a table with a
  // count of 0.
  pb::BackgroundLists lists;
  lists.alarms = pb::RawList{Bytes{7, 7, 7, 7}};
  lists.diagrams = pb::RawList{};
  pb::setBackgroundLists(p, lists);
  const Bytes f = build(p);
  Chain c(f);
  const uint32_t map = c.mapDir();
  const uint32_t code2 = c.follow(map + 20, 8);
  EXPECT_EQ(c.i32(code2), 1);
  EXPECT_EQ(c.u16(code2 + 4), 0x8001);
  EXPECT_EQ(c.u16(code2 + 6), 0x4E00);
  const uint32_t emi = c.follow(map + 12, 4 + 20);
  EXPECT_EQ(c.i32(emi), 1);
  EXPECT_EQ(c.i32(emi + 4), 2);
  EXPECT_EQ(c.slice(emi + 8, 16), Bytes(16, 0x5A));
  const uint32_t audio = c.follow(map + 16, 4 + 32);
  EXPECT_EQ(c.i32(audio), 2);
  EXPECT_EQ(c.i32(audio + 4), 3);
  EXPECT_EQ(c.slice(c.follow(audio + 8, 3), 3), (Bytes{1, 2, 3}));
  // Rows are 16 bytes from byte 4 on, so the second starts at 20 with its length, and its data
  // offset is at 24.
  EXPECT_EQ(c.i32(audio + 20), 99) << "a length of its own";
  EXPECT_EQ(c.i32(audio + 24), 0) << "no data: offset 0";
  const uint32_t bk = c.follow(c.globalDir() + 8, 28);
  for (uint32_t w : {1u, 2u, 4u}) EXPECT_EQ(c.i32(bk + 4 * w), 0) << "absent list " << w;
  const uint32_t alarms = c.follow(bk + 12, 8);
  EXPECT_EQ(c.i32(alarms), 1);
  EXPECT_EQ(c.slice(c.follow(alarms + 4, 4), 4), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(c.i32(c.follow(bk + 20, 4)), 0) << "an empty list is a count of 0";
}

TEST(GlobalTables, IdmapText) {
  // Ids are written as given, leading zeros included. A row without a file has no comma, and the
  // closing # line is left out when the last argument is false.
  EXPECT_EQ(pb::idmapText({{"12", "a.hmi"}, {"0012", std::nullopt}, {"7x", "b"}}),
            "$12,a.hmi\r\n$0012\r\n$7x,b\r\n#\r\n");
  EXPECT_EQ(pb::idmapText({{"1", "x"}}, false), "$1,x\r\n");
  TestDir d;
  const std::string path = d.path() + "/idmap";
  ASSERT_TRUE(pb::writeIdmap(path, {{"3", "s.hmi"}}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "$3,s.hmi\r\n#\r\n");
  EXPECT_FALSE(pb::writeIdmap(d.path() + "/none/idmap", {}));
}

}  // namespace

TEST(WindowRecords, HeadTableAndOptionalBytesByVersion) {
  pb::WinRecordDesc w;
  w.left = -2;
  w.top = 3;
  w.right = 100;
  w.bottom = 50;
  w.frameColour = 0x11223344;
  w.brushStyle = 5;
  w.brushFore = 6;
  w.brushBack = 7;
  w.frameByte = 0x43;
  w.attributes = 0x0A;
  w.included = {4, -1, 9};
  // The third value is an offset given by hand. It is written as it is, so 77 appears in the
  // second entry at byte 48.
  w.components = {{0x101, {}, 0}, {0x201, {}, 77}};
  w.optionByte = 1;
  w.grade = 2;
  w.optionWord = 0x0101;
  struct Case {
    int32_t version;
    Bytes tail;
  };
  // The tail grows with the format version: nothing at 5, the option byte at 24, the grade at 25
  // and the 16-bit option word at 26.
  for (const Case& k : {Case{5, {}}, Case{24, {1}}, Case{25, {1, 2}}, Case{26, {1, 2, 1, 1}}}) {
    SCOPED_TRACE(k.version);
    const Bytes r = pb::winRecordBytes(w, 3, k.version);
    // A fixed head of 36 bytes, then 8 bytes for each of the two components, type and offset, then
    // the tail.
    ASSERT_EQ(r.size(), 36u + 16u + k.tail.size());
    EXPECT_EQ(byteio::get_i16le(r.data()), -2);
    EXPECT_EQ(byteio::get_i16le(r.data() + 6), 50);
    EXPECT_EQ(byteio::get_u32le(r.data() + 8), 0x11223344u);
    EXPECT_EQ(byteio::get_u32le(r.data() + 12), 5u);
    EXPECT_EQ(byteio::get_u32le(r.data() + 20), 7u);
    EXPECT_EQ(r[24], 0x43);
    EXPECT_EQ(r[25], 0x0A);
    EXPECT_EQ(byteio::get_u16le(r.data() + 26), 3) << "the number defaults to the place in the table";
    EXPECT_EQ(byteio::get_i16le(r.data() + 28), 4);
    EXPECT_EQ(byteio::get_i16le(r.data() + 30), -1);
    EXPECT_EQ(byteio::get_i16le(r.data() + 32), 9);
    EXPECT_EQ(byteio::get_i16le(r.data() + 34), 2);
    EXPECT_EQ(byteio::get_i32le(r.data() + 36), 0x101);
    EXPECT_EQ(byteio::get_i32le(r.data() + 48), 77);
    EXPECT_EQ(Bytes(r.begin() + 52, r.end()), k.tail);
  }
  // An explicit count and window number win over the defaults, even a count that does not match
  // the two components.
  w.count = -3;
  w.winNo = 500;
  const Bytes r = pb::winRecordBytes(w, 3, 26);
  EXPECT_EQ(byteio::get_i16le(r.data() + 34), -3);
  EXPECT_EQ(byteio::get_u16le(r.data() + 26), 500);
}

TEST(WindowRecords, OffsetTableLinksRecordsAndComponentRecords) {
  pb::Project p;
  pb::WinRecordDesc w;
  w.right = 9;
  w.bottom = 9;
  // No offset is given here, so the builder links the entry to its record. The record is four
  // 16-bit edges followed by the extra bytes, 10 bytes in all.
  w.components = {{0x103, pb::componentRecord(1, 2, 3, 4, Bytes{9, 9}), std::nullopt},
                  {0x104, {}, std::nullopt}};
  pb::setWindows(p, {std::nullopt, w});
  const Bytes f = build(p);
  Chain c(f);
  const uint32_t set = c.follow(c.globalDir() + 16, 512);
  EXPECT_EQ(c.i32(set + 8), 2) << "winCount follows the table";
  const uint32_t table = c.follow(c.segTable() + 8, 8);
  EXPECT_EQ(c.i32(table), 0) << "window 0 has no record";
  // Head, two 8-byte entries and the four tail bytes of format version 26, the default.
  const uint32_t rec = c.follow(table + 4, 36 + 16 + 4);
  EXPECT_EQ(c.u16(rec + 26), 1);
  EXPECT_EQ(c.i32(rec + 36), 0x103);
  EXPECT_EQ(c.slice(c.follow(rec + 40, 10), 10), (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 9, 9}));
  EXPECT_EQ(c.i32(rec + 44), 0x104);
  EXPECT_EQ(c.i32(rec + 48), 0) << "an entry without record";
}
