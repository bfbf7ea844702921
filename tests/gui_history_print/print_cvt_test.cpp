// Print image conversion through a driver block whose print routine keeps what it is given: the
// printed sizes, the grey, raw and colour paths, the two binarisations and the matrix layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui/history/VPrintCvt.h"
#include "tests/gui_history_print/print_board.h"
#include "tests/support/address_limit.h"

#if defined(__SANITIZE_ADDRESS__)
#define PRINT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test is nested because a preprocessor without
// __has_feature could not parse the call if it stood in the same condition.
#define PRINT_TEST_ASAN 1
#endif
#endif

namespace print_pipeline_test {
namespace {

// One call of the print routine, copied. kind decides what is filled: 0 gives one plane, 1 gives
// three, 2 gives the text and no plane.
struct Printed {
  int fd = 0, w = 0, h = 0, kind = -1;
  std::vector<std::vector<uint8_t>> planes;
  std::string text;
};
// Global because the driver block holds a plain function pointer, which leaves keepPrint no object
// to store into. SetUp empties it and loops clear it before each job.
std::vector<Printed> printed;
// What keepPrint reports back: 1 is success, and the character test uses 5 to show that another
// value fails the job.
int printResult = 1;

// Stands in for a plug-in's print routine. It copies the planes during the call, since the buffers
// belong to the caller and may be released afterwards. A row is padded to whole bytes, so 10 dots
// take 2 bytes and a 10 x 2 plane takes 4.
int keepPrint(int fd, int x, int y, int w, int h, int kind, void** data) {
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Printed p{fd, w, h, kind, {}, {}};
  if (kind == 2) p.text = static_cast<const char*>(data[0]);
  const size_t bytes = static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h);
  for (int i = 0; i < (kind == 0 ? 1 : kind == 1 ? 3 : 0); ++i) {
    const auto* b = static_cast<const uint8_t*>(data[i]);
    p.planes.emplace_back(b, b + bytes);
  }
  printed.push_back(p);
  return printResult;
}

// Calls doPrinting directly with a driver block of its own, so neither the queue, the print thread
// nor the plug-in takes part. Tests change the block's fields and system_info.colorBits to choose
// a path and then read what keepPrint stored.
class PrintConversion : public PrintBoard {
 protected:
  void SetUp() override {
    PrintBoard::SetUp();
    printed.clear();
    printResult = 1;
    block_ = PrinterDriverInfo{keepPrint, nullptr, kModel, 1, 1, 0, 1, 1};
    ctx_.pDrvInfo = &block_;
    // An arbitrary number that is never opened; it just has to arrive at the print routine
    // unchanged.
    ctx_.fd = 7;
  }
  // A w x h job of these pixel bytes (at 8 bits: one byte a pixel).
  static void rawJob(VPrintItem& job, int w, int h, const std::vector<uint8_t>& bytes, uint8_t kind = 0) {
    // A job may be filled more than once, so its old buffer is released first. The new one comes
    // from the accounted heap, which lets tests compare usedSize() before and after.
    job.freePrintDat();
    job.printDat = static_cast<uint8_t*>(VMallocSysHeap2(static_cast<unsigned>(bytes.size())));
    std::memcpy(job.printDat, bytes.data(), bytes.size());
    job.rect = VRect(0, 0, w, h);
    job.dataKind = kind;
    job.scale = 10;
  }
  // One matrix row of w dots from a string of '#' (ink) and '.'.
  static std::vector<uint8_t> row(const std::string& dots) {
    std::vector<uint8_t> r((dots.size() + 7) / 8, 0);
    for (size_t x = 0; x < dots.size(); ++x)
      if (dots[x] == '#') r[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    return r;
  }

  PrinterDriverInfo block_{};
  TmpPrintInfo ctx_;
};

TEST_F(PrintConversion, PrintedSizesTruncateInTheirOrderAndDivisorsBelowOneCountAsOne) {
  struct Case {
    int32_t amp, div;
    uint8_t scale;
    int src, want;
  } cases[] = {
      {1, 3, 10, 320, 96},   {2, 1, 15, 320, 960}, {1, 0, 10, 320, 320},
      {1, -2, 10, 320, 320}, {1, 1, 10, 320, 320}, {3, 2, 10, 7, 10},  // (30 / 2) x 7 / 10 = 10.5
  };
  constexpr int kSrcH = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amp << "/" << c.div << " scale " << int(c.scale) << " width "
                                    << c.src);
    block_._wAmplifies = block_._hAmplifies = c.amp;
    block_._wDivisor = block_._hDivisor = c.div;
    const VPrintSize s = printedSize(block_, c.scale, c.src, kSrcH);
    EXPECT_EQ(s.w, c.want);
    // The same order as the width: magnification times scale, divided by the divisor, and only
    // then times the size and divided by 10. For 1/3 at scale 10 that is 10 / 3 = 3 and 3 x 320 /
    // 10 = 96, where a single division at the end would give 106.
    EXPECT_EQ(s.h, static_cast<int64_t>(c.amp) * c.scale / std::max(1, c.div) * kSrcH / 10);
    printed.clear();
    VPrintItem job;
    imageJob(job, c.src, kSrcH, 0x0001);
    job.scale = c.scale;
    ASSERT_TRUE(doPrinting(job, ctx_));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].w, s.w);
    EXPECT_EQ(printed[0].h, s.h);
    EXPECT_EQ(printed[0].fd, 7);
  }
}

