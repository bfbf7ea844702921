/*
 * Derives memory sizes from the panel model number; main memory is 16, 32 or 64 MiB by model
 * range.
 */
#include "gui/base/VSysInfo.h"

#include "gui/base/VGlobInfo.h"
#include "shared/panel_models.h"

uint32_t VSysInfo::sysSramSize() { return panel::sramSize(panelModel()); }

uint32_t VSysInfo::sysSDramSize() {
  int m = panelModel();
  if ((m >= 0 && m <= 89) || (m >= 230 && m <= 237)) return 16777216u;
  if (m >= 90 && m <= 109) return 33554432u;
  if (m >= 110 && m <= 129) return 67108864u;
  return 0;
}
