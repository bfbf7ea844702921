/*
 * Packs the panel's program and project files into one package on a disk, counts and describes the
 * projects of a package, and asks the launcher over two FIFOs to load one. StorePrj gathers the
 * files of the working directory into the global FileHead list; StorePrj_BK then plans the offsets
 * from the recorded sizes and writes the parts in sequence. The output is a temporary file that
 * takes the target name only when complete. The list and the copy buffer pointer are shared
 * without a lock, so one store may run at a time.
 */
#include "gui/services/VPrjCpy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "gui/base/VCommon.h"
#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VMemCtrl.h"
#include "gui/registers/VInComObj.h"
#include "gui/services/VUsbDev.h"
#include "gui/services/VUsbMem.h"
#include "platform/storage.h"
#include "shared/fifo_msg.h"
#include "shared/plc_driver.h"

VListHead FileHead;
VAutoSweep FileSweep;

namespace {

// The program files ahead of the projects, by record kind 1-3, with the EEPROM shadow bytes of
// their installed versions.
constexpr const char* kProgramFiles[3] = {"gui", "datahub", "servo"};
constexpr int kProgramVersionAt[3] = {4, 6, 8};
constexpr int kSramHeadBytes = 24;

// The buffer FileCpy copies through while a store runs (null outside a store).
uint8_t* g_piece = nullptr;

ssize_t readSome(int fd, void* data, size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, data, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

std::optional<uint64_t> sizeOf(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return uint64_t(st.st_size);
}

// The disk root of a panel path: the first of the three that occurs in it, or null.
const char* diskRootIn(const char* path) {
  for (const char* root : DirName_UsbLocals)
    if (std::strstr(path, root) != nullptr) return root;
  return nullptr;
}

bool hasFreeSpace(const char* path, uint64_t total) {
  const char* root = diskRootIn(path);
  board::FsFigures f;
  // Without a known root or usable figures the answer is true, and a full disk then shows up as a
  // write error.
  if (root == nullptr || board::statfs(root, &f) != 0 || f.bsize == 0) return true;
  // Rounds up to whole blocks: 4097 bytes in blocks of 4096 need (4097 + 4095) / 4096 = 2 free
  // blocks.
  return f.free >= (total + f.bsize - 1) / f.bsize;
}

// The name of the record, for the file's own path in the working directory.
const char* nameOf(const VFileNameDesc* d) { return d->name; }

}  // namespace

// ---- files written on a disk ----

bool VPendingDiskFile::accepts(const char* path, std::string* file, std::string* folder) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash[1] == '\0' || checkDiskPath(path) == 0) return false;
  std::string boardDir;
  if (checkDiskPath(std::string_view(path, size_t(slash - path)), &boardDir) == 0) return false;
  if (file != nullptr) *file = boardDir + "/" + (slash + 1);
  if (folder != nullptr) *folder = boardDir;
  return true;
}

VPendingDiskFile::VPendingDiskFile(const char* path) {
  std::string folder;
  if (!accepts(path, &target_, &folder)) return;
  // The temporary file lies in the target's folder because rename works only within one file
  // system. mkstemp puts the final name into temp_ itself.
  temp_ = folder + "/.~store.XXXXXX";
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    temp_.clear();
    return;
  }
  ::fchmod(fd_, 0600);
}

int VPendingDiskFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  // The close comes before the rename, so an error it reports still finds the old target in place;
  // a failure at either step removes only the temporary file.
  if (fd < 0 || SyncClose(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return -2;
  }
  temp_.clear();
  return 0;
}

void VPendingDiskFile::abandon() {
  if (fd_ >= 0) SyncClose(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

VCopyPiece::VCopyPiece() : p_(static_cast<uint8_t*>(VMallocSysHeap(kPkgCopyPiece))) {}
VCopyPiece::~VCopyPiece() { VFreeSysHeap(p_, kPkgCopyPiece); }

// ---- gathering ----

int GetNo(const char* name) {
  // Takes the first run of digits: "a12b3" gives 12, a name without digits gives 0, and a value
  // above INT_MAX gives INT_MAX.
  const char* p = name;
  while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > INT_MAX) return INT_MAX;
  }
  return int(n);
}

