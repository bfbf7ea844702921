// Opening the project file where the panel keeps it: the medium is a battery-SRAM word, and a disk
// inserted while gui starts is mounted by the disk watcher.
#pragma once

#include <cstdio>
#include <string>

// The normal project file "HMI0.hmi" for reading: in the folder of the medium in LW 10255 (1 SD
// card, 2 USB disk 1, 3 USB disk 2, anything else the working directory), six tries 100 ms apart
// with a poll of the disk watcher after each failed one (a disk inserted meanwhile gets mounted),
// then in the working directory. The open stream, or null; the name it was opened by goes to *name
// when given.
std::FILE* OpenHmiFile(std::string* name = nullptr);

inline constexpr int kOpenHmiTries = 6;
inline constexpr int kOpenHmiRetryMs = 100;
