// The file browser's right-hand lists: the package and recipe files of the folder that the folder
// part has chosen (the chosen name published in LW 9332), and the projects inside the package
// whose name LW 9332 holds (the chosen project's index published in LW 9365). They only show and
// choose; the copy jobs, the package commands and macros act on the words.
#pragma once

#include <cstdint>

#include "gui/display/VCmpFolderList.h"
#include "gui/display/VCmpListBox.h"
#include "gui/services/VUsbMem.h"

class VCmpFileList : public VCmpListBox {
 public:
  // Beside the folder part, in the upper half of the browser's right-hand side.
  VCmpFileList(int recordOffset, VCmpFolderList* folders);
  ~VCmpFileList() override;

  // A touch on another file chooses it and publishes its name: 1; else 2.
  int dealButtonDown() override;
  // A double touch does nothing more: 1.
  int dealDblClick() override { return 1; }
  // Follows the folder part's path, waiting while its pre-read runs. 1.
  int isRefreshCmp() override;
  // The files of the folder whose names contain an ending of LW 9364's filter; the first chosen
  // and published.
  void init() override;

  // The endings listed for a value of LW 9364, ended by an empty one.
  static const char** filterOf(int value);
  // The chosen file's name into LW 9332; empty when none is chosen or it does not fit the words.
  void outputCurFile();

  VUsbMem* dir;  // the folder part's, not owned
  char loaded[VUsbMem::kMaxPath + 1] = {};
};

class VCmpPkgHmiList : public VCmpListBox {
 public:
  // Below the file list, as large.
  VCmpPkgHmiList(int recordOffset, const VCmpFileList* files);
  ~VCmpPkgHmiList() override;

  // A touch on another project chooses it and publishes its index: 1; else 2.
  int dealButtonDown() override;
  // Follows the name in LW 9332, whoever wrote it. 1.
  int isRefreshCmp() override;
  // The package's projects, the first chosen and published.
  void init() override;

  // One row "HMI<n>:<description>" per project of the package, "Unvalid HMI" for one whose
  // description cannot be read; none for a name that is no bare package name in the file list's
  // folder, or a package that does not open. The rows made.
  int newHmiList();
  // The chosen row into LW 9365.
  void outputCurHmi();

  const VCmpFileList* files;
  char pkgName[VUsbMem::kMaxPath + 1] = {};
};