// Appends a record to FileHead, or returns -1 when the name does not fit, is no writable regular
// file or no record can be allocated. The size noted here is the one all offsets are later planned
// with.
int TryAddOneFile(const char* name, int number) {
  if (std::strlen(name) >= size_t(VFileNameDesc::kNameSize)) return -1;
  const auto size = sizeOf(name);
  if (!size || ::access(name, W_OK) != 0) return -1;
  auto* d = new (FileSweep) VFileNameDesc;
  if (d == nullptr) return -1;
  d->link.init();
  d->number = number;
  d->size = *size;
  std::snprintf(d->name, sizeof d->name, "%s", name);
  FileHead.addBack(&d->link);
  return 0;
}

int TryAddFewFiles(const char* prefix) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return -1;
  // Macro and font numbers are 16-bit in their rows.
  const bool narrow =
      std::strcmp(prefix, pkg::kMacroPrefix) == 0 || std::strcmp(prefix, pkg::kFontPrefix) == 0;
  int added = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strlen(e->d_name) >= size_t(VFileNameDesc::kNameSize)) continue;
    const int n = pkg::pkgFileNumber(e->d_name, prefix);
    // Numbers that the uint16_t casts in StorePrj_BK would cut are left out: 65535 is kept, 65536
    // is skipped.
    if (n < 0 || (narrow && n > 0xFFFF)) continue;
    if (TryAddOneFile(e->d_name, n) != 0) {
      added = -1;
      break;
    }
    ++added;
  }
  ::closedir(dir);
  return added;
}

// Finds the n-th record, counted from 0, whose name starts with the prefix. The && lowers n only
// on a match: with n = 1 the first match makes it 0 and the second is returned.
VFileNameDesc* GetObjFileDesc(const char* prefix, int n) {
  const size_t len = std::strlen(prefix);
  for (VListHead* node = FileHead.next; node != &FileHead; node = node->next) {
    VFileNameDesc* d = VFileNameDesc::of(node);
    if (std::strncmp(d->name, prefix, len) == 0 && n-- == 0) return d;
  }
  return nullptr;
}

// The project, printer and uncompile files are required; drivers, macros and fonts may number
// zero, and the freetype file is needed only once there is a font. The counts are entered last, so
// after a -1 the table still holds its defaults.
int Search_File(PARAMETER_SEG* table) {
  FileHead.init();
  *table = PARAMETER_SEG{};
  if (TryAddOneFile(pkg::kHmiFile, 0) != 0) return -1;
  const int drivers = TryAddFewFiles(pkg::kDriverPrefix);
  if (drivers < 0 || TryAddFewFiles(pkg::kSimDriverPrefix) < 0) return -1;
  const int macros = TryAddFewFiles(pkg::kMacroPrefix);
  if (macros < 0) return -1;
  if (TryAddOneFile(pkg::kPrinterFile, 0) != 0 || TryAddOneFile(pkg::kUncompileFile, 0) != 0) return -1;
  const int fonts = TryAddFewFiles(pkg::kFontPrefix);
  if (fonts < 0 || (fonts > 0 && TryAddOneFile(pkg::kFreetypeFile, 0) != 0)) return -1;
  table->driverCount = uint32_t(drivers);
  table->macroCount = uint32_t(macros);
  table->fontCount = uint32_t(fonts);
  return 0;
}

uint32_t GetPlcDrvInf(const char* name) {
  char path[VFileNameDesc::kNameSize + 2];
  std::snprintf(path, sizeof path, "./%s", name);
  void* lib = ::dlopen(path, RTLD_NOW);
  if (lib == nullptr) {
    std::printf("so not find\n");
    return 0;
  }
  uint32_t info = 0;
  auto entry = reinterpret_cast<zq_plc_driver_info_fn>(::dlsym(lib, kZqPlcDriverInfo));
  if (entry == nullptr)
    std::printf("didn't find %s\n", kZqPlcDriverInfo);
  else
    entry(&info);
  ::dlclose(lib);
  return info;
}

// ---- copying ----

