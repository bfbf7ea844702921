/*
 * Prepares a printer for one job: the port index picks a device from the table, the device is
 * opened, a serial line gets its speed and character format, and the plug-in is loaded for its
 * driver block. loadPrintMode runs these steps in that order and undoes the earlier ones when a
 * later one fails. After a 1 the context holds an open descriptor and a loaded library, which
 * releasePrintMode has to give back.
 */
#include "gui/services/VPrintPort.h"

#include <dlfcn.h>
#include <fcntl.h>

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VStartArea.h"
#include "gui/regcomm/VSerialLine.h"
#include "platform/board.h"
#include "shared/byteio.h"

const std::array<PrintPort, 5> PrintPortTable = {{
    {"/dev/lp0", nullptr},
    {"/dev/ttyS1", SetPrintPrmCom},
    {"/dev/ttyS2", SetPrintPrmCom},
    {"/dev/usblp0", nullptr},
    {"/dev/ttyS0", SetPrintPrmCom},
}};

namespace {

constexpr char kParityLetters[] = "NOE";
constexpr uint8_t kMaxParity = 2;

using GetPrinterInfo = PrinterDriverInfo* (*)();

// Setting fd to -1 makes a second call do nothing.
void closePort(TmpPrintInfo* info) {
  if (info->fd >= 0) board::close_device(info->fd);
  info->fd = -1;
}

}  // namespace

VPrintPortPrm VPrintPortPrm::decode(const uint8_t* p) {
  VPrintPortPrm s;
  s.baud = byteio::get_u32le(p);
  s.dataBits = p[4];
  s.parity = p[5];
  s.stopBits = p[6];
  s.spare = p[7];
  return s;
}

void VPrintPortPrm::encode(uint8_t* out) const {
  byteio::put_u32le(out, baud);
  out[4] = dataBits;
  out[5] = parity;
  out[6] = stopBits;
  out[7] = spare;
}

const void* printPortSettings() {
  static_assert(VPrintPortPrm::kSettingsAt + VPrintPortPrm::kSize <= AppendGlobInfo::kSize);
  if (glob_start_area.formatVersion() < VPrintPortPrm::kFromVersion) return nullptr;
  return glob_append_info.data() + VPrintPortPrm::kSettingsAt;
}

int SetPrintPrmCom(int fd, const void* settings) {
  if (settings == nullptr) return 1;
  const VPrintPortPrm s = VPrintPortPrm::decode(static_cast<const uint8_t*>(settings));
  // An unknown parity has no letter; it must not read past "NOE".
  if (s.parity > kMaxParity) return 0;
  // A rate outside the table keeps the line's speed; a speed that could not be applied fails the
  // job rather than printing at a wrong rate.
  if (set_speed(fd, s.baud) < 0) return 0;
  // The parity number indexes the letters, so 2 picks E.
  return set_Parity(fd, s.dataBits, s.stopBits, kParityLetters[s.parity]) == 1 ? 1 : 0;
}

int loadPrintMode(TmpPrintInfo* info, int port) { return loadPrintMode(info, port, printPortSettings()); }

int loadPrintMode(TmpPrintInfo* info, int port, const void* settings) {
  if (info == nullptr) return 0;
  *info = TmpPrintInfo{};
  // Tested unsigned: a negative index must not read before the table.
  if (static_cast<unsigned>(port) >= PrintPortTable.size()) return 0;
  const PrintPort& p = PrintPortTable[static_cast<size_t>(port)];
  info->fd = board::open_device(p.device, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (info->fd < 0) {
    info->fd = -1;
    return 0;
  }
  if (p.setup != nullptr && p.setup(info->fd, settings) == 0) {
    closePort(info);
    return 0;
  }
  // RTLD_NOW resolves the plug-in's functions here, so an unresolved one fails the load instead of
  // a call in the middle of a print.
  info->handle = ::dlopen(kPrinterPlugin, RTLD_NOW);
  if (info->handle == nullptr) {
    closePort(info);
    return 0;
  }
  auto entry = reinterpret_cast<GetPrinterInfo>(::dlsym(info->handle, kPrinterEntry));
  // From here on the library is loaded as well, so closePort alone would leave it behind.
  if (entry == nullptr) {
    releasePrintMode(info);
    return 0;
  }
  info->pDrvInfo = entry();
  return 1;
}

void releasePrintMode(TmpPrintInfo* info) {
  if (info == nullptr) return;
  closePort(info);
  // pDrvInfo points to a block the plug-in owns, so the reset that follows drops it together with
  // the handle.
  if (info->handle != nullptr) ::dlclose(info->handle);
  *info = TmpPrintInfo{};
}
