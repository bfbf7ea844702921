#include "gui/base/VGlobInfo.h"

#include "shared/byteio.h"

HwInfoBlock eeHwInfo;
VLocalIPInfo local_ip_info;
std::vector<VComInfo> glob_com_info;

void VLocalIPInfo::decode(const uint8_t* p) {
  ipAddr = byteio::get_u32le(p);
  gateway = byteio::get_u32le(p + 4);
  netMask = byteio::get_u32le(p + 8);
  spare = byteio::get_u16le(p + 12);
  ownId = byteio::get_i16le(p + 14);
}

void VLocalIPInfo::encode(uint8_t* out) const {
  byteio::put_u32le(out, ipAddr);
  byteio::put_u32le(out + 4, gateway);
  byteio::put_u32le(out + 8, netMask);
  byteio::put_u16le(out + 12, spare);
  byteio::put_i16le(out + 14, ownId);
}

const VComInfo* VComInfo::FindItem(unsigned port) {
  for (const VComInfo& c : glob_com_info) {
    if (c.deviceNo == port) return &c;
  }
  return nullptr;
}
