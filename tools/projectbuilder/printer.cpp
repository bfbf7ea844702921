/*
 * Stores model and port in the settings block, which layout() later puts into the file.
 */
#include "tools/projectbuilder/printer.h"

namespace project_builder {

void setPrinter(Project& p, int32_t model, int32_t port) {
  p.setSetting32(settings::kPrinterModel, model);
  p.setSetting32(settings::kPrintPort, port);
}

}  // namespace project_builder
