// Access to the open project file and the table of removable-disk roots that every storage module
// shares. Records of the project are read raw and little-endian at absolute file offsets; a record
// names a data segment by a signed 32-bit file offset, the segment pointer (below 1: no segment).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// The project file, open for the life of gui. The screen start-up sets it; the picture decoder reads
// it at its current position, so it stays a stdio stream. Only the main loop's thread moves it.
extern std::FILE* pfile;
// The name pfile was opened by (a path of this board, relative to the working directory for the
// working directory's files); empty while no project is open. Readers that want a descriptor of
// their own open it again.
extern std::string HmiFile;

// Reads the segment pointer stored at `offset` of pfile; when it is 1 or more, reads `size` bytes of
// the segment into buf. The position ends just behind the pointer word either way, so the caller
// reads the rest of its record sequentially. Returns the pointer (below 1: nothing was read).
// A pointer word or a segment that the file does not hold in full counts as missing: 0, and buf
// (when a segment was to be read) is zeroed. 0 also without pfile, for a negative offset or size.
int LoadFromHmiFile(int offset, void* buf, int size);

// Up to n bytes at an absolute offset of the project file (pfile) into buf; the bytes read (0
// without a project). The stream's position ends behind what was read, so a record can be read on
// sequentially.
uint32_t readProjectAt(uint32_t offset, void* buf, uint32_t n);

// A project file opened for reading as every program of the panel opens one
// (project_open::open_project_file): null when it does not open or is no regular file, so that a
// FIFO or a device under a project's name never blocks gui.
std::FILE* openProjectStream(const char* path);

// The normal project file (opened by OpenHmiFile, VHmiFileOpen.h).
inline constexpr const char* kHmiFileName = "HMI0.hmi";

// The three removable-disk roots by disk index 0-2 (disk numbers 1-3 in records and registers are
// these plus one), as panel paths: resolve them with diskRootPath or board::path.
extern const std::array<const char*, 3> DirName_UsbLocals;
// Folders on a disk, in this order: hold files, trend CSV, event CSV, recipe spaces, operation-log
// CSV, screen captures.
extern const std::array<const char*, 6> DirName_UsbSubs;
enum UsbSubDir : int {
  kSubHistoryStore = 0,
  kSubTrend = 1,
  kSubEvent = 2,
  kSubExMem = 3,
  kSubLog = 4,
  kSubScr = 5,
};

// The root of disk number 1-3 on this board ("" for any other number, which no open accepts).
std::string diskRootPath(int diskNo);
