// Single reads and writes, memory layout, faults, init records and the per-port state of the
// simulated PLC driver, all through the loaded plug-in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/plugins_sim_plc/sim_plc_fixture.h"

using sim_plc::Control;

// open() in the fixture stores whatever dlsym returns without checking it. This is where a missing
// entry point is reported by its name, instead of showing up elsewhere as a call through a null
// pointer.
TEST_F(SimPlcTest, EveryEntryPointIsThere) {
  LoadedDriver d = load(0);
  ASSERT_NE(d.handle, nullptr);
  for (const char* name : {kZqPlcInit, kZqPlcInit2, kZqPlcRead, kZqPlcWrite, kZqPlcSlaveMain, kZqOmronPlcRead,
                           kZqOmronPlcRegister, kZqCanopenPlcRead, kZqPlcDriverInfo})
    EXPECT_NE(dlsym(d.handle, name), nullptr) << name;
  uint32_t info = 0;
  d.driver_info(&info);
  EXPECT_EQ(info, sim_plc::kDriverInfo);
  // The information entry leaves a log record like the other calls, here under port 0, the port in
  // the name of the installed copy.
  EXPECT_EQ(plc_.calls(0, kZqPlcDriverInfo).size(), 1u);
}

TEST_F(SimPlcTest, ReadsPresetWordsAndWritesThem) {
  LoadedDriver d = load(0);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 100, {11, 22, 33, 0xBEEF}));
  std::vector<uint8_t> buf(16, 0xEE);
  // Four 2-byte elements fill 8 of the 16 bytes. The ninth must still be 0xEE, which shows that
  // the driver writes no more than count times size. Words are little-endian, so 0xBEEF arrives as
  // EF BE.
  ASSERT_EQ(read(d, request(1, 2, 4, 100), 4, buf), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 9),
            (std::vector<uint8_t>{11, 0, 22, 0, 33, 0, 0xEF, 0xBE, 0xEE}));

  // A later change of the file is seen by the next read: the memory is mapped shared.
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 101, {7}));
  ASSERT_EQ(read(d, request(1, 2, 4, 101), 1, buf), 0);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 0);

  // The byte offset of 2 shifts neither the memory position nor the data: the four bytes land in
  // words 102 and 103 as 0x1234 and 0x5678, and word 104 stays 0. The offset shows up only in the
  // log.
  ASSERT_EQ(write(d, request(1, 2, 4, 102, 2), 2, {0x34, 0x12, 0x78, 0x56}), 0);
  EXPECT_EQ(plc_.read_words(0, 1, 4, 100, 5), (std::vector<uint16_t>{11, 7, 0x1234, 0x5678, 0}));
  // Other stations and types are other memories.
  EXPECT_EQ(plc_.read_words(0, 2, 4, 102, 1), (std::vector<uint16_t>{0}));
  EXPECT_EQ(plc_.read_words(0, 1, 5, 102, 1), (std::vector<uint16_t>{0}));

  auto log = plc_.log(0);
  // Two reads and one write went through the driver. The words set and fetched through plc_ go
  // straight to the memory file and leave no record.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].entry, kZqPlcRead);
  const std::vector<std::pair<const char*, long long>> want = {
      {"station", 1}, {"size", 2}, {"type", 4}, {"addr", 102}, {"count", 2}, {"offset", 2}, {"result", 0}};
  EXPECT_EQ(log[2].entry, kZqPlcWrite);
  for (auto& [key, value] : want) EXPECT_EQ(log[2].num(key), value) << key;
  // The data field is the caller's buffer in hex, byte by byte, so word 0x1234 appears as 3412.
  EXPECT_EQ(log[2].fields.at("data"), "34127856");
  // The fixture's write() passes a null mutex, which is logged as 0.
  EXPECT_EQ(log[2].fields.at("mutex"), "0");
}

// One element size and place to check. file_pos is address times elem, for example address 5 with
// 4-byte elements gives byte 20. The check also reads the byte before it, so file_pos must be at
// least 1.
struct LayoutCase {
  int elem;
  int address;
  int count;
  size_t file_pos;             // first memory byte the elements occupy
  std::vector<uint8_t> value;  // what is written, and read back
};