// Nothing to change: the job's own buffer is taken and released by the print; a grey conversion or a
// stretch leaves the job's buffer with the job.
TEST_F(PrintConversion, EqualSizesUseTheJobsBufferWhenNothingIsConverted) {
  struct Case {
    const char* what;
    int depth;
    int32_t mode;
    uint8_t kind, scale;
    bool taken;
    int printedKind;
  } cases[] = {
      {"8-bit, same size", 8, 0, 0, 10, true, 0},
      {"8-bit, stretched", 8, 0, 0, 20, false, 0},
      {"16-bit grey", 16, 0, 0, 10, false, 0},
      {"16-bit colour, same size", 16, 1 << 3, 1, 10, true, 1},
      {"16-bit colour, stretched", 16, 1 << 3, 1, 20, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_info.colorBits = c.depth;
    block_._printMode = c.mode;
    printed.clear();
    // Taken before the job has a buffer. Whether the print takes that buffer or the job keeps it,
    // the count must be back here after freePrintDat, so both a leak and a second release would
    // show.
    const uint64_t used = VSysHeapRecord::usedSize();
    VPrintItem job;
    // The buffer must match the panel depth: one byte a pixel at 8 bits, while imageJob writes
    // two.
    if (c.depth == 8)
      rawJob(job, 4, 2, {0, 1, 1, 0, 1, 0, 0, 1}, c.kind);
    else
      imageJob(job, 4, 2, 0x0001, c.kind);
    job.scale = c.scale;
    ASSERT_TRUE(doPrinting(job, ctx_));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].kind, c.printedKind);
    EXPECT_EQ(printed[0].w, 4 * c.scale / 10);
    // A null pointer means that ownership passed to the print. This happens when neither the
    // pixels nor the size change.
    EXPECT_EQ(job.printDat == nullptr, c.taken);
    job.freePrintDat();
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  }
  // Same size, 8 bits: the raw bytes are the grey levels, 1 the one level, every 1 inked.
  system_info.colorBits = 8;
  block_._printMode = 0;
  printed.clear();
  VPrintItem job;
  rawJob(job, 4, 2, {0, 1, 1, 0, 1, 0, 0, 1});
  ASSERT_TRUE(doPrinting(job, ctx_));
  EXPECT_EQ(printed[0].planes[0], (std::vector<uint8_t>{row(".##.")[0], row("#..#")[0]}));
}

