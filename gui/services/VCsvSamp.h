// The CSV file writer of trend samples: one file a day (or the fixed file) under the disk's
// "/trend/" folder, always 8-bit; title "TIME," and for each channel k "CH%d," with one " ," for
// each further value of that channel.
#pragma once

#include <sys/time.h>

#include <string>

#include "gui/services/VCsvFile.h"

struct VGraphChannel;

class VCsvSamp : public VCsvFile {
 public:
  static constexpr const char* kFolder = "/trend/";

  VCsvSamp(int recordOffset, int disk);
  // One sample block: `channels` channels, each `rows` rows of `perChannel` values, channel after
  // channel (channel k behind all rows of the channels before it). The first row begins with the
  // time stamp, the others with " ," (and one more under the date column of a fixed file); each row
  // holds the values channel by channel ("%d,", "%u," or "%f," by the channel's type) and LF. The
  // rows are one entry of the buffer and count as `rows` items. 1, or 0 (also for an empty block
  // or a channel of an unknown type).
  int appendItem(const timeval* when, const void* block, int perChannel, int rows, int channels,
                 const VGraphChannel* channel);
  int loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) override;

  // The title of a block's shape (without "DATE,").
  static std::string title(int perChannel, const VGraphChannel* channel, int channels);
};