// The last case puts a 4-byte element at the highest address, and it ends exactly at the last byte
// of the memory. A memory therefore holds kAddressCount elements of the largest size, and smaller
// elements use only its front part.
TEST_F(SimPlcTest, ElementsLieAtAddressTimesSize) {
  const LayoutCase cases[] = {
      {1, 5, 3, 5, {1, 2, 3}},
      {2, 5, 2, 10, {1, 2, 3, 4}},
      {4, 5, 1, 20, {1, 2, 3, 4}},
      {4, sim_plc::kAddressCount - 1, 1, sim_plc::kMemoryBytes - 4, {9, 8, 7, 6}},
  };
  LoadedDriver d = load(0);
  for (const auto& c : cases) {
    SCOPED_TRACE("elem " + std::to_string(c.elem) + " address " + std::to_string(c.address));
    // Each case starts from zeroed memory, so a non-zero byte in front of the elements can only
    // come from this case's own write.
    plc_.clear_all();
    ASSERT_EQ(write(d, request(3, c.elem, 9, c.address), c.count, c.value), 0);
    // Around the elements the memory stays 0.
    auto around = plc_.read_bytes(0, 3, 9, c.file_pos - 1, c.value.size() + 1);
    // Stops here if the memory could not be read, since the lines below dereference the result.
    ASSERT_TRUE(around);
    EXPECT_EQ((*around)[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(around->begin() + 1, around->end()), c.value);
    std::vector<uint8_t> buf(c.value.size(), 0xEE);
    ASSERT_EQ(read(d, request(3, c.elem, 9, c.address), c.count, buf), 0);
    EXPECT_EQ(buf, c.value);
  }
}

TEST_F(SimPlcTest, BitsAreBitAddressOfByteAddressDivEight) {
  LoadedDriver d = load(0);
  // Bits 6-13 cross a byte boundary; the neighbours 5 and 14 keep their values.
  ASSERT_TRUE(
      plc_.write_bits(0, 1, 0, 5, {true, false, false, false, false, false, false, false, false, true}));
  // Bit 0 of the data goes to the lowest address. 0b10100101 sets addresses 6, 8, 11 and 13 and
  // clears 7, 9, 10 and 12. With the preset bits 5 and 14, byte 0 becomes 0b01100000 and byte 1
  // becomes 0b01101001.
  ASSERT_EQ(write(d, request(1, 0, 0, 6), 8, {0b10100101}), 0);
  EXPECT_EQ(plc_.read_bits(0, 1, 0, 5, 10),
            (std::vector<bool>{true, true, false, true, false, false, true, false, true, true}));
  EXPECT_EQ(plc_.read_bytes(0, 1, 0, 0, 2), (std::vector<uint8_t>{0b01100000, 0b01101001}));

  // A read packs from bit 0 of the buffer and clears the bits it does not fill.
  std::vector<uint8_t> buf(2, 0xFF);
  // Ten bits from address 5 are 1,1,0,1,0,0,1,0 and then 1,1. The first eight give 0b01001011 and
  // the last two 0b00000011. The buffer started as 0xFF, so the upper six zeros were written by
  // the driver.
  ASSERT_EQ(read(d, request(1, 0, 0, 5), 10, buf), 0);
  EXPECT_EQ(buf[0], 0b01001011);
  EXPECT_EQ(buf[1], 0b00000011);
}

TEST_F(SimPlcTest, AccessOutsideTheMemoryFailsWithThreeAndTouchesNothing) {
  struct Case {
    const char* what;
    int elem, address, count;
  };
  // The limit is the address count, not the size of the file. Two words from the last address, or
  // four bits from kAddressCount - 3, go one address too far although the file has bytes left
  // there.
  const Case cases[] = {
      {"negative address", 2, -1, 1}, {"past the last address", 2, sim_plc::kAddressCount - 1, 2},
      {"negative count", 2, 0, -1},   {"element size 3", 3, 0, 1},
      {"element size 8", 8, 0, 1},    {"bits past the end", 0, sim_plc::kAddressCount - 3, 4},
  };
  LoadedDriver d = load(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> buf(16, 0xEE);
    EXPECT_EQ(read(d, request(1, c.elem, 4, c.address), c.count, buf), 3);
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(write(d, request(1, c.elem, 4, c.address), c.count, std::vector<uint8_t>(16, 0x55)), 3);
  }
  // Refused calls must not even create the memory file. All cases use station 1 and type 4, so
  // this one path covers them.
  EXPECT_FALSE(std::filesystem::exists(plc_.memory_path(0, 1, 4)));
  DrvRegRequest req = request(1, 2, 4, 0);
  DrvDataDesc no_data;
  no_data.count = 1;
  DrvPortInfo info;
  // A descriptor whose data pointer was never set and, below, a null request are answered with the
  // same code 3 as a bad address.
  EXPECT_EQ(d.read(&req, &no_data, &info, nullptr), 3);
  EXPECT_EQ(d.read(nullptr, &no_data, &info, nullptr), 3);
  for (const auto& call : plc_.log(0)) EXPECT_EQ(call.num("result"), 3) << call.text;
}

TEST_F(SimPlcTest, FaultsFromTheControlFile) {
  LoadedDriver d = load(0);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 0, {5}));
  std::vector<uint8_t> buf(2, 0xEE);

  Control c;
  c.result = 2;  // no answer, every call
  ASSERT_TRUE(plc_.set_control(0, c));
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 2);
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 2);
  EXPECT_EQ(buf, (std::vector<uint8_t>{0xEE, 0xEE}));
  c.result = 7;
  ASSERT_TRUE(plc_.set_control(0, c));
  // A failing write returns the configured code and leaves the memory alone, so the preset 5 is
  // still there afterwards.
  EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {9, 9}), 7);
  EXPECT_EQ(plc_.read_words(0, 1, 4, 0, 1), (std::vector<uint16_t>{5}));

  // Only the next two calls fail; setting the same again starts the count again.
  c.result = 2;
  c.failNext = 2;
  // In each round the writes of 1 and 2 fail and the write of 3 gets through. The second round
  // sets identical settings, so the driver must restart its count because the file was written
  // again, not because a value changed.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(plc_.set_control(0, c));
    EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {1, 0}), 2);
    EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {2, 0}), 2);
    EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {3, 0}), 0);
    EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
    EXPECT_EQ(plc_.read_words(0, 1, 4, 0, 1), (std::vector<uint16_t>{3}));
  }

  ASSERT_TRUE(plc_.set_control(0, Control{}));
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  c = Control{};
  c.result = 3;
  ASSERT_TRUE(plc_.set_control(0, c));
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 3);
  // Without the file the defaults hold again.
  ASSERT_TRUE(plc_.clear_control(0));
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);

  auto writes = plc_.calls(0, kZqPlcWrite);
  // One write was refused with 7, then came two rounds of three. Index 3 is therefore the third
  // write of the first round, the one that stored 3, logged as 0300.
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_EQ(writes[3].num("result"), 0);
  EXPECT_EQ(writes[3].fields.at("data"), "0300");
}

