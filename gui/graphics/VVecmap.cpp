/*
 * Builds a vector map from its project record, fits it to a rectangle and draws it. init reads the
 * head and entries, has the registered maker build each shape, then lays the shapes out; modify
 * and show work on those slots later. All shape work goes through one shared operations table,
 * which has to be registered before init, or every slot stays null.
 */
#include "gui/graphics/VVecmap.h"

#include <cstdint>

#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VTempHeap.h"
#include "gui/graphics/VFont.h"
#include "shared/byteio.h"

namespace {

VVecShapeOps& ops() {
  static VVecShapeOps o;
  return o;
}

// Entries whose bytes would pass the 2 GiB of file offsets cannot lie inside the file.
constexpr int32_t kMaxEntries = (INT32_MAX - static_cast<int32_t>(VectmapRecord::kHeadSize)) /
                                static_cast<int32_t>(VectmapRecord::kEntrySize);

}  // namespace

VectmapRecord VectmapRecord::decode(const uint8_t* b) {
  VectmapRecord r;
  r.width = byteio::get_u16le(b);
  r.height = byteio::get_u16le(b + 2);
  r.count = byteio::get_i32le(b + 4);
  return r;
}

void VVectmap::setShapeOps(const VVecShapeOps& o) { ops() = o; }
const VVecShapeOps& VVectmap::shapeOps() { return ops(); }

void VVectmap::freeGraphics() {
  if (shapes != nullptr) {
    for (int32_t i = 0; i < count; ++i)
      if (shapes[i] != nullptr) ops().destroy(shapes[i]);
    // The heap takes the block's byte size, so count must still be the allocated length here.
    VFreeSysHeap(shapes, static_cast<unsigned>(count) * sizeof(VCmpGraphic*));
  }
  // The count goes with the array: a later walk over count slots of no array would crash.
  shapes = nullptr;
  count = 0;
}

void VVectmap::init(int offset, const VRect& area) {
  freeGraphics();
  uint8_t head[VectmapRecord::kHeadSize];
  if (offset <= 0 || readProjectAt(static_cast<uint32_t>(offset), head, sizeof head) != sizeof head) {
    size = VSize::Zero();
    return;
  }
  const VectmapRecord rec = VectmapRecord::decode(head);
  size = VSize(rec.width, rec.height);
  // The limit also keeps the byte count below within int: 536,870,909 entries take 2,147,483,636
  // bytes. size already holds the design size on this return.
  if (rec.count < 1 || rec.count > kMaxEntries) return;

  // The entries go to a scratch block of the temporary heap; entries the file does not hold in
  // full leave the map empty.
  const int bytes = rec.count * static_cast<int>(VectmapRecord::kEntrySize);
  auto* entries = static_cast<uint8_t*>(tempHeapObj.allocate(bytes));
  if (entries == nullptr) return;
  const bool read = readProjectAt(static_cast<uint32_t>(offset) + VectmapRecord::kHeadSize, entries,
                                  static_cast<uint32_t>(bytes)) == static_cast<uint32_t>(bytes);
  auto* arr = read ? static_cast<VCmpGraphic**>(
                         VMallocSysHeap(static_cast<unsigned>(rec.count) * sizeof(VCmpGraphic*)))
                   : nullptr;
  if (arr == nullptr) {
    tempHeapObj.freeCell(entries);
    return;
  }
  shapes = arr;
  count = rec.count;
  const VVecShapeOps& o = ops();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + static_cast<size_t>(i) * VectmapRecord::kEntrySize;
    const int kind = byteio::get_u16le(e) - VVecShapeOps::kFirstKind;
    // Summed in 64 bits so it cannot overflow before the range test: offset 5000 with entry -200
    // gives 4800.
    const int64_t at = static_cast<int64_t>(offset) + byteio::get_i16le(e + 2);  // signed: may lie before R
    // Null first, so a rejected entry is skipped by every later walk.
    shapes[i] = nullptr;
    if (kind >= 0 && kind < VVecShapeOps::kKinds && o.make[kind] != nullptr && at > 0 && at <= INT32_MAX)
      shapes[i] = o.make[kind](static_cast<int>(at));
  }
  tempHeapObj.freeCell(entries);

  // The first layout starts from the record's design size; size then takes the area's, which the
  // next modify starts from.
  for (int32_t i = 0; i < count; ++i)
    if (shapes[i] != nullptr) o.modifyRect(shapes[i], area, rec.width, rec.height);
  size = VSize(area.width(), area.height());
}

void VVectmap::modify(const VRect& area) {
  for (int32_t i = 0; i < count; ++i)
    if (shapes[i] != nullptr) ops().modifyRect(shapes[i], area, size.width, size.height);
  // Updated only after the loop, because each shape needs the old size.
  size = VSize(area.width(), area.height());
}

int VVectmap::show(int dx, int dy) {
  const VVecShapeOps& o = ops();
  for (int32_t i = 0; i < count; ++i) {
    VCmpGraphic* s = shapes[i];
    if (s == nullptr) continue;
    // The shift is temporary: a shape at left 10 shown with dx 5 is drawn at 15 and put back to
    // 10, so repeated calls do not drift.
    const VRect kept = o.rect(s);
    o.setRect(s, VRect::fromEdges(kept.left + dx, kept.top + dy, kept.right + dx, kept.bottom + dy));
    o.display(s);
    o.setRect(s, kept);
  }
  // Counts empty slots too, not just the shapes drawn.
  return count;
}
