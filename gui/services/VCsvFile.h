// CSV history files: events, trend samples and the operation log written as text files on the SD
// card or a USB disk, one file a day or one file of a fixed name with an item counter and a limit,
// so that a PC can open them; the history tables read them back line by line.
//
// A file lies at disk root + kind folder ("/event/", "/trend/", "/log/") + the record's name + "/"
// + file name + ".csv"; the file name is the date of the line ("%04d%02d%02d", local time) or, in
// fixed-name mode, the record's name again. 8-bit files end their fields with commas; UTF-16LE
// files begin with FF FE and use TAB where the 8-bit form has a comma. Then come, in fixed-name mode,
// the counter line "%08d,\n", the title line (with "DATE," first in fixed-name mode), and the data
// lines, each beginning with its time stamp field.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"

class VUsbMem;

// The text buffer a reader hands to load and loadItem holds this many bytes: a longer line text is
// cut so that it fits with its terminator (8,191 bytes of an 8-bit file, 4,095 units of UTF-16).
inline constexpr int kCsvTextBytes = 8192;
// Bytes of a file-name buffer (loadCsvName): a date or the record's name and the terminator.
inline constexpr size_t kCsvNameBytes = 32;
// Ticks between two prunings of the day files (about 22.8 hours at 95 ms).
inline constexpr uint32_t kCsvPruneTicks = 864000;
// Day files listed for pruning and reading.
inline constexpr int kCsvMaxFileNos = 256;

// The file last loaded for reading, parsed into memory.
class VCsvInf {
 public:
  static constexpr uint32_t kUnicode = 1;  // the file is UTF-16
  static constexpr uint32_t kFixed = 2;    // counter line and date column (fixed-name mode)
  static constexpr uint32_t kReload = 4;   // the next read parses the file again

  uint32_t flags = 0;  // the bits above; bits 8-15 the number of columns (at most 255)
  int32_t items = 0;
  int32_t dataSize = 0;     // bytes of the data lines
  int32_t maxChars = 0;     // the widest field in characters
  uint8_t* data = nullptr;  // the data lines and two zero bytes (VMallocSysHeap2)
  char name[64] = {};       // file name with ".csv"; empty while nothing is loaded

  VCsvInf() = default;
  ~VCsvInf();
  VCsvInf(const VCsvInf&) = delete;
  VCsvInf& operator=(const VCsvInf&) = delete;

  void setCol(int n);
  int nCols() const { return static_cast<int>((flags >> 8) & 0xFF); }
  void setReload() { flags |= kReload; }
  int isReload() const { return (flags & kReload) != 0 ? 1 : 0; }
  // 1 when fileName with ".csv" is the loaded name, or nothing is loaded yet.
  int isNameMatch(const char* fileName) const;

  // Line `row` (from 0) of the open file fd named fileName (with ".csv"), parsed again when it is
  // another file than the one loaded or a reload is wanted. The stamp gets seven values: seconds,
  // minutes, hours, day, month, year, milliseconds (0 where the line has none; the date 0 in dated
  // files). The text behind the time field goes to text (kCsvTextBytes, terminated). Its length in
  // characters, or -1: a negative row, a file shorter than its head, a row past the end, a line
  // that does not parse.
  int load(int fd, const char* fileName, short* stamp, void* text, int row, int fixedMode);

 private:
  void drop();
  int parse(int fd);
  int fetch8(int row, short* stamp, void* text) const;
  int fetch16(int row, short* stamp, void* text) const;
};

// The base of the three writers (VCsvEvent, VCsvSamp, VCsvLog): the record's settings, a buffer of
// finished lines, the rules for names, folders, titles, counters and pruning, and the reader.
// One writer thread adds lines; the main loop reads. The mutex serialises the file operations of
// both and the reader state.
class VCsvFile : public VKvGui {
 public:
  // Encoding bit 0: the file is UTF-16.
  static constexpr uint32_t kUnicode = 1;

  // Reads the 44-byte settings record at recordOffset of the project file (pfile) and takes the
  // buffer. disk: 1 SD card, 2 USB disk 1, 3 USB disk 2. A record that cannot be read, or whose
  // name could leave its folder (empty, "." or "..", or holding "/"), leaves an object that writes
  // nothing and reads nothing.
  VCsvFile(int recordOffset, int disk);
  ~VCsvFile() override;
  VCsvFile(const VCsvFile&) = delete;
  VCsvFile& operator=(const VCsvFile&) = delete;

  // Reads row `row` of a file of this object's folder: the day files sorted newest first and the
  // one at position `file` (past the oldest, the oldest), or with mode bit 0 the file of the date
  // number `file`, or in fixed-name mode the fixed file. The time plays no part in dated mode.
  virtual int loadItem(const timeval* when, short* stamp, void* text, unsigned row, int file, int mode) = 0;

