// The part of a project file (HMI0.hmi, the setup project) that the launcher reads: the start area,
// the network segment and the device-port table, reached through the chain start area -> segment
// table -> global sub-table. Every offset and count is checked against the file before it is used;
// a chain that leaves the file is no project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/com_port_record.h"
#include "shared/upload_password.h"

namespace servo {

struct ProjectStart {
  int32_t format_version = 0;  // start area byte 8
  uint32_t checksum = 0;       // byte 16: the start-area checksum, the project's stamp
};

struct ProjectNetwork {
  // Each a 32-bit value with the first octet in the highest byte.
  uint32_t ip = 0;
  uint32_t gateway = 0;
  uint32_t mask = 0;
  uint16_t datahub_port = 0;
};

struct ProjectChain {
  ProjectStart start;
  ProjectNetwork network;
  uint32_t port_table = 0;  // file offset of the port table
};

// Start area, segment table, global sub-table and network segment of the open file; nullopt when
// any of them does not lie wholly inside the file or a link of the chain is 0 ("none").
std::optional<ProjectChain> read_project_chain(int fd);
// The device-port records of the table, in table order (16-bit count at the table's start, one
// 32-bit record offset per record from its byte 4); nullopt when the table or a record leaves the
// file or a record's offset is 0.
std::optional<std::vector<std::array<uint8_t, ComPortRecord::kSize>>> read_port_records(
    int fd, const ProjectChain& chain);

// The scrambled upload-password block of the project's settings block (its bytes 32-95), reached
// through start area, segment table and global sub-table; nullopt when the chain leaves the file.
std::optional<std::array<uint8_t, kUploadBlockSize>> read_upload_block(int fd);

}  // namespace servo
