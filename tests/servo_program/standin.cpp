// A stand-in for a program the launcher starts, installed under that program's name (gui, datahub or
// pixrelay) in the work folder. It attaches the shared memory from "mode shmid semid", writes its pid
// into its slot under the semaphore (gui byte 40, datahub byte 44, pixrelay LW 9900-9901), and
// appends "<name> <mode> <shmid> <semid> <pid>" to log/launch.log. As gui it sets LB 9145 and
// advances the heartbeat LW 9034-9035 every 95 ms until SIGUSR1 freezes it. It ends on SIGTERM or
// after two minutes, so that nothing outlives a test that lost it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/board.h"
#include "shared/sharemem.h"
#include "shared/system_registers.h"

namespace {

volatile sig_atomic_t g_frozen = 0;
volatile sig_atomic_t g_end = 0;

void on_usr1(int) { g_frozen = 1; }
void on_term(int) { g_end = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s mode shmid semid\n", argv[0]);
    return 2;
  }
  std::string name = argv[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  const int mode = std::atoi(argv[1]);
  const int shmid = std::atoi(argv[2]);
  const ShareMemSem sem(std::atoi(argv[3]));
  ::signal(SIGUSR1, on_usr1);
  ::signal(SIGTERM, on_term);

  auto att = ShareMemAttach::attach(shmid);
  if (!att) return 3;
  auto seg = ShareMemSeg::open(att->bytes());
  if (!seg) return 4;
  const auto pid = static_cast<uint32_t>(getpid());
  {
    ShareMemLock lock(sem);
    if (!lock.held()) return 5;
    if (name == "gui") {
      seg->setGuiPid(pid);
      seg->setLb(sysreg::kLbWatchdogEnable, true);
    } else if (name == "datahub") {
      seg->setDatahubPid(pid);
    } else {
      seg->setPixrelayPid(pid);
    }
  }
  board::log_line("launch.log",
                  name + " " + argv[1] + " " + argv[2] + " " + argv[3] + " " + std::to_string(pid));
  std::printf("%s %d ready, pid %u\n", name.c_str(), mode, pid);
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  uint32_t beat = 0;
  while (!g_end && std::chrono::steady_clock::now() < end) {
    if (name == "gui" && !g_frozen) {
      ShareMemLock lock(sem);
      seg->set2Lw(sysreg::kLwHeartbeat, ++beat);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(95));
  }
  return 0;
}