TEST_F(PrintConversion, ColourOnlyOnSixteenBitsWithAColourPrinterAndAColourJob) {
  // Red and white: red 248/0/0, white 248/252/248 in the 565 expansion.
  const uint16_t kRed = 0xF800, kWhite = 0xFFFF;
  const auto twoPixels = [&](VPrintItem& job, uint8_t kind) {
    imageJob(job, 2, 1, kRed, kind);
    // Pixel 1 is bytes 2 and 3, low byte first; imageJob has painted both pixels red before.
    job.printDat[2] = static_cast<uint8_t>(kWhite);
    job.printDat[3] = static_cast<uint8_t>(kWhite >> 8);
  };
  struct Case {
    const char* what;
    int depth;
    int32_t mode;
    uint8_t kind;
    int printedKind;
  } cases[] = {
      {"colour printer, colour job", 16, 1 << 3, 1, 1},
      {"colour printer, monochrome job", 16, 1 << 3, 0, 0},
      {"monochrome printer, colour job: the grey", 16, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_info.colorBits = c.depth;
    // Bit 3 of the mode makes a colour printer. The low three bits choose the binarisation and
    // stay 0 here, which is the threshold.
    block_._printMode = c.mode;
    printed.clear();
    VPrintItem job;
    twoPixels(job, c.kind);
    ASSERT_TRUE(doPrinting(job, ctx_));
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(printed[0].kind, c.printedKind);
    if (c.printedKind == 1) {
      // Each plane its own threshold: red is one level (both ink cyan), green and blue ink where
      // they are not 0.
      EXPECT_EQ(printed[0].planes[0], row("##"));
      EXPECT_EQ(printed[0].planes[1], row(".#"));
      EXPECT_EQ(printed[0].planes[2], row(".#"));
    } else {
      // Grey 82 and 249: the threshold 166 inks the red only.
      EXPECT_EQ(printed[0].planes[0], row("#."));
    }
  }
  // An 8-bit panel prints a colour job from its raw bytes (palette indexes as levels).
  system_info.colorBits = 8;
  block_._printMode = 1 << 3;
  printed.clear();
  VPrintItem job;
  rawJob(job, 4, 1, {0, 5, 5, 200}, 1);
  ASSERT_TRUE(doPrinting(job, ctx_));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].kind, 0);
  // Zeros are left out, which leaves the levels 5 and 200; the darker 5 inks. The colour bit of
  // the mode has no effect at this depth.
  EXPECT_EQ(printed[0].planes[0], row(".##."));
}

