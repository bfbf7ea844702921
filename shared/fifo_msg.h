// Messages between gui and the launcher over the two named pipes of the working directory: the
// PC-link frame (PcLinkFrame), one message per write. gui sends on "fifo.2" and reads the answers
// on "fifo.1". The only request is the package load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/pclink_frame.h"

struct FifoMsg {
  static constexpr const char* kToLauncher = "fifo.2";  // FifoRdName of the launcher
  static constexpr const char* kToGui = "fifo.1";       // FifoWrName of the launcher
  static constexpr size_t kReadSize = 4096;
  static constexpr size_t kBufSize = PcLinkFrame::kBufSize;
  static constexpr uint8_t kCmdLoadPkg = 0x66;
  // Models whose launcher runs the FIFOs; on all others they do not exist.
  static constexpr bool usedByModel(int model) { return model >= 90 && model <= 229; }
};

// CMD_LOAD_PKG data: project index (16-bit, high byte first), then three texts, each a byte
// L = length + 1 followed by the text and its NUL: the disk's device name, the path tail behind
// the disk root, and the disk root. The launcher opens root followed by tail.
struct LoadPkgRequest {
  static constexpr size_t kMaxText = 254;  // L must fit a byte

  int16_t project = 0;
  std::string device;
  std::string tail;
  std::string root;

  // The whole frame (total length = the three L + 11); nullopt when a text is longer than
  // kMaxText or holds a NUL.
  std::optional<std::vector<uint8_t>> encode() const;
  // From a decoded frame; nullopt unless the command is CMD_LOAD_PKG and each length byte lies
  // inside the data, each text ends in its NUL and the three texts end where the data ends.
  static std::optional<LoadPkgRequest> decode(const PcLinkFrame& frame);

  bool operator==(const LoadPkgRequest&) const = default;
};
