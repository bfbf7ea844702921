/*
 * Creates the System V segment and semaphore that the programs share, and fills the port table in
 * the segment. create_shared_memory and create_semaphore leave their handles in ServoState and
 * must both have run before publish_ports or init_shared_info_area, which test st.seg and lock
 * st.semid. init_shared_info_area gathers project, SRAM and EEPROM data first, then takes the
 * semaphore, lays down the records, switches the line drivers and ends with finish_block;
 * publish_ports does the same with records handed to it. The bit and word accessors go straight to
 * the segment without the lock, and do nothing or give 0 while there is none.
 */
#include "servo/share_mem.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/board.h"
#include "servo/board_io.h"
#include "servo/project_file.h"
#include "servo/serial.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/sram_map.h"

namespace servo {
namespace {

// SramMap 512-651: the stamp at 526, the COM swap word at 550, the port settings of COM0 and COM1.
constexpr uint32_t kSramInfoStart = 512;
constexpr size_t kSramInfoSize = 140;
// The last field take_sram_settings reads starts at byte 22 of a port's block and is four bytes
// long, so 26 bytes of COM1's block must lie inside the buffer.
static_assert(SramMap::kPortSettings + SramMap::kPortSettingsStride + 26 <= kSramInfoStart + kSramInfoSize);

// Both ends of the range are refused: 31 and 36 pass, 32 and 35 do not. A false result leaves the
// project's own line settings in force.
bool sram_settings_allowed(uint16_t hardware_id) {
  return hardware_id != 0xFFFF && !(hardware_id >= 32 && hardware_id <= 35) && hardware_id != 230 &&
         hardware_id != 231;
}

// The operator's line settings of COM0 or COM1, kept in SRAM as 16-bit words.
void take_sram_settings(ComPortRecord& r, const uint8_t* sram_info) {
  // The buffer begins at SRAM address 512, so that start is taken off the absolute address.
  // deviceNo must be 0 or 1, which the caller checks: a higher number would point beyond the two
  // blocks the buffer is sized for.
  const uint8_t* w =
      sram_info + (SramMap::kPortSettings - kSramInfoStart) + SramMap::kPortSettingsStride * r.deviceNo;
  // Values that fit a byte are taken from the low byte of their little-endian word, and the high
  // byte is ignored. Fields not assigned here keep what the project gave them.
  r.workingMode = w[0];
  r.baud = byteio::get_u32le(w + 2);
  r.dataBits = w[6];
  r.parity = w[8];
  r.stopBits = w[10];
  r.station = byteio::get_i16le(w + 12);
  r.setting12 = byteio::get_u32le(w + 14);
  r.setting16 = byteio::get_u32le(w + 18);
  r.setting20 = byteio::get_u32le(w + 22);
}

// Lays a record into the next slot, or names it on the console when there is no room left.
void place_record(ShareMemSeg& seg, size_t* published, size_t index, const ComPortRecord& r) {
  // A full table is no error to the caller. Whoever needs to know whether the record got a slot
  // compares *published before and after the call.
  if (*published < ShareMemSeg::kMaxPorts) {
    seg.setPortRecord((*published)++, r);
    return;
  }
  console("#Servo: port record %zu (device %d) cut, room for %zu records\n", index, r.deviceNo,
          ShareMemSeg::kMaxPorts);
}

// Port and count, with the slots behind the published records cleared.
void finish_block(ShareMemSeg& seg, uint16_t port, size_t published) {
  // Call with the semaphore held, since slots, port and count are separate writes. Clearing
  // removes what a longer earlier table left behind: with 2 records published, slots 2 to 6 of the
  // seven are emptied.
  for (size_t i = published; i < ShareMemSeg::kMaxPorts; ++i) seg.setPortRecord(i, ComPortRecord{});
  seg.setDatahubPort(port);
  byteio::put_u16le(seg.bytes().data() + ShareMemSeg::kPortCountOffset, uint16_t(published));
}

// Modes above kLineRs485 and devices other than COM0 and COM1 leave the line drivers as they are.
void switch_lines(const ServoState& st, const ComPortRecord& r) {
  if (r.deviceNo <= 1 && r.workingMode <= kLineRs485) set_com_line_mode(st, r.deviceNo, r.workingMode);
}

}  // namespace

std::vector<ComPortRecord> default_ports() {
  return {ComPortRecord::launcherDefault(0), ComPortRecord::launcherDefault(1)};
}

int create_shared_memory(ServoState& st) {
  const int id = ShareMemSeg::createSegment(0600);
  if (id < 0) {
    console_error("shmget");
    return 0;
  }
  auto att = ShareMemAttach::attach(id);
  if (!att) {
    console_error("shmat");
    // A System V segment outlives its process, and st.shmid is not set yet, so this is the last
    // place that knows the id.
    ShareMemSeg::removeSegment(id);
    return 0;
  }
  st.shmid = id;
  // The attachment moves into ServoState before the segment is formatted, because st.seg works on
  // its bytes. It must stay there for as long as st.seg is used.
  st.shm_attach = std::move(att);
  st.seg = ShareMemSeg::format(st.shm_attach->bytes());
  console("shmid=%d\n", id);
  return 1;
}

int create_semaphore(ServoState& st) {
  // IPC_PRIVATE makes a new one-semaphore set that no key leads to, so another process needs the
  // id itself.
  const int id = ::semget(IPC_PRIVATE, 1, IPC_CREAT | IPC_EXCL | 0600);
  if (id < 0) {
    console_error("semget");
    return 0;
  }
  // SETVAL, not a V: a V carries SEM_UNDO and would be taken back when the launcher exits.
  if (::semctl(id, 0, SETVAL, 1) != 0) {
    // The set would remain after the process ends, so it is removed on failure and st.semid keeps
    // its old value.
    console_error("semop");
    ::semctl(id, 0, IPC_RMID);
    return 0;
  }
  st.semid = id;
  console("semid=%d\n", id);
  return 1;
}

void SetLB(ServoState& st, int n) {
  if (st.seg) st.seg->setLb(n, true);
}
void ClrLB(ServoState& st, int n) {
  if (st.seg) st.seg->setLb(n, false);
}
// A clear bit and a missing segment both read as 0.
int ReadLB(const ServoState& st, int n) { return (st.seg && st.seg->lb(n)) ? 1 : 0; }
void SetLW(ServoState& st, int n, uint16_t value) {
  if (st.seg) st.seg->setLw(n, value);
}
uint32_t Read2LW(const ServoState& st, int n) { return st.seg ? st.seg->read2Lw(n) : 0; }

int publish_ports(ServoState& st, uint16_t datahub_port, std::span<const ComPortRecord> records) {
  if (!st.seg) return -1;
  ShareMemLock lock{ShareMemSem(st.semid)};
  if (!lock.held()) {
    console_error("semop");
    return -1;
  }
  size_t published = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const ComPortRecord& r = records[i];
    // Skipping leaves no gap, as the slot number advances apart from i: if record 1 of three is
    // the PC link, record 2 goes to slot 1.
    if (r.workingMode == ComPortRecord::kModePcLink) continue;
    place_record(*st.seg, &published, i, r);
    // Runs even for a record that found no free slot.
    switch_lines(st, r);
  }
  finish_block(*st.seg, datahub_port, published);
  return int(published);
}

