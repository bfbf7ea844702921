// The IP map: the communication servers this panel knows (its own datahub and those of the other
// panels it works with), loaded from the project's IP segment. Per server and per channel it holds
// the connection, its reconnect countdown and its keep-alive time; per server the counters of
// failed connects and communication errors that the system messages 4 and 5 are judged from.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gui/base/VMutex.h"

// One row of the project's IP segment, 8 bytes little-endian.
struct IpMapFileRow {
  static constexpr size_t kSize = 8;
  uint8_t serverId = 0;  // 0: the panel id that VRegAddr byte 0 names
  uint8_t reserved = 0;  // 1: not read
  uint16_t port = 0;     // 2-3: TCP port of that panel's communication server
  uint32_t ipv4 = 0;     // 4-7: the most significant byte is the first dotted number

  static IpMapFileRow decode(const uint8_t* p);  // kSize bytes at p
  void encode(uint8_t* out) const;
};

// A row in memory: the file part, then the state per channel and the row's counters. Channel state
// belongs to the channel's own thread; the descriptors are atomic because other threads look a
// descriptor up across all channels, and the counters are shared by every channel's thread.
struct IpMapRow {
  static constexpr int kChannels = 8;

  uint8_t serverId = 0;
  uint8_t reserved = 0;
  uint16_t port = 0;
  uint32_t ipv4 = 0;

  std::atomic<int32_t> countdown[kChannels]{};   // reconnect countdown
  std::atomic<uint32_t> connTime[kChannels]{};   // tick of the last connect or keep-alive
  std::atomic<int32_t> descriptor[kChannels]{};  // -1: not connected
  VMutex mutex[kChannels];                       // taken by the block reader around getDescriptor

  std::atomic<int32_t> failedConnects{0};  // 0 after a successful connect
  std::atomic<int32_t> commErrors{0};
  std::atomic<uint32_t> firstErrTick{0};  // tick of the first error since the last clear; 0 none
};

class VIpMapTable : public IpMapRow {
 public:
  // Ticks after which a connected channel is probed: server id + kKeepAliveTicks.
  static constexpr uint32_t kKeepAliveTicks = 4800;
  // Connect attempts without a connection: the first at once, then every kRetryEvery-th request.
  static constexpr int32_t kRetryEvery = 10;
  // Failed attempts above which message 4 is raised.
  static constexpr int32_t kMaxFailedConnects = 40;

  static bool validChannel(int ch) { return ch >= 0 && ch < kChannels; }

  // ---- one row ----
  // Every channel not connected, countdown 0, time now; the three counters 0.
  void initial();
  void initConnects(int channel);
  void incCommErrors();
  // Error count and first-error tick back to 0.
  void clrCommErrors();
  // 1 when more than 40 errors were counted, or more than 10 and the first came over 100 ticks ago.
  int isSocketCommErrOverflow() const;
  // 1 (and the channel's time set to now) when the keep-alive time of the channel has come.
  int checkConnect(int channel);
  // On a connected socket channel whose keep-alive time has come: sends the probe, 1. Else 0.
  int pollConnect(int channel);
  // Channel of the row that holds the descriptor, or -1.
  int channelOf(int descriptor) const;
  // The address the keep-alive probe is sent for: LW 0 of the row's server.
  void probeAddress(uint8_t* out16) const;

  // ---- the whole table ----
  // Makes the table from the bytes of the project's IP segment (int32 count, then the rows); 1 on
  // success. A count that is negative or needs more bytes than given leaves the table empty, 0.
  // Connections of a previous table are closed.
  static int loadTable(std::span<const uint8_t> segment);
  // Closes every connection and empties the table.
  static void freeTable();
  static void updateLocalIpAddr();
  static VIpMapTable* FindObj(int id);
  // The row that holds the descriptor in one of its channels (channel in *channel when given), or
  // null. The row of the request being served on this thread is asked first, so that the panel
  // links' pseudo-descriptors, which every row's channel shares, land on the right row.
  static VIpMapTable* findDescriptor(int descriptor, int* channel = nullptr);
  // Forgets a dropped connection: the channel holding the descriptor is not connected (countdown
  // 0, time now) and its row counts one communication error. 1 when a row held it.
  static int dropDescriptor(int descriptor);
  // Probes the connected channels whose keep-alive time has come.
  static void DetectConnect(int channel);
  // What a channel's queue thread may sleep before DetectConnect has work: the time to the first
  // keep-alive due on a connected row; negative when no row of the channel is connected.
  static std::chrono::milliseconds KeepAliveWait(int channel);
  // Messages 4 and 5 from the rows: raised while a row's cause holds, cleared when none has.
  static void examSocketInfo();

  // Names the row of the request this thread serves (for findDescriptor); restores on exit.
  class CurrentRow {
   public:
    explicit CurrentRow(VIpMapTable* row);
    ~CurrentRow();
    CurrentRow(const CurrentRow&) = delete;
    CurrentRow& operator=(const CurrentRow&) = delete;

   private:
    VIpMapTable* prev_;
  };
};

// The table: map_tab_len rows at pIpMapTab (null when the project has none).
extern VIpMapTable* pIpMapTab;
extern int map_tab_len;
