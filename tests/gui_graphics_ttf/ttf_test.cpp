// The FreeType glue and the TrueType service over a real face.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/base/VMutex.h"
#include "gui/graphics/VTtf.h"
#include "gui/graphics/VTtfInfo.h"
#include "gui/graphics/ttfintface.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VSysRegs.h"
#include "tests/gui_graphics_ttf/ttf_fixture.h"

namespace ttf_test {
namespace {

constexpr VColor kInk = 0xF800;

class TtfTest : public TtfBoard {};

// Reads the ready flag as the panel's bit register shows it, so a test can check that this view
// agrees with ready().
int lb9902() { return VLwObj::Instance().readLBDat(sysreg::kLbTtfReady, 1); }

TEST_F(TtfTest, SetupGivesEachFontFileOneSlot) {
  ASSERT_TRUE(putFont(3));
  ASSERT_TRUE(putFont(12));
  runSetup();
  EXPECT_TRUE(VTtfInfo::Instance().ready());
  EXPECT_EQ(lb9902(), 1);
  const int s3 = findTtfNo(3);
  const int s12 = findTtfNo(12);
  ASSERT_GE(s3, 0);
  ASSERT_GE(s12, 0);
  EXPECT_NE(s3, s12);
  EXPECT_NE(info.faces[s3], nullptr);
  EXPECT_NE(info.faces[s12], nullptr);
  EXPECT_EQ(findTtfNo(5), -1);
  int used = 0;
  // An empty slot holds font number 0, so the count of nonzero entries shows that two files took
  // two slots and no more.
  for (int s = 0; s < kTtfSlots; ++s) used += info.fontNo[s] != 0;
  EXPECT_EQ(used, 2);

  struct Case {
    int ttf;
    bool draws;
  };
  // Fonts 3 and 12 have files and must leave ink; 5 has none, so the call answers 0 and the memory
  // stays blank.
  for (const Case c : {Case{3, true}, Case{12, true}, Case{5, false}}) {
    VMemory m(40, 40, 16);
    VSize sizes[2];
    EXPECT_EQ(VTtfInfo::Instance().loadOneChar(m, VFont(kInk, c.ttf, 20), 'H', VPoint(2, 2), sizes),
              c.draws ? 1 : 0)
        << c.ttf;
    EXPECT_EQ(text_test::inkCount(m, 0, 0, 40, 40) > 0, c.draws) << c.ttf;
  }
}

TEST_F(TtfTest, NoFontFileLeavesReadyClear) {
  // The name begins like a font file's but carries no number, so it must not count as a font. With
  // nothing to load, the library handle stays null too.
  ASSERT_TRUE(text_test::TextBoard::writeWorkFile("fonts.txt", {1, 2}));
  runSetup();
  EXPECT_FALSE(VTtfInfo::Instance().ready());
  EXPECT_EQ(lb9902(), 0);
  EXPECT_EQ(info.handle, nullptr);
}

TEST_F(TtfTest, FontNumbersOutsideTheRangeAreSkipped) {
  // Of the three files only 255 is accepted: 0 and 256 lie just outside the range at either end.
  // Looking up 0 must give -1 even though unused slots hold 0 as their font number.
  ASSERT_TRUE(putFont(0));
  ASSERT_TRUE(putFont(256));
  ASSERT_TRUE(putFont(255));
  runSetup();
  EXPECT_TRUE(VTtfInfo::Instance().ready());
  EXPECT_GE(findTtfNo(255), 0);
  EXPECT_EQ(findTtfNo(256), -1);
  EXPECT_EQ(findTtfNo(0), -1);
}

TEST_F(TtfTest, LibraryThatDoesNotLoad) {
  // Only the name is changed, before anything has loaded the library; resetTtfState puts the
  // working name back in TearDown.
  ttfLibraryName = "libfreetype-not-here.so.6";
  testing::internal::CaptureStdout();
  EXPECT_EQ(initOps(), 0);
  // The answer -2 stands for a library that could not be loaded, as distinct from -1 for a face
  // that does not open.
  EXPECT_EQ(VInitTtf(1), -2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("libfreetype.so not found!"), std::string::npos);
  EXPECT_EQ(info.handle, nullptr);

  // The set-up thread still ends with the ready bit; the font keeps no face and draws nothing.
  ASSERT_TRUE(putFont(1));
  testing::internal::CaptureStdout();
  runSetup();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(VTtfInfo::Instance().ready());
  VMemory m(30, 30, 16);
  EXPECT_EQ(VTtfInfo::Instance().loadOneChar(m, VFont(kInk, 1, 16), 'A', VPoint(0, 0), nullptr), 0);
  EXPECT_EQ(text_test::inkCount(m, 0, 0, 30, 30), 0);
  EXPECT_EQ(VTtf2Matrix(1, 'A', 0, 16, 0, nullptr, nullptr, 0), -1);
}

TEST_F(TtfTest, MissingFaceCountsAndVInitTtfResetsTheCount) {
  ASSERT_TRUE(putFont(7));
  // initOps only loads the library and VLoadTtf only reserves a slot, so font 7 has a number but
  // no open face at this point. That is the state in which each glyph request answers -1 and adds
  // one to the slot's missing count.
  ASSERT_EQ(initOps(), 1);
  const int s = VLoadTtf(7);
  ASSERT_GE(s, 0);
  EXPECT_EQ(VTtf2Matrix(7, 'A', 0, 16, 0, nullptr, nullptr, 0), -1);
  EXPECT_EQ(VTtf2Matrix(7, 'B', 0, 16, 0, nullptr, nullptr, 0), -1);
  EXPECT_EQ(info.missing[s], 2);
  // The return value is the count of missed requests, here the 'A' and the 'B' above, and the same
  // call clears it and opens the face. The next request for 'A' therefore succeeds, even with no
  // destination and no metrics given.
  EXPECT_EQ(VInitTtf(7), 2);
  EXPECT_EQ(info.missing[s], 0);
  EXPECT_EQ(info.lastSlot, s);
  EXPECT_EQ(VTtf2Matrix(7, 'A', 0, 16, 0, nullptr, nullptr, 0), 1);

  // A face that does not open frees its slot.
  testing::internal::CaptureStdout();
  EXPECT_EQ(VInitTtf(9), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("FT_New_Face:9 Error!\n"), std::string::npos);
  EXPECT_EQ(findTtfNo(9), -1);
}

// Recording entries placed in ops.
int doneCalls = 0;
bool doneFails = false;
// Never looks at its argument, which lets a test put any non-null pointer in a face slot. As in
// FreeType, 0 means success and anything else an error.
FT_Error recordDone(FT_Face) {
  ++doneCalls;
  return doneFails ? 1 : 0;
}

TEST_F(TtfTest, FullCacheEvictsTheSlotAfterTheLastLoaded) {
  ASSERT_EQ(initOps(), 1);
  ops.doneFace = recordDone;
  doneCalls = 0;
  doneFails = false;
  // Fills every slot in order, so font n sits in slot n - 1. The evictions below rely on that
  // mapping.
  for (int n = 1; n <= kTtfSlots; ++n) ASSERT_EQ(VLoadTtf(n), n - 1);
  EXPECT_EQ(addTtfNo(999), -1);
  // The victim is the slot after lastSlot: 10 gives slot 11, which holds font 12. So 12
  // disappears, 257 takes its place, and the old face is closed exactly once. The slot then has a
  // null face, because VLoadTtf reserves it without opening the new font.
  info.lastSlot = 10;
  info.faces[11] = reinterpret_cast<FT_Face>(&doneCalls);  // a face stand-in, closed through ops
  EXPECT_EQ(VLoadTtf(257), 11);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_EQ(findTtfNo(12), -1);
  EXPECT_EQ(findTtfNo(257), 11);
  EXPECT_EQ(info.faces[11], nullptr);
  EXPECT_EQ(VLoadTtf(257), 11) << "an existing number keeps its slot";

  // The search wraps round after the last slot, so 255 leads to slot 0, which holds font 1.
  // Because closing its face fails, the new font is refused with -1 and font 1 keeps its slot.
  info.lastSlot = 255;
  info.faces[0] = reinterpret_cast<FT_Face>(&doneCalls);
  doneFails = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(VLoadTtf(300), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FT_Done_Face Error!--1\n");
  EXPECT_EQ(findTtfNo(1), 0);
  info.faces[0] = nullptr;
}

FT_Error (*realLoad)(FT_Face, FT_UInt, FT_Int32) = nullptr;
std::vector<int> loadFlags;
int obliques = 0;
int bolds = 0;
// The entries of ops are plain C function pointers and cannot carry captured state, so the
// recorders keep their counts and the real entries in globals. Each one notes the call and passes
// it on, so a real glyph is still produced.
FT_Error recordLoad(FT_Face f, FT_UInt i, FT_Int32 flags) {
  loadFlags.push_back(flags);
  return realLoad(f, i, flags);
}
void (*realOblique)(FT_GlyphSlot) = nullptr;
void (*realBold)(FT_GlyphSlot) = nullptr;
void recordOblique(FT_GlyphSlot g) {
  ++obliques;
  realOblique(g);
}
void recordBold(FT_GlyphSlot g) {
  ++bolds;
  realBold(g);
}

TEST_F(TtfTest, ObliqueAndBoldLoadOutlines) {
  ASSERT_TRUE(putFont(2));
  runSetup();
  ASSERT_TRUE(VTtfInfo::Instance().ready());
  // The real entries can be saved only after runSetup has loaded the library and filled ops.
  // Swapping them earlier would save empty pointers or lose the recorders.
  realLoad = ops.loadGlyph;
  realOblique = ops.glyphSlotOblique;
  realBold = ops.glyphSlotEmbolden;
  ops.loadGlyph = recordLoad;
  ops.glyphSlotOblique = recordOblique;
  ops.glyphSlotEmbolden = recordBold;
  struct Case {
    int style;
    int flags;
    int obliques;
    int bolds;
  };
  // Style bit 1 slants and bit 2 emboldens, so style 3 does both. Flag 8 is FreeType's
  // FT_LOAD_NO_BITMAP, needed because both effects work on an outline; style 0 loads with no
  // flags.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 8, 1, 0}, Case{2, 8, 0, 1}, Case{3, 8, 1, 1}}) {
    loadFlags.clear();
    obliques = bolds = 0;
    int m[VTtfInfo::kMetrics] = {};
    EXPECT_EQ(VTtfInfo::Instance().loadFontParam(VFont(kInk, 2, 24, c.style), 'R', nullptr, m, 0), 1);
    // Comparing with a one-element list also proves that the glyph was loaded once, not reloaded
    // for each effect.
    EXPECT_EQ(loadFlags, std::vector<int>{c.flags}) << c.style;
    EXPECT_EQ(obliques, c.obliques) << c.style;
    EXPECT_EQ(bolds, c.bolds) << c.style;
  }
}

FT_Error (*realSize)(FT_Face, FT_F26Dot6, FT_F26Dot6, FT_UInt, FT_UInt) = nullptr;
int sizeCalls = 0;
bool sizeFails = false;
// Counts a refused call as well. When sizeFails is set the face itself is not touched, so it keeps
// the size it had before.
FT_Error countSize(FT_Face f, FT_F26Dot6 w, FT_F26Dot6 h, FT_UInt xr, FT_UInt yr) {
  ++sizeCalls;
  return sizeFails ? 1 : realSize(f, w, h, xr, yr);
}

// One glyph of font 4 at a height; 1 when drawn.
int glyph(unsigned code, int height, int flags = 0) {
  static uint8_t dest[VTtfInfo::kGlyphScratch];
  int m[VTtfInfo::kMetrics] = {};
  return VTtf2Matrix(4, code, 0, height, flags, dest, m, sizeof dest);
}

TEST_F(TtfTest, TheSizeIsSetOnlyWhenItChanges) {
  ASSERT_TRUE(putFont(4));
  runSetup();
  ASSERT_TRUE(VTtfInfo::Instance().ready());
  realSize = ops.setCharSize;
  ops.setCharSize = countSize;
  sizeFails = false;
  struct Step {
    const char* text;
    int height;
    int calls;  // size calls of the whole line
  };
  // A line at one height sets it once, whatever the style; each change of height once more.
  for (const Step& st :
       {Step{"Hello, world", 20, 1}, Step{"Hello", 20, 0}, Step{"Hello", 30, 1}, Step{"H", 20, 1}}) {
    // The count restarts with each line but the remembered height does not. The second line at 20
    // therefore expects no call, while the last one expects a call again because 30 came in
    // between.
    sizeCalls = 0;
    // Odd character codes ask for coverage and even ones for bold, so the flags vary within a
    // line: 'H' is 72 and goes bold, 'e' is 101 and is anti-aliased. Neither change may cost a
    // size call.
    for (const char* c = st.text; *c != 0; ++c)
      EXPECT_EQ(glyph(static_cast<uint8_t>(*c), st.height, (*c & 1) != 0 ? VTtfInfo::kAntiAlias : 2), 1);
    EXPECT_EQ(sizeCalls, st.calls) << st.text << " at " << st.height;
  }
  // A size FreeType refused is not taken as set: the next glyph asks again.
  sizeCalls = 0;
  // The refused call and the retry for the first 'A' make two; 'B' at the same height adds none,
  // so a success after a failure is remembered as usual.
  sizeFails = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(glyph('A', 40), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FT_Set_Char_Size");
  sizeFails = false;
  EXPECT_EQ(glyph('A', 40), 1);
  EXPECT_EQ(glyph('B', 40), 1);
  EXPECT_EQ(sizeCalls, 2);
  // A face loaded again into an emptied slot starts without a known size.
  const int slot = findTtfNo(4);
  ASSERT_EQ(delTtfNo(slot), 1);
  ops.setCharSize = realSize;  // loading a face sets a first size of its own
  ASSERT_EQ(initFt(4), 1);
  ops.setCharSize = countSize;
  sizeCalls = 0;
  EXPECT_EQ(glyph('A', 40), 1);
  EXPECT_EQ(sizeCalls, 1);
  ops.setCharSize = realSize;
}

// Glyphs drawn with the size remembered are the glyphs of a size set before each one: the same
// bitmap and the same metrics, for one bit a pixel and coverage, oblique and bold, heights mixed.
TEST_F(TtfTest, GlyphsWithTheSizeRememberedAreThoseOfTheSizeSetEachTime) {
  ASSERT_TRUE(putFont(4));
  runSetup();
  ASSERT_TRUE(VTtfInfo::Instance().ready());
  // Holds the whole scratch block, zeroed before drawing, so a comparison covers the bytes behind
  // the bitmap as well as the glyph.
  struct Glyph {
    std::vector<uint8_t> bits;
    std::vector<int> metrics;
  };
  // Five characters share one height and each of the five takes another flag set. Character 7, for
  // example, gets heights[7 / 5] = 20 and flags[7 % 5] = 1. The repeated heights are the ones
  // drawn from a remembered size.
  const int heights[] = {12, 20, 20, 20, 33, 20, 12, 64, 64};
  const int flags[] = {0, VTtfInfo::kAntiAlias, 1, 2, 3 | VTtfInfo::kAntiAlias};
  auto draw = [](unsigned code, int height, int f) {
    Glyph g;
    g.bits.assign(VTtfInfo::kGlyphScratch, 0);
    g.metrics.assign(VTtfInfo::kMetrics, 0);
    EXPECT_EQ(VTtf2Matrix(4, code, 0, height, f, g.bits.data(), g.metrics.data(), VTtfInfo::kGlyphScratch),
              1);
    return g;
  };
  std::vector<Glyph> remembered;
  const std::string text = "Waving flags: 0123456789 AVAWAY jjj gg";
  for (size_t i = 0; i < text.size(); ++i)
    remembered.push_back(draw(static_cast<uint8_t>(text[i]), heights[i / 5 % 9], flags[i % 5]));
  FT_Face face = info.faces[findTtfNo(4)];
  ASSERT_NE(face, nullptr);
  for (size_t i = 0; i < text.size(); ++i) {
    const int h = heights[i / 5 % 9];
    // Sets the size directly on the face, past the glue's own memory of it. FreeType takes the
    // height in 1/64 units, so 20 becomes 1280, and a width of 0 means the same as the height.
    // Whether or not the glue then sets it again, the face has the right size when the glyph is
    // drawn.
    ASSERT_EQ(ops.setCharSize(face, 0, static_cast<FT_F26Dot6>(h) * 64, 96, 96), 0);
    const Glyph g = draw(static_cast<uint8_t>(text[i]), h, flags[i % 5]);
    EXPECT_EQ(g.metrics, remembered[i].metrics) << i;
    EXPECT_TRUE(g.bits == remembered[i].bits) << i;
  }
}

TEST_F(TtfTest, AlphaTargetGetsCoverageAndColourTargetTheFontColour) {
  ASSERT_TRUE(putFont(1));
  runSetup();
  const VFont font(kInk, 1, 32);
  VMemory alpha(48, 48, 8);
  // Turns the 8-bit memory into a coverage target, which makes the same call produce an
  // anti-aliased glyph.
  alpha.setAalpha();
  ASSERT_EQ(VTtfInfo::Instance().loadOneChar(alpha, font, 'O', VPoint(4, 0), nullptr), 1);
  int partial = 0;
  int full = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint32_t v = alpha.getMemPixel(x, y);
      // Values between 0 and 255 come from the curved edge of the letter and 255 from its body.
      // Both must occur, since a one-bit glyph would give no partial values.
      partial += v > 0 && v < 255;
      full += v == 255;
    }
  EXPECT_GT(partial, 10);
  EXPECT_GT(full, 10);

  VMemory colour(48, 48, 16);
  ASSERT_EQ(VTtfInfo::Instance().loadOneChar(colour, font, 'O', VPoint(4, 0), nullptr), 1);
  int ink = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint32_t v = colour.getMemPixel(x, y);
      // No blended colour may appear in the colour memory: a pixel is either untouched or exactly
      // the font colour.
      EXPECT_TRUE(v == 0 || v == kInk) << x << "," << y;
      ink += v == kInk;
    }
  EXPECT_GT(ink, 20);
  // The monochrome and the anti-aliased glyph cover the same place.
  EXPECT_EQ(text_test::firstInkColumn(colour) - text_test::firstInkColumn(alpha), 0);
}

// A monochrome glyph lands where its bitmap's bits are set, bit 7 of a byte the leftmost pixel, cut
// by the memory's edges on every side; the reference is stamped pixel by pixel from the bitmap.
TEST_F(TtfTest, MonoGlyphsLandBitForBitAlsoAtTheEdges) {
  ASSERT_TRUE(putFont(1));
  runSetup();
  VTtfInfo& ttf = VTtfInfo::Instance();
  for (int h : {16, 33, 64}) {
    // The pens place the glyph inside the memory, over its left and top edges, and over its right
    // and bottom edges.
    for (const VPoint pen : {VPoint(4, 0), VPoint(-7, -9), VPoint(50, 40)}) {
      SCOPED_TRACE(std::to_string(h) + " px at " + std::to_string(pen.x) + "," + std::to_string(pen.y));
      const VFont font(kInk, 1, h);
      VMemory got(72, 72, 16);
      ASSERT_EQ(ttf.loadOneChar(got, font, 'W', pen, nullptr), 1);
      std::vector<uint8_t> bits(VTtfInfo::kGlyphScratch);
      int m[VTtfInfo::kMetrics] = {};
      ASSERT_EQ(ttf.loadFontParam(font, 'W', bits.data(), m, 0), 1);
      VMemory want(72, 72, 16);
      const int x0 = pen.x + m[VTtfInfo::kBmpLeft];
      // The ascender is in 1/64 pixel and gives the baseline below the pen; the bitmap starts
      // kBmpTop rows above that baseline. An ascender of 1216 and a top of 14 would put the first
      // row 19 - 14 = 5 pixels below the pen.
      const int y0 = pen.y + m[VTtfInfo::kAscender] / 64 - m[VTtfInfo::kBmpTop];
      int inked = 0;
      for (int y = 0; y < m[VTtfInfo::kBmpRows]; ++y)
        for (int x = 0; x < m[VTtfInfo::kBmpWidth]; ++x)
          if (bits[static_cast<size_t>(y * m[VTtfInfo::kPitch] + x / 8)] & (0x80u >> (x & 7))) {
            // The position may lie outside the memory for the two cut pens, so the reference
            // depends on setMemPixel ignoring such pixels. They still count as inked, so that
            // count only proves that the bitmap was not empty.
            want.setMemPixel(x0 + x, y0 + y, kInk);
            ++inked;
          }
      ASSERT_GT(inked, 20);
      for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x)
          ASSERT_EQ(got.getMemPixel(x, y), want.getMemPixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(TtfTest, LineEndsAtAdvancesPlusGapsOrAtTheInkEnd) {
  ASSERT_TRUE(putFont(1));
  runSetup();
  struct Case {
    std::u16string text;
    int style;
  };
  for (const Case& c : {Case{u"Hil", 0}, Case{u"AVA", 0}, Case{u"f", 1}, Case{u"WW.", 3}}) {
    const VFont font(kInk, 1, 20, c.style);
    int advances = 0;
    int ink = 0;
    int lineHeight = 0;
    for (size_t i = 0; i < c.text.size(); ++i) {
      int m[VTtfInfo::kMetrics] = {};
      ASSERT_EQ(VTtfInfo::Instance().loadFontParam(font, c.text[i], nullptr, m, 0), 1);
      ink = std::max(ink, advances + m[VTtfInfo::kBmpLeft] + m[VTtfInfo::kBmpWidth]);
      // The advance is cut to whole pixels for each glyph before the gap of 2 is added: 672 counts
      // as 10, not 10.5. Summing the 1/64 units first could give another line end.
      advances += m[VTtfInfo::kAdvanceX] / 64 + 2;
      lineHeight = m[VTtfInfo::kLineHeight] / 64;
    }
    VMemory m(200, 40, 16);
    const VSize end =
        VTtfInfo::Instance().loadOneLine(m, font, reinterpret_cast<const uint16_t*>(c.text.data()),
                                         static_cast<int>(c.text.size()), 2, VPoint(5, 0));
    // The gap after the last glyph does not count. Three advances of 10 sum to 36 with gaps, so a
    // line begun at 5 ends at 39, unless slanted or bold ink reaches further right and decides the
    // end instead.
    EXPECT_EQ(end.width, std::max(5 + advances - 2, 5 + ink)) << static_cast<int>(c.text[0]);
    EXPECT_EQ(end.height, lineHeight);
    EXPECT_GT(text_test::inkCount(m, 0, 0, 200, 40), 0);
  }
}

TEST_F(TtfTest, GlyphsLargerThanTheScratchBlockDrawNothing) {
  ASSERT_TRUE(putFont(1));
  runSetup();
  struct Case {
    int height;
    bool alpha;
    int result;
  };
  // Coverage needs a byte a pixel and a monochrome glyph only a bit, so coverage outgrows the
  // scratch block at a much lower height. Heights of 0 and below are refused as well, and the last
  // case shows that an anti-aliased glyph that fits is still drawn.
  for (const Case c :
       {Case{1200, false, 0}, Case{400, true, 0}, Case{0, false, 0}, Case{-5, true, 0}, Case{100, true, 1}}) {
    VMemory m(64, 64, c.alpha ? 8 : 16);
    if (c.alpha) m.setAalpha();
    EXPECT_EQ(VTtfInfo::Instance().loadOneChar(m, VFont(kInk, 1, c.height), 'W', VPoint(0, 0), nullptr),
              c.result)
        << c.height;
    if (c.result == 0) {
      EXPECT_EQ(text_test::inkCount(m, 0, 0, 64, 64), 0) << c.height;
    }
  }
  // Straight through the glue: a destination smaller than the bitmap is left alone.
  std::vector<uint8_t> small(64, 0xAB);
  int metrics[VTtfInfo::kMetrics] = {};
  EXPECT_EQ(VTtf2Matrix(1, 'W', 0, 40, VTtfInfo::kAntiAlias, small.data(), metrics, 64), 0);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST_F(TtfTest, RequestsBeforeTheReadyBitAnswerNothing) {
  ASSERT_TRUE(putFont(1));
  // Does the set-up's work by hand except for the ready bit, so the library, the face and the
  // renderer are all in place. The empty answers below can then come only from that bit, and
  // setting it is enough to make the same requests succeed.
  ASSERT_EQ(initOps(), 1);
  ASSERT_EQ(VInitTtf(1), 0);
  VTtfInfo::setRenderer(&ttfRenderGlyph);
  const VFont font(kInk, 1, 20);
  int m[VTtfInfo::kMetrics] = {};
  EXPECT_EQ(VTtfInfo::Instance().loadFontParam(font, 'A', nullptr, m, 0), 0);
  EXPECT_EQ(font.charSize('A', CharEncOrient), VSize(0, 0));
  VMemory mem(40, 40, 16);
  EXPECT_EQ(VTtfInfo::Instance().loadOneChar(mem, font, 'A', VPoint(0, 0), nullptr), 0);
  EXPECT_EQ(text_test::inkCount(mem, 0, 0, 40, 40), 0);
  VTtfInfo::Instance().setReady(true);
  EXPECT_EQ(VTtfInfo::Instance().loadFontParam(font, 'A', nullptr, m, 0), 1);
  EXPECT_GT(font.charSize('A', CharEncOrient).width, 0);
}

TEST_F(TtfTest, SetupThreadRunsDetachedInItsSlot) {
  ASSERT_TRUE(putFont(4));
  ASSERT_EQ(startInitTtfs(), 1);
  // Polls every 10 ms for up to 5 seconds, since the thread is detached and cannot be joined.
  for (int i = 0; i < 500 && !VTtfInfo::Instance().ready(); ++i) usleep(10000);
  EXPECT_TRUE(VTtfInfo::Instance().ready());
  EXPECT_GE(findTtfNo(4), 0);
  // The ready bit can appear before the thread has ended. Waiting up to 2 seconds for its slot to
  // read 0 keeps TearDown from emptying the state while the thread may still use it.
  for (int i = 0; i < 200 && threadGroup[kTtfThreadSlot].load() != 0; ++i) usleep(10000);
}

}  // namespace
}  // namespace ttf_test