TEST_F(SimPlcTest, DelayHoldsEveryDataCall) {
  LoadedDriver d = load(0);
  Control c;
  // Long enough that an init, which must not wait, stays clearly below it under qemu on a loaded machine.
  c.delayMs = 300;
  ASSERT_TRUE(plc_.set_control(0, c));
  std::vector<uint8_t> buf(2);
  // The clock is restarted before each call, so the read and the write must each wait the full
  // delay by themselves.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_GE(elapsed_ms(t0), 300);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {1, 2}), 0);
  EXPECT_GE(elapsed_ms(t0), 300);
  // Init is not a data call.
  DrvLineCfg line;
  DrvPortInfo info;
  t0 = std::chrono::steady_clock::now();
  d.init(&line, &info, nullptr);
  EXPECT_LT(elapsed_ms(t0), 300);
}

TEST_F(SimPlcTest, WithoutControlFilesItPacesItselfLikeALineAndLogsNothing) {
  // SetUp wrote the settings for all ports. With that file gone and none for port 0, the driver
  // falls back to its built-in line settings, which delay each data call and keep no log.
  ASSERT_EQ(::unlink(plc_.all_ports_control_path().c_str()), 0);
  LoadedDriver d = load(0);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 0, {9}));
  std::vector<uint8_t> buf(2);
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
    EXPECT_GE(elapsed_ms(t0), sim_plc::kLineDelayMs);
    EXPECT_EQ(buf[0], 9);
  }
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(write(d, request(1, 2, 4, 0), 1, {1, 0}), 0);
  EXPECT_GE(elapsed_ms(t0), sim_plc::kLineDelayMs);
  EXPECT_FALSE(std::filesystem::exists(plc_.log_path(0)));

  // Asked for, the log is kept.
  Control c = sim_plc::line_control();
  // Starting from the line settings changes only the log switch. The four earlier calls were not
  // recorded, so the log holds just the one read that follows.
  c.log = true;
  ASSERT_TRUE(plc_.set_control(0, c));
  ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_EQ(plc_.log(0).size(), 1u);
}

