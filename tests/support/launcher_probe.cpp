// A stand-in for a program the launcher starts: it joins the shared memory from its command line
// like datahub does, records its pid, tells on its console what it was given, and ends when LB 0
// is set (exit status 7) or after 30 s.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "shared/sharemem.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: launcher_probe mode shmid semid\n");
    return 2;
  }
  const int mode = std::atoi(argv[1]);
  const int shmid = std::atoi(argv[2]);
  const ShareMemSem sem(std::atoi(argv[3]));
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  const char* root = std::getenv("PANEL_ROOT");
  std::printf("probe %d %d %d\ncwd %s\nroot %s\n", mode, shmid, sem.id(), cwd, root != nullptr ? root : "");
  std::fflush(stdout);

  auto att = ShareMemAttach::attach(shmid);
  if (!att) return 3;
  auto seg = ShareMemSeg::open(att->bytes());
  if (!seg) return 4;
  {
    ShareMemLock lock(sem);
    if (!lock.held()) return 5;
    seg->setLw(1, static_cast<uint16_t>(mode));
    seg->setDatahubPid(static_cast<uint32_t>(getpid()));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (seg->lb(0)) return 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 6;
}
