// Batch reads of the batch drivers (404, 422, 1001-1006): many single registers in one plug-in call
// instead of one area per call. The port worker calls batch_cycle in its cycle after the area
// rebuild; the CAN worker builds and stores its batches with the same entries.
//
// Pass batch (404, 1001): once per pass over the port's areas, the first areas (404: at most 100;
// 1001: while their cost stays within 127, up to an area of type 128 or 129) are registered with
// the plug-in when the areas changed or a call failed, then read in one call. 404 then reads every
// area singly as well, 1001 only the areas after the batch.
// Cycle batch (422, 1002-1006): every cycle, all areas up to the first one of type 128-133, in
// chunks of at most 70 entries; the areas from that one on are read singly in the same cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "datahub/opt.h"
#include "datahub/store.h"
#include "shared/plc_driver.h"

namespace datahub {

struct PortWorker;

bool is_batch_driver(int driver);
bool is_pass_batch_driver(int driver);  // 404, 1001

inline constexpr int kPassBatchMaxAreas = 100;  // driver 404
inline constexpr int kPassBatchMaxCost = 127;   // driver 1001
inline constexpr int kCycleBatchChunk = 70;     // drivers 422, 1002-1006
// A batch entry's value holds 4 bytes: bit areas of batch reads are at most 32 bits long.
inline constexpr uint16_t kBatchMaxBits = 32;

// Entries of an area: one per element of a word, byte or double-word area, one for a bit area.
int entries_of(const OptArea& area);
// Appends the entries of `k` areas from `first` (build_OMRON_buff); returns the number appended.
int build_OMRON_buff(const OptArea* first, int k, std::vector<DrvBatchEntry>& out);

// Selections, counting from the first area of the list.
int foud_opto_num(const OptList& list);      // 404: all areas, at most 100
int foud_bat_read_opt(const OptList& list);  // 1001: by cost, stopping before types 128 and 129
// 422, 1002-1006: the areas before the first one of type 128-133; *stopped tells whether there was
// such an area.
int foud_MQSC_bat_read_opt(const OptList& list, bool* stopped);

// Stores the results of `k` areas from `first`, whose entries stand in order from `entries`: bit
// areas with refresh_ORG_buff, the others with refresh_ORG_buff_omron.
void refresh_bat_ORG(const OptArea* first, const DrvBatchEntry* entries, int k, int status);

// The cycle's batch read, after the rebuild. True when it ended the cycle (the worker then reads no single
// area).
bool batch_cycle(PortWorker& w);

}  // namespace datahub
