/*
 * Works out arc sweeps, splits a part's register value into elements and shortens register
 * addresses; the functions share no state.
 */
#include "gui/display/VDisplayRegs.h"

#include <algorithm>

#include "gui/components/VValueBuf.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/registers/VRegAddr.h"

int arcSweep(int s, int e) {
  const int d = e - s;
  if (d == 0 || d == 360) return 360;
  // Adding 3600 first brings a negative difference into 0-359: from 270 to 0, d is -270 and 3330 %
  // 360 gives 90.
  return ((d + 3600) % 360 + 360) % 360;
}

bool partElements(const VCommParts& p, int n, int32_t* out) {
  const int bytes = getBytes(p.addr);
  VValueBuf value(bytes);
  if (p.readFromComBuf(value.data(), value.size()) != 1) return false;
  const VRegBuf e(p.addr, static_cast<const void*>(value.data()),
                  static_cast<unsigned>(std::max(bytes / n, 1)));
  for (int i = 0; i < n; ++i) out[i] = e[i];
  return true;
}

VRegAddr headOfRegister(const VRegAddr& a, int bytes) {
  VRegAddr h = a;
  if (getBytes(h) <= bytes) return h;
  h.count = static_cast<int16_t>(h.elemBytes == 0 ? 8 * bytes : bytes / h.elemBytes);
  return h;
}
