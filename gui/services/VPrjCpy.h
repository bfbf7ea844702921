// Packages on the panel's side: the package writer that stores the current project of the working
// directory with its plug-ins and fonts as a one-project package on a disk, the two reads of the
// package browser (project count and descriptions), and the request that asks the launcher to
// load a project out of a package. The layout is the shared HmiPackage codec (shared/hmi_package.h).
//
// A store runs on the file-copy thread, one job at a time: FileHead and FileSweep are global and
// unlocked. LoadPrj blocks its caller for at most about 0.9 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "gui/base/VAutoSweep.h"
#include "gui/base/VList.h"
#include "shared/hmi_package.h"

// One gathered file of the working directory.
struct VFileNameDesc {
  static constexpr int kNameSize = 64;  // names of gathered files have at most 63 characters

  VListHead link;  // first: the record is found back from its link
  int32_t number = 0;
  uint64_t size = 0;  // from the file's status when gathered
  char name[kNameSize] = {};

  static VFileNameDesc* of(VListHead* node) { return reinterpret_cast<VFileNameDesc*>(node); }
  // Records live in a sweep arena and go with it.
  static void* operator new(std::size_t size, VAutoSweep& arena) noexcept {
    return arena.alloc(unsigned(size));
  }
  static void operator delete(void*, VAutoSweep&) noexcept {}
};

// The gathered-file list of the store that runs, and the arena of its records (cleared at the end
// of every store).
extern VListHead FileHead;
extern VAutoSweep FileSweep;

// The size of the copy pieces; one buffer of it serves the whole store.
inline constexpr int kPkgCopyPiece = 65536;
// Free space asked for beyond the files themselves.
inline constexpr uint64_t kPkgSpareBytes = 16384;

// A file written on a disk under a temporary name in its folder (no ".pkg" or ".rcp" in it, so
// that no browser lists it), mode 0600, and renamed into place by commit once synced; removed when
// abandoned or destroyed uncommitted.
class VPendingDiskFile {
 public:
  // Whether path (a panel path) is a file on a disk: its folder passes the disk path check and its
  // name is not empty; the board paths of the file and of its folder go to *file and *folder.
  static bool accepts(const char* path, std::string* file = nullptr, std::string* folder = nullptr);

  explicit VPendingDiskFile(const char* path);
  ~VPendingDiskFile() { abandon(); }
  VPendingDiskFile(const VPendingDiskFile&) = delete;
  VPendingDiskFile& operator=(const VPendingDiskFile&) = delete;

  // -1 when the path was refused or the file could not be created.
  int fd() const { return fd_; }
  // Syncs, closes and renames into place: 0, or -2 (nothing is left then).
  int commit();
  void abandon();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// One copy buffer of kPkgCopyPiece bytes from the accounted heap; get() is null when it could not
// be had.
class VCopyPiece {
 public:
  VCopyPiece();
  ~VCopyPiece();
  VCopyPiece(const VCopyPiece&) = delete;
  VCopyPiece& operator=(const VCopyPiece&) = delete;
  uint8_t* get() const { return p_; }

 private:
  uint8_t* p_;
};

// Builds a package of the working directory's project at `path` (a disk path, written under a
// temporary name in its folder and renamed into place once complete and synced). 0 on success;
// -1 when a required file is missing or not writable, the path is no disk path or its disk is not
// present, the disk has too little free space, a size does not fit the package's 32-bit fields or
// the package cannot be created; -4 when a file gives fewer bytes than its recorded size; -2 when
// the package takes fewer bytes than written; -1 when a program file or HMI0.hmi cannot be opened.
// After any failure nothing is left under either name.
int StorePrj(const char* path);
// Gathers the project's files into FileHead and sets D, M and F of the table: 0, or -1 when a
// required file cannot be added.
int Search_File(PARAMETER_SEG* table);
// Adds every file of the working directory, in directory order, whose name is the prefix, a
// decimal number and the prefix's extension (what readers rebuild from a row; at most 63
// characters, numbers of macro and font files below 65536). The count added, or -1 when a
// matching file cannot be added.
int TryAddFewFiles(const char* prefix);
// Adds one regular file that the program may write: 0, or -1.
int TryAddOneFile(const char* name, int number);
// The n-th record (from 0) of FileHead whose name begins with prefix, or null.
VFileNameDesc* GetObjFileDesc(const char* prefix, int n);
// The decimal number that begins at the first digit of name (0 without a digit; at most 2^31-1).
int GetNo(const char* name);
// The information value of the PLC driver plug-in ./name (its entry zq_plc_driver_info, the
// plug-in loaded with immediate binding and unloaded again); 0 when it cannot be had, with the
// console line "so not find" or "didn't find zq_plc_driver_info".
uint32_t GetPlcDrvInf(const char* name);
// Appends size bytes of the file at path to the package fd: 0, -4 when the file gives fewer, -2
// when the package takes fewer, -1 when the file cannot be opened.
int CpyFile2Pkg(const char* path, uint64_t size, int fd);
// Appends a memory block: 0, or -2.
int CpyMem2Pkg(const void* buf, size_t len, int fd);
// One piece of at most kPkgCopyPiece bytes from one open file to another: 0, -4, -2.
int FileCpy(int from, int to, int len);
// Lays the package out from the gathered list and writes it.
int StorePrj_BK(const char* path, PARAMETER_SEG* table);

// The number of projects of the package at path (0 when the stored count is over 1,000 or the
// entries do not fit the file), or -1 when it is no disk path or cannot be opened.
int HmiAmount(const char* path);
// Copies the description of project n into dst (which holds 256 bytes: at most 255 characters and
// the NUL; empty on every failure) and returns the characters copied; -3 when n is negative or not
// below the project count, or the entry points outside the file; -1 when the file cannot be opened.
int HmiDescpt(const char* path, int n, char* dst);
inline constexpr int kPkgDescMax = 255;

// Asks the launcher over the FIFOs to load project n of the package at path: 0 accepted; -1 when
// it did not answer in time, answered otherwise than with a good 7-byte acceptance, or the FIFOs
// do not open or the model has none; -3 when path does not contain ".pkg", is no disk
// path, n does not fit a signed 16-bit index or the request cannot be framed (nothing is sent).
int LoadPrj(const char* path, unsigned n);
inline constexpr int kLoadPrjTries = 7;
// LoadPrj's judgement of the bytes the launcher answered so far: 0 a good acceptance, 1 a frame
// still incomplete, -1 anything else.
int JudgeLoadPrjAnswer(std::span<const uint8_t> got);
inline constexpr int kLoadPrjPauseMs = 100;
inline constexpr size_t kLoadPrjReadSize = 1024;
