// Network set-up of the panel from the project's address.
#include <string>
#include <vector>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "platform/board.h"

namespace {

// Models whose network has no default route set by gui.
bool modelSkipsRoute(int m) {
  return (m >= 16 && m <= 35) || (m >= 52 && m <= 75) || m == 99 || m == 102 || m == 110 || m == 112;
}

std::string dotted(uint32_t ip) {
  char buf[16] = "";
  tranToStrIP(ip, buf, sizeof buf);
  return buf;
}

}  // namespace

// Command results are not looked at: nothing here could act on them. The dotted forms hold only
// digits and points, and the commands run from argument vectors, never through a shell.
void VLocalIPInfo::setNet() const {
  if (glob_start_area.formatVersion() <= 2) return;
  board::run({"/sbin/ifconfig", "eth0", dotted(ipAddr), "netmask", dotted(netMask)});
  if (!modelSkipsRoute(panelModel())) board::run({"route", "add", "default", "gw", dotted(gateway)});
}
