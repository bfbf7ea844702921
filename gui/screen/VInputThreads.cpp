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

bool modelHasTouchReader(int model) {
  return (model >= 0 && model <= 31) || (model >= 36 && model <= 51) || (model >= 56 && model <= 71) ||
         (model >= 76 && model <= 129);
}

bool modelHasKeyReader(int model) {
  switch (model) {
    case 26:
    case 44:
    case 46:
    case 52:
    case 64:
    case 66:
    case 84:
    case 86:
      return true;
    default:
      return (model >= 32 && model <= 35) || (model >= 230 && model <= 237);
  }
}

const std::array<ThreadFunc, kModelCodes> TouchThreadFuncs = byModel(modelHasTouchReader, kTouchReader);
const std::array<ThreadFunc, kModelCodes> KeyThreadFuncs = byModel(modelHasKeyReader, kKeyReader);

const ThreadFunc mouseReaderFunc = mouseThreadFunc;
const ThreadFunc keyboardReaderFunc = keyboardThreadFunc;
