// The file-copy job: loading a project out of a package, storing the current project as a package,
// loading and storing the recipe memory as ".rcp" files, and copying or moving files between disk
// folders. A request comes from local words, is checked, completed with its extension and run on a
// detached worker; the poll watches the state and resets it.
//
// A recipe file (".rcp") is the raw image of battery SRAM from byte 1024 to the end of the model's
// SRAM, no header: byte k of the file is SRAM byte 1024 + k.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The job.
struct VCpyParam {
  enum Command : int32_t {
    kLoadProject = 1,
    kStoreProject = 2,
    kLoadRecipes = 3,
    kStoreRecipes = 4,
    kCopyMove = 6,  // only from the file browser's copy and move requests
  };
  // What a command-6 job does with `path` (the source) and `dest` (the destination folder).
  enum Operation : int32_t {
    kCopyFile = 1,
    kCopyFolder = 2,
    kMoveFile = 3,
    kMoveFolder = 4,
  };
  static constexpr int kPathSize = 256;

  int32_t command = 0;
  char path[kPathSize] = {};  // NUL-terminated disk path
  int32_t project = 0;        // command 1: the project inside the package
  int32_t operation = 0;      // command 6
  char dest[kPathSize] = {};  // command 6: the destination folder

  VCpyParam() = default;
  // Fills the job from LW 9364 (command), LW 9365 (project), the folder (from LW 9300 when LB 9159
  // is set, else VFolderShare::CurrentUsbDir) and the file name in LW 9332. 1 when the request
  // is valid: command 1-4, the folder a disk path, the name not empty and bare (no "/"), and the
  // whole path within 255 characters once its extension is added; else 0.
  int init();
  // Trims the blanks of the register texts from the path and, for commands 2 and 4, appends ".pkg"
  // or ".rcp" unless the path already contains it. 0 when the result would pass 255 characters.
  int check();
};

class VPrjRcpCpy {
 public:
  enum State : int { kIdle = 0, kStarted = 1, kDone = 2, kFailed = 3 };

  void init() { state_.store(kIdle); }
  bool isStart() const { return state_.load() == kStarted; }
  bool isDone() const { return state_.load() == kDone; }
  bool isEnd() const {
    const int s = state_.load();
    return s == kDone || s == kFailed;
  }
  int state() const { return state_.load(); }

  // 1 when a job was started (slot 14), 0 when the state is not idle (nothing happens), -1 for an
  // invalid request (system message 23). The state is 1 before this returns, 3 when the worker
  // could not be started.
  int exe();
  // The file browser's paste: the job set idle, then a command-6 job started in slot 23 as exe
  // starts its own (1 started, 0 when the state was claimed meanwhile; state 3 when the worker
  // could not start).
  int exeCopyMove(const VCpyParam& job);
  // The result of the job's operation: LoadPrj, StorePrj, LoadRcp, StoreRcp, or for command 6 the
  // copy or move (0, or negative when it failed or a path is no disk path); -1 for anything else.
  static int CopyFile(const VCpyParam& job);
  // Worker entry (slot 14 from exe, slot 23 from the file browser's paste): copies the job first,
  // raises message 21 while it runs and withdraws it, then ends in state 2 or, for a negative
  // result, 3.
  static void* FileCopyThread(void* job);

  const VCpyParam& job() const { return job_; }

 private:
  std::atomic<int> state_{kIdle};
  VCpyParam job_;
};

extern VPrjRcpCpy FileCpyObj;

// A text of the local words (n bytes) without the blanks and zero bytes that pad it.
std::string registerText(const char* bytes, size_t n);

// Stores battery SRAM from byte 1024 on as a recipe file at path (a disk path: the folder passes
// the disk path check, the name is bare), written under a temporary name and renamed into place
// once synced. 0; -2 when the file takes fewer bytes than written; -1 when the path is refused,
// the file cannot be created or the SRAM cannot be read.
int StoreRcp(const char* path);
// Loads a recipe file into SRAM from byte 1024 on; the part of a longer file beyond the SRAM is
// dropped. 0; -1 when the path is refused, the file cannot be opened or read, or the SRAM cannot
// be written.
int LoadRcp(const char* path);
inline constexpr int kRcpSramStart = 1024;
