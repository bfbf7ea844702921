// The three writers: their lines, titles and encodings, read back with their stamps; the project's
// operation log written through VRecOper.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/services/VGraphChannel.h"
#include "gui/services/VRecOper.h"
#include "tests/gui_csv/csv_board.h"

namespace csv_test {
namespace {

// Checks what the event, sample and operation log writers put into their files, byte for byte, and
// what the reader makes of it. A test builds a writer from a settings record, appends records or
// blocks stamped kPumpOn and compares the file; several then read a row back for its text, stamp
// and counts. Cases that share a record name remove its folder first, since a writer adds to a
// file that is already there. The last test goes through the VRecOper singleton, whose init makes
// or drops the project's log writer.
class CsvWriters : public CsvBoard {};

// The 345,678 microseconds become 345 ms, cut and not rounded, and appear only in files written
// with kMillis.
const timeval kPumpOn = at(2027, 3, 5, 8, 15, 2, 345678);

TEST_F(CsvWriters, EventLineInEitherEncodingAndReadBack) {
  struct Case {
    int format;
    uint32_t flags;
    std::string file;
    int readLen;
    std::string readText;
    int ms;
  };
  // The UTF-16 rows read back as 10 units, since there a blank does not end the text and the
  // closing tab belongs to it.
  const std::vector<Case> cases = {
      // 8-bit: the reader's token ends at the first blank.
      {25, 0, "TIME,ACT ,CONTENT,\n08:15:02,3,Pump on\n", 6, "3,Pump", 0},
      {25, CsvSettingsRecord::kMillis, "TIME,ACT ,CONTENT,\n08:15:02:345,3,Pump on\n", 6, "3,Pump", 345},
      {26, 0, kBom + u16("TIME\tACT \tCONTENT\t\n08:15:02\t3\tPump on\t\n"), 10, "3\tPump on\t", 0},
      {26, CsvSettingsRecord::kMillis, kBom + u16("TIME\tACT \tCONTENT\t\n08:15:02:345\t3\tPump on\t\n"), 10,
       "3\tPump on\t", 345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
    fs::remove_all(path("disk/sd/event/pumps"));
    auto ev = make<VCsvEvent>(record("pumps", c.flags), c.format);
    // The record has to match the format: above 25 the writer takes the event's text as UTF-16.
    const std::vector<uint8_t> rec = c.format > 25 ? event16(3, "Pump on") : event8(3, "Pump on");
    ASSERT_EQ(ev->appendItem(&kPumpOn, rec.data(), 7), 1);
    EXPECT_EQ(slurp("disk/sd/event/pumps/20270305.csv"), c.file);
    const Row r = read(*ev, 0);
    ASSERT_EQ(r.len, c.readLen);
    EXPECT_EQ(c.format > 25 ? r.text16() : r.text8(), c.readText);
    EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2, c.ms));
    EXPECT_EQ(ev->nItems(), 1);
    EXPECT_EQ(ev->nContents(), 2);
  }
  // The file of the last case is still on the disk. Its owner may read and write it, nobody else
  // has any right to it.
  struct stat st {};
  ASSERT_EQ(::stat(path("disk/sd/event/pumps/20270305.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CsvWriters, AnEightBitEventTextEndsAtItsZeroOrItsLength) {
  auto ev = make<VCsvEvent>(record("e"), 25);
  const std::vector<uint8_t> rec = event8(1, "Valve");
  // Length 3 cuts Valve to Val. Length 40 runs past the text, and the zero behind Valve ends it.
  ASSERT_EQ(ev->appendItem(&kPumpOn, rec.data(), 3), 1);
  ASSERT_EQ(ev->appendItem(&kPumpOn, rec.data(), 40), 1);
  EXPECT_EQ(slurp("disk/sd/event/e/20270305.csv"), "TIME,ACT ,CONTENT,\n08:15:02,1,Val\n08:15:02,1,Valve\n");
}

// Channels of types 0 and 4, values channel after channel: channel 0's rows, then channel 1's.
std::vector<uint8_t> block16AndFloat(const std::vector<int16_t>& a, const std::vector<float>& b) {
  // 2 bytes for a whole number and 4 for a float: {-5, 7} and {1.5, 2.25} make 12 bytes, with the
  // floats from byte 4 on.
  std::vector<uint8_t> out(2 * a.size() + 4 * b.size());
  size_t at = 0;
  for (int16_t v : a) byteio::put_u16le(out.data() + std::exchange(at, at + 2), static_cast<uint16_t>(v));
  for (float v : b) std::memcpy(out.data() + std::exchange(at, at + 4), &v, 4);
  return out;
}

TEST_F(CsvWriters, SampleRowsTitlesAndReadBack) {
  VGraphChannel ch[2];
  ch[0].dataType = kSampInt16;
  ch[1].dataType = kSampFloat;
  struct Case {
    uint32_t flags;
    int perChannel;
    std::vector<int16_t> a;
    std::vector<float> b;
    std::string file;
  };
  // With two values per channel, {1, 2, 3, 4} gives 1 and 2 to the first row, 3 and 4 to the
  // second, and the title has a blank column for each channel's second value. The second row
  // carries no time, as the block has one stamp.
  const std::vector<Case> cases = {
      {0, 1, {-5, 7}, {1.5f, 2.25f}, "TIME,CH0,CH1,\n08:15:02,-5,1.500000,\n ,7,2.250000,\n"},
      {0,
       2,
       {1, 2, 3, 4},
       {0.5f, 1, 2, 3},
       "TIME,CH0, ,CH1, ,\n08:15:02,1,2,0.500000,1.000000,\n ,3,4,2.000000,3.000000,\n"},
      {CsvSettingsRecord::kFixedName,
       1,
       {-5, 7},
       {1.5f, 2.25f},
       "00000002,\nDATE,TIME,CH0,CH1,\n2027-03-05,08:15:02,-5,1.500000,\n , ,7,2.250000,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " per channel " << c.perChannel);
    fs::remove_all(path("disk/sd/trend/t"));
    auto s = make<VCsvSamp>(record("t", c.flags));
    const std::vector<uint8_t> block = block16AndFloat(c.a, c.b);
    ASSERT_EQ(s->appendItem(&kPumpOn, block.data(), c.perChannel, 2, 2, ch), 1);
    // A fixed file is named after its record, a day file after the stamp's date.
    const std::string name = c.flags != 0 ? "t" : "20270305";
    EXPECT_EQ(slurp("disk/sd/trend/t/" + name + ".csv"), c.file);
    const Row r = read(*s, 0);
    ASSERT_GT(r.len, 0);
    EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2));
    EXPECT_EQ(s->nItems(), 2);
    EXPECT_EQ(s->nContents(), 2 * c.perChannel);
  }
}

// "%f," of a double, as long as it is.
std::string printedF(double d) {
  // The first call only measures, and its result leaves out the terminator, hence the extra byte
  // that pop_back takes off again. For 1e300 the text has 309 characters.
  std::string s(static_cast<size_t>(std::snprintf(nullptr, 0, "%f,", d)) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%f,", d);
  s.pop_back();
  return s;
}

TEST_F(CsvWriters, EveryValueTypePrintsItsOwnWay) {
  struct Case {
    uint8_t type;
    std::vector<uint8_t> bytes;
    std::string printed;
  };
  auto le = [](uint64_t v, int n) {
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // The writer expects a double with its two 32-bit halves exchanged, so the value is swapped
  // before its bytes are copied.
  auto dbl = [](double d) {
    std::vector<uint8_t> b(8);
    d = Swap2DWords(d);
    std::memcpy(b.data(), &d, 8);
    return b;
  };
  float f = -0.25f;
  std::vector<uint8_t> fb(4);
  std::memcpy(fb.data(), &f, 4);
  // The bytes of 0xFFFE print as -2 or 65534 by the type alone. 0xFFFEEE90 is 2^32 - 70000 and so
  // reads as -70000 when signed.
  const std::vector<Case> cases = {
      {kSampInt16, le(0xFFFE, 2), "-2,"},
      {kSampUint16, le(0xFFFE, 2), "65534,"},
      {kSampInt32, le(0xFFFEEE90, 4), "-70000,"},
      {kSampUint32, le(4000000000u, 4), "4000000000,"},
      {kSampFloat, fb, "-0.250000,"},
      // Wider than any fixed line buffer would hold.
      {kSampDouble, dbl(1e300), printedF(1e300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    fs::remove_all(path("disk/sd/trend/v"));
    auto s = make<VCsvSamp>(record("v"));
    VGraphChannel ch;
    ch.dataType = c.type;
    ASSERT_EQ(s->appendItem(&kPumpOn, c.bytes.data(), 1, 1, 1, &ch), 1);
    EXPECT_EQ(slurp("disk/sd/trend/v/20270305.csv"), "TIME,CH0,\n08:15:02," + c.printed + "\n");
  }
  // An unknown type or an empty block writes nothing.
  auto s = make<VCsvSamp>(record("w"));
  VGraphChannel bad;
  bad.dataType = kSampDataTypes;
  const uint8_t zero[8] = {};
  EXPECT_EQ(s->appendItem(&kPumpOn, zero, 1, 1, 1, &bad), 0);
  bad.dataType = kSampInt16;
  EXPECT_EQ(s->appendItem(&kPumpOn, zero, 1, 0, 1, &bad), 0);
  // Not even a title is written: both refusals come before the file is made.
  EXPECT_FALSE(exists("disk/sd/trend/w/20270305.csv"));
}

// The log is UTF-16 whatever the format: 20 is used here, where an event file would be 8-bit.
TEST_F(CsvWriters, OperationLogIsUtf16InBothModes) {
  const std::vector<unsigned short> text = units("admin\tLog in");
  auto log = make<VCsvLog>(record("ops"), 20);
  ASSERT_EQ(log->appendItem(&kPumpOn, text.data(), static_cast<int>(text.size())), 1);
  EXPECT_EQ(slurp("disk/sd/log/ops/20270305.csv"),
            kBom + u16("TIME\tUSER\tCONTENT\t\n08:15:02\tadmin\tLog in\t\n"));
  Row r = read(*log, 0);
  EXPECT_EQ(r.len, 13);
  EXPECT_EQ(r.text16(), "admin\tLog in\t");

  log = make<VCsvLog>(record("fixed", CsvSettingsRecord::kFixedName, 10));
  ASSERT_EQ(log->appendItem(&kPumpOn, text.data(), static_cast<int>(text.size())), 1);
  // Five units are the user name alone. The line ends after that field, with no empty CONTENT, and
  // reads back as 6 units with its tab.
  ASSERT_EQ(log->appendItem(&kPumpOn, text.data(), 5), 1);
  EXPECT_EQ(slurp("disk/sd/log/fixed/fixed.csv"),
            kBom + u16("00000002\t\nDATE\tTIME\tUSER\tCONTENT\t\n2027-03-05\t08:15:02\tadmin\tLog in\t\n"
                       "2027-03-05\t08:15:02\tadmin\t\n"));
  r = read(*log, 1);
  EXPECT_EQ(r.len, 6);
  EXPECT_EQ(r.text16(), "admin\t");
  EXPECT_EQ(r.stamp, stamp(2027, 3, 5, 8, 15, 2));
  EXPECT_EQ(log->nItems(), 2);
  EXPECT_EQ(log->nContents(), 2);
}

// The project's own log writer: the settings block's record and disk, above format 25 only.
TEST_F(CsvWriters, RecOperInitMakesTheProjectsLogWriter) {
  VRecOper& rec = VRecOper::Instance();
  const int offset = useRecord(record("ops"), 26, 2);
  rec.init(offset, 2);
  ASSERT_NE(rec.csvLog(), nullptr);
  ASSERT_NE(rec.writer(), nullptr);
  const std::vector<unsigned short> text = units("\tLog out");
  // The text starts with its tab, so the user field is empty and two tabs follow the time.
  EXPECT_EQ(rec.writer()(&kPumpOn, text.data(), static_cast<int>(text.size())), 1);
  EXPECT_EQ(slurp("disk/usb1/log/ops/20270305.csv"),
            kBom + u16("TIME\tUSER\tCONTENT\t\n08:15:02\t\tLog out\t\n"));

  useRecord(record("ops"), 25, 2);
  rec.init(offset, 2);
  // init also drops the writer made before, so a project without a log does not go on writing to
  // the old one.
  EXPECT_EQ(rec.csvLog(), nullptr);
  EXPECT_EQ(rec.writer(), nullptr);
  useRecord(record("ops"), 26, 2);
  // The record is good again, so only the arguments can be the reason here: an offset of 0 or a
  // disk of 0 means no log.
  rec.init(0, 2);
  EXPECT_EQ(rec.csvLog(), nullptr);
  rec.init(offset, 0);
  EXPECT_EQ(rec.csvLog(), nullptr);
}

}  // namespace
}  // namespace csv_test