  // Adds one line through the buffer (len below 1: its string length): 1, or 0 when a write it
  // needed failed (the line is dropped).
  int store(const char* kindFolder, const char* fileName, const void* line, const char* title, int len);
  // Writes `items` lines of len bytes to the file fileName(.csv) of the kind folder: title and
  // counter first when the file is new; in fixed-name mode refused (0) when the counter would pass
  // the limit. 1 when every byte was written and synced, else 0. Then prunes.
  int writeBlock(const char* kindFolder, const char* fileName, const void* bytes, int len, int items,
                 const char* title);
  // One line back, as loadItem (fileName is the fixed name in fixed-name mode). The text's length in
  // characters, or -1 (also for a disk that is not present).
  int load(const char* kindFolder, const char* fileName, short* stamp, void* text, int row, int file,
           int mode);

  // The file name without extension for a time: its local date, or the fixed name. dst holds
  // size bytes (kCsvNameBytes).
  void loadCsvName(const timeval* when, char* dst, size_t size) const;
  // Appends the time stamp field ("%04d-%02d-%02d," in fixed-name mode, "%02d:%02d:%02d," with
  // ":%03d," milliseconds in place of the last comma when the record asks) to the terminated text
  // in dst, a buffer of size bytes: its length, or -1 when it does not fit (dst unchanged).
  int loadFmtTime(const timeval* when, char* dst, size_t size) const;

  // Steps of writeBlock on the open file: the BOM, the counter line and the title of a new file
  // (1, or 0 when a write failed); the counter raised by `added` lines (1, or 0 when the limit or
  // eight digits would be passed, counter unchanged). A negative `added` lowers it again.
  int checkTitle(int fd, const char* title);
  int checkItems(int fd, int added);
  // In dated mode with a limit, once per kCsvPruneTicks: deletes the oldest day files of the folder
  // beyond the newest `limit`.
  void rmCsvFiles(const VUsbMem& folder);

  // n characters at the file position, in the file's encoding, into dst as 8-bit text (TAB back to
  // ','), terminated (dst holds n + 1 bytes): the characters read. Writes a string in the file's
  // encoding (',' as TAB in UTF-16): 1 when all of it was written.
  int readStr(int fd, char* dst, int n);
  int writeStr(int fd, const char* s);

  // The reader's state of the file last loaded; 0 before any load.
  int nItems() const;
  void incItems();
  int maxChs() const;
  int nCols() const;
  // Columns minus the time column and, in fixed-name mode, the date column; never below 0.
  int nContents() const;
  int isReload() const;

  int lockMutex() { return mutex_.lock(); }
  int unlockMutex() { return mutex_.unlock(); }
  // The reader state, made when absent (null when memory is short). Under the mutex.
  VCsvInf* creatCsvInf();

  // Sort comparison of two int file numbers, the highest first.
  static int cmp(const void* a, const void* b);

  bool fixedName() const { return (flags & 1u) != 0; }
  bool millis() const { return (flags & 2u) != 0; }
  bool unicode() const { return (encoding & kUnicode) != 0; }

  // From the record.
  uint32_t flags = 0;
  char name[kCsvNameBytes] = {};
  int32_t limit = 0;
  int32_t bufSize = 0;
  int32_t disk = 0;
  // Finished lines not yet written, all of the file bufName.
  uint8_t* buffer = nullptr;
  int32_t bufUsed = 0;
  int32_t bufItems = 0;
  uint32_t nextPrune = 0;
  uint32_t encoding = 0;
  VCsvInf* csvInf = nullptr;
  char bufName[kCsvNameBytes] = {};

 protected:
  // Adds `items` lines through the buffer as store does: the buffer holds lines of one file only,
  // so a line of another file (the next day) first writes the buffer into its own file.
  int addLines(const char* kindFolder, const char* fileName, const void* bytes, int len, int items,
               const char* title);
  // addLines to the file of the time (its date, or the fixed name).
  int addAt(const char* kindFolder, const timeval* when, const void* bytes, int len, int items,
            const char* title);
  // loadItem of the subclasses, in their kind folder.
  int loadIn(const char* kindFolder, const timeval* when, short* stamp, void* text, unsigned row, int file,
             int mode);
  // The disk's present bit (LB 9153-9155).
  bool present() const;
  // The name folder of the kind folder on the disk, made when missing: false when the disk or the
  // name is unusable or the folder can be neither found nor made.
  bool openFolder(const char* kindFolder, VUsbMem* folder) const;

 private:
  mutable VMutex mutex_;
};
