#include "gui/media/madops.h"

#include <dlfcn.h>

#include <type_traits>

MadOps madOpers{};
// Never "./lib/libmad.so" from the working folder: packages fill it, and a planted library would
// run inside gui.
const char* madLibraryName = "libmad.so.0";

int LoadMadOps(MadOps& ops) {
  if (ops.handle == nullptr) {
    void* h = dlopen(madLibraryName, RTLD_NOW);
    if (h == nullptr) return 0;
    // dlsym gives object pointers; the entries are functions of the types mad.h declares.
    auto take = [&](auto& entry, int i) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(h, kMadOpNames[i]));
    };
    take(ops.decoderInit, 0);
    take(ops.decoderFinish, 1);
    take(ops.decoderRun, 2);
    take(ops.timerAdd, 3);
    take(ops.timerCompare, 4);
    take(ops.streamBuffer, 5);
    take(ops.fDiv, 6);
    ops.handle = h;
  }
  const bool all = ops.decoderInit && ops.decoderFinish && ops.decoderRun && ops.timerAdd &&
                   ops.timerCompare && ops.streamBuffer && ops.fDiv;
  return all ? 1 : 0;
}
