// The panel's own registers served by the communication server: types 249, 254 and 255 from the
// local words and bits in the shared memory, 250-253 from the recipe words in battery SRAM. The
// request handlers build every answer; these routines only move the data, under ShareMemSem, and say
// whether the address was served.
#pragma once

#include <cstdint>

#include "shared/vregaddr_codec.h"

namespace datahub {

enum LocalResult : int {
  kLocalNotServed = 0,  // no answer goes out
  kLocalDone = 1,
  kLocalRefused = 3,  // outside the areas or the storage failed: the status answer 3 goes out
};

inline bool is_local_type(uint8_t type) { return type >= 249; }
// Types 241-248 are served nowhere: requests for them get no answer.
inline bool is_unserved_type(uint8_t type) { return type >= 241 && type <= 248; }

// Reads the data of a local address (cal_commbuf_size bytes, `size`) into `data`. Used for the data
// answers of codes 3, 4 and 8 and the sub-answers of a block read.
int local_read(const VRegAddr& a, uint8_t* data, int32_t size);
// Writes `size` bytes of data (code 5).
int local_write(const VRegAddr& a, const uint8_t* data, int32_t size);
// Read-change-write (code 9) with the 20-byte operation record; the record's state (bytes 16-19)
// is updated for the answer.
int local_read_change_write(const VRegAddr& a, uint8_t* op);

// 1 when the SRAM word LW 10019 (byte 550) is 1, which swaps the serial devices of the first two
// ports; else 0 (also when SRAM cannot be read). Read under ShareMemSem.
int read_sram_change_uart();

}  // namespace datahub
