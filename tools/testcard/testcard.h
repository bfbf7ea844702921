// The test cards, drawn onto a board's frame buffer so a person can look at the result (board dump
// DIR OUT.png): the raster card (colour bars, transparent copies, blends, mask ramps and a
// stretched block, from the raster operations), the drawing card (pens, patterns, gradients and
// polygons, from the drawing object), the text cards (bitmap and TrueType fonts), the shapes card,
// the windows card, the trees card (the browsers' rows), the bars card (the scroll bars) and the
// early displays card (a format-7 project's number and text displays).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/base/VList.h"
#include "gui/base/VRect.h"
#include "gui/graphics/VMemory.h"
#include "tools/projectbuilder/vectmaps.h"

namespace testcard {

// Draws the card into m (any size; laid out for 16 bits a pixel). The top-left corner carries a
// red marker and the top-right a green one, so a turned copy shows which way it turned.
void drawCard(VMemory& m);

// The drawing card (laid out for 800 x 480, cut to smaller memories): lines of pen styles 1-5 at
// widths 1-8 in the eight compass directions, dashed polylines, the 26 brush pattern cells, a
// filled star and bow tie, and the 22 gradients. Drawn with a drawing object of its own.
void drawVectorCard(VMemory& m);

// Where the drawing card puts its parts.
constexpr int kLineCell = 44;                    // a line star's cell, 8 x 5 of them
constexpr int kLineStarsX = 4, kLineStarsY = 4;  // pen styles down, widths across
constexpr int kPolylinesX = 8 * kLineCell + 16;  // dashed polylines right of the stars
constexpr int kSwatch = 28;                      // pattern swatches, 13 to a row
constexpr int kSwatchesX = 4, kSwatchesY = 5 * kLineCell + 10;
constexpr int kShapesX = 13 * (kSwatch + 2) + 30;  // the star and the bow tie beside them
constexpr int kGradientW = 70, kGradientH = 86;    // gradients, 11 to a row
constexpr int kGradientsX = 4, kGradientsY = kSwatchesY + 2 * (kSwatch + 2) + 8;

// The text card (laid out for 800 x 480): the project builder's demo font loaded from a project
// file of its own, a line at every bitmap height (8-72 on the left, 96-144 on the right), GB2312
// text through the glyph files at 16 and 24 pixels, UTF-16 text through the code tables, and a
// text centred in a framed field of 20 cells. Its files live in a temporary folder of the board's
// working folder while it draws. false with a reason when they cannot be made or read.
bool drawTextCard(VMemory& m, std::string* error);

constexpr int kTextTop = 4;                // the first line at 8 pixels
constexpr int kTextRightX = 560;           // heights 96-144
constexpr int kGbY = 304, kUtfY = 356;     // 16-pixel lines, the 24-pixel ones 20 rows below
constexpr int kFieldX = 6, kFieldY = 420;  // the centred field, 160 x 16

// The shapes card (laid out for 800 x 480, at 16 or 8 bits a pixel; at 8 bits its inks are grey
// levels): filled, gradient, outlined and dashed rectangles, raised and sunken button faces, a
// grid and two rounded rectangles in the top row; ellipses, circles, tiny circles, an arc and a
// pie in the middle row; a pie, a ring sector, open and filled arrow heads of widths 0, 1 and 3,
// two curved scales and the forbidden sign in the bottom row; a graded frame round the card.
void drawShapesCard(VMemory& m);

constexpr int kShapeRow1 = 10, kShapeRow2 = 90, kShapeRow3 = 205;
constexpr int kShapeW = 70, kShapeH = 60;
constexpr int kFillX = 10;                       // the solid red block
constexpr int kCircleX = 140, kCircleDia = 100;  // the thin red circle, hollow
constexpr int kForbidX = 660;

// The TrueType card (laid out for 800 x 480): DejaVuSans (fonts-dejavu-core, or the board setting
// ttf_card_font) as font 1 from a folder of the board's working folder; 24-pixel lines in one bit a
// pixel (plain, oblique, bold), 32-pixel coverage lines (plain, oblique bold) drawn onto an alpha
// plane and mixed into the card in cyan, three framed 20-pixel labels aligned left, right and
// centred, and a label too long for its frame, cut at the frame's edge.
bool drawTtfCard(VMemory& m, std::string* error);

// Runs draw with the card's TrueType font loaded as font 1 from a copy in dir, which is the working
// directory meanwhile (FreeType and the temporary heap set up around it); false with a reason when
// the font cannot be had, else what draw returns.
bool withCardTtf(const std::string& dir, const std::function<bool()>& draw, std::string* error);
inline constexpr const char* kTtfCardFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kTtfX = 10, kTtfMonoY = 10, kTtfStep = 34;  // the one-bit lines
constexpr int kTtfAlphaY = 116, kTtfAlphaH = 56;          // the coverage lines
constexpr int kTtfFrameX = 12, kTtfFrameY = 250, kTtfFrameW = 240, kTtfFrameH = 40, kTtfFrameStep = 264;
constexpr int kTtfCutY = 314, kTtfCutW = 120;  // the label cut at its frame

// The windows card (16 bits a pixel, any size of at least 32 x 32): four windows of a project file of
// its own, composed as the screen composes them: a base over the whole screen with a patterned
// brush and a graded frame of width 3, a shown child, a child painted half see-through, and a later
// sibling of the base that covers part of both the base and the see-through child. The base holds
// components: a focused and a disabled one, a picture with an alpha plane over its pattern, the
// first frame of a GIF animation, and a label in the TrueType font through the anti-aliased text
// plane.
bool drawWindowsCard(VMemory& m, std::string* error);

struct WindowsCardLayout {
  VRect base, child, seeThrough, sibling;
  VRect focused, disabled;  // two test components of the base window, in its coordinates
  VRect alphaPic, gif, label;
};
WindowsCardLayout windowsCardLayout(int w, int h);
constexpr uint32_t kWinCardBrush = 6;  // a cross pattern of the fore and back colours
constexpr uint32_t kWinCardFore = 0x18E3, kWinCardBack = 0x7BEF;
constexpr uint32_t kWinCardFrame = 0xFFE0;  // every window's frame colour
constexpr int kWinCardFrameWidth = 3;
constexpr uint32_t kWinCardChild = 0x07E0, kWinCardSeeThrough = 0x001F, kWinCardSibling = 0xF800;
constexpr int kWinCardBlend = 50;                        // the see-through child's drawing mode
constexpr uint32_t kWinCardCmp = 0x8410;                 // the test components' own image
constexpr uint32_t kWinCardFocusTick = 4;                // the focused one's last tick: its frame in 0x0001
constexpr uint32_t kWinCardForbid = 0x07FF;              // the project's forbid sign colour
constexpr size_t kWinCardForbidSetting = 348;            // its place in the settings block
constexpr int kWinCardAlphaW = 32, kWinCardAlphaH = 16;  // the alpha picture, at its own size
constexpr uint32_t kWinCardAlphaColour = 0xF81F;
// Its alpha plane: rising by 8 a column, the last column opaque.
constexpr uint8_t windowsCardAlpha(int x) {
  return x >= kWinCardAlphaW - 1 ? 255 : static_cast<uint8_t>(8 * x);
}
// The GIF: 16 x 16, two frames over a global map of four colours; frame 0 a 2 x 2 checker of
// colours 0 and 1, frame 1 all colour 2.
constexpr int kWinCardGifSide = 16;
constexpr uint8_t kWinCardGifMap[4][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
constexpr int windowsCardGifIndex(int frame, int x, int y) {
  return frame == 0 ? ((x < kWinCardGifSide / 2) != (y < kWinCardGifSide / 2) ? 1 : 0) : 2;
}
inline constexpr const char* kWinCardLabel = "TrueType";
constexpr int kWinCardLabelHeight = 18;
constexpr uint32_t kWinCardLabelColour = 0xFFFF;

// The project builder's demo font library, written as a project file with the GB2312 files into
// dir and loaded as the run time loads fonts (pfile, the library offsets, the font table).
bool loadDemoFonts(const std::string& dir, std::string* error);
// Opens the project file hmi as the project being run (pfile) and loads its font library as the run
// time does.
bool openProjectFonts(const std::string& hmi, std::string* error);
void unloadDemoFonts();
// Runs draw with the demo fonts loaded from a temporary folder of the board's working folder, which
// is the working directory meanwhile. false with a reason when the fonts cannot be had.
bool withDemoFonts(const std::function<void()>& draw, std::string* error);

// The trees card (16 bits a pixel): the tree of buildTreesCardTree, every row drawn by its entry
// (icons, then the name in white) and laid on the card indented by one font height per level: at
// 32 pixels from (kTreeX, kTreeY), rows kTreePitch apart, and at 16 pixels from (kTreeSmallX,
// kTreeY), rows kTreeSmallPitch apart; red and green markers in the top corners.
bool drawTreesCard(VMemory& m, std::string* error);
// usb1/ (unfolded, open) with trend/, event/, a.pkg and b.rcp below it, then sd/ (folded, closed),
// ../ and demo (a project).
void buildTreesCardTree(VListHead* tree);

constexpr int kTreeX = 24, kTreeY = 24;
constexpr int kTreeHeight = 32, kTreePitch = 36;
constexpr int kTreeSmallX = 480, kTreeSmallHeight = 16, kTreeSmallPitch = 20;

// The vector card (16 bits a pixel, at least 230 x 210): one 100 x 50 vector map of a project file of
// its own with one shape of each basic kind, white-pened on black: a polyline with filled arrow
// heads at both ends, the lower half of an arc and a yellow ellipse in the top row; a blue rounded
// rectangle, a green polygon and a cyan pie of 270 degrees with a red pen of width 3 in the bottom
// row. Drawn at its design size at (kVecCardX, kVecCardY), then laid out for 200 x 100 and drawn at
// (kVecCardX, kVecCardY2).
bool drawVectmapCard(VMemory& m, std::string* error);
// The card's shapes, in their map's order.
std::vector<project_builder::ShapeDesc> vectmapCardShapes();

constexpr int kVecCardX = 20, kVecCardY = 20, kVecCardY2 = 100;
constexpr uint32_t kVecCardPen = 0xFFFF, kVecCardPiePen = 0xF800;
constexpr uint32_t kVecCardEllipse = 0xFFE0, kVecCardRect = 0x001F, kVecCardPolyg = 0x07E0,
                   kVecCardPie = 0x07FF;

// The bars card (16 bits a pixel, at least 800 x 240): a window of its own holding four square
// owners side by side, each a view of kBarsViewX, kBarsViewY into a content of kBarsContentW x
// kBarsContentH with both browse bars of the default width installed: the first left alone, the
// second with its vertical thumb grabbed (pressed at kBarsGrabAt along the bar), the third with
// both tracks pressed at kBarsPageAt behind the thumb (paged one view forward, the part behind the
// thumb lit), the fourth with its down arrow held (stepped once by kBarsStep); red and green
// markers in the top corners.
bool drawBarsCard(VMemory& m, std::string* error);
// The i-th owner's rectangle (0-3).
VRect barsCardOwner(int i);

constexpr int kBarsOwnerX = 40, kBarsOwnerY = 60, kBarsOwnerSide = 140, kBarsOwnerStep = 190;
constexpr int kBarsBarW = 20;  // the settings' scroll-bar width of a card without settings
constexpr int kBarsContentW = 700, kBarsContentH = 1400;
constexpr int kBarsViewX = 140, kBarsViewY = 700;
constexpr int kBarsStep = 20;
constexpr int kBarsGrabAt = 50, kBarsPageAt = 90;
constexpr uint32_t kBarsCardWindow = 0xE71C, kBarsCardOwner = 0x07FF;

// The early displays card (16 bits a pixel, at least 320 x 240): a project of format 7 of its own
// with the builder's demo font library and one window over the whole card in kEarlyPaper, holding a
// display a row of earlyCardRows() at (kEarlyX, row.y), row.cells cells of kEarlyCell wide and
// kEarlyH high, on the panel's words set to the row's value. The factory builds them as the window
// opens, one scan draws them and the window is painted as the screen paints it.
bool drawEarlyCard(VMemory& m, std::string* error);

struct EarlyCardRow {
  int y;
  bool text;       // a text display, else a number display (signed, left aligned)
  uint32_t word;   // the first LW
  int words;       // 1 or 2
  uint32_t value;  // the words' value, low word first
  int cells;       // the field's width in characters
  int intDigits, fracDigits;
  const char* shown;  // what the format makes of the value
};
const std::vector<EarlyCardRow>& earlyCardRows();

constexpr int32_t kEarlyFormat = 7;
constexpr int kEarlyX = 40, kEarlyTop = 40, kEarlyPitch = 40, kEarlyCell = 8, kEarlyH = 16;
constexpr int kEarlyMinW = 320, kEarlyMinH = 240;
constexpr uint32_t kEarlyInk = 0x001F, kEarlyPaper = 0xFFFF;

enum class Mount { Normal, Vertical, Flipped };
enum class Card { Raster, Drawing, Text, Shapes, Ttf, Windows, Trees, Vector, Bars, Early };

// Draws the card onto the frame buffer of the board PANEL_ROOT names (dev/fb0, geometry from the
// frame-buffer requests, which a simulated board answers from board.conf). On a vertical mount
// the card is drawn at the logical (portrait) size and turned onto the frame buffer for the board's
// model; flipped, it is turned by 180 degrees. false with a reason in *error when the frame buffer
// cannot be used. Card::Drawing draws the drawing card instead of the raster card, Card::Text the
// text card, Card::Shapes the shapes card (the only one that also draws on an 8-bit frame buffer).
bool drawOnBoard(Mount mount, std::string* error, Card which = Card::Raster);

}  // namespace testcard