int FileCpy(int from, int to, int len) {
  if (len <= 0) return 0;
  VCopyPiece own;
  uint8_t* buf = g_piece != nullptr ? g_piece : own.get();
  if (buf == nullptr) return -2;
  // Moves one piece at most: a len above kPkgCopyPiece is cut and still gives 0, so longer copies
  // have to be split as CpyFile2Pkg does.
  const size_t n = size_t(len < kPkgCopyPiece ? len : kPkgCopyPiece);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = readSome(from, buf + got, n - got);
    // An early end of the source is an error, because the package's offsets were planned with the
    // full size.
    if (r <= 0) return -4;
    got += size_t(r);
  }
  return WriteAll(to, buf, n) ? 0 : -2;
}

int CpyMem2Pkg(const void* buf, size_t len, int fd) { return WriteAll(fd, buf, len) ? 0 : -2; }

// Copies exactly size bytes rather than up to the end of the file, so a file that has grown since
// it was gathered does not shift the parts behind it.
int CpyFile2Pkg(const char* path, uint64_t size, int fd) {
  const int from = ::open(path, O_RDONLY | O_CLOEXEC);
  if (from < 0) return -1;
  int rc = 0;
  for (uint64_t left = size; left > 0 && rc == 0;) {
    const int piece = left < uint64_t(kPkgCopyPiece) ? int(left) : kPkgCopyPiece;
    rc = FileCpy(from, fd, piece);
    left -= uint64_t(piece);
  }
  ::close(from);
  return rc;
}

// ---- writing ----

