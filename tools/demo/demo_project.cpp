// demo_project: writes the small project the run script boots the panel with: this panel at
// 127.0.0.1, its datahub on a port of choice, and device ports 0 to N-1 driven by the simulated PLC
// driver (driver number 1, 9600 baud 8N1 on RS-232), an operation log on the SD card, and its
// screens (demo_screens.h) with their lamps and switches (demo_panel.h).
//   demo_project OUT.hmi [--datahub-port P] [--ports N] [--screens-only]
// --screens-only leaves the lamps and switches out: the bare start screen.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/com_port_record.h"
#include "tools/demo/demo_accounts.h"
#include "tools/demo/demo_panel.h"
#include "tools/projectbuilder/project_builder.h"
#include "tools/projectbuilder/upload_password.h"

namespace {

bool number(const char* s, long lo, long hi, long* out) {
  const char* end = s + std::strlen(s);
  long v = 0;
  auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

int usage() {
  std::fputs("usage: demo_project OUT.hmi [--datahub-port P] [--ports N] [--screens-only]   (N 0-7)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  long port = 4660, ports = 2;
  bool screensOnly = false;
  for (int i = 2; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--screens-only") {
      screensOnly = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return usage();
    if (opt == "--datahub-port") {
      if (!number(argv[i + 1], 1, 65535, &port)) return usage();
    } else if (opt == "--ports") {
      if (!number(argv[i + 1], 0, 7, &ports)) return usage();
    } else {
      return usage();
    }
  }
  project_builder::Project p;
  p.network.ip = project_builder::ipv4(127, 0, 0, 1);
  p.network.mask = project_builder::ipv4(255, 0, 0, 0);
  p.network.datahubPort = static_cast<uint16_t>(port);
  for (long d = 0; d < ports; ++d) p.addPort(ComPortRecord::launcherDefault(static_cast<uint8_t>(d)));
  // No password of its own: the panel's default one reads it back.
  project_builder::setUploadPassword(p);
  demo::addOperLog(p);
  demo::accounts::addUsers(p);
  // Last: the panel's records are laid out behind everything else.
  std::vector<project_builder::RawRecord> records;
  if (screensOnly)
    demo::addDemoScreens(p);
  else
    records = demo::addDemoPanel(p);
  std::string error;
  if (!project_builder::writeWithRecords(p, records, argv[1], &error)) {
    std::fprintf(stderr, "demo_project: %s\n", error.c_str());
    return 1;
  }
  std::printf("demo project %s: datahub port %ld, %ld device port(s)\n", argv[1], port, ports);
  return 0;
}
