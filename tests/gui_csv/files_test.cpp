// The common file rules: the buffer, the day files, the removed disk, the fixed file's counter and
// limit, pruning, and the reader's edge cases.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/services/VGraphChannel.h"
#include "gui/services/VUsbMem.h"
#include "tests/gui_csv/csv_board.h"

namespace csv_test {
namespace {

// Drives the CSV writers and their reader against files on a test board. A test builds a writer
// from a settings record (name, flags, limit, buffer size) and a format number, appends stamped
// records, compares the file's exact bytes and reads rows back through the same object. The reader
// sees what has reached the file, not what is still buffered. Appends give 1 for an accepted line
// and 0 for a refused one; a read gives the text's length, or -1 when there is no such row.
class CsvFiles : public CsvBoard {};

// The blank after ACT belongs to the title, which takes 19 bytes. A fixed file has DATE in front
// of it, since there the lines carry their own date.
const std::string kEvtTitle = "TIME,ACT ,CONTENT,\n";

TEST_F(CsvFiles, ABufferIsWrittenOnlyWhenItOverflows) {
  auto ev = make<VCsvEvent>(record("b", 0, 0, 8192), 25);
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  const std::vector<uint8_t> rec = event8(3, "Pump on");
  const std::string line = "08:15:02,3,Pump on\n";
  // A line is 19 bytes, so 8192 / 19 = 431 lines (8,189 bytes) fit; the 432nd would make 8,208 and
  // forces the write.
  const int fit = 8192 / static_cast<int>(line.size());
  for (int i = 0; i < fit; ++i) ASSERT_EQ(ev->appendItem(&t, rec.data(), 7), 1);
  EXPECT_FALSE(exists("disk/sd/event/b/20270305.csv"));
  // The 431 accepted lines are still in memory, so even row 0 is missing for the reader.
  EXPECT_EQ(read(*ev, 0).len, -1);
  // The next line does not fit: the buffer goes first, the line stays behind.
  ASSERT_EQ(ev->appendItem(&t, rec.data(), 7), 1);
  std::string want = kEvtTitle;
  for (int i = 0; i < fit; ++i) want += line;
  EXPECT_EQ(slurp("disk/sd/event/b/20270305.csv"), want);
  // Length 6 is "3,Pump": in an 8-bit file the reader ends the text at the first blank, though the
  // file holds all of "Pump on".
  EXPECT_EQ(read(*ev, static_cast<unsigned>(fit - 1)).len, 6);
  EXPECT_EQ(read(*ev, static_cast<unsigned>(fit)).len, -1);
  EXPECT_EQ(ev->nItems(), fit);

  // A line longer than the whole buffer goes at once, after what is buffered.
  const std::string longText(9000, 'L');
  // This line takes 9,012 bytes and cannot fit in 8,192. The 432nd line is still buffered and has
  // to be written before it, or the file would lose its order.
  const std::vector<uint8_t> big = event8(4, longText);
  ASSERT_EQ(ev->appendItem(&t, big.data(), 9000), 1);
  EXPECT_EQ(slurp("disk/sd/event/b/20270305.csv"), want + line + "08:15:02,4," + longText + "\n");
}

// A buffer holds lines of one day only: a line of another date first sends the buffered ones to
// their own file. So each append here makes the previous day's file appear, and the last line
// stays in memory.
TEST_F(CsvFiles, LinesAroundMidnightLandInTheirOwnDaysFiles) {
  auto ev = make<VCsvEvent>(record("m", 0, 0, 8192), 25);
  const std::vector<uint8_t> late = event8(1, "late");
  const std::vector<uint8_t> early = event8(2, "early");
  const timeval t1 = at(2027, 3, 5, 23, 59, 59);
  const timeval t2 = at(2027, 3, 6, 0, 0, 1);
  const timeval t3 = at(2027, 3, 7, 12, 0, 0);
  ASSERT_EQ(ev->appendItem(&t1, late.data(), 4), 1);
  ASSERT_EQ(ev->appendItem(&t2, early.data(), 5), 1);
  EXPECT_EQ(slurp("disk/sd/event/m/20270305.csv"), kEvtTitle + "23:59:59,1,late\n");
  EXPECT_FALSE(exists("disk/sd/event/m/20270306.csv"));
  ASSERT_EQ(ev->appendItem(&t3, late.data(), 4), 1);
  EXPECT_EQ(slurp("disk/sd/event/m/20270306.csv"), kEvtTitle + "00:00:01,2,early\n");
  // Each read back with its own file's date.
  Row r = read(*ev, 0, 20270305, 1);
  EXPECT_EQ(r.len, 6);
  // Lines of a day file hold only the time, so the stamp's date has to come from the file name.
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 23, 59, 59));
  // With no file chosen the newest is read. That is 20270306, because the line of the 7th has not
  // been written yet.
  r = read(*ev, 0);
  EXPECT_EQ(r.text8(), "2,early");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 6, 0, 0, 1));
}