TEST_F(SimPlcTest, ThePortsFileOverridesTheSettingsOfAllPortsKeyByKey) {
  LoadedDriver p0 = load(0), p1 = load(1);
  Control all;
  all.result = 2;
  ASSERT_TRUE(plc_.set_all_ports_control(all));
  std::vector<uint8_t> buf(2);
  EXPECT_EQ(read(p0, request(1, 2, 4, 0), 1, buf), 2);
  EXPECT_EQ(read(p1, request(1, 2, 4, 0), 1, buf), 2);
  // A file of port 1 that names one key: the others (no delay, the log) stay those of all.ctl.
  {
    std::ofstream out(plc_.control_path(1));
    out << "result=0\n";
  }
  EXPECT_EQ(read(p1, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_EQ(read(p0, request(1, 2, 4, 0), 1, buf), 2);
  // Both reads of port 1 are logged, the failed one and the good one, although its own file never
  // mentions the log.
  EXPECT_EQ(plc_.log(1).size(), 2u);
  // Rewritten in place, the file is taken by the next call.
  {
    // Truncating keeps the same file, and the new text is as long as the old one. A changed inode
    // or size therefore cannot tell the driver that the settings are new.
    std::ofstream out(plc_.control_path(1), std::ios::trunc);
    out << "result=5\n";
  }
  EXPECT_EQ(read(p1, request(1, 2, 4, 0), 1, buf), 5);
  {
    std::ofstream out(plc_.control_path(1), std::ios::trunc);
    out << "result=0\n";
  }
  EXPECT_EQ(read(p1, request(1, 2, 4, 0), 1, buf), 0);
  // Clearing the ports' files keeps the settings of all ports.
  plc_.clear_all();
  EXPECT_EQ(read(p1, request(1, 2, 4, 0), 1, buf), 2);
  // clear_all() also dropped the port's log, so only the read after it is counted.
  EXPECT_EQ(plc_.log(1).size(), 1u);
}

TEST_F(SimPlcTest, InitLogsLineSettingsInBothForms) {
  LoadedDriver d = load(2);
  ComPortRecord rec;
  rec.deviceNo = 2;
  rec.workingMode = 0;
  rec.dataBits = 7;
  rec.parity = 2;
  rec.baud = 19200;
  rec.stopBits = 1;
  rec.driverNo = 7;
  rec.setting12 = 32;
  rec.setting16 = 64;
  rec.setting20 = 2;
  char device[16] = "/dev/ttyS0";
  DrvLineCfg line = drv_line_cfg(rec, device);
  DrvPortInfo info = drv_port_info(rec);
  auto bytes = rec.encode();
  d.init(&line, &info, nullptr);
  // init2 gets the encoded record on top of what init gets. That is why only its log entry has a
  // record field.
  d.init2(&line, &info, bytes.data());

  // Mode 85: the device pointer is not set and must not be read.
  rec.workingMode = ComPortRecord::kModeFixedLine;
  DrvLineCfg fixed = drv_line_cfg(rec, device);
  EXPECT_EQ(fixed.device, nullptr);
  // Address 1 is not null but cannot be read, so a driver that checks only for null before using
  // the device would crash here.
  fixed.device = reinterpret_cast<const char*>(uintptr_t(1));
  DrvPortInfo fixed_info = drv_port_info(rec);
  d.init(&fixed, &fixed_info, nullptr);

  // A CAN port passes the SPI descriptor and the co-processor mutex.
  rec.workingMode = ComPortRecord::kModeCan;
  DrvLineCfg can_line = drv_line_cfg(rec, device);
  // The second argument is the SPI descriptor, which must come back as spi=17 in the log. The
  // mutex goes separately, as the last argument of init.
  DrvPortInfo can_info = drv_port_info(rec, 17);
  pthread_mutex_t spi = PTHREAD_MUTEX_INITIALIZER;
  d.init(&can_line, &can_info, &spi);

  auto log = plc_.log(2);
  ASSERT_EQ(log.size(), 4u);
  const std::vector<std::pair<const char*, long long>> common = {{"port", 2}, {"baud", 19200}, {"parity", 2},
                                                                 {"data", 7}, {"stop", 1},     {"driver", 7},
                                                                 {"w12", 32}, {"w16", 64},     {"w20", 2}};
  for (const auto& call : log)
    for (auto& [key, value] : common) EXPECT_EQ(call.num(key), value) << key << " in " << call.text;
  EXPECT_EQ(log[0].entry, kZqPlcInit);
  EXPECT_EQ(log[0].fields.at("device"), "/dev/ttyS0");
  EXPECT_EQ(log[0].num("mode"), 0);
  EXPECT_EQ(log[1].entry, kZqPlcInit2);
  // The record begins with one byte each for device number 2, mode 0, data bits 7 and parity 2, in
  // hex.
  EXPECT_EQ(log[1].fields.at("record").substr(0, 8), "02000702");
  // file_port is logged when the record names another port than the file name does. Here both say
  // 2.
  EXPECT_FALSE(log[1].has("file_port"));
  EXPECT_FALSE(log[2].has("device"));
  EXPECT_EQ(log[2].num("mode"), 85);
  EXPECT_FALSE(log[2].has("spi"));
  EXPECT_EQ(log[3].num("mode"), 16);
  EXPECT_EQ(log[3].num("spi"), 17);
  EXPECT_NE(log[3].fields.at("mutex"), "0");
}

// The number after _p in the file name selects the port. A name without one, or with a number as
// large as 999, falls back to port 0.
TEST_F(SimPlcTest, PortComesFromTheFileName) {
  const std::vector<std::pair<std::string, int>> names = {
      {"sim_drv_p3.so", 3}, {"drv_p12.so", 12}, {"sim_drv.so", 0}, {"drv_p999.so", 0}};
  for (const auto& [name, port] : names) {
    SCOPED_TRACE(name);
    // With a name given, load() ignores the port argument and copies the driver under exactly that
    // name.
    LoadedDriver d = load(-1, name);
    ASSERT_NE(d.handle, nullptr);
    // Two of the names end up on port 0, so the memory and log must be emptied for the count of
    // one write to hold.
    plc_.clear_all();
    // The value is port + 1 so that port 0 also writes something other than the 0 of untouched
    // memory.
    ASSERT_EQ(write(d, request(1, 2, 4, 0), 1, {uint8_t(port + 1), 0}), 0);
    EXPECT_EQ(plc_.read_words(port, 1, 4, 0, 1), (std::vector<uint16_t>{uint16_t(port + 1)}));
    EXPECT_EQ(plc_.calls(port, kZqPlcWrite).size(), 1u);
  }
}

TEST_F(SimPlcTest, EachPortCopyKeepsItsOwnMemoryControlAndLog) {
  LoadedDriver p0 = load(0), p1 = load(1);
  ASSERT_NE(p0.handle, p1.handle);
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 10, {100}));
  ASSERT_TRUE(plc_.write_words(1, 1, 4, 10, {200}));
  Control c;
  c.result = 2;
  ASSERT_TRUE(plc_.set_control(1, c));
  std::vector<uint8_t> buf(2);
  ASSERT_EQ(read(p0, request(1, 2, 4, 10), 1, buf), 0);
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(read(p1, request(1, 2, 4, 10), 1, buf), 2);
  // Without its own file, port 1 goes back to the settings SetUp wrote for all ports, which answer
  // without a fault.
  ASSERT_TRUE(plc_.clear_control(1));
  ASSERT_EQ(read(p1, request(1, 2, 4, 10), 1, buf), 0);
  EXPECT_EQ(buf[0], 200);
  EXPECT_EQ(plc_.log(0).size(), 1u);
  // The refused read of port 1 is logged too, so it has two entries against one for port 0.
  EXPECT_EQ(plc_.log(1).size(), 2u);
}

