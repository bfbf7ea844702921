// The project's printer in its settings block: the printer model (word 27, -1 no printer) and the
// print port (word 54, read from format version 23 on: 0 parallel, 1 and 2 COM1 and COM2, 3 USB,
// 4 COM0).
#pragma once

#include <cstdint>

#include "tools/projectbuilder/project_builder.h"

namespace project_builder {

namespace settings {
inline constexpr size_t kPrinterModel = 4 * 27;
inline constexpr size_t kPrintPort = 4 * 54;
}  // namespace settings

inline constexpr int32_t kNoPrinter = -1;

void setPrinter(Project& p, int32_t model, int32_t port);

}  // namespace project_builder
