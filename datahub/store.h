// Storing PLC data into the registered blocks: the result of an area read, and the values of a
// successful write. Both take `rwlock` for writing and find their blocks from the FAT entry of the
// key, never through a pointer kept from an earlier lock: ageing may have deleted blocks in between.
#pragma once

#include <cstdint>

#include "datahub/opt.h"
#include "shared/vregaddr_codec.h"

namespace datahub {

// The result of one area read (status 1 good, 2 no answer, 3 failed) into every block of the area's
// key that overlaps it. Data are copied only on status 1; a block split over several areas gathers
// the statuses of its parts in its pending status and is good only when every part was read well.
// `data` holds `data_len` bytes of the area's elements.
void refresh_ORG_buff(const OptArea& area, const uint8_t* data, int32_t data_len, int status);

// The store of the batch drivers' areas other than bit areas (batch results and driver 1001's single
// reads). Every block of the key that overlaps the area takes the area's status at once, and is good
// when it is stamped: when the area reaches its end. A part of a block that failed earlier in the
// same pass keeps the block's failure until a read covers the block's start again, so a block is
// never shown good with the stale data of a failed part.
void refresh_ORG_buff_omron(const OptArea& area, const uint8_t* data, int32_t data_len, int status);

// After a successful write of address `w` (normalised for writing) with `data_len` bytes of data:
// the written elements go into every block of w's key and data kind that contains w's first
// element (bits one by one, words and double words whole; byte elements are left to the next read).
void refresh_writeOK_ORG(const VRegAddr& w, const uint8_t* data, int32_t data_len);

// n bits from src bit `src_bit` to dst bit `dst_bit`, least significant first within bytes.
void copy_bits(uint8_t* dst, int64_t dst_bit, const uint8_t* src, int64_t src_bit, int64_t n);

}  // namespace datahub
