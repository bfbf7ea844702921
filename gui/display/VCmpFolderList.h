// The folder part of the file browser: the removable disks' folders under "/disk/", either as a
// flat list of the current folder's sub-folders entered by touch, or as a tree that unfolds in
// place. The current folder is published in LW 9300 (and VFolderShare::CurrentUsbDir), where the
// copy and package jobs find it. A folder on a slow USB disk is read once by the pre-read thread
// before the rows are rebuilt on the main loop, so that the screen never waits on the disk.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/VFolderShare.h"
#include "gui/display/VCmpListBox.h"
#include "gui/services/VUsbMem.h"

class VCmpFolderList : public VCmpListBox, public VFolderShare {
 public:
  static constexpr const char* kRoot = "/disk/";
  // The words of the published folder and file names: 32 words of 8-bit text.
  static constexpr int kPublishedBytes = 64;

  // Its rectangle is the left part of the browser's: (W - 2s) / 2 wide, H - s high.
  explicit VCmpFolderList(int recordOffset);
  ~VCmpFolderList() override;

  // A touch: row 0 one folder up, another row into its folder, both through a pre-read; 1 when
  // the folder changed, 2 otherwise (also while a pre-read is pending: the touch only selects).
  int dealButtonDown() override;
  // A changed path, a disk inserted or removed, or the first scan starts a pre-read; a later scan
  // rebuilds the rows once it has finished. 1.
  int isRefreshCmp() override;
  // The current folder's sub-folders as rows ("../" first), or those of "/disk/" when it lists
  // none; published.
  void init() override;

  void initDir() { dir->go(kRoot); }
  // The path into CurrentUsbDir, then into LW 9300 when it fits the words whole (else an empty
  // text there, so that no reader acts on a cut path).
  void outputCurDir();
  // The pre-read step: starts the pre-read when none is pending (inline when its thread does not
  // start), or rebuilds the rows when it has finished. 1 when the rows were rebuilt.
  int refresh();
  // The folder change of a touch on the selected row: 1 when the path changed (and the pre-read
  // of the new one was started).
  int chgDir();

  const VUsbMem* walker() const { return dir.get(); }
  VUsbMem* walker() { return dir.get(); }

  std::unique_ptr<VUsbMem> dir;
  char loaded[VUsbMem::kMaxPath + 1] = {};
  uint32_t diskMask = 0;

  // The path handed to the pre-read thread: written only while no pre-read runs.
  inline static char dirs[VUsbMem::kMaxPath + 1] = {};
};

class VCmpFolderTree : public VCmpFolderList {
 public:
  explicit VCmpFolderTree(int recordOffset);
  ~VCmpFolderTree() override;

  // The first touch on a row selects it and makes it the current folder; a touch on the selected
  // row unfolds or folds it (a folder without sub-folders loses its mark). 1, or 2 below the rows.
  int dealButtonDown() override;
  // A double touch is a second press.
  int dealDblClick() override { return 0; }
  // Keeps the tree and recounts it; starts again from "/disk/" after a pre-read that found no
  // folder or when a disk came or went.
  void init() override;
};