TEST_F(SimPlcTest, OneHandleForTwoNamesStillKeepsPortsApartThroughInit2) {
  LoadedDriver p0 = load(0);
  const std::string link = board_ + "/work/sim_drv_p1.so";
  ASSERT_EQ(::symlink((board_ + "/work/sim_drv_p0.so").c_str(), link.c_str()), 0);
  LoadedDriver p1 = open(link);
  // dlopen recognises the same file behind the symbolic link and returns the first handle again,
  // so both names share one set of driver globals. handles_ holds the handle twice, which matches
  // the two dlopen calls when TearDown closes them.
  ASSERT_EQ(p0.handle, p1.handle);  // what each port's own copy avoids

  ComPortRecord rec;
  char device[16] = "";
  DrvLineCfg line = drv_line_cfg(rec, device);
  // Both infos are built before deviceNo is set, so they start out alike. Only the record bytes
  // given to init2 name the port, and later calls are told apart by the info they pass.
  DrvPortInfo info0 = drv_port_info(rec), info1 = drv_port_info(rec);
  rec.deviceNo = 0;
  auto bytes0 = rec.encode();
  rec.deviceNo = 1;
  auto bytes1 = rec.encode();
  p0.init2(&line, &info0, bytes0.data());
  p1.init2(&line, &info1, bytes1.data());
  // The same info that went to init2 must be passed here. Without it, read() and write() use a
  // fresh local one that the driver has never been told about.
  ASSERT_EQ(write(p1, request(1, 2, 4, 0), 1, {1, 0}, &info1), 0);
  ASSERT_EQ(write(p0, request(1, 2, 4, 0), 1, {2, 0}, &info0), 0);
  EXPECT_EQ(plc_.read_words(1, 1, 4, 0, 1), (std::vector<uint16_t>{1}));
  EXPECT_EQ(plc_.read_words(0, 1, 4, 0, 1), (std::vector<uint16_t>{2}));
  auto log1 = plc_.log(1);
  ASSERT_EQ(log1.size(), 2u);
  // The shared copy was loaded as sim_drv_p0.so, so its file name says port 0 while the record
  // says 1, and the init2 entry notes the difference.
  EXPECT_EQ(log1[0].num("file_port"), 0);
}

