// Batch reads of the batch drivers (404, 422, 1001-1006): many single registers in one plug-in call
// instead of one area per call. The port worker calls batch_cycle in its cycle after the area
// rebuild; until the batch reads are built it returns false and these ports read their areas one by
// one like any other.
#pragma once

#include <cstdint>

#include "datahub/opt.h"

namespace datahub {

struct PortWorker;

bool is_batch_driver(int driver);
// Cycle step 4. True when it ended the cycle (the worker then reads no single area).
bool batch_cycle(PortWorker& w);
// The store of a single area read of driver 1001.
void refresh_ORG_buff_omron(const OptArea& area, const uint8_t* data, int32_t data_len, int status);

}  // namespace datahub
