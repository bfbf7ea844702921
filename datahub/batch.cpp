// Until the batch reads are built, batch drivers read their areas singly and store them as every
// other driver does.
#include "datahub/batch.h"

#include "datahub/store.h"

namespace datahub {

bool is_batch_driver(int driver) {
  return driver == 404 || driver == 422 || (driver >= 1001 && driver <= 1006);
}

bool batch_cycle(PortWorker&) { return false; }

void refresh_ORG_buff_omron(const OptArea& area, const uint8_t* data, int32_t data_len, int status) {
  refresh_ORG_buff(area, data, data_len, status);
}

}  // namespace datahub
