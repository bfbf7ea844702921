// The CSV file writer of the event history: one file a day (or the fixed file) under the disk's
// "/event/" folder, UTF-16 in projects of format above 25, else 8-bit; title "TIME,ACT ,CONTENT,".
#pragma once

#include <sys/time.h>

#include "gui/services/VCsvFile.h"

class VCsvEvent : public VCsvFile {
 public:
  static constexpr const char* kFolder = "/event/";
  static constexpr const char* kTitle = "TIME,ACT ,CONTENT,\n";
  // Projects of a format version above this write UTF-16 event files.
  static constexpr uint32_t kUnicodeFormatAbove = 25;

  VCsvEvent(int recordOffset, int disk);
  // One event: record byte 0 the action number, from byte 1 the text (8-bit up to its zero, at
  // most len bytes when len is above 0; or len UTF-16 units, unaligned). The line is the time
  // stamp, "%d," of the action, the text and LF (UTF-16: TAB and LF). 1, or 0.
  int appendItem(const timeval* when, const void* record, int len);
  int loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) override;
};
