// The project reader: at start-up the global part of the open project file (pfile) is read into the
// globals the rest of gui uses: the start area, the segment table, the network block, the port
// records, the task-bar and settings blocks, the font library, the IP map, the code, EMI and audio
// maps, and what the background objects and macros take from it.
//
// Every offset, count and record is checked against the file: a start area, segment table, global
// data directory or settings block that the file does not hold makes the file no project; any other
// table outside the file reads as absent, and a negative count as 0.
#pragma once

#include <cstdint>

// The global data directory (20 bytes, five file offsets).
struct VGlobDataDir {
  static constexpr int kSize = 20;
  int32_t network = 0;     // 16-byte network block
  int32_t ports = 0;       // port table: count, then record offsets
  int32_t background = 0;  // background-object directory
  int32_t taskbar = 0;     // 44-byte task-bar block
  int32_t settings = 0;    // 512-byte settings block

  void decode(const uint8_t* p);
};

// The map directory (24 bytes, six file offsets; word 1 is not read).
struct VMapDir {
  static constexpr int kSize = 24;
  int32_t words[6] = {};

  int32_t ipMap() const { return words[0]; }
  int32_t codeMap1() const { return words[2]; }
  int32_t emiMap() const { return words[3]; }
  int32_t audioMap() const { return words[4]; }
  int32_t codeMap2() const { return words[5]; }

  void decode(const uint8_t* p);
};

// The maps exist from these format versions on (the start area's format version above the value).
inline constexpr int32_t kFormatCodeMap1Above = 15;
inline constexpr int32_t kFormatEmiMapAbove = 17;
inline constexpr int32_t kFormatAudioMapAbove = 23;
inline constexpr int32_t kFormatCodeMap2Above = 25;

// The services that take part in the load. Each is filled by its own module (the macro table and
// the start macro are the user macros' own from the start); a null entry is skipped.
struct PrjLoadHooks {
  // Around the whole load: the log clearing that LW 9904 asks for, begun and closed.
  void (*clrLogInit)() = nullptr;
  void (*clrLogFinish)() = nullptr;
  // The macro table: one file offset per macro number (0 = no macro); count 0 when the project has
  // no table. Called once per load.
  void (*initMacroTable)(const int32_t* offsets, int count) = nullptr;
  // Queues the start macro of the settings block (bytes 26-27).
  void (*sendStartMacro)(int macroNo) = nullptr;
  // The operation log from the settings block: its file record (byte 312) and medium (byte 316).
  void (*initOperLog)(int recordOffset, int medium) = nullptr;
};
extern PrjLoadHooks prjLoadHooks;

// Reads the global part of pfile and starts what depends on it. 1 on success; 0 when there is no
// open file or it is no project (nothing has been changed then): the caller takes the path of a
// missing project.
int readGlobalData();