int StorePrj_BK(const char* path, PARAMETER_SEG* table) {
  if (!VPendingDiskFile::accepts(path)) return -1;

  uint8_t sram[kSramHeadBytes] = {};
  if (VInComObj::readSRAM(sram, 0, kSramHeadBytes) != kSramHeadBytes) std::memset(sram, 0, sizeof sram);

  // The program block and where everything lies.
  PkgProgramBlock programs;
  // run is the package position of the next part. It starts behind a header for one project and
  // three program records and moves on by each file's size: from 100, sizes 10 and 20 place the
  // three programs at 100, 110 and 130.
  uint64_t run = pkg::programBlockOffset(1) + pkg::programBlockSize(3);
  uint64_t total = kPkgSpareBytes;
  for (int i = 0; i < 3; ++i) {
    const auto size = sizeOf(kProgramFiles[i]);
    if (!size || *size > UINT32_MAX) return -1;
    const uint32_t version = uint32_t(sram[kProgramVersionAt[i]]) | uint32_t(sram[kProgramVersionAt[i] + 1])
                                                                        << 8;
    programs.records.push_back({uint32_t(i + 1), version, uint32_t(*size), uint32_t(run)});
    run += *size;
    total += *size;
  }
  const size_t descLength = std::strlen(path);
  const uint64_t head = run + descLength;
  const PkgProjectEntry entry{uint32_t(descLength), uint32_t(run), uint32_t(head)};

  PkgProjectFiles files;
  files.sramHead = {sram[0], sram[1]};
  const VFileNameDesc* hmi = GetObjFileDesc(pkg::kHmiFile, 0);
  const VFileNameDesc* lpt = GetObjFileDesc(pkg::kPrinterFile, 0);
  const VFileNameDesc* unc = GetObjFileDesc(pkg::kUncompileFile, 0);
  if (hmi == nullptr || lpt == nullptr || unc == nullptr) return -1;
  files.hmiSize = hmi->size;
  // order lists the project files in the sequence their bytes are written. It has to keep step
  // with the positions layoutPkgProject derives from files, as the copy loop follows it blindly.
  std::vector<const VFileNameDesc*> order{hmi};
  for (int k = 0; k < int(table->driverCount); ++k) {
    const VFileNameDesc* d = GetObjFileDesc(pkg::kDriverPrefix, k);
    if (d == nullptr) return -1;
    PkgProjectFiles::Driver fd;
    fd.number = uint32_t(d->number);
    fd.info = GetPlcDrvInf(d->name);
    fd.size = d->size;
    order.push_back(d);
    const std::string simName = pkg::pkgFileName(pkg::kSimDriverPrefix, d->number);
    // A partner with the driver's number is optional: without one simSize keeps its default and
    // nothing is added to order. The whole name is compared, since GetObjFileDesc matches only the
    // prefix.
    for (int s = 0; const VFileNameDesc* sim = GetObjFileDesc(pkg::kSimDriverPrefix, s); ++s) {
      if (simName == sim->name) {
        fd.simSize = sim->size;
        order.push_back(sim);
        break;
      }
    }
    files.drivers.push_back(fd);
  }
  for (int k = 0; k < int(table->macroCount); ++k) {
    const VFileNameDesc* d = GetObjFileDesc(pkg::kMacroPrefix, k);
    if (d == nullptr) return -1;
    files.macros.push_back({uint16_t(d->number), d->size});
    order.push_back(d);
  }
  files.lptSize = lpt->size;
  files.uncompileSize = unc->size;
  order.push_back(lpt);
  order.push_back(unc);
  for (int k = 0; k < int(table->fontCount); ++k) {
    const VFileNameDesc* d = GetObjFileDesc(pkg::kFontPrefix, k);
    if (d == nullptr) return -1;
    files.fonts.push_back({uint16_t(d->number), d->size});
    order.push_back(d);
  }
  if (table->fontCount > 0) {
    const VFileNameDesc* ft = GetObjFileDesc(pkg::kFreetypeFile, 0);
    if (ft == nullptr) return -1;
    files.freetypeSize = ft->size;
    if (ft->size != 0) order.push_back(ft);
  }
  for (size_t i = 0; i < order.size(); ++i) total += order[i]->size;
  const auto layout = layoutPkgProject(head, files);
  if (!layout) return -1;

  if (!hasFreeSpace(path, total)) return -1;

  VPendingDiskFile out(path);
  if (out.fd() < 0) return -1;
  VCopyPiece piece;
  if (piece.get() == nullptr) return -2;
  // Lends the buffer to FileCpy while the package is written and clears the pointer on every
  // return. Declared after piece, it is destroyed first, so g_piece does not outlive the memory.
  struct Using {
    explicit Using(uint8_t* p) { g_piece = p; }
    ~Using() { g_piece = nullptr; }
  } usingPiece(piece.get());

  const int fd = out.fd();
  const std::vector<uint8_t> header = encodePkgHeader(std::span(&entry, 1), &programs);
  // From here the parts follow one another without seeking, in the planned sequence; the first
  // nonzero rc skips the rest, and without commit the target name stays untouched.
  int rc = CpyMem2Pkg(header.data(), header.size(), fd);
  for (int i = 0; i < 3 && rc == 0; ++i)
    rc = CpyFile2Pkg(kProgramFiles[i], programs.records[size_t(i)].size, fd);
  if (rc == 0) rc = CpyMem2Pkg(path, descLength, fd);
  *table = layout->table;
  if (rc == 0) {
    std::vector<uint8_t> rows(size_t(layout->rowsEnd - head));
    PkgProjectHead::at(head).encodeBlock(rows.data());
    // p steps over the table and then over each row by that row's size, so the rows have to be
    // encoded in this sequence to fill the block up to rowsEnd.
    uint8_t* p = rows.data() + PkgProjectHead::kTableOffset;
    table->encode(p);
    p += PARAMETER_SEG::kSize;
    for (const PkgDriverRow& r : layout->drivers) r.encode(p), p += PkgDriverRow::kSize;
    for (const PkgMacroRow& r : layout->macros) r.encode(p), p += PkgMacroRow::kSize;
    for (const PkgFontRow& r : layout->fonts) r.encode(p), p += PkgFontRow::kSize;
    rc = CpyMem2Pkg(rows.data(), rows.size(), fd);
  }
  for (size_t i = 0; i < order.size() && rc == 0; ++i) rc = CpyFile2Pkg(nameOf(order[i]), order[i]->size, fd);
  if (rc != 0) return rc;
  return out.commit();
}

int StorePrj(const char* path) {
  PARAMETER_SEG table;
  int rc = Search_File(&table);
  if (rc != 0)
    std::printf("search file error\n");
  else
    rc = StorePrj_BK(path, &table);
  // Runs after a failure too. The list is emptied before its records are released, so FileHead
  // keeps no links into freed memory.
  FileHead.init();
  FileSweep.clear();
  return rc;
}

// ---- the package browser ----