TEST_F(PrintConversion, Thresholding) {
  struct Case {
    const char* what;
    std::vector<uint8_t> grey;
    std::string ink;
  } cases[] = {
      {"all zero inks nothing", {0, 0, 0, 0, 0}, "....."},
      {"one level inks every non-zero pixel", {0, 9, 9, 0, 9}, ".##.#"},
      {"two levels: the darker", {0, 5, 5, 200, 0}, ".##.."},
      {"255 alone", {255, 255, 0, 0, 0}, "##..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto grey = c.grey;
    std::vector<uint8_t> m(1, 0);
    // Pixels of 0 never ink and do not count as a level. So {0, 5, 5, 200, 0} has two levels and
    // inks the 5s, while {0, 9, 9, 0, 9} has one and inks all of it.
    thresholding(grey.data(), m.data(), 5, 1);
    EXPECT_EQ(m, row(c.ink));
  }
}

TEST_F(PrintConversion, HalfToning) {
  // The table: cell L holds L ones, at the Bayer indexes below L.
  for (int level = 0; level <= 16; ++level) {
    int ones = 0;
    for (int i = 0; i < 16; ++i) {
      ones += half_tbl[level][i];
      // A 1 in the table means paper, not ink. Pattern L therefore leaves L of its 16 dots white,
      // and each pattern contains the white dots of the one before.
      EXPECT_EQ(half_tbl[level][i], kBayerIndex[i] < level ? 1 : 0);
    }
    EXPECT_EQ(ones, level);
  }
  struct Case {
    const char* what;
    int w, h;
    uint8_t value;
    // The expected levels agree with value x 17 / 256 rounded down: 15 gives 0, 16 gives 1, 125
    // gives 8 and 255 gives 16.
    int level;  // of every cell
  } cases[] = {
      {"zeros ink all", 8, 4, 0, 0},
      {"mean 16 is level 1", 4, 4, 16, 1},
      {"mean 15 is level 0", 4, 4, 15, 0},
      {"mean 255 inks nothing", 4, 4, 255, 16},
      {"edge cells take the top-left of their pattern", 6, 7, 125, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> grey(static_cast<size_t>(c.w * c.h), c.value);
    const int rowBytes = (c.w + 7) / 8;
    std::vector<uint8_t> m(static_cast<size_t>(rowBytes * c.h), 0);
    halfToning(grey.data(), m.data(), c.w, c.h);
    int dots = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool ink = (m[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
        // The pattern position comes from the coordinates modulo 4, so a cell cut off at the right
        // or bottom edge shows the top-left part of its pattern.
        EXPECT_EQ(ink, kBayerIndex[(y % 4) * 4 + x % 4] >= c.level) << x << "," << y;
        dots += ink;
      }
    // Just a whole cell has exactly 16 - level dots; cut cells hold whatever part of the pattern
    // falls inside.
    if (c.w == 4 && c.h == 4) {
      EXPECT_EQ(dots, 16 - c.level);
    }
  }
  // A mixed cell: mean (0 x 8 + 255 x 8) / 16 = 127, level 8.
  std::vector<uint8_t> grey(16, 0);
  std::fill(grey.begin() + 8, grey.end(), 255);
  std::vector<uint8_t> m(4, 0);
  halfToning(grey.data(), m.data(), 4, 4);
  int dots = 0;
  for (uint8_t b : m) dots += __builtin_popcount(b);
  // Level 8 leaves 16 - 8 = 8 dots. The whole cell is printed from its mean, so the split into a
  // black and a white half is not kept.
  EXPECT_EQ(dots, 8);
}

TEST_F(PrintConversion, RowsOfTenDotsAreTwoBytesMostSignificantBitFirst) {
  system_info.colorBits = 8;
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    block_._printMode = method;
    printed.clear();
    VPrintItem job;
    // Threshold: pixels 8 and 9 at level 1 ink; half-tone: the cell of pixels 8-9 (mean 0) inks,
    // the cells of pixels 0-7 (255) do not.
    std::vector<uint8_t> px(10, method == 0 ? 0 : 255);
    px[8] = px[9] = method == 0 ? 1 : 0;
    rawJob(job, 10, 1, px);
    ASSERT_TRUE(doPrinting(job, ctx_));
    ASSERT_EQ(printed.size(), 1u);
    // Dots 8 and 9 are the two highest bits of the second byte, 0x80 + 0x40 = 0xC0; the six
    // padding bits stay 0.
    EXPECT_EQ(printed[0].planes[0], (std::vector<uint8_t>{0x00, 0xC0}));
  }
}

TEST_F(PrintConversion, CharacterDataGoesToTheRoutineAsItIs) {
  VPrintItem job;
  textJob(job, "12 05/17 08:30 text");
  block_._wAmplifies = 3;
  ASSERT_TRUE(doPrinting(job, ctx_));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].kind, 2);
  EXPECT_EQ(printed[0].w, 0);
  EXPECT_EQ(printed[0].h, 0);
  EXPECT_EQ(printed[0].text, "12 05/17 08:30 text");
  printResult = 5;
  textJob(job, "x");
  EXPECT_FALSE(doPrinting(job, ctx_));
}

TEST_F(PrintConversion, WithoutAPrintRoutineImagesFailAfterBinarisingAndWriteNothing) {
  block_._pFPrint = nullptr;
  // Threshold and half-tone, first on the grey path and then on the colour path, so each
  // combination has to release its working buffers when the print fails.
  for (int32_t mode : {0, 1, 1 << 3, (1 << 3) | 1}) {
    SCOPED_TRACE(mode);
    block_._printMode = mode;
    const uint64_t used = VSysHeapRecord::usedSize();
    // A print that works writes the matrix length to the console, so empty output shows that the
    // failure comes before that line.
    testing::internal::CaptureStdout();
    VPrintItem job;
    imageJob(job, 16, 8, 0x0001, 1);
    EXPECT_FALSE(doPrinting(job, ctx_));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    job.freePrintDat();
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  }
  VPrintItem job;
  textJob(job, "x");
  EXPECT_FALSE(doPrinting(job, ctx_));
}

