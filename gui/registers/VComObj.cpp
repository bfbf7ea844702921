/*
 * Picks the panel's own server for a register address and hands out its singleton. ownRouteOf
 * sorts by register type and server, and ownServer turns that choice into an object. An address
 * served by a link gets false from the first, and a link route gets null from the second.
 */
#include "gui/registers/VComObj.h"

#include <atomic>

#include "gui/registers/VErwObj.h"
#include "gui/registers/VLwObj.h"
#include "gui/registers/VOffLineObj.h"
#include "gui/registers/VRegAddr.h"
#include "gui/registers/VRwObj.h"

namespace {

// The link mode of gui's start mode that serves every PLC register from the simulation.
constexpr int kModeOffline = 16;

}  // namespace

bool VComObj::ownRouteOf(const VRegAddr& a, Server* s) {
  // A type that no branch below claims keeps the starting value and goes to Rwi.
  const uint8_t t = a.regType;
  // The recipe files are this panel's whatever server the address names.
  Server own = Server::Rwi;
  if (t >= kRegTypeErwFirst && t <= kRegTypeErwFirst + 2)
    own = Server::Erw;
  else if (t >= kRegTypeErwiFirst && t <= kRegTypeErwiFirst + 2)
    own = Server::Erwi;
  else if (t >= kRegTypeFrwFirst && t <= kRegTypeFrwFirst + 1)
    own = Server::Frw;
  else if (t >= kRegTypeFrwiFirst && t <= kRegTypeFrwiFirst + 1)
    own = Server::Frwi;
  else if (useSocked(a)) {
    // This test comes after the recipe file types, so those never reach a link, and before the
    // local types, so an LW address of another server is not answered from this panel's LW.
    if (VLwObj::mode.load(std::memory_order_relaxed) != kModeOffline) return false;
    own = Server::OffLine;
  } else if (t == kRegTypeLwb || t == kRegTypeLb || t == kRegTypeLw)
    own = Server::Lw;
  else if (t >= kRegTypeRwFirst && t <= kRegTypeRwFirst + 1)
    own = Server::Rw;
  *s = own;
  return true;
}

VComObj* VComObj::ownServer(Server s) {
  switch (s) {
    case Server::Lw:
      return &VLwObj::Instance();
    case Server::Rw:
      return &VRwObj::Instance();
    case Server::Rwi:
      return &VRwiObj::Instance();
    case Server::Erw:
      return &VErwObj::Instance();
    case Server::Erwi:
      return &VErwiObj::Instance();
    case Server::Frw:
      return &VFrwObj::Instance();
    case Server::Frwi:
      return &VFrwiObj::Instance();
    case Server::OffLine:
      return &VOffLineObj::Instance();
    case Server::Socket:
    case Server::Serial:
    case Server::Usb:
      break;
  }
  return nullptr;
}
