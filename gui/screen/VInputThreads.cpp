/*
 * Builds one table of touch readers and one of key readers from the model predicates, for start-up
 * to launch by model code.
 */
#include "gui/screen/VInputThreads.h"

#include "gui/screen/VMouseKeyBoard.h"
#include "gui/screen/VTouch.h"

namespace {

// The readers; a null one starts no thread on any model.
constexpr ThreadFunc kTouchReader = touchThreadFunc;
constexpr ThreadFunc kKeyReader = keyThreadFunc;

std::array<ThreadFunc, kModelCodes> byModel(bool (*has)(int), ThreadFunc reader) {
  std::array<ThreadFunc, kModelCodes> t{};
  for (int m = 0; m < kModelCodes; ++m) t[static_cast<size_t>(m)] = has(m) ? reader : nullptr;
  return t;
}

}  // namespace

// Filled at run time before main, so another unit's static initialiser may still find null entries
// here.
const std::array<ThreadFunc, kModelCodes> TouchThreadFuncs = byModel(modelHasTouchReader, kTouchReader);
const std::array<ThreadFunc, kModelCodes> KeyThreadFuncs = byModel(modelHasKeyReader, kKeyReader);

const ThreadFunc mouseReaderFunc = mouseThreadFunc;
const ThreadFunc keyboardReaderFunc = keyboardThreadFunc;
