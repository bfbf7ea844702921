// The CSV file writer of the operation log: one file a day under the medium's "/log/" folder, the
// rows in UTF-16. Declared with what the operation log calls; the CSV history files define it.
#pragma once

#include <sys/time.h>

class VCsvLog {
 public:
  // The project-file offset of the log's file record and the storage medium (1-3).
  VCsvLog(int recordOffset, int disk);
  // Appends the row of one queued line (time, "user TAB operation", length in characters) to
  // the file of the line's day; 1, or 0 when it could not be written.
  int appendItem(const timeval* when, const unsigned short* text, int len);
};