int init_shared_info_area(ServoState& st, int mode) {
  if (!st.seg) return 0;
  const int fd = mode == 1 ? open_setup_project(st.model) : OpenHmiFile();
  // A failed open, a broken chain and unreadable records all end as an empty raw, so one test
  // below covers them and the descriptor is closed in every case.
  auto chain = fd >= 0 ? read_project_chain(fd) : std::nullopt;
  auto raw = chain ? read_port_records(fd, *chain) : std::nullopt;
  if (fd >= 0) ::close(fd);

  if (!raw) {
    console("dat file not find!use default instead\n");
    ShareMemLock lock{ShareMemSem(st.semid)};
    if (!lock.held()) {
      console_error("semop");
      return 0;
    }
    // The defaults go out without a look at SRAM and without switching a line driver.
    const auto defaults = default_ports();
    size_t published = 0;
    for (size_t i = 0; i < defaults.size(); ++i) place_record(*st.seg, &published, i, defaults[i]);
    finish_block(*st.seg, kDefaultDatahubPort, published);
    return 1;
  }

  uint8_t sram_info[kSramInfoSize] = {};
  const bool sram_ok = read_sram(sram_info, kSramInfoStart, sizeof sram_info) == 1;
  const uint32_t sram_stamp = byteio::get_u32le(sram_info + (SramMap::kProjectStamp - kSramInfoStart));
  const uint16_t com_swap = byteio::get_u16le(sram_info + (SramMap::kComSwapWord - kSramInfoStart));
  const uint16_t hardware_id = byteio::get_u16le(st.eeprom_shadow.data() + SramMap::kHardwareId);
  // SRAM settings count only for the project they were saved with, so the stamp must equal the
  // project's checksum; mode 1 waives that comparison. chain is certainly set here, because raw
  // could not exist without it.
  const bool sram_usable =
      sram_ok && sram_settings_allowed(hardware_id) && (mode == 1 || sram_stamp == chain->start.checksum);

  // Taken after the file and SRAM reads, so other programs do not wait on the semaphore for those.
  ShareMemLock lock{ShareMemSem(st.semid)};
  if (!lock.held()) {
    console_error("semop");
    return 0;
  }
  std::vector<ComPortRecord> recs;
  recs.reserve(raw->size());
  std::vector<ComPortRecord> published_recs;
  size_t published = 0;
  int serial_ports = 0;
  for (size_t i = 0; i < raw->size(); ++i) {
    ComPortRecord r = *ComPortRecord::decode((*raw)[i]);
    // recs keeps every record as the project has it, PC link included and before SRAM changes;
    // published_recs holds what really went into the slots.
    recs.push_back(r);
    if (r.isSerial()) ++serial_ports;
    if (r.workingMode == ComPortRecord::kModePcLink) {
      // The PC link's own port is not datahub's; byte 9 = 0 puts the PC link on a serial line.
      if (r.slaveFlag == 0) {
        st.loop_usleep_time = kLoopBusyUsec;
        st.IsSerialCom = 1;
      }
      continue;
    }
    // The device test also keeps take_sram_settings inside its buffer. A fixed-line port keeps the
    // project's settings.
    if (sram_usable && r.workingMode != ComPortRecord::kModeFixedLine && r.deviceNo <= 1) {
      console("#Servo: load comminfo from sram!\n");
      take_sram_settings(r, sram_info);
    }
    const size_t before = published;
    place_record(*st.seg, &published, i, r);
    if (published > before) published_recs.push_back(r);
    switch_lines(st, r);
    if (r.deviceNo == 2 && r.hasDriver() && r.workingMode == kLineRs232 && st.pc_com_fd >= 0) {
      // A PLC on the PC-link serial port: the port is the driver's until the next start.
      board::close_device(st.pc_com_fd);
      st.pc_com_fd = -1;
    }
    console("working_mode:%d, baud:%d\n", r.workingMode, int(r.baud));
  }
  // The swap needs both records, so it follows the loop.
  if (com_swap == 1 && published_recs.size() >= 2) {
    if (published_recs[1].workingMode <= kLineRs485) set_com_line_mode(st, 0, published_recs[1].workingMode);
    if (published_recs[0].workingMode <= kLineRs485) set_com_line_mode(st, 1, published_recs[0].workingMode);
  }
  // Serial PC link records count too, so the fourth serial record of the project triggers this.
  // The modes passed on are the project's, not those from SRAM.
  if (serial_ports > 3) {
    for (const ComPortRecord& r : recs) XR_SetupCommMode(r.deviceNo, r.workingMode);
  }
  // A project that names no port gets the one a panel without a project has.
  const uint16_t port = chain->network.datahub_port != 0 ? chain->network.datahub_port : kDefaultDatahubPort;
  finish_block(*st.seg, port, published);
  console("#Servo: release semop\n");
  return 1;
}

}  // namespace servo