int HmiAmount(const char* path) {
  std::string file;
  if (checkDiskPath(path, &file) == 0) return -1;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const int n = int(PkgReader::file(fd).projectCount());
  ::close(fd);
  return n;
}

int HmiDescpt(const char* path, int n, char* dst) {
  // Cleared first, so dst is an empty string after any failure. It needs room for kPkgDescMax
  // bytes and the NUL.
  dst[0] = '\0';
  std::string file;
  if (checkDiskPath(path, &file) == 0) return -1;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const PkgReader reader = PkgReader::file(fd);
  const auto entry = reader.entry(n);
  const auto text = entry ? reader.description(*entry, kPkgDescMax) : std::nullopt;
  ::close(fd);
  if (!text) return -3;
  std::memcpy(dst, text->data(), text->size());
  dst[text->size()] = '\0';
  return int(text->size());
}

// ---- the load request ----

namespace {

int openFifo(const char* name, int flags) {
  // A non-blocking open of a FIFO for writing fails at once while nobody reads it; the pause and
  // second attempt give the other side a moment.
  int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoadPrjPauseMs));
    fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC);
  }
  return fd;
}

int awaitAnswer(int rd) {
  std::vector<uint8_t> got;
  uint8_t buf[kLoadPrjReadSize];
  for (int i = 0; i < kLoadPrjTries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoadPrjPauseMs));
    const ssize_t r = readSome(rd, buf, sizeof buf);
    // No data yet and an end of file both count as waiting and use up one of the kLoadPrjTries.
    if (r <= 0) continue;
    got.insert(got.end(), buf, buf + r);
    const int judged = JudgeLoadPrjAnswer(got);
    if (judged == 1) continue;
    if (judged == 0) std::printf("check sum success\n");
    return judged;
  }
  return -1;
}

}  // namespace

int JudgeLoadPrjAnswer(std::span<const uint8_t> got) {
  const PcLinkFrame::Scan scan = PcLinkFrame::check(got);
  // Tested first, so that half an answer asks for more bytes instead of being refused; the length
  // is then checked before single bytes are read.
  if (scan.check == PcLinkFrame::Check::kIncomplete) return 1;
  if (scan.check != PcLinkFrame::Check::kComplete || scan.length != 7) return -1;
  if (got[PcLinkFrame::kCommandOffset] != FifoMsg::kCmdLoadPkg ||
      got[PcLinkFrame::kDataOffset] != PcLinkFrame::kStatusOk)
    return -1;
  return 0;
}

int LoadPrj(const char* path, unsigned n) {
  // The project number travels as int16_t, so 32767 is the highest accepted. Bad arguments give
  // -3; an unreachable launcher, a failed write or a missing answer gives -1.
  if (std::strstr(path, ".pkg") == nullptr || n > unsigned(INT16_MAX) || checkDiskPath(path) == 0) return -3;
  int disk = 0;
  for (size_t i = 0; i < DirName_UsbLocals.size(); ++i) {
    if (std::strstr(path, DirName_UsbLocals[i]) != nullptr) {
      disk = int(i);
      break;
    }
  }
  LoadPkgRequest request;
  request.project = int16_t(n);
  request.device = DevName_Usbs[disk];
  request.root = DirName_UsbLocals[size_t(disk)];
  request.tail = path + request.root.size();
  const auto frame = request.encode();
  if (!frame) return -3;
  // Only these models' launchers keep the FIFOs.
  if (!FifoMsg::usedByModel(panelModel())) return -1;

  const int rd = openFifo(FifoMsg::kToGui, O_RDONLY);
  if (rd < 0) return -1;
  const int wr = openFifo(FifoMsg::kToLauncher, O_WRONLY);
  if (wr < 0) {
    ::close(rd);
    return -1;
  }
  // An answer left from an earlier request is not this one's.
  uint8_t stale[kLoadPrjReadSize];
  // The descriptor is non-blocking, so this ends once the FIFO is empty. It has to run before the
  // write, or it could swallow the real answer.
  while (readSome(rd, stale, sizeof stale) > 0) {
  }
  int rc = -1;
  if (::write(wr, frame->data(), frame->size()) == ssize_t(frame->size())) rc = awaitAnswer(rd);
  ::close(wr);
  ::close(rd);
  return rc;
}