// The disk is looked at on each append and read, so one object stops at the unmount and works
// again after the mount without being rebuilt.
TEST_F(CsvFiles, ARemovedDiskWritesNothingAndReadsNothing) {
  auto ev = make<VCsvEvent>(record("r"), 25);
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  const std::vector<uint8_t> rec = event8(3, "Pump on");
  ASSERT_EQ(ev->appendItem(&t, rec.data(), 7), 1);
  unmount(1);
  EXPECT_EQ(ev->appendItem(&t, rec.data(), 7), 0);
  EXPECT_EQ(read(*ev, 0).len, -1);
  mount(1);
  EXPECT_EQ(read(*ev, 0).len, 6);
  // Present, but the kind folder is gone: nothing is made in its place.
  fs::remove_all(path("disk/sd/event"));
  // The same object has just read its file, so this shows that the folder is looked up anew and
  // not remembered.
  EXPECT_EQ(ev->appendItem(&t, rec.data(), 7), 0);
  EXPECT_EQ(read(*ev, 0).len, -1);
  EXPECT_FALSE(exists("disk/sd/event"));
  // Another disk number than 1-3.
  VCsvEvent none(useRecord(record("r"), 25), 4);
  EXPECT_EQ(none.appendItem(&t, rec.data(), 7), 0);
}

// The record name becomes a folder name. A name such as a/b or ../../x would lead out of the one
// folder meant for it, so it is refused before anything is created.
TEST_F(CsvFiles, UnsafeRecordNamesWriteNothing) {
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  const std::vector<uint8_t> rec = event8(3, "x");
  for (const std::string name : {"", ".", "..", "../../x", "a/b"}) {
    SCOPED_TRACE(name);
    auto ev = make<VCsvEvent>(record(name), 25);
    EXPECT_EQ(ev->appendItem(&t, rec.data(), 1), 0);
    EXPECT_EQ(read(*ev, 0).len, -1);
  }
  // A refused name must not leave even an empty folder behind.
  EXPECT_TRUE(fs::is_empty(path("disk/sd/event")));
}

