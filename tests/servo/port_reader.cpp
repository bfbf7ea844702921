// A second process for the shared-memory tests: it attaches ShareMemSeg by the id on its command
// line, reads the process information block under ShareMemSem as datahub does, and prints what it
// found: "header" with the nine words, "port", "count" and one "record" line of 32 hex bytes each.
#include <cstdio>
#include <cstdlib>

#include "shared/sharemem.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: servo_port_reader shmid semid\n");
    return 2;
  }
  auto att = ShareMemAttach::attach(std::atoi(argv[1]));
  if (!att) return 3;
  auto seg = ShareMemSeg::open(att->bytes());
  if (!seg) return 4;
  ShareMemLock lock{ShareMemSem(std::atoi(argv[2]))};
  if (!lock.held()) return 5;
  std::printf("header");
  for (uint32_t w : seg->header().words) std::printf(" %u", w);
  std::printf("\nport %u\ncount %u\n", seg->datahubPort(), seg->storedPortCount());
  for (const ComPortRecord& r : seg->ports()) {
    std::printf("record");
    for (uint8_t b : r.encode()) std::printf(" %02x", b);
    std::printf("\n");
  }
  return 0;
}
