#include "gui/services/VGraphChannel.h"

#include <cstring>

#include "gui/base/VHmiFile.h"
#include "gui/base/VStartArea.h"
#include "gui/graphics/VDrawChart.h"
#include "gui/graphics/VText.h"
#include "shared/byteio.h"

namespace {

// Projects up to this format stored only the 16-bit types.
constexpr uint32_t kOnly16BitTypesUpTo = 23;
// Projects up to this format have no style word.
constexpr uint32_t kNoStyleWordUpTo = 24;

}  // namespace

VGraphChEx::~VGraphChEx() {
  delete label;
  label = nullptr;
}

void VGraphChannel::init(int offset, int dims, const VRegAddr& block) {
  const bool xy = dims == 2;
  const uint32_t bytes = xy ? kXyRecord : kTrendRecord;
  uint8_t b[kXyRecord];
  if (offset < 0 || readProjectAt(static_cast<uint32_t>(offset), b, bytes) != bytes) return;
  reserved = b[0];
  dataType = b[1];
  highLimit1 = byteio::get_i32le(b + 4);
  lowLimit1 = byteio::get_i32le(b + 8);
  // Bytes 2-3 (extra bytes, dimensions) are replaced below; a trend record has no limits 2.
  const uint8_t* rest = b + 12;
  highLimit2 = 0;
  lowLimit2 = 0;
  if (xy) {
    highLimit2 = byteio::get_i32le(b + 12);
    lowLimit2 = byteio::get_i32le(b + 16);
    rest = b + 20;
  }
  pen = VPen::decode8(rest);
  style = byteio::get_u32le(rest + 8);
  limitsReg = VRegAddr::decode(rest + 12);
  ex.nodeColour = byteio::get_u32le(rest + 28);
  // The label word and column format of an X/Y record are memory of the editor, never read.
  dimensions = static_cast<uint8_t>(dims);

  const uint32_t version = glob_start_area.formatVersion();
  const int elem = block.elemBytes;
  if (version <= kOnly16BitTypesUpTo && (dataType == kSampInt16 || dataType == kSampUint16) &&
      elem > valueBytes())
    dataType = static_cast<uint8_t>(dataType + 2);
  extraBytes = static_cast<uint8_t>(elem > valueBytes() ? elem - valueBytes() : 0);
  if (version <= kNoStyleWordUpTo) style = 0;

  // A value column keeps its label's text record and its format in the pen field.
  delete ex.label;
  ex.label = nullptr;
  std::memset(ex.columnFormat, 0, sizeof ex.columnFormat);
  const int32_t text = byteio::get_i32le(rest);
  if ((style & kStyleValueColumn) != 0 && text > 0) {
    ex.label = new VLabeltext(text);
    std::memcpy(ex.columnFormat, rest + 4, sizeof ex.columnFormat);
  }
}

void VGraphChannel::drawNode(VMemory& target, int x, int y) const {
  drawNodeMark(drawObj, target, x, y, nodeType(), nodeSize(), ex.nodeColour);
}

void VGraphChannel::drawLink(VMemory& target, VPoint p1, VPoint p2) const {
  drawLinkSegment(drawObj, target, p1, p2, linkType(), pen);
}
