/*
 * Builds a slider's records from its description. The fixed fields are filled first, the sound,
 * control block and extension are then arranged to suit the format version, and componentRecords
 * lays out the result. Drawings are placed last, through a callback, because their offsets are
 * known only once they are placed behind the record.
 */
#include "tools/projectbuilder/sliders.h"

#include <algorithm>

#include "shared/byteio.h"
#include "tools/projectbuilder/bars.h"
#include "tools/projectbuilder/bitmodes.h"

namespace project_builder {

namespace {

constexpr int32_t kSoundFrom = 24, kControlAbove = 24;
constexpr size_t kFields = 20, kExtension = 4 + 12 + VRegAddr::kSize;

}  // namespace

std::vector<RawRecord> sliderRecords(uint32_t at, const SliderDesc& d, int32_t version, uint32_t* end) {
  ComponentLayout l;
  l.left = d.left;
  l.top = d.top;
  l.right = d.right;
  l.bottom = d.bottom;
  l.reg = d.reg;
  l.fields.resize(kFields);
  l.fields[1] = d.orientation;
  // These are the words at 4, 8, 12 and 16. The zeros at 4 and 12 are the drawing offsets; the
  // callback below fills them in, and they stay 0 when a drawing is empty.
  putWords(l.fields.data() + 4,
           {0, static_cast<uint32_t>(d.trackPicture), 0, static_cast<uint32_t>(d.thumbPicture)});
  std::vector<uint8_t> ext;
  if (d.tagged) {
    ext.resize(kExtension);
    std::copy_n("sbar", 4, ext.begin());
    putWords(ext.data() + 4, {d.flags, static_cast<uint32_t>(d.minimum), static_cast<uint32_t>(d.maximum)});
    d.limit.encode(ext.data() + 16);
  }
  // Up to format 24 the extension follows the fields (and the sound); above, the control block.
  if (version > kControlAbove) {
    l.sound = &d.sound;
    l.control = d.control;
    l.tail = ext;
  } else {
    // At format 24 the sound goes in before the extension; older formats get the extension alone.
    if (version >= kSoundFrom) l.fields.insert(l.fields.end(), d.sound.begin(), d.sound.end());
    l.fields.insert(l.fields.end(), ext.begin(), ext.end());
  }
  const int W = d.right - d.left + 1, H = d.bottom - d.top + 1;
  const bool across = d.orientation < 2;
  // Edges are inclusive, hence the + 1 above. A sixteenth of the travel, at least 10: a width of
  // 320 gives 20, a width of 100 gives 6 and so 10.
  const int automatic = std::max((across ? W : H) / 16, 10);
  // A nonzero byte in bits 8-15 overrides the automatic length: flags 0x1E00 give 30.
  const int length = (d.flags >> 8) & 0xFF ? static_cast<int>((d.flags >> 8) & 0xFF) : automatic;
  return componentRecords(at, l, version, end, [&](RecordPlacer& p, uint8_t* fields) {
    if (!d.track.empty())
      byteio::put_u32le(fields + 4, static_cast<uint32_t>(p.place(vectmapBlock(
                                        static_cast<uint16_t>(W), static_cast<uint16_t>(H), d.track))));
    if (!d.thumb.empty())
      byteio::put_u32le(
          fields + 12,
          static_cast<uint32_t>(p.place(vectmapBlock(static_cast<uint16_t>(across ? length : W),
                                                     static_cast<uint16_t>(across ? H : length), d.thumb))));
  });
}

}  // namespace project_builder
