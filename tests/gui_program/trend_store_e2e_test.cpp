// Trend history that outlives a restart, through the real programs: servo boots datahub and gui
// with the simulated PLC driver, an SD card and a USB disk, and a project of three samplers of two
// PLC words: a battery-SRAM store at word offset 100, a hold-file store on the USB disk, and a
// memory store with CSV history on the SD card. What they wrote is read from the SRAM file, the
// hold file and the day's CSV file with the builder's readers; gui is stopped and started again by
// the watchdog, with the same project and then with a project of a new stamp. The SRAM and the
// hold-file samplers read the same PLC words, so that both reads of one block are answered.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "shared/csv_record.h"
#include "tests/gui_program/demo_run.h"
#include "tests/support/wait.h"
#include "tools/demo/demo_panel.h"
#include "tools/demo/demo_screen_parts.h"
#include "tools/demo/demo_words.h"
#include "tools/projectbuilder/global_tables.h"
#include "tools/projectbuilder/history_images.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/samplers.h"

namespace gui_program_test {
namespace {

namespace fs = std::filesystem;
namespace pb = project_builder;
using namespace std::chrono_literals;
using test_support::waitFor;

constexpr uint32_t kFirstWord = 2700;
constexpr uint32_t kSramWord = 100;
constexpr uint32_t kSramAddr = 1024 + 2 * kSramWord;
constexpr uint16_t kDots = 1000;
constexpr uint32_t kSampleSize = 4;
const char* const kCsvName = "e2e";

// Sampler k reads PLC words kFirstWord + 10k and the next.
pb::SamplerDesc sampler(int k, uint16_t flags, uint32_t cycle) {
  pb::SamplerDesc d;
  d.block = demo::plcWord(kFirstWord + 10 * static_cast<uint32_t>(k));
  d.block.count = 2;
  d.cycle = cycle;
  d.flags = static_cast<uint16_t>(flags | pb::kSampCycleInTicks);
  d.pages = 1;
  d.dots = kDots;
  d.channels.assign(2, pb::GraphChannelDesc{});
  return d;
}

class TrendStoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_.usbDisk = true;
    // A panel of one empty screen: its records all lie in the file's chain, so that the samplers'
    // records can be changed and the file written again.
    demo_.panelWriter = [this](pb::Project& p) {
      demo::addPanelNetwork(p);
      pb::setWindows(p, {std::nullopt, demo::fullScreenWindow(0xFFFF)});
      p.setSetting32(pb::settings::kColorBits, demo::kColorBits);
      p.setSetting32(pb::settings::kBaseWinNo, 1);
      addSamplers(p, 1);
      project_ = p;
      return std::vector<pb::RawRecord>{};
    };
    std::string error;
    ASSERT_TRUE(
        demo_.boot({SERVO_PROGRAM, DATAHUB_PROGRAM, GUI_PROGRAM, SIM_PLC_DRIVER, MACRO_SIM}, true, &error))
        << error;
  }

  // The three samplers as the project's trend list; `cycle` in ticks.
  static void addSamplers(pb::Project& p, uint32_t cycle) {
    pb::SamplerDesc sram = sampler(0, pb::kSampSram, cycle);
    sram.sramWord = kSramWord;
    pb::SamplerDesc hold = sampler(0, pb::kSampHoldFile | pb::sampMedium(2), cycle);
    pb::SamplerDesc csv = sampler(1, pb::kSampCsv | pb::sampMedium(1), cycle);
    CsvSettingsRecord r;
    r.setName(kCsvName);
    csv.csv = r;
    pb::BackgroundLists lists;
    const int32_t format = p.formatVersion;
    lists.trendWriters = std::vector<pb::BackgroundLists::RecordWriter>{
        [=](pb::FileLayout& f) { return pb::addSampler(f, sram, format); },
        [=](pb::FileLayout& f) { return pb::addSampler(f, hold, format); },
        [=](pb::FileLayout& f) { return pb::addSampler(f, csv, format); }};
    pb::setBackgroundLists(p, lists);
  }