TEST_F(SimPlcTest, ReplacedMemoryFilesAreMappedAgain) {
  LoadedDriver d = load(0);
  ASSERT_EQ(write(d, request(1, 2, 4, 0), 1, {1, 0}), 0);
  // The driver still has the old memory mapped. The next read must return 0, not the 1 left in
  // that mapping.
  plc_.clear_all();
  std::vector<uint8_t> buf(2, 0xEE);
  ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_EQ(buf, (std::vector<uint8_t>{0, 0}));
  ASSERT_TRUE(plc_.write_words(0, 1, 4, 0, {42}));
  ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_EQ(buf[0], 42);
  struct stat st {};
  ASSERT_EQ(::stat(plc_.memory_path(0, 1, 4).c_str(), &st), 0);
  // The file always has its full size, however few words were written, and only its owner may read
  // or write it.
  EXPECT_EQ(size_t(st.st_size), sim_plc::kMemoryBytes);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file moved over it is the memory from the next call on.
  const std::string other = board_ + "/other.bin";
  {
    std::ofstream out(other, std::ios::binary);
    out << std::string(sim_plc::kMemoryBytes, '\x07');
  }
  // The rename puts a different file under the same path. A driver that kept its old mapping would
  // still return 42 instead of the bytes 07 07.
  ASSERT_EQ(::rename(other.c_str(), plc_.memory_path(0, 1, 4).c_str()), 0);
  ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_EQ(buf, (std::vector<uint8_t>{7, 7}));
}

