#include "gui/components/VCmpLeds.h"

namespace {

struct CpuBudget {
  int32_t budget = 1000;
  int32_t turns = 0;
  int32_t sum = 0;
};
CpuBudget cpu;

}  // namespace

void VCmpCPULed::updateCpuRate(int t) {
  cpu.budget -= t;
  if (cpu.budget > 0) {
    ++cpu.turns;
    cpu.sum += t;
    return;
  }
  // 64 bits: a turn of many seconds (a stopped debugger) must not wrap the sum.
  const int64_t rate = (int64_t{cpu.sum} + t) / (int64_t{cpu.turns} + 1);
  sysCpuRate = static_cast<int32_t>(rate < 0 ? 0 : (rate > 100 ? 100 : rate));
  cpu = CpuBudget{};
}

void VCmpCPULed::resetCpuRate() { cpu = CpuBudget{}; }