  std::string console() const { return demo_.console(); }
  std::vector<uint8_t> bytesOf(const std::string& path, size_t from = 0, size_t n = SIZE_MAX) const {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<uint8_t> b;
    for (char c; b.size() < n && in.get(c);) b.push_back(static_cast<uint8_t>(c));
    return b;
  }
  std::optional<pb::TrendImageView> sramImage() const {
    return pb::readTrendImage(
        bytesOf(demo_.board.path("dev/sram-mmap"), kSramAddr, pb::trendImageSize(kDots, kSampleSize)));
  }
  std::string holdPath(int n) const {
    char name[64];
    std::snprintf(name, sizeof name, "disk/usb1/historystore/h%04d.trd", n);
    return demo_.board.path(name);
  }
  std::optional<pb::TrendImageView> holdFile(int n) const {
    return pb::readTrendHoldFile(bytesOf(holdPath(n)));
  }
  // The day file's name of a time: YYYYMMDD.csv in local time.
  static std::string dayName(time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d.csv", &tm);
    return name;
  }
  static std::vector<uint16_t> words(const std::vector<uint8_t>& s) {
    std::vector<uint16_t> w;
    for (size_t i = 0; i + 1 < s.size(); i += 2) w.push_back(byteio::get_u16le(s.data() + i));
    return w;
  }
  // Stops gui; the watchdog kills it and servo starts another.
  void restartGui() {
    const auto first = static_cast<pid_t>(demo_.panel->guiPid());
    ASSERT_GT(first, 0);
    demo_.panel->watchGui();
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    ASSERT_TRUE(
        waitFor([&] { return demo_.panel->guiPid() != 0 && demo_.panel->guiPid() != uint32_t(first); }, 60s))
        << console();
  }

  DemoRun demo_;
  pb::Project project_;
};

