// What the folder browser shares with its folder pre-read thread and with the copy jobs: the
// current folder as last published, and the state of the pre-read. The folder list component
// (gui/display/VCmpFolderList.h) derives from this class, so that the lower floors reach the
// state under one name without knowing the component.
#pragma once

#include <atomic>

class VFolderShare {
 public:
  // Pre-read states.
  enum ChgDirState : int {
    kChgDirIdle = 0,
    kChgDirRunning = 1,    // the pre-read thread runs
    kChgDirFolders = 2,    // finished: the folder has entries that open as folders
    kChgDirNoFolders = 3,  // finished: none, or the folder cannot be opened
  };

  // The current folder (a panel path, NUL-terminated), copied here before each publication.
  inline static char CurrentUsbDir[256] = {};
  // Set to 1 by the browser before it starts the pre-read, to 2 or 3 by the pre-read thread as its
  // last action (release), back to 0 by the browser once it has taken the result (acquire).
  inline static std::atomic<int> ChgDirOk{kChgDirIdle};
};
