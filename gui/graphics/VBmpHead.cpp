/*
 * Moves bitmap headers between structs and their little-endian file bytes, one field at a time at
 * fixed offsets. The struct cannot be copied as a block, because the compiler may pad it: fileSize
 * lies at offset 2 in the file.
 */
#include "gui/graphics/VBmpHead.h"

#include "shared/byteio.h"

using namespace byteio;

void VBmpFileHead::encode(uint8_t* out) const {
  put_u16le(out + 0, type);
  put_u32le(out + 2, fileSize);
  put_u32le(out + 6, reserved);
  put_u32le(out + 10, offBits);
}

VBmpFileHead VBmpFileHead::decode(const uint8_t* p) {
  VBmpFileHead h;
  // The fields are taken as they stand; the caller must supply 14 bytes and check the type itself.
  h.type = get_u16le(p + 0);
  h.fileSize = get_u32le(p + 2);
  h.reserved = get_u32le(p + 6);
  h.offBits = get_u32le(p + 10);
  return h;
}

void VBmpInfoHead::encode(uint8_t* out) const {
  put_u32le(out + 0, size);
  put_i32le(out + 4, width);
  put_i32le(out + 8, height);
  put_u16le(out + 12, planes);
  put_u16le(out + 14, bitCount);
  put_u32le(out + 16, compression);
  put_u32le(out + 20, sizeImage);
  put_i32le(out + 24, xPelsPerMeter);
  put_i32le(out + 28, yPelsPerMeter);
  put_u32le(out + 32, clrUsed);
  put_u32le(out + 36, clrImportant);
}

VBmpInfoHead VBmpInfoHead::decode(const uint8_t* p) {
  VBmpInfoHead h;
  h.size = get_u32le(p + 0);
  h.width = get_i32le(p + 4);
  // Read as signed, since a negative height marks rows stored top-down.
  h.height = get_i32le(p + 8);
  h.planes = get_u16le(p + 12);
  h.bitCount = get_u16le(p + 14);
  h.compression = get_u32le(p + 16);
  h.sizeImage = get_u32le(p + 20);
  h.xPelsPerMeter = get_i32le(p + 24);
  h.yPelsPerMeter = get_i32le(p + 28);
  h.clrUsed = get_u32le(p + 32);
  h.clrImportant = get_u32le(p + 36);
  return h;
}
