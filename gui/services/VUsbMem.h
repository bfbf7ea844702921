// The directory walker: a folder path of at most 255 characters with the few operations the
// storage code needs on the disks: stepping into and out of folders, counting and listing folders
// and files for the browsers, the history stores' hold files, numbered files and deleting by name.
// Paths are the panel's paths ("/disk/usb1/trend/"); every file-system call resolves them through
// the board. A plain value object: every user makes its own.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <string_view>

struct VListHead;

// The 16-byte head that opens every hold file of a history store; a hold file belongs to the store
// whose head equals its first 16 bytes. Little-endian in the file.
struct VFileStoreHead {
  static constexpr size_t kSize = 16;

  uint8_t tag[4] = {};  // ".trd" or ".evt", also the file's extension
  uint32_t owner = 0;
  uint32_t stamp = 0;   // the project's stamp
  uint32_t medium = 0;  // 1 SD card, 2 USB disk 1, 3 USB disk 2

  void encode(uint8_t* out) const;
  static VFileStoreHead decode(const uint8_t* in);
};

class VUsbMem {
 public:
  static constexpr int kMaxPath = 255;

  // Flags of getFolderList.
  enum : int {
    kSkipDot = 0x1,
    kSkipDotDot = 0x2,
    kAddFolderIcon = 0x100,  // 2, or 3 for ".."
    kAddClosedIcon = 0x200,  // 7
    kAddFoldedIcon = 0x400,  // 4
  };

  VUsbMem() = default;
  explicit VUsbMem(const char* root);

  // Sets the path; 0 (path unchanged) for a null one or one longer than 255 characters.
  int go(const char* p);
  // Appends a folder name given with its "/": 0, leaving the path, when the result would pass 255
  // characters or the name is empty, "." or "..", or holds a "/" anywhere but at its end.
  int ent(const char* name);
  // Steps up one folder (cuts behind the "/" before the last character); 0 for "/" and for a path
  // with no folder to leave.
  int esc();

  int isEqualTo(const char* p) const;
  // Copies the path with its NUL (dst holds 256 bytes).
  void loadDirs(char* dst) const;

  // Entries of the folder that are folders ("." and ".." included) and entries that are not; 0
  // when the folder cannot be opened.
  int folders() const;
  int files() const;

  // Appends an entry named with the folder name and "/" for every entry that is a folder, in
  // directory order, with the icon codes (VStrList) the flags ask for (4, 7, then 2 or 3 for ".."); the
  // number appended.
  int getFolderList(VListHead* list, int flags) const;
  // Appends an entry for every entry that is not a folder and whose icon code from the postfix list
  // (ended by an empty string) is not 0; the number appended (0 for a null list).
  int getFileList(VListHead* list, const char** postfixes) const;
  // 8 for ".pkg", 9 for ".rcp" when that postfix of the list is the first that the name contains;
  // no other postfix ever matches: 0.
  static int IsPostfixMatched(const char** postfixes, const char* name);
  // Whether the entry of `folder` (a panel path ending in "/") is a folder: told by the entry's
  // type, or by following it when the type says link or unknown.
  static int IsFolder(const dirent* entry, const char* folder);

  // Appends sub (refused with 0, path unchanged, when it would pass 255 characters or has a "." or
  // ".." part) and makes sure the folder exists (made with mode 0700 when missing): 1, or 0 when it
  // neither exists nor can be made (the path keeps sub).
  int openDir(const char* sub);
  // Path + file opened for reading and writing; when that fails and bit 0 of mode is clear, created
  // (0600, truncated). The descriptor, or -1.
  int getFileHand(const char* file, int mode);
  // The numbers that the names of the files containing postfix form before the postfix, at most
  // `capacity` of them; their count.
  int getFileNos(int* numbers, int capacity, const char* postfix) const;
  // One more than the highest number formed by the digits that follow prefix in the names that
  // begin with it (up to the extension); 0 when there is none; -1 when the folder cannot be opened.
  int getNewFileNo(const char* prefix) const;

  // The entry opened for reading and writing, at offset 0, when its first 16 bytes are head; -1
  // otherwise.
  int checkHoldFile(const dirent* entry, const VFileStoreHead& head) const;
  // The first hold file of the folder with head, or -1.
  int getMatchedFile(const VFileStoreHead& head) const;
  // The hold file with head; when there is none, a new one "h" + "%04d" + tag, numbered one above
  // the highest number of the folder's "h" names (0600). The descriptor, or -1.
  int lookupHoldFile(const VFileStoreHead& head);
  // Finds or makes the hold file, writes the head at its start, reads up to len bytes behind it,
  // syncs and closes. The bytes read, or -1.
  int loadHold(const VFileStoreHead& head, void* data, int len);
  // The same, writing len bytes at the absolute file offset. 1, or 0 when no file could be had or a
  // write failed.
  int storeHold(const VFileStoreHead& head, const void* data, int len, int offset);
  int storeCsv() { return 0; }

  // Deletes every entry of the folder that is not a folder and whose name contains part (every one
  // for a null part); 1.
  int delCurDirFiles(const char* part);
  // The same in the folder and in each of its sub-folders, one level deep; a link to a folder is
  // no sub-folder here (it may lead off the disk). 1.
  int delAllFiles(const char* part);

  // NUL-terminated; folder paths end in "/".
  char path[kMaxPath + 1] = {};

 private:
  // The board path of path + name.
  std::string boardPath(const char* name = "") const;
};
static_assert(sizeof(VUsbMem) == 256);

// The one check for disk paths that come from registers and file lists: the disk number 1-3 when
// text is one of the disk roots "/disk/sd", "/disk/usb1", "/disk/usb2", or such a root followed by
// "/" and parts that are neither empty (a final "/" aside) nor "." or "..", at most 255 characters,
// and what exists of it resolves (links followed) inside the real folder of the root; else 0. The
// board path of the text goes to *boardPath when accepted.
int checkDiskPath(std::string_view text, std::string* boardPath = nullptr);