// A fixed file starts with a row counter, and a block is taken whole or not at all. With 98 rows
// and a limit of 100, three more would make 101 and are refused; two make exactly 100 and are
// accepted.
TEST_F(CsvFiles, AFixedFileRefusesABlockPastItsLimit) {
  auto ev = make<VCsvEvent>(record("fx", CsvSettingsRecord::kFixedName, 100), 25);
  std::string lines;
  for (int i = 0; i < 98; ++i) lines += "2027-03-05,08:15:02,1,x\n";
  put("disk/sd/event/fx/fx.csv", "00000098,\nDATE," + kEvtTitle + lines);
  const std::string block3 = "2027-03-05,09:00:00,2,a\n2027-03-05,09:00:00,2,b\n2027-03-05,09:00:00,2,c\n";
  EXPECT_EQ(ev->writeBlock(VCsvEvent::kFolder, "fx", block3.data(), static_cast<int>(block3.size()), 3,
                           VCsvEvent::kTitle),
            0);
  // Ten characters are the whole counter line: eight digits, the comma and the line feed. Its
  // width stays the same, so a new count does not move the rows behind it.
  EXPECT_EQ(slurp("disk/sd/event/fx/fx.csv").substr(0, 10), "00000098,\n");
  const std::string block2 = "2027-03-05,09:00:00,2,a\n2027-03-05,09:00:00,2,b\n";
  EXPECT_EQ(ev->writeBlock(VCsvEvent::kFolder, "fx", block2.data(), static_cast<int>(block2.size()), 2,
                           VCsvEvent::kTitle),
            1);
  EXPECT_EQ(slurp("disk/sd/event/fx/fx.csv"), "00000100,\nDATE," + kEvtTitle + lines + block2);
  // Full: the writers' lines are refused too, and the reader counts by the counter.
  const timeval t = at(2027, 3, 5, 10, 0, 0);
  const std::vector<uint8_t> rec = event8(3, "y");
  EXPECT_EQ(ev->appendItem(&t, rec.data(), 1), 0);
  // Rows count from 0, so row 99 is the hundredth and last. Its date comes from the line, as the
  // file name has none.
  const Row r = read(*ev, 99);
  EXPECT_EQ(r.text8(), "2,b");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 9, 0, 0));
  EXPECT_EQ(ev->nItems(), 100);
  EXPECT_EQ(read(*ev, 100).len, -1);

  // A sample block counts its rows against the limit.
  auto s = make<VCsvSamp>(record("sx", CsvSettingsRecord::kFixedName, 3));
  VGraphChannel ch;
  const uint8_t vals[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  // The limit is 3: two rows fit, two more would make 4 and are refused together, then a single
  // row fills the file.
  EXPECT_EQ(s->appendItem(&t, vals, 1, 2, 1, &ch), 1);
  EXPECT_EQ(s->appendItem(&t, vals, 1, 2, 1, &ch), 0);
  EXPECT_EQ(s->appendItem(&t, vals, 1, 1, 1, &ch), 1);
  // The second row of a block has blanks for date and time, since it shares the stamp of the row
  // above.
  EXPECT_EQ(slurp("disk/sd/trend/sx/sx.csv"),
            "00000003,\nDATE,TIME,CH0,\n2027-03-05,10:00:00,1,\n , ,2,\n2027-03-05,10:00:00,1,\n");
}

// For day files the limit counts files, not rows. Pruning is done by a write and at most once per
// kCsvPruneTicks, so the folder can hold more than 30 files in between.
TEST_F(CsvFiles, PruningKeepsTheNewestDaysOncePerPeriod) {
  auto ev = make<VCsvEvent>(record("p", 0, 30), 25);
  for (int d = 1; d <= 30; ++d)
    put("disk/sd/event/p/202701" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ".csv", kEvtTitle);
  const std::vector<uint8_t> rec = event8(1, "x");
  // The first write prunes at once: 31 files, the oldest goes.
  timer_info.store(1000);
  const timeval jan31 = at(2027, 1, 31, 8, 0, 0);
  ASSERT_EQ(ev->appendItem(&jan31, rec.data(), 1), 1);
  EXPECT_FALSE(exists("disk/sd/event/p/20270101.csv"));
  EXPECT_TRUE(exists("disk/sd/event/p/20270102.csv"));
  // 31 files again, but the next pruning is not due yet.
  timer_info.store(1000 + kCsvPruneTicks - 1);
  const timeval feb1 = at(2027, 2, 1, 8, 0, 0);
  // One tick before the period is over: the new February file makes 31, and all of them stay.
  ASSERT_EQ(ev->appendItem(&feb1, rec.data(), 1), 1);
  EXPECT_TRUE(exists("disk/sd/event/p/20270102.csv"));
  timer_info.store(1000 + kCsvPruneTicks);
  // The same day again, so no file is added; the write alone sets off the pruning that is now due.
  ASSERT_EQ(ev->appendItem(&feb1, rec.data(), 1), 1);
  EXPECT_FALSE(exists("disk/sd/event/p/20270102.csv"));
  EXPECT_TRUE(exists("disk/sd/event/p/20270103.csv"));
  EXPECT_TRUE(exists("disk/sd/event/p/20270201.csv"));
  int n = 0;
  for (const auto& e : fs::directory_iterator(path("disk/sd/event/p"))) n += e.is_regular_file() ? 1 : 0;
  // What remains is 29 files of January, from the 3rd to the 31st, and one of February.
  EXPECT_EQ(n, 30);
}

