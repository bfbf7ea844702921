#include "gui/media/VAudio.h"

#include <cstring>

#include "shared/byteio.h"

int32_t VAudioInf::index() const { return byteio::get_i32le(raw); }

VAudioInf VAudioInf::decode(const uint8_t* p) {
  VAudioInf a;
  std::memcpy(a.raw, p, kSize);
  return a;
}

void VAudio::GotoPlay(const VAudioInf& inf) {
  if (inf.index() < 0) return;
}
