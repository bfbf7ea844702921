/*
 * Holds the records shared across gui and unpacks their file blocks at fixed little-endian
 * offsets. The decoders check no lengths, so the caller must supply a full block. Two model tables
 * tell which panels have touch and which have keys.
 */
#include "gui/base/VGlobInfo.h"

#include <cstring>

#include "shared/byteio.h"

HwInfoBlock eeHwInfo;
VLocalIPInfo local_ip_info;
std::vector<VComInfo> glob_com_info;
int PORT_MAX = 0;
VTaskbarInfo taskbar_info;
AudioMapEntry* pAudioMap = nullptr;
int AudioMapLen = 0;

void VTaskbarInfo::decode(const uint8_t* p) {
  std::memcpy(raw, p, kSize);
  flags = p[0];
  side = p[2];
  workWidth = byteio::get_i16le(p + 4);
  barHeight = byteio::get_i16le(p + 6);
  barColour = byteio::get_u32le(p + 8);
  // Six words from byte 12 end at byte 35, just before the function key records.
  for (int i = 0; i < kLampColours; ++i) lampColours[i] = byteio::get_u32le(p + 12 + 4 * i);
  funcKeyRecords[0] = byteio::get_i32le(p + 36);
  funcKeyRecords[1] = byteio::get_i32le(p + 40);
}

AudioMapEntry AudioMapEntry::decode(const uint8_t* p) {
  AudioMapEntry e;
  e.length = byteio::get_u32le(p);
  e.offset = byteio::get_u32le(p + 4);
  std::memcpy(e.spare, p + 8, sizeof e.spare);
  return e;
}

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
    // The result points into glob_com_info, so it is valid only while the vector is not resized.
    // Of duplicate ports the first record wins.
    if (c.deviceNo == port) return &c;
  }
  return nullptr;
}

bool modelHasTouchReader(int model) {
  // The gaps 32-35, 52-55 and 72-75, negative codes and codes from 130 up have no touch reader.
  return (model >= 0 && model <= 31) || (model >= 36 && model <= 51) || (model >= 56 && model <= 71) ||
         (model >= 76 && model <= 129);
}

bool modelHasKeyReader(int model) {
  // The codes listed singly, except 52, have touch as well; 32-35 and 230-237 have keys only.
  switch (model) {
    case 26:
    case 44:
    case 46:
    case 52:
    case 64:
    case 66:
    case 84:
    case 86:
      return true;
    default:
      return (model >= 32 && model <= 35) || (model >= 230 && model <= 237);
  }
}