TEST_F(CsvFiles, ReaderEdgeCases) {
  struct Case {
    std::string file;
    unsigned row;
    int len;
    std::string text;
  };
  const std::vector<Case> cases = {
      {kEvtTitle + "08:15:02,3,Pump\n", 0, 6, "3,Pump"},
      {kEvtTitle + "08:15:02,3,Pump on\n", 0, 6, "3,Pump"},
      {kEvtTitle + "08:15:02,3,Pump", 0, 6, "3,Pump"},  // no line feed at the end
      {kEvtTitle + "08:15:02,3,Pump\n", 1, -1, ""},     // past the last line
      {kEvtTitle + "08:15:02,3,Pump\n", 4000000000u, -1, ""},
      {"TIME,AC", 0, -1, ""},  // shorter than its head
      {"", 0, -1, ""},
      {kEvtTitle + "8:1:2,x\n", 0, -1, ""},          // not longer than 8 characters
      {kEvtTitle + "aa:bb:cc,3,Pump\n", 0, -1, ""},  // no time
      {kEvtTitle + "08:15:02;3;Pump\n", 0, -1, ""},  // no field end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " row " + std::to_string(c.row));
    put("disk/sd/event/rd/20270305.csv", c.file);
    // Written files are parsed again only when the writer says so; a new object reads afresh.
    auto fresh = make<VCsvEvent>(record("rd"), 25);
    const Row r = read(*fresh, c.row);
    EXPECT_EQ(r.len, c.len);
    if (c.len >= 0) {
      EXPECT_EQ(r.text8(), c.text);
      EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2));
    }
  }
  // Choosing the file: newest first, past the oldest the oldest, or by its date number.
  put("disk/sd/event/rd/20270304.csv", kEvtTitle + "01:00:00,4,old\n");
  put("disk/sd/event/rd/20270305.csv", kEvtTitle + "02:00:00,5,new\n");
  struct Pick {
    int file;
    int mode;
    std::string text;
  };
  // Mode 0 counts back from the newest file: 7 is past the end and stays at the oldest, -3 stays
  // at the newest. Mode 1 wants the exact date number, so 20270303, which has no file, gives -1
  // and not the nearest day.
  for (const Pick& p : std::vector<Pick>{{0, 0, "5,new"},
                                         {1, 0, "4,old"},
                                         {7, 0, "4,old"},
                                         {-3, 0, "5,new"},
                                         {20270304, 1, "4,old"},
                                         {20270303, 1, ""}}) {
    SCOPED_TRACE(p.file);
    auto f = make<VCsvEvent>(record("rd"), 25);
    const Row r = read(*f, 0, p.file, p.mode);
    EXPECT_EQ(r.len, p.text.empty() ? -1 : static_cast<int>(p.text.size()));
    if (!p.text.empty()) {
      EXPECT_EQ(r.text8(), p.text);
    }
  }
  // An empty name folder.
  auto e = make<VCsvEvent>(record("empty"), 25);
  EXPECT_EQ(read(*e, 0).len, -1);
  EXPECT_EQ(e->nItems(), 0);
  EXPECT_EQ(e->maxChs(), 0);
  EXPECT_EQ(e->nContents(), 0);
}