TEST_F(TrendStoreEndToEnd, SramAndHoldFileStoresGoOnAfterARestartAndANewProjectStartsThemAfresh) {
  ASSERT_TRUE(
      demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, kFirstWord, {7, 8}));
  ASSERT_TRUE(demo_.plc->write_words(DemoRun::kPort, DemoRun::kStation, demo::kPlcWordType, kFirstWord + 10,
                                     {9, 10}));
  // The SRAM image: the head, the control block and samples with their times.
  std::optional<pb::TrendImageView> img;
  ASSERT_TRUE(waitFor(
      [&] {
        img = sramImage();
        return img && img->held >= 10 && words(img->samples[img->slotBack(0)]) == std::vector<uint16_t>{7, 8};
      },
      60s))
      << console();
  const uint32_t stamp = img->head.stamp;
  EXPECT_NE(stamp, 0u);
  EXPECT_EQ(img->head.tag, (std::array<uint8_t, 4>{'.', 't', 'r', 'd'}));
  EXPECT_EQ(img->head.medium, 0u);
  EXPECT_EQ(img->capacity, kDots);
  EXPECT_EQ(img->sampleSize, kSampleSize);
  EXPECT_EQ(img->channels, 2u);
  EXPECT_EQ(img->valuesPerChannel, 1u);
  EXPECT_EQ(img->nextSlot, img->held % kDots);
  const time_t now = ::time(nullptr);
  for (uint32_t i = 0; i + 1 < img->held; ++i) {
    const auto& newer = img->times[img->slotBack(i)];
    const auto& older = img->times[img->slotBack(i + 1)];
    EXPECT_LE(uint64_t{older[0]} * 1000000 + older[1], uint64_t{newer[0]} * 1000000 + newer[1]) << i;
  }
  EXPECT_LE(static_cast<time_t>(img->times[img->slotBack(0)][0]), now);
  EXPECT_GE(static_cast<time_t>(img->times[img->slotBack(0)][0]), now - 600);

  // The hold file on the USB disk: the head twice, then the image (the first save after 50 ticks).
  std::optional<pb::TrendImageView> hold;
  ASSERT_TRUE(waitFor(
      [&] {
        hold = holdFile(0);
        return hold && hold->held >= 1;
      },
      60s))
      << console();
  struct stat st {};
  ASSERT_EQ(::stat(holdPath(0).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), 16 + pb::trendImageSize(kDots, kSampleSize));
  EXPECT_EQ(hold->head.stamp, stamp);
  EXPECT_EQ(hold->head.medium, 2u);
  EXPECT_NE(hold->head.owner, img->head.owner);
  EXPECT_EQ(words(hold->samples[hold->slotBack(0)]), (std::vector<uint16_t>{7, 8}));

  // The CSV rows on the SD card, in the file named by the day of the samples.
  const std::string csvDir = demo_.board.path(std::string("disk/sd/trend/") + kCsvName);
  const std::string dayBefore = dayName(::time(nullptr));
  std::string csv, csvFile;
  ASSERT_TRUE(waitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(csvDir, ec)) {
          std::ifstream in(e.path(), std::ios::binary);
          csv.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          csvFile = e.path().filename().string();
          return csv.find(",9,10,\n") != std::string::npos;
        }
        return false;
      },
      60s))
      << console();
  EXPECT_TRUE(csvFile == dayBefore || csvFile == dayName(::time(nullptr))) << csvFile;
  EXPECT_EQ(csv.rfind("TIME,CH0,CH1,\n", 0), 0u) << csv.substr(0, 200);
  // Both samplers of the one block got every answer they asked for.
  EXPECT_EQ(console().find("Don't find the realtime_req 0x6"), std::string::npos) << console();

  // gui stopped and started again: both stores go on where they stopped.
  const auto sramBefore = sramImage();
  ASSERT_TRUE(sramBefore.has_value());
  restartGui();
  if (HasFatalFailure()) return;
  const auto oldest = sramBefore->times[sramBefore->slotBack(sramBefore->held - 1)];
  ASSERT_TRUE(waitFor(
      [&] {
        img = sramImage();
        return img && img->held > sramBefore->held + 5;
      },
      60s))
      << console();
  EXPECT_EQ(img->head.stamp, stamp);
  if (sramBefore->held < kDots) {
    EXPECT_EQ(img->times[img->slotBack(img->held - 1)], oldest)
        << "the oldest sample is the one before the stop";
  }
  ASSERT_TRUE(waitFor(
      [&] {
        const auto h = holdFile(0);
        return h && h->held > hold->held &&
               h->times[h->slotBack(h->held - 1)] == hold->times[hold->slotBack(hold->held - 1)];
      },
      60s))
      << console();
  EXPECT_FALSE(fs::exists(holdPath(1)));

  // A project of a new stamp (another cycle changes its bytes): both stores start empty, and a new
  // hold file is made beside the old one.
  pb::Project next = project_;
  addSamplers(next, 2);
  std::string error;
  ASSERT_TRUE(pb::writeWithRecords(next, {}, demo_.board.workDir() + "/HMI0.hmi", &error)) << error;
  timeval restart{};
  ::gettimeofday(&restart, nullptr);
  restartGui();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(
      [&] {
        img = sramImage();
        return img && img->head.stamp != stamp && img->held >= 1;
      },
      60s))
      << console();
  // Every sample it holds was taken by the new gui.
  for (uint32_t i = 0; i < img->held; ++i)
    EXPECT_GE(static_cast<time_t>(img->times[img->slotBack(i)][0]), restart.tv_sec) << i;
  ASSERT_TRUE(waitFor(
      [&] {
        const auto h = holdFile(1);
        return h && h->head.stamp == img->head.stamp && h->held >= 1;
      },
      60s))
      << console();
  const auto old = holdFile(0);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->head.stamp, stamp);
}

}  // namespace
}  // namespace gui_program_test
