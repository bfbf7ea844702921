/*
 * Repacks a project port record into the 16-bit fields of its SRAM form, and hands panel-link
 * records to an installed handler. Both start from the record's encoded bytes or flags, and a port
 * without a record leaves the SRAM bytes unchanged.
 */
#include "gui/base/VComInfoSRAM.h"

#include <cstring>

#include "shared/byteio.h"

SerialLinkHandler serialLinkHandleDev = nullptr;

bool modelKeepsNoPortRecords(int model) {
  return (model >= 32 && model <= 35) || model == 230 || model == 231;
}

bool isSerialLinkHmiRecord(const ComPortRecord& r) { return r.workingMode == 0x20 && r.slaveFlag == 1; }

void VComInfo::doSerialLinkHmis() const {
  if (isSerialLinkHmiRecord(*this) && serialLinkHandleDev != nullptr) serialLinkHandleDev(*this);
}

int VComInfoSRAM::loadComInf(int port) {
  if (modelKeepsNoPortRecords(panelModel()) || port < 0) return 0;
  const VComInfo* c = VComInfo::FindItem(unsigned(port));
  if (c == nullptr) return 0;
  const std::array<uint8_t, ComPortRecord::kSize> r = c->encode();
  uint8_t* o = bytes.data();
  byteio::put_u16le(o + 0, r[1]);
  std::memcpy(o + 2, &r[4], 4);
  byteio::put_u16le(o + 6, r[2]);
  byteio::put_u16le(o + 8, r[3]);
  byteio::put_u16le(o + 10, r[8]);
  // The upper half is dropped: 0x00012345 is stored as 0x2345.
  byteio::put_u16le(o + 12, uint16_t(byteio::get_u32le(&r[24])));
  std::memcpy(o + 14, &r[12], 12);
  return 1;
}