// The file keeps all 20,000 characters; only the copy given to the caller is cut. maxChs therefore
// still reports 20000, the longest field in the file.
TEST_F(CsvFiles, LongTextsAreCutToTheReadersBuffer) {
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  // 8-bit: 8,191 bytes and the terminator.
  auto ev = make<VCsvEvent>(record("long"), 25);
  const std::vector<uint8_t> rec = event8(3, std::string(20000, 'Q'));
  ASSERT_EQ(ev->appendItem(&t, rec.data(), 20000), 1);
  Row r = read(*ev, 0);
  ASSERT_EQ(r.len, kCsvTextBytes - 1);
  EXPECT_EQ(r.text[static_cast<size_t>(kCsvTextBytes - 1)], '\0');
  // "3," and the terminator take 3 bytes of the buffer, which leaves 8,189 for the text.
  EXPECT_EQ(r.text8(), "3," + std::string(kCsvTextBytes - 3, 'Q'));
  EXPECT_EQ(ev->maxChs(), 20000);
  // UTF-16: 4,095 units and the terminator.
  auto ev16 = make<VCsvEvent>(record("long16"), 26);
  const std::vector<uint8_t> rec16 = event16(3, std::string(20000, 'Q'));
  ASSERT_EQ(ev16->appendItem(&t, rec16.data(), 20000), 1);
  r = read(*ev16, 0);
  // The buffer size is in bytes and a UTF-16 unit takes two, so only half as many units fit.
  ASSERT_EQ(r.len, kCsvTextBytes / 2 - 1);
  EXPECT_EQ(r.text16(), "3\t" + std::string(kCsvTextBytes / 2 - 3, 'Q'));
}

// The title for 400 channels runs to more than 2,000 characters. The reader has to find its end,
// because row 0 starts right behind it.
TEST_F(CsvFiles, AWideSampleTitleIsReadToItsEnd) {
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  constexpr int kChannels = 400;
  std::vector<VGraphChannel> ch(kChannels);
  std::vector<uint8_t> vals(2 * kChannels);
  for (int k = 0; k < kChannels; ++k) byteio::put_u16le(vals.data() + 2 * k, static_cast<uint16_t>(k));
  auto s = make<VCsvSamp>(record("wide"));
  ASSERT_EQ(s->appendItem(&t, vals.data(), 1, 1, kChannels, ch.data()), 1);
  const Row r = read(*s, 0);
  ASSERT_GT(r.len, 0);
  EXPECT_EQ(r.text8().substr(0, 8), "0,1,2,3,");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2));
  EXPECT_EQ(s->nItems(), 1);
  // The column count is a byte: 401 columns are kept as 255.
  EXPECT_EQ(s->nCols(), 255);
  // nContents leaves out the time column, so the capped 255 gives 254 although the row holds 400
  // values.
  EXPECT_EQ(s->nContents(), 254);
}

TEST_F(CsvFiles, Utf16TimesWithThreeOrFourFields) {
  auto log = make<VCsvLog>(record("t16"));
  put("disk/sd/log/t16/20270305.csv", kBom + u16("TIME\tUSER\tCONTENT\t\n08:15:02\tadmin\tx\t\n"
                                                 "08:15:02:250\top\ty\t\n1:2\tzzzzzz\t\n"));
  Row r = read(*log, 0);
  EXPECT_EQ(r.len, 8);
  EXPECT_EQ(r.text16(), "admin\tx\t");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2, 0));
  r = read(*log, 1);
  EXPECT_EQ(r.text16(), "op\ty\t");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2, 250));
  // This line has 11 units, so it is long enough; its time of only two fields is what is refused.
  // It still counts as an item.
  EXPECT_EQ(read(*log, 2).len, -1);
  EXPECT_EQ(log->nItems(), 3);
  // The time field is measured too: 08:15:02:250 has 12 units, twice as many as zzzzzz.
  EXPECT_EQ(log->maxChs(), 12);
}

