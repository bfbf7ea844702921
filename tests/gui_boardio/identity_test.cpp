/*
 * Covers what a panel derives from its model number and its stored records: memory sizes, serial
 * port records and their export form, the network commands, and the medium entries with their
 * locks. The model code, port list, link handler, start area and network settings are globals that
 * a test sets before calling the code. The fixture resets the port list, handler and start area
 * afterwards, and the remade board sets the model code anew.
 */
#include <cstdio>
#include <cstring>

#include "gui/base/VComInfoSRAM.h"
#include "gui/base/VEmiMap.h"
#include "gui/base/VStartArea.h"
#include "gui/base/VSysInfo.h"
#include "tests/gui_boardio/boardio_fixture.h"

namespace {

class Identity : public BoardIo {
 protected:
  // A handler or record left behind would be seen by the next test, as these are process-wide.
  void TearDown() override {
    glob_com_info.clear();
    serialLinkHandleDev = nullptr;
    glob_start_area = {};
  }
};

TEST_F(Identity, MemorySizesAtTheTableBorders) {
  // The rows hold the first and last model of a range, so a border moved by one shows up. Model
  // 24, for example, stands alone with 131072 between neighbours with 262144. Models outside the
  // table get 0.
  struct Case {
    int model;
    uint32_t sram, sdram;
  } cases[] = {
      {0, 524288, 16777216},
      {15, 524288, 16777216},
      {16, 262144, 16777216},
      {23, 262144, 16777216},
      {24, 131072, 16777216},
      {25, 262144, 16777216},
      {33, 262144, 16777216},
      {34, 524288, 16777216},
      {35, 524288, 16777216},
      {36, 262144, 16777216},
      {51, 262144, 16777216},
      {52, 32768, 16777216},
      {55, 32768, 16777216},
      {56, 262144, 16777216},
      {89, 262144, 16777216},
      {90, 524288, 33554432},
      {109, 524288, 33554432},
      {110, 131072, 67108864},
      {129, 131072, 67108864},
      {130, 0, 0},
      {229, 0, 0},
      {230, 262144, 16777216},
      {231, 524288, 16777216},
      {232, 32768, 16777216},
      {234, 32768, 16777216},
      {235, 0, 16777216},
      {237, 0, 16777216},
      {238, 0, 0},
      {255, 0, 0},
  };
  for (auto c : cases) {
    eeHwInfo.setModelCode(uint8_t(c.model));
    EXPECT_EQ(VSysInfo::sysSramSize(), c.sram) << c.model;
    EXPECT_EQ(VSysInfo::sysSDramSize(), c.sdram) << c.model;
  }
}

// Every byte of the record has its own value, so a byte that lands in the wrong place of a form
// can be traced to its source: 0x4C came from byte 12. The port is written after the loop because
// it replaces byte 0.
ComPortRecord distinctRecord(uint8_t port) {
  std::array<uint8_t, 32> b;
  for (int i = 0; i < 32; ++i) b[i] = uint8_t(0x40 + i);
  b[0] = port;
  return *ComPortRecord::decode(b);
}

TEST_F(Identity, FindItemGivesTheFirstRecordOfAPort) {
  ComPortRecord a = distinctRecord(1), b = distinctRecord(1);
  // The two records of port 1 now differ, and the address compared below tells the first from the
  // second.
  b.baud = 19200;
  glob_com_info = {VComInfo(distinctRecord(0)), VComInfo(a), VComInfo(b)};
  ASSERT_NE(VComInfo::FindItem(1), nullptr);
  EXPECT_EQ(VComInfo::FindItem(1), &glob_com_info[1]);
  EXPECT_EQ(VComInfo::FindItem(7), nullptr);
}

TEST_F(Identity, LoadComInfCopiesTheRecordByteForByte) {
  glob_com_info = {VComInfo(distinctRecord(0)), VComInfo(distinctRecord(1))};
  VComInfoSRAM form;
  // The filler is a value the record does not contain, so bytes that loadComInf leaves alone can
  // be recognised.
  form.bytes.fill(0xEE);
  ASSERT_EQ(form.loadComInf(1), 1);
  // Record byte i holds 0x40 + i (byte 0 the port).
  const uint8_t expect[26] = {0x41, 0,    0x44, 0x45, 0x46, 0x47, 0x42, 0,    0x43, 0,    0x48, 0,    0x58,
                              0x59, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57};
  EXPECT_EQ(0, std::memcmp(form.bytes.data(), expect, sizeof expect));
  for (size_t i = 26; i < VComInfoSRAM::kSize; ++i) EXPECT_EQ(form.bytes[i], 0xEE) << i;

  EXPECT_EQ(form.loadComInf(5), 0) << "no record of port 5";
  // The failed call must not clear or half overwrite the form filled before.
  EXPECT_EQ(0, std::memcmp(form.bytes.data(), expect, sizeof expect));
}

TEST_F(Identity, ModelsWithoutPortRecordsLeaveTheFormAlone) {
  glob_com_info = {VComInfo(distinctRecord(0))};
  for (int model : {32, 33, 35, 230, 231}) {
    eeHwInfo.setModelCode(uint8_t(model));
    VComInfoSRAM form;
    form.bytes.fill(0x11);
    EXPECT_EQ(form.loadComInf(0), 0) << model;
    for (uint8_t b : form.bytes) ASSERT_EQ(b, 0x11) << model;
  }
  // Model 36 is the counter-check: with the same record it succeeds, so the refusals above came
  // from the model.
  eeHwInfo.setModelCode(36);
  VComInfoSRAM form;
  EXPECT_EQ(form.loadComInf(0), 1);
}

const VComInfo* g_served = nullptr;
// Keeps the address, which lets the test check that the handler got the very record it was called
// on and not a copy.
void recordServed(const VComInfo& c) { g_served = &c; }

TEST_F(Identity, SerialLinkIsServedOnlyForItsRecord) {
  // Both conditions are needed, mode 0x20 and slave flag 1; each refused row breaks at least one
  // of them.
  struct Case {
    uint8_t mode, slave;
    bool served;
  } cases[] = {{0x20, 1, true}, {0x20, 0, false}, {0x21, 1, false}, {0, 1, false}};
  serialLinkHandleDev = recordServed;
  for (auto c : cases) {
    ComPortRecord r = distinctRecord(0);
    r.workingMode = c.mode;
    r.slaveFlag = c.slave;
    VComInfo info(r);
    g_served = nullptr;
    info.doSerialLinkHmis();
    EXPECT_EQ(g_served == &info, c.served) << int(c.mode) << "/" << int(c.slave);
  }
  serialLinkHandleDev = nullptr;
  VComInfo link(distinctRecord(0));
  link.workingMode = 0x20;
  link.slaveFlag = 1;
  link.doSerialLinkHmis();  // no handler installed: nothing happens
}

TEST_F(Identity, SetNetRunsTheModelsCommands) {
  struct Case {
    int model;
    bool route;
  } cases[] = {{16, false}, {99, false}, {100, true}, {110, false}, {36, true}};
  // Addresses are held with the first octet in the top byte: 0xC0 is 192 and 0x0A is 10.
  local_ip_info.ipAddr = 0xC0A8010Au;   // 192.168.1.10
  local_ip_info.netMask = 0xFFFFFF00u;  // 255.255.255.0
  local_ip_info.gateway = 0;            // 0.0.0.0 is still routed
  glob_start_area.words[2] = 3;
  for (auto c : cases) {
    // The log grows with each command, so it is emptied to leave only those of this model.
    clearLog("commands.log");
    eeHwInfo.setModelCode(uint8_t(c.model));
    local_ip_info.setNet();
    std::vector<std::string> expect = {"/sbin/ifconfig eth0 192.168.1.10 netmask 255.255.255.0"};
    // The route comes after the address, and lines() compares the order too.
    if (c.route) expect.push_back("route add default gw 0.0.0.0");
    EXPECT_EQ(lines("log/commands.log"), expect) << c.model;
  }
  clearLog("commands.log");
  // Model 100 ran both commands above, so the empty log can only come from the changed format
  // version.
  glob_start_area.words[2] = 2;
  eeHwInfo.setModelCode(100);
  local_ip_info.setNet();
  EXPECT_TRUE(lines("log/commands.log").empty()) << "format version 2 runs nothing";
}

TEST_F(Identity, EmiMapEntriesReadTheirMediumAndLock) {
  std::string path = root_ + "/work/emi.bin";
  {
    // The file is closed before it is opened for reading, so the bytes are out of the stream's
    // buffer.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const uint8_t bytes[8] = {9, 9, 9, 9, 2, 0, 0, 0};
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  VEmiMapExd e;
  // The word at offset 4 is 2, 0, 0, 0, low byte first, so the medium is 2.
  EXPECT_EQ(e.initFrom(f, 4), 1);
  EXPECT_EQ(e.medium, 2u);
  // At offset 6 only two of the four bytes are left. The read fails and the medium keeps its
  // earlier value.
  EXPECT_EQ(e.initFrom(f, 6), 0) << "a word past the end";
  EXPECT_EQ(e.medium, 2u);
  std::fclose(f);
  EXPECT_EQ(e.lock(), 0);
  // The lock is not recursive: even the thread that holds it gets EBUSY.
  EXPECT_EQ(e.mutex.trylock(), EBUSY);
  EXPECT_EQ(e.unlock(), 0);
}

}  // namespace
