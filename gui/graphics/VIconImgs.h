// The built-in icons of the file lists: memory images of 32 x 32, 16-bit raw picture records
// (2,060 bytes each) whose picture id is the icon number.
#pragma once

#include <cstdint>

#include "gui/graphics/VPicSource.h"

inline constexpr int kIconCount = 11;
inline constexpr uint32_t kIconRecordSize = 2060;  // 12-byte head + 32 x 32 x 2

extern const VPicImage IconFolderBuf;
extern const VPicImage IconDirOutBuf;
extern const VPicImage IconDirFoldBuf;
extern const VPicImage IconDirUnFoldBuf;
extern const VPicImage IconFolderOpenBuf;
extern const VPicImage IconPkgFileBuf;
extern const VPicImage IconRcpFileBuf;
extern const VPicImage IconHmiInfBuf;

// By icon number: 0 and 1 none; 2 folder, 3 folder up, 4 folded branch, 5 unfolded branch, 6 open
// folder, 7 folder again, 8 package file, 9 recipe file, 10 project information.
extern const VPicImage* const IconImgs[kIconCount];