TEST_F(SimPlcTest, LogCanBeSwitchedOffAndIsMovedAsideWhenFull) {
  LoadedDriver d = load(0);
  Control c;
  c.log = false;
  ASSERT_TRUE(plc_.set_control(0, c));
  std::vector<uint8_t> buf(2);
  ASSERT_EQ(read(d, request(1, 2, 4, 0), 1, buf), 0);
  EXPECT_TRUE(plc_.log(0).empty());

  c.log = true;
  c.logMax = 4096;
  ASSERT_TRUE(plc_.set_control(0, c));
  // The address counts up with the calls, so each log entry carries its own sequence number for
  // the checks below.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(read(d, request(1, 2, 4, i), 1, buf), 0);
  const std::string old = plc_.log_path(0) + ".1";
  ASSERT_TRUE(std::filesystem::exists(old));
  // The extra 200 bytes leave room for the entry that carries the file past logMax.
  EXPECT_LE(std::filesystem::file_size(old), 4096u + 200u);
  auto now = plc_.log(0);
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now.back().num("addr"), 99);
  // The part moved aside comes first, without a gap to the file the driver appends to.
  std::ifstream current(plc_.log_path(0));
  // Parses the current file alone, while plc_.log() above joined it with the part moved aside. The
  // joined log must therefore start at a lower address.
  const auto appended = sim_plc::parse_log(std::string(std::istreambuf_iterator<char>(current), {}));
  ASSERT_FALSE(appended.empty());
  EXPECT_LT(now.front().num("addr"), appended.front().num("addr"));
  // Consecutive addresses show that no entry was lost or doubled at the change of files. The first
  // address is left open.
  for (size_t i = 1; i < now.size(); ++i) EXPECT_EQ(now[i].num("addr"), now[i - 1].num("addr") + 1);

  ASSERT_TRUE(plc_.clear_log(0));
  ASSERT_EQ(read(d, request(1, 2, 4, 7), 1, buf), 0);
  // One entry means that clear_log() removed the part moved aside as well.
  ASSERT_EQ(plc_.log(0).size(), 1u);
}

TEST(SimPlcControl, SettingsRoundTripAndBadValuesAreIgnored) {
  Control c;
  c.result = 2;
  c.failNext = 3;
  c.delayMs = 5;
  c.slaveLw = 100;
  c.slaveValue = 9;
  c.slaveLb = 7;
  c.slaveMs = 20;
  c.log = false;
  c.logMax = 8192;
  c.fupVersion = 41;
  c.fupResult = -2;
  c.fupCrash = true;
  c.fupHangMs = 300;
  EXPECT_EQ(sim_plc::parse_control(sim_plc::format_control(c)), c);
  // A written file holds every setting: it means the same over any other settings.
  EXPECT_EQ(sim_plc::parse_control(sim_plc::format_control(Control{}), c), Control{});
  // Empty text means the paced line settings, not a default Control, just as when no control file
  // exists.
  EXPECT_EQ(sim_plc::parse_control(""), sim_plc::line_control());
  // When a key is repeated, the last value wins.
  EXPECT_EQ(sim_plc::parse_control("delay_ms=1\ndelay_ms=2\n").delayMs, 2);
  Control parsed =
      sim_plc::parse_control("# note=1\nresult = 2\r\ndelay_ms=abc\nfail_next=-5\ndelay_ms=999999\n");
  // Spaces around the equals sign and a carriage return at the line end are accepted, and the line
  // starting with # is skipped.
  EXPECT_EQ(parsed.result, 2);
  // A negative count becomes -1, so -5 is not kept as it stands.
  EXPECT_EQ(parsed.failNext, -1);
  // The value abc is ignored, and the later 999999 is cut down to the largest delay allowed.
  EXPECT_EQ(parsed.delayMs, sim_plc::kMaxDelayMs);
}
