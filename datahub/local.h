// The panel's own registers served by the communication server: types 249, 254 and 255 from the
// local words and bits in the shared memory, 250-253 from the recipe words in battery SRAM. The
// request handlers build every answer; these routines only move the data, under ShareMemSem, and say
// whether the address was served. The answer goes out after the semaphore is given back, so a client
// that stops reading never holds up gui and the launcher.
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
// Types 250-253: recipe words in battery SRAM.
inline bool is_recipe_type(uint8_t type) { return type >= 250 && type <= 253; }

// Bytes a local address moves: words (element size 2) two a word, bits (every other element size)
// (count + 7) / 8. 0 for a count below 1.
int32_t local_data_bytes(const VRegAddr& a);

// Reads the data of a local address into `data` (`size` bytes, cal_commbuf_size of the address; the
// bytes past the data are cleared). Used for the data answers of codes 3, 4 and 8 and the
// sub-answers of a block read.
int local_read(const VRegAddr& a, uint8_t* data, int32_t size);
// Writes the data of a local address from the `size` bytes sent (code 5).
int local_write(const VRegAddr& a, const uint8_t* data, int32_t size);
// Read-change-write (code 9) with the 20-byte operation record; the record's state (bytes 16-19)
// is updated for the answer. The read, the operation and the write hold the semaphore once.
int local_read_change_write(const VRegAddr& a, uint8_t* op);

// The same by storage, each under ShareMemSem: LW and LB (249, 254, 255) and recipe words (250-253).
int read_local_mem(const VRegAddr& a, uint8_t* data, int32_t size);
int read_sram(const VRegAddr& a, uint8_t* data, int32_t size);
int write_local_mem(const VRegAddr& a, const uint8_t* data, int32_t size);
int write_sram(const VRegAddr& a, const uint8_t* data, int32_t size);
// Without the semaphore: the caller holds it.
int read_local_mem_rw(const VRegAddr& a, uint8_t* data, int32_t size);
int read_sram_rw(const VRegAddr& a, uint8_t* data, int32_t size);
int write_local_mem_rw(const VRegAddr& a, const uint8_t* data, int32_t size);
int write_sram_rw(const VRegAddr& a, const uint8_t* data, int32_t size);
// LB n; false outside LB 0-9999. The caller holds the semaphore.
bool set_bit(int n);
bool clear_bit(int n);

// 1 when the SRAM word LW 10019 (byte 550) is 1, which swaps the serial devices of the first two
// ports; else 0 (also when SRAM cannot be read). Read under ShareMemSem.
int read_sram_change_uart();

}  // namespace datahub
