// The command line that the launcher starts gui with, and the joining of the shared segment.
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "gui/base/VFileInf.h"
#include "gui/registers/VLwObj.h"
#include "shared/sharemem.h"

namespace {

// Whole-string decimal; false for an empty text, trailing characters or an overflow.
bool parseDecimal(const char* text, int* out) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text + std::strlen(text);
  int v = 0;
  const auto r = std::from_chars(text, end, v, 10);
  if (r.ec != std::errc() || r.ptr != end) return false;
  *out = v;
  return true;
}

// The attachment that the mapping points into. Never destroyed: the tick thread may still write
// through it while the process exits. A later parse (tests) replaces it and detaches the old one.
std::optional<ShareMemAttach>& currentAttach() {
  static auto* attach = new std::optional<ShareMemAttach>();
  return *attach;
}

}  // namespace

int VLwObj::parseCmdInfo(int argc, char** argv) {
  if (argc < 4 || argv == nullptr || argv[1] == nullptr || argv[2] == nullptr || argv[3] == nullptr)
    return kCmdTooFewArgs;
  int newMode = 0;
  int shmid = -1;
  int semid = -1;
  if (!parseDecimal(argv[1], &newMode) || !parseDecimal(argv[2], &shmid) || !parseDecimal(argv[3], &semid) ||
      shmid < 0 || semid < 0)
    return kCmdBadNumber;

  auto semaphore = std::make_unique<VSignal>(semid);
  if (semaphore->wait() != 0) return kCmdNoSemaphore;
  // Checked before the mapping is handed over, so that a wrong id leaves the object as it was.
  auto attach = ShareMemAttach::attach(shmid);
  if (!attach || !ShareMemSeg::open(attach->bytes()) || mapShareMem(attach->bytes().data()) != 1) {
    semaphore->release();
    return kCmdNoSegment;
  }
  semaphore->release();

  currentAttach() = std::move(attach);
  setSignal(semaphore.release());
  mode.store(newMode, std::memory_order_release);
  SetInitRcs();
  return kCmdDone;
}

const char* VLwObj::cmdInfoText(int result) {
  switch (result) {
    case kCmdDone:
      return "started";
    case kCmdTooFewArgs:
      return "usage: gui <mode> <shared memory id> <semaphore id>";
    case kCmdBadNumber:
      return "the mode and the two ids must be decimal numbers, the ids not negative";
    case kCmdNoSemaphore:
      return "the shared-memory semaphore cannot be taken";
    case kCmdNoSegment:
      return "the shared memory cannot be attached or is not the launcher's segment";
    default:
      return "unknown start failure";
  }
}
