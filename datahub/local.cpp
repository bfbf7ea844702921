// Until the local register service is built, local addresses are not served: their requests get no
// answer, as requests for a space that nothing serves.
#include "datahub/local.h"

namespace datahub {

int local_read(const VRegAddr&, uint8_t*, int32_t) { return kLocalNotServed; }
int local_write(const VRegAddr&, const uint8_t*, int32_t) { return kLocalNotServed; }
int local_read_change_write(const VRegAddr&, uint8_t*) { return kLocalNotServed; }

}  // namespace datahub