TEST_F(PrintConversion, MethodsAndColourKindsWithoutAConverterFail) {
  for (int v = 2; v <= 7; ++v) {
    SCOPED_TRACE(v);
    // For v = 2 these are 2, 16 and 17: an unknown method on the grey path, then an unknown colour
    // kind with each of the two known methods. 2 to 7 are the remaining values of a three-bit
    // field.
    for (int32_t mode : {v, (v << 3) | 0, (v << 3) | 1}) {
      block_._printMode = mode;
      printed.clear();
      VPrintItem job;
      imageJob(job, 8, 2, 0x0001, 1);
      EXPECT_FALSE(doPrinting(job, ctx_)) << mode;
      EXPECT_TRUE(printed.empty());
    }
  }
  // A monochrome job never reaches the colour table.
  block_._printMode = 5 << 3;
  VPrintItem job;
  imageJob(job, 8, 2, 0x0001, 0);
  EXPECT_TRUE(doPrinting(job, ctx_));
}

TEST_F(PrintConversion, TheConsoleHasTheMatrixLengthAndTheListingOnlyWhenAsked) {
  VPrintItem job;
  testing::internal::CaptureStdout();
  imageJob(job, 10, 2, 0x0001);
  ASSERT_TRUE(doPrinting(job, ctx_));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "printMatrixLen=4\n");
  // Written between two jobs, so the setting has to take effect at the next print without a
  // restart.
  put(work("panel.conf"), "print_matrix_listing=1\n");
  testing::internal::CaptureStdout();
  imageJob(job, 10, 2, 0x0001);
  ASSERT_TRUE(doPrinting(job, ctx_));
  // Two rows of ten inked dots: 255 for the first eight, 192 for the two left over, and the same
  // again.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "printMatrixLen=4\n[0]=255\n[1]=192\n[2]=255\n[3]=192\n");
  fs::remove(work("panel.conf"));
}

// Sizes from the plug-in's words: a working image that cannot be had fails the job, never a null
// access.
TEST_F(PrintConversion, SizesThatCannotBeHadFailTheJob) {
  struct Case {
    const char* what;
    int32_t amp, div;
    uint8_t scale;
  } cases[] = {
      {"beyond 32 bits", 100000, 1, 255},    {"an area beyond 64 bits", INT32_MAX, 1, 255},
      {"negative magnification", -1, 1, 10}, {"scale 0", 1, 1, 0},
      {"below one dot", 1, 100, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For 8 dots, 100000 at scale 255 gives 20,400,000 a side, whose area passes 32 bits. -1 gives
    // -8, scale 0 gives 0, and 1/100 at scale 10 gives 10 / 100 = 0.
    block_._wAmplifies = block_._hAmplifies = c.amp;
    block_._wDivisor = block_._hDivisor = c.div;
    printed.clear();
    const uint64_t used = VSysHeapRecord::usedSize();
    VPrintItem job;
    imageJob(job, 8, 8, 0x0001);
    job.scale = c.scale;
    EXPECT_FALSE(doPrinting(job, ctx_));
    EXPECT_TRUE(printed.empty());
    job.freePrintDat();
    EXPECT_EQ(VSysHeapRecord::usedSize(), used);
  }
}

TEST_F(PrintConversion, AWorkingImageTheHeapRefusesFailsTheJob) {
#if defined(PRINT_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator does not return null";
#else
  // 80 x 80 scaled by 200: a working image of 256 MB in an address space with 32 MB to spare.
  block_._wAmplifies = block_._hAmplifies = 200;
  // The outcome comes back as a number: 0 when the job failed without printing, 4 when it did not,
  // 5 for an exception, which would mean that the refusal was thrown and not returned as null.
  const int r = test_support::underAddressLimit(32u << 20, [&] {
    try {
      // A trial of the same order as the 16000 x 16000 image. If it succeeds, the limit is not in
      // force and the test is skipped, since the job would prove nothing.
      if (VMallocSysHeap2(256u << 20) != nullptr) return test_support::kNoAddressLimit;
      VPrintItem job;
      imageJob(job, 80, 80, 0x0001);
      return !doPrinting(job, ctx_) && printed.empty() ? 0 : 4;
    } catch (...) {
      return 5;
    }
  });
  if (r == test_support::kNoAddressLimit) GTEST_SKIP() << "no address-space limit here";
  EXPECT_EQ(r, 0);
#endif
}

}  // namespace
}  // namespace print_pipeline_test