// nItems follows what is written to the file last read. isReload turns 1 when that file has grown
// and goes back to 0 with the next read.
TEST_F(CsvFiles, TheReaderCountsLinesAsTheyReachTheFile) {
  const timeval t = at(2027, 3, 5, 8, 15, 2);
  const std::vector<uint8_t> rec = event8(3, "Pump on");
  // Written at once: the count grows and the file is parsed again.
  auto ev = make<VCsvEvent>(record("c"), 25);
  ASSERT_EQ(ev->appendItem(&t, rec.data(), 7), 1);
  EXPECT_EQ(read(*ev, 0).len, 6);
  EXPECT_EQ(ev->nItems(), 1);
  EXPECT_EQ(ev->isReload(), 0);
  ASSERT_EQ(ev->appendItem(&t, rec.data(), 7), 1);
  EXPECT_EQ(ev->nItems(), 2);
  EXPECT_EQ(ev->isReload(), 1);
  EXPECT_EQ(read(*ev, 1).len, 6);
  EXPECT_EQ(ev->isReload(), 0);
  // Buffered: nothing changes until the lines are in the file.
  put("disk/sd/event/cb/20270305.csv", kEvtTitle + "08:15:02,3,Pump\n");
  auto buffered = make<VCsvEvent>(record("cb", 0, 0, 64), 25);
  EXPECT_EQ(read(*buffered, 0).len, 6);
  ASSERT_EQ(buffered->appendItem(&t, rec.data(), 7), 1);
  ASSERT_EQ(buffered->appendItem(&t, rec.data(), 7), 1);
  ASSERT_EQ(buffered->appendItem(&t, rec.data(), 7), 1);
  // Three lines take 57 of the 64 bytes and are all in memory, so the count is still that of the
  // one line put there by hand.
  EXPECT_EQ(buffered->nItems(), 1);
  EXPECT_EQ(buffered->isReload(), 0);
  ASSERT_EQ(buffered->appendItem(&t, rec.data(), 7), 1);  // 4 x 19 bytes pass 64: three go
  EXPECT_EQ(buffered->nItems(), 4);
  EXPECT_EQ(buffered->isReload(), 1);
  // A line of the next day sends the buffered line of the loaded file first; the next day's own
  // lines leave its count alone.
  const timeval next = at(2027, 3, 6, 8, 0, 0);
  ASSERT_EQ(buffered->appendItem(&next, rec.data(), 7), 1);
  EXPECT_EQ(buffered->nItems(), 5);
  // With the line before them these are four lines of the next day. The fourth pushes three out
  // into 20270306, which is not the loaded file.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(buffered->appendItem(&next, rec.data(), 7), 1);
  EXPECT_TRUE(exists("disk/sd/event/cb/20270306.csv"));
  EXPECT_EQ(buffered->nItems(), 5);
}

// store puts the title into a new file and writes the text's bytes as they are: here the title is
// UTF-16, the x a single byte.
TEST_F(CsvFiles, StoreAndTheStringHelpers) {
  auto ev = make<VCsvEvent>(record("st"), 26);
  ASSERT_EQ(ev->store(VCsvEvent::kFolder, "20270305", "x", VCsvEvent::kTitle, 0), 1);
  EXPECT_EQ(slurp("disk/sd/event/st/20270305.csv"), kBom + u16("TIME\tACT \tCONTENT\t\n") + "x");
  const int fd = ::open(path("disk/sd/event/st/20270305.csv").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 2, SEEK_SET);
  char head[8];
  // The 2 bytes skipped are the byte order mark. readStr turns each UTF-16 unit into one character
  // and the tab into a comma, then adds a terminator.
  EXPECT_EQ(ev->readStr(fd, head, 6), 6);
  EXPECT_STREQ(head, "TIME,A");
  ::close(fd);
  int nos[] = {20270301, 20270305, 20270303};
  // cmp sorts downwards, so index 0 is the newest day, just as the reader numbers the files.
  std::qsort(nos, 3, sizeof nos[0], &VCsvFile::cmp);
  EXPECT_EQ(nos[0], 20270305);
  EXPECT_EQ(nos[2], 20270301);
}

}  // namespace
}  // namespace csv_test
