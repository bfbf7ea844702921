// Records of the open project file read by their segment pointers, and the choice of the project
// file by the medium in LW 10255.
#include <chrono>
#include <cstring>

#include "gui/base/VEmiMap.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VHmiFileOpen.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"
#include "tests/gui_prjfile/prjfile_board.h"
#include "tools/projectbuilder/raw_records.h"

namespace prjfile_test {
namespace {

using project_builder::leWords;
using project_builder::Project;
using project_builder::RawRecord;

constexpr char kSegment[] = "segment-of-16-by";  // 16 bytes
constexpr int32_t kNextField = 0x11223344;

class HmiFile : public PrjBoard {
 protected:
  // A builder file with records behind the chain: at R a valid pointer to the segment at S and a
  // field behind the pointer; records with pointers 0 and -5; a record whose segment runs past the
  // end of the file; a last record whose pointer word the file holds only in half.
  void SetUp() override {
    PrjBoard::SetUp();
    Project p;
    const uint32_t end = *project_builder::chainEnd(p);
    R = (end + 3) / 4 * 4 + 8;
    S = R + 64;
    zeroRec = R + 8;
    negRec = R + 16;
    shortRec = R + 24;
    emiRec = R + 32;
    const uint32_t tail = S + 16;  // the short segment's last 4 bytes lie here
    std::vector<uint8_t> seg(kSegment, kSegment + 16);
    std::vector<uint8_t> last = {0xEE, 0xEE, 0xEE, 0xEE};
    halfWord = tail + 4;
    std::vector<RawRecord> records = {
        {R, leWords({static_cast<int32_t>(S), kNextField})},
        {zeroRec, leWords({0, kNextField})},
        {negRec, leWords({-5, kNextField})},
        {shortRec, leWords({static_cast<int32_t>(tail), kNextField})},
        {emiRec, leWords({2, 0})},
        {S, seg},
        {tail, last},
        {halfWord, {0x10, 0x00}},
    };
    auto file = project_builder::buildWithRecords(p, records);
    ASSERT_TRUE(file);
    fileSize = static_cast<uint32_t>(file->size());
    put(at("work/HMI0.hmi"), *file);
    pfile = std::fopen(at("work/HMI0.hmi").c_str(), "rb");
    ASSERT_NE(pfile, nullptr);
  }

  int32_t nextWord() {
    uint8_t w[4] = {};
    EXPECT_EQ(std::fread(w, 1, 4, pfile), 4u);
    return byteio::get_i32le(w);
  }

  uint32_t R = 0, S = 0, zeroRec = 0, negRec = 0, shortRec = 0, emiRec = 0, halfWord = 0, fileSize = 0;
};

TEST_F(HmiFile, ValidPointerReadsItsSegmentAndTheRecordGoesOnBehindThePointer) {
  char buf[17] = {};
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(R), buf, 16), static_cast<int>(S));
  EXPECT_STREQ(buf, kSegment);
  EXPECT_EQ(std::ftell(pfile), static_cast<long>(R + 4));
  EXPECT_EQ(nextWord(), kNextField);
  // A size 0 read follows the pointer and moves nothing.
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(R), nullptr, 0), static_cast<int>(S));
  EXPECT_EQ(nextWord(), kNextField);
}

TEST_F(HmiFile, PointersBelowOneReadNothingAndComeBack) {
  for (uint32_t rec : {zeroRec, negRec}) {
    std::vector<uint8_t> buf(16, 0xAA);
    const int expected = rec == zeroRec ? 0 : -5;
    EXPECT_EQ(LoadFromHmiFile(static_cast<int>(rec), buf.data(), 16), expected);
    EXPECT_EQ(buf, std::vector<uint8_t>(16, 0xAA)) << "nothing read for " << expected;
    EXPECT_EQ(nextWord(), kNextField);
  }
}

TEST_F(HmiFile, WhatTheFileDoesNotHoldInFullCountsAsMissing) {
  // The segment's first 4 bytes are in the file, the rest is not.
  std::vector<uint8_t> buf(16, 0xAA);
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(shortRec), buf.data(), 16), 0);
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(nextWord(), kNextField);

  // A pointer word cut by the end of the file: zeroed too, the position behind the word.
  buf.assign(16, 0xAA);
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(halfWord), buf.data(), 16), 0);
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(std::ftell(pfile), static_cast<long>(halfWord + 4));

  // The stream stays usable after a short read.
  char seg[17] = {};
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(R), seg, 16), static_cast<int>(S));
  EXPECT_STREQ(seg, kSegment);

  // No file, a negative offset or size.
  EXPECT_EQ(LoadFromHmiFile(-4, seg, 16), 0);
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(R), seg, -1), 0);
  std::FILE* f = pfile;
  pfile = nullptr;
  EXPECT_EQ(LoadFromHmiFile(static_cast<int>(R), seg, 16), 0);
  pfile = f;
}

TEST_F(HmiFile, EmiMapEntryReadsItsMediumFromTheProjectFile) {
  VEmiMap e;
  EXPECT_EQ(e.init(static_cast<int>(emiRec)), 1);
  EXPECT_EQ(e.medium, 2u);
  EXPECT_EQ(e.init(static_cast<int>(fileSize)), 0);
  EXPECT_EQ(e.medium, 2u);
}

class OpenHmi : public PrjBoard {
 protected:
  static void setMedium(uint16_t medium) {
    uint8_t w[2];
    byteio::put_u16le(w, medium);
    ASSERT_EQ(VInComObj::writingSRamData(w, static_cast<int>(SramMap::kProjectMedium), 2), 2);
  }
  static std::string firstLine(std::FILE* f) {
    char line[32] = {};
    if (std::fgets(line, sizeof line, f) == nullptr) return {};
    return line;
  }
};

TEST_F(OpenHmi, MediumChoosesTheDiskFolder) {
  put(at("disk/sd/HMI0.hmi"), "sd");
  put(at("disk/usb1/HMI0.hmi"), "usb1");
  put(at("disk/usb2/HMI0.hmi"), "usb2");
  put(at("work/HMI0.hmi"), "work");
  const std::pair<uint16_t, const char*> cases[] = {
      {1, "sd"}, {2, "usb1"}, {3, "usb2"}, {0, "work"}, {4, "work"}};
  for (const auto& [medium, expected] : cases) {
    setMedium(medium);
    std::FILE* f = OpenHmiFile();
    ASSERT_NE(f, nullptr) << medium;
    EXPECT_EQ(firstLine(f), expected) << medium;
    std::fclose(f);
  }
}

TEST_F(OpenHmi, MissingMediumFileFallsBackToTheWorkingDirectoryAfterTheTries) {
  setMedium(2);
  put(at("work/HMI0.hmi"), "work");
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = OpenHmiFile();
  const auto waited = std::chrono::steady_clock::now() - t0;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(firstLine(f), "work");
  std::fclose(f);
  EXPECT_GE(waited, std::chrono::milliseconds(kOpenHmiTries * kOpenHmiRetryMs - 50));
}

TEST_F(OpenHmi, NoFileAnywhereGivesNull) {
  setMedium(1);
  EXPECT_EQ(OpenHmiFile(), nullptr);
}

}  // namespace
}  // namespace prjfile_test
