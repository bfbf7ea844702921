// The CSV file writer of the operation log: one file a day (or the fixed file) under the disk's
// "/log/" folder, always UTF-16, title "TIME,USER,CONTENT,".
#pragma once

#include <sys/time.h>

#include "gui/services/VCsvFile.h"

class VCsvLog : public VCsvFile {
 public:
  static constexpr const char* kFolder = "/log/";
  static constexpr const char* kTitle = "TIME,USER,CONTENT,\n";

  // The project-file offset of the log's file record and the storage medium (1-3).
  VCsvLog(int recordOffset, int disk);
  // The row of one queued line (time, "user TAB operation", length in characters): the time
  // stamp, the text, TAB and LF. 1, or 0 when it could not be written.
  int appendItem(const timeval* when, const unsigned short* text, int len);
  int loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) override;
};
