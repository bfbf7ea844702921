/*
 * Receives files from the PC into memory and writes them out, and reads files back to the PC
 * behind a password. Frames enter through file_download and file_upload, which pick a handler by
 * the command byte; the handlers share no locals, so progress lives in st.download and st.upload
 * between frames. A download goes start, data, end, and its target is touched only at the end,
 * once size and byte sum agree. An upload goes name, password, size, packets: the password step
 * loads the whole file, and the later steps answer "not found" until it has succeeded.
 */
#include "servo/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/board.h"
#include "platform/storage.h"
#include "servo/board_io.h"
#include "servo/flash.h"
#include "servo/i2c.h"
#include "servo/package.h"
#include "servo/pc_link.h"
#include "servo/project_file.h"
#include "servo/screens.h"
#include "servo/share_mem.h"
#include "servo/storage.h"
#include "shared/byteio.h"
#include "shared/checksum.h"
#include "shared/pclink_frame.h"
#include "shared/sram_map.h"
#include "shared/system_registers.h"
#include "shared/upload_password.h"

namespace servo {
namespace {

constexpr uint8_t kOk = PcLinkFrame::kStatusOk;
// Sent in the answer to a download's end frame just before the file is written, so the PC knows
// that progress answers follow. kPasswordOwn has the same value but appears only in the answer to
// an upload's name.
constexpr uint8_t kWriting = 2;
constexpr uint8_t kPasswordOwn = 2;
constexpr uint8_t kRefused = PcLinkFrame::kStatusRefused;
constexpr uint8_t kNotFound = PcLinkFrame::kStatusNotFound;
constexpr uint8_t kWriteFailed = PcLinkFrame::kStatusWriteFailed;
constexpr uint8_t kLocked = PcLinkFrame::kStatusLocked;

constexpr const char* kDownloadTemp = ".download.";
// The largest file whose packets a 16-bit count can number on the fastest transport.
constexpr uint64_t kMostUpload = uint64_t(0xFFFF - 3) * kUploadPacketUdp;
// The count of failures sits in ServoState, not in FileUpload, so naming a file again gives no
// fresh tries.
constexpr int kPasswordTries = 6;
constexpr uint64_t kSerialSettleUs = 100000;
constexpr uint64_t kUsbPiecePauseUs = 1;
// Only this much of the index page is searched; a picture named further down is not found.
constexpr size_t kIndexReadSize = 1024;
constexpr size_t kLogoHeaderSize = 16;
// Two head bytes, length (2), command (1), packet (2), file size (4) and packet count (2) make 13;
// the last byte is left 0 when the frame is handed to send_package.
constexpr size_t kSizeAnswer = 14;
constexpr size_t kUploadEndFrame = 12;
constexpr uint32_t kKernelMarkerAt = SramMap::kDisplayBlock + SramMap::kDisplayKernelSize;  // 208
constexpr const char* kIndexPage = "/var/index.html";
constexpr std::array<const char*, 2> kSnapshotPictures = {"hmi.jpg", "hmi.gif"};

using Bytes = std::span<const uint8_t>;

// Frame fields are big-endian, unlike the little-endian kernel marker and logo header. There is no
// length check, so the frame must already be long enough for the field.
uint16_t u16(Bytes f, size_t at) { return byteio::get_u16be(f.data() + at); }
uint32_t u32(Bytes f, size_t at) { return byteio::get_u32be(f.data() + at); }

// "/" is not among them, so a name made only of these characters cannot point into another folder.
bool bare_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

void standard(ServoState& st, uint8_t code, uint8_t status, int transport) {
  cmd_standard_answer(st, code, status, transport);
}
// Takes the packet before the status, while cmd_file_up_download_answer takes the status first.
// Both are plain integers, so a swapped call would still compile.
void transfer(ServoState& st, uint8_t code, uint16_t packet, uint8_t status, int transport) {
  cmd_file_up_download_answer(st, code, status, packet, transport);
}

// Null means only that memory ran out: an empty file still gets one byte, so its buffer is not
// mistaken for a failure. The bytes are not initialised.
std::unique_ptr<uint8_t[]> allocate(uint32_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<uint32_t>(n, 1)]);
}

// The file's path as the programs open it: relative to the working directory, or on the board.
std::string local_path(const TransferName& n) {
  return n.folder == "." ? n.file : board::path(n.folder) + "/" + n.file;
}

// A name of the working directory, refused ("") when a link would lead out of it.
std::string working_path(const std::string& file) {
  // An empty result also covers an unreadable working directory; upload_password then finds no
  // path to open and answers "not found".
  std::error_code ec;
  const std::string work = std::filesystem::current_path(ec).string();
  if (ec) return {};
  return board::join_inside(work, file).value_or(std::string());
}

// The size of a regular file at path (0 when there is none).
uint64_t present_size(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) ? uint64_t(s.st_size) : 0;
}

// Free bytes of the file system that takes the file, plus the file it replaces; nullopt when the
// figures cannot be had.
std::optional<uint64_t> room_for(const TransferName& n) {
  // Media are measured at their mount point. For the working directory the figures are asked for
  // by flash device name, and the second name is tried only when the first fails.
  board::FsFigures f;
  const bool known = n.target >= 1
                         ? board::statfs(n.folder, &f) == 0
                         : board::statfs("/dev/mtd3", &f) == 0 || board::statfs("/dev/mtdblock3", &f) == 0;
  if (!known) return std::nullopt;
  return f.free * f.bsize + present_size(local_path(n));
}

// Matches anywhere in the name, not just at its end, and in these two spellings only. download_end
// asks this before the other kinds, so "gui.pkg" goes to the package loader and not to the program
// rule.
bool is_package(const std::string& name) {
  return name.find(".pkg") != std::string::npos || name.find(".PKG") != std::string::npos;
}
bool is_kernel(const std::string& name) { return name.starts_with("zImage"); }
bool is_logo(const std::string& name) { return name.starts_with("logo"); }

// Whether a file of `size` bytes may come: a flash partition takes at most its size, a file system
// less than its free room.
bool fits(const TransferName& n, uint32_t size) {
  // Kernel and logo go raw to a partition, so free room in a file system says nothing about them.
  // Filling the partition exactly is allowed, while a file system must keep at least one byte
  // over. Unknown geometry or unknown room refuses the file.
  if (is_kernel(n.name) || is_logo(n.name)) {
    const auto g = mtd_geometry(is_kernel(n.name) ? kMtdKernel : kMtdLogo);
    return g && size <= g->size;
  }
  const auto room = room_for(n);
  return room && uint64_t(size) < *room;
}

// Running into the end of the file early counts as failure, so a file that shrank after it was
// measured is not sent with garbage at its end.
bool read_whole(int fd, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

// A rename is a change to the folder, not to the file, so the fsync in write_file does not cover
// it. If the folder cannot be opened, the general flush still runs.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  board::flush_file_systems();
}

// ---- download ----

void download_start(ServoState& st, Bytes f, int transport) {
  // The name starts at byte 13 and the frame's last byte is not part of it, hence size - 14. From
  // here each refusal leaves the fresh, idle FileDownload in place, so data frames sent after it
  // are answered "not found".
  const uint32_t size = u32(f, 7);
  const uint16_t count = u16(f, 11);
  // A new start drops whatever an earlier one collected.
  st.download = FileDownload{};
  const auto name = transfer_name(f.subspan(13, f.size() - 14));
  if (!name) {
    console("download: name refused\n");
    standard(st, PcLinkFrame::kCmdDownloadStart, kRefused, transport);
    return;
  }
  // Bit target - 1 of testMass stands for the medium: target 2 needs bit 1 (value 2). Mounting has
  // to come before the clean-up and the room check, or both would look at the bare mount point.
  if (name->target >= 1) {
    if (!(testMass() & (1 << (name->target - 1))) || !mount_medium(st, name->target)) {
      console("download: medium %d missing\n", name->target);
      standard(st, PcLinkFrame::kCmdDownloadStart, kRefused, transport);
      return;
    }
  }
  // A transfer cut earlier (servo stopped or the panel switched off while it wrote) left its
  // temporary file here: it goes before the room is measured.
  remove_stale_downloads(name->folder == "." ? std::string(".") : board::path(name->folder));
  // The packet count only drives the bar: data past it are still held to the announced size.
  if (!fits(*name, size)) {
    console("download: no room for %u bytes\n", size);
    standard(st, PcLinkFrame::kCmdDownloadStart, kRefused, transport);
    return;
  }
  // The whole announced size is reserved now, so lack of memory shows before any data is sent, and
  // download_data only has to copy.
  auto buffer = allocate(size);
  if (!buffer) {
    console("download: no memory for %u bytes\n", size);
    standard(st, PcLinkFrame::kCmdDownloadStart, kRefused, transport);
    return;
  }
  FileDownload& d = st.download;
  d.download_status = FileDownload::Phase::kReceiving;
  d.up_down_load_filename = name->name;
  d.target = name->target;
  d.file_size = size;
  d.file_total_packages = count;
  d.file_buffer_temp = std::move(buffer);
  console("download %s: %u bytes in %u packets\n", d.up_down_load_filename.c_str(), size, unsigned(count));
  standard(st, PcLinkFrame::kCmdDownloadStart, kOk, transport);
  download_bar_start(st);
}

void download_data(ServoState& st, Bytes f, int transport) {
  const uint16_t packet = u16(f, 5);
  FileDownload& d = st.download;
  if (d.download_status != FileDownload::Phase::kReceiving) {
    transfer(st, PcLinkFrame::kCmdDownloadData, packet, kNotFound, transport);
    return;
  }
  // A packet whose number is not above the last one stored is a repeat: it is acknowledged again
  // but not stored, so an answer lost on the way does not double the data. A skipped number is not
  // noticed here; the size and sum checks in download_end catch the missing bytes.
  if (int32_t(packet) > d.last_package_number) {
    const Bytes data = f.subspan(7, f.size() - 8);
    // The subtraction cannot wrap, because this very test keeps file_buffer_index at or below
    // file_size.
    if (data.size() > d.file_size - d.file_buffer_index) {
      // Past the announced size: nothing of it is stored.
      transfer(st, PcLinkFrame::kCmdDownloadData, packet, kRefused, transport);
      return;
    }
    std::copy(data.begin(), data.end(), d.file_buffer_temp.get() + d.file_buffer_index);
    d.file_buffer_index += uint32_t(data.size());
    d.last_package_number = packet;
  }
  transfer(st, PcLinkFrame::kCmdDownloadData, packet, kOk, transport);
  download_bar_packet(st, packet, d.file_total_packages);
}

// Both kernel marker words in all three copies.
int store_kernel_marker(ServoState& st, uint32_t size, uint32_t sum) {
  // Size first, then sum, both little-endian and stored in one call.
  uint8_t words[8];
  byteio::put_u32le(words, size);
  byteio::put_u32le(words + 4, sum);
  return update_eeprom(st, int(kKernelMarkerAt), words, sizeof words);
}

bool write_kernel(ServoState& st, const uint8_t* data, uint32_t size) {
  // The marker is made invalid before the flash is touched, and made valid only after the copy
  // succeeded. In another order, a power cut during the copy could leave an old marker beside a
  // half-written image.
  if (!store_kernel_marker(st, 0xFFFFFFFFu, 0xFFFFFFFFu)) return false;
  if (!flash_copy(st, data, size, kMtdKernel)) return false;
  // A failed write leaves the markers at 0xFFFFFFFF: no image is claimed that is not there.
  return store_kernel_marker(st, size, kernel_word_sum(data, size)) == 1;
}

// Writes the file beside its place and renames it there once it is complete.
void write_file(ServoState& st, const TransferName& n, uint16_t packet, int transport) {
  FileDownload& d = st.download;
  const std::string folder = n.folder == "." ? std::string(".") : board::path(n.folder);
  // The temporary file lies in the target folder because rename works only within one file system.
  // mkostemp fills in the XXXXXX in place, so temp holds the real name afterwards.
  std::string temp = folder + "/" + kDownloadTemp + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    console_error("download: cannot create the file");
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kNotFound, transport);
    return;
  }
  transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kWriting, transport);
  // Whole blocks only; the remainder is written after the loop. 40000 bytes give 2 blocks and 7232
  // bytes over, reported as 0 of 2, 1 of 2 and finally 2 of 2. The answer's fields hold 16 bits,
  // so larger counts are capped at 0xFFFF.
  const uint32_t blocks = d.file_size / kWriteBlockSize;
  const uint16_t total = uint16_t(std::min<uint32_t>(blocks, 0xFFFF));
  if (blocks >= 2) download_bar_start(st);
  const uint8_t* data = d.file_buffer_temp.get();
  bool ok = true;
  for (uint32_t i = 0; i < blocks && ok; ++i) {
    ok = write_all(fd, data + size_t(i) * kWriteBlockSize, kWriteBlockSize);
    if (!ok) break;
    cmd_write_flash_answer(st, PcLinkFrame::kCmdWriteProgress, total, uint16_t(std::min<uint32_t>(i, 0xFFFF)),
                           transport);
    download_bar_block(st, int(i), int(blocks));
  }
  if (ok) {
    // With no remainder this writes nothing and succeeds, so the closing progress answer is sent
    // for exact multiples and empty files too.
    ok = write_all(fd, data + size_t(blocks) * kWriteBlockSize, d.file_size % kWriteBlockSize);
    if (ok) cmd_write_flash_answer(st, PcLinkFrame::kCmdWriteProgress, total, total, transport);
  }
  // The data must be on the medium before the rename, or a power cut could leave the final name on
  // an incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // mkostemp creates the file for its owner alone, so the final rights are set here. A failure is
  // only reported and the download goes on.
  if (ok && ::fchmod(fd, download_mode(n.name)) != 0) console("chmod error\n");
  // close stands first so that it runs even when an earlier step failed; its own error counts as a
  // failed write.
  ok = (::close(fd) == 0) && ok;
  if (ok && transport == kLinkSerial) st.ops.sleep_us(kSerialSettleUs);
  // rename replaces an existing file in one step: until then the old file is intact, and after a
  // failure it is still there.
  ok = ok && ::rename(temp.c_str(), local_path(n).c_str()) == 0;
  if (!ok) {
    console("Write flash error,send 0x12-f2 package\n");
    ::unlink(temp.c_str());
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kWriteFailed, transport);
    return;
  }
  sync_folder(folder);
  // The project's medium becomes the load target only now that its project is there.
  if (n.target >= 0 && !write_sram_u16(SramMap::kProjectMedium, uint16_t(n.target))) {
    console("download: load target not stored\n");
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kWriteFailed, transport);
    return;
  }
  transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kOk, transport);
  pc_link(st).armFinalAnswerRepeat(transport, packet);
  console("send ok\n");
}

void download_end(ServoState& st, Bytes f, int transport) {
  const uint16_t packet = u16(f, 5);
  const uint32_t sum = u32(f, 7);
  FileDownload& d = st.download;
  // A repeated end frame gets no answer from here and, above all, does not start a second write.
  if (d.download_status == FileDownload::Phase::kEnded) return;  // handled once per transfer
  if (d.download_status != FileDownload::Phase::kReceiving) {
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kNotFound, transport);
    return;
  }
  d.download_status = FileDownload::Phase::kEnded;
  const Bytes data(d.file_buffer_temp.get(), d.file_buffer_index);
  // A file short of its announced size lost packets: its sum cannot stand for the file.
  if (d.file_buffer_index != d.file_size || byteSum32(data) != sum) {
    console("download: check sum error\n");
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, kRefused, transport);
    d.file_buffer_temp.reset();
    return;
  }
  // The stored name already passed this check in download_start, so the result can be used below
  // without testing it.
  const auto name = transfer_name(std::span(reinterpret_cast<const uint8_t*>(d.up_down_load_filename.data()),
                                            d.up_down_load_filename.size()));
  if (is_package(d.up_down_load_filename)) {
    transfer(st, PcLinkFrame::kCmdDownloadEnd, 0, kOk, transport);
    auto mem = std::make_shared<MemFile>();
    // Ownership of the buffer moves to the package source, which reads from it after this function
    // has returned. That is why this branch leaves before the reset at the end.
    mem->data = std::move(d.file_buffer_temp);
    mem->size = d.file_size;
    // The previous source is closed before it is overwritten. Loading does not happen here:
    // main_status asks the main loop for it.
    close_package_source(st.package);
    st.package = PackageSource::memory(std::move(mem));
    st.HmiNo = 0;
    st.main_status = MAIN_LDPRJ;
    return;
  }
  if ((d.up_down_load_filename.starts_with("gui") && st.IsWriteGui == 0) ||
      (d.up_down_load_filename.starts_with("servo.bak") && st.IsWriteServo == 0)) {
    // The PC still gets an OK, with packet number 0, so it does not treat the kept program as a
    // failed transfer.
    console("%s not written: this panel keeps its own\n", d.up_down_load_filename.c_str());
    transfer(st, PcLinkFrame::kCmdDownloadEnd, 0, kOk, transport);
  } else if (is_kernel(d.up_down_load_filename)) {
    const bool ok = write_kernel(st, d.file_buffer_temp.get(), d.file_size);
    console(ok ? "ok\n" : "fail\n");
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, ok ? kOk : kWriteFailed, transport);
  } else if (is_logo(d.up_down_load_filename)) {
    console("write logo\n");
    // The size is tested first, so a logo of max_logo_size bytes or more fails without the flash
    // being touched.
    const bool ok = d.file_size < st.consts.max_logo_size &&
                    flash_copy(st, d.file_buffer_temp.get(), d.file_size, kMtdLogo);
    console(ok ? "ok\n" : "fail\n");
    transfer(st, PcLinkFrame::kCmdDownloadEnd, packet, ok ? kOk : kWriteFailed, transport);
  } else {
    write_file(st, *name, packet, transport);
  }
  d.file_buffer_temp.reset();
}

// ---- upload ----

void close_upload(FileUpload& u) {
  // Name, path and expected digest stay, so after a wrong password the PC can send another one
  // without naming the file again.
  u.upload_password_check = false;
  u.file_buffer_temp.reset();
  u.file_size = 0;
}

// The project a project name stands for: the load target's (OpenHmiFile) or the medium's own.
int open_project(const FileUpload& u) {
  // upload_name sets a path only for a project on a medium; an empty one means the name chose
  // target 0.
  return u.path.empty() ? OpenHmiFile() : open_project_file(u.path.c_str());
}

std::optional<std::array<uint8_t, kMd5DigestSize>> project_digest(int fd) {
  const auto block = read_upload_block(fd);
  if (!block) return std::nullopt;
  std::array<uint8_t, kMd5DigestSize> d{};
  decrypt_hash(d.data(), block->data());
  return d;
}

// The project's own digest into upload_password: 1, or 0 (nothing changes) when the project does not
// open or has no settings block.
int get_upload_password(FileUpload& u) {
  const int fd = open_project(u);
  if (fd < 0) return 0;
  const auto d = project_digest(fd);
  ::close(fd);
  if (!d) return 0;
  u.upload_password = *d;
  return 1;
}

// Flag 0: the digest of the project named.
int get_password(FileUpload& u, int flag) { return flag == 0 ? get_upload_password(u) : 0; }

// Reads the whole regular file behind fd into the upload; false for anything else.
bool load_file(FileUpload& u, int fd) {
  struct stat s {};
  // The limit is tested on 64 bits before the size is narrowed. It is 65532 * 4200 = 275234400
  // bytes, which fits in 32.
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || uint64_t(s.st_size) > kMostUpload) return false;
  const uint32_t size = uint32_t(s.st_size);
  auto buffer = allocate(size);
  // The descriptor may have been read for its digest already, so reading restarts at 0. The upload
  // is changed only once the whole file is in memory.
  if (!buffer || ::lseek(fd, 0, SEEK_SET) != 0 || !read_whole(fd, buffer.get(), size)) return false;
  u.file_buffer_temp = std::move(buffer);
  u.file_size = size;
  return true;
}

// The web snapshot the index page names ("/var/hmi.jpg", else "/var/hmi.gif"); the name stays when
// the page does not open.
void take_snapshot(ServoState& st, FileUpload& u) {
  const int fd = ::open(board::path(kIndexPage).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char page[kIndexReadSize];
  ssize_t n = 0;
  do {
    n = ::read(fd, page, sizeof page);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  const std::string_view text(page, n > 0 ? size_t(n) : 0);
  // The order decides when the page names both pictures: the jpg wins. Clearing the bit marks the
  // snapshot as fetched, so "hmi.pic" is refused until the bit is set again.
  for (const char* picture : kSnapshotPictures) {
    if (text.find(picture) == std::string_view::npos) continue;
    u.path = board::path(std::string("/var/") + picture);
    ClrLB(st, sysreg::kLbWebSnapshotNew);
    return;
  }
}

void upload_name(ServoState& st, Bytes f, int transport) {
  FileUpload& u = st.upload;
  close_upload(u);
  const uint32_t packet_size = u.file_current_package_size;  // kept for the FIFO
  u = FileUpload{};
  u.file_current_package_size = packet_size;
  u.named = true;
  // The panel's default applies unless get_password replaces it below. A project that does not
  // open or has no settings block therefore keeps the default.
  default_upload_digest(u.upload_password.data());
  uint8_t status = kOk;
  const auto n = transfer_name(f.subspan(5, f.size() - 6));
  if (!n) {
    // The answer is still OK. Name and path stay empty, so the transfer ends with "not found" at
    // the password step.
    console("upload: name refused\n");
  } else if (n->target >= 0) {
    // A project, wherever it lives, is guarded by its own password.
    u.name = n->name;
    u.project = true;
    if (n->target >= 1) {
      if (testMass() & (1 << (n->target - 1))) mount_medium(st, n->target);
      u.path = local_path(*n);
    }
    get_password(u, 0);
    uint8_t def[kMd5DigestSize];
    default_upload_digest(def);
    // Tells the PC whether to ask for the project's own password or use the default one.
    if (!digests_equal(u.upload_password.data(), def)) status = kPasswordOwn;
  } else {
    u.name = n->name;
    if (!is_logo(u.name)) u.path = working_path(n->file);
    const bool snapshot = u.name.starts_with("hmi.scr") || u.name.starts_with("hmi.pic");
    // While the web view bit is set, "hmi.scr" takes the snapshot at once and "hmi.pic" only if a
    // new one is marked; longer names with these beginnings are refused. With the bit clear they
    // are ordinary files.
    if (snapshot && ReadLB(st, sysreg::kLbWebView)) {
      if (u.name == "hmi.scr" || (u.name == "hmi.pic" && ReadLB(st, sysreg::kLbWebSnapshotNew))) {
        take_snapshot(st, u);
      } else {
        status = kRefused;
        u.name.clear();
        u.path.clear();
      }
    }
  }
  if (!st.gui_running) DrawLoadPrjBar(st, 0);
  standard(st, PcLinkFrame::kCmdUploadName, status, transport);
}

bool load_logo(ServoState& st, FileUpload& u) {
  const uint32_t most = st.consts.max_logo_size;
  auto buffer = allocate(most);
  // The length is known only from the header, so the largest allowed size is read and file_size
  // then cuts it down.
  if (!buffer || most < kLogoHeaderSize || !flash_read(buffer.get(), most, kMtdLogo)) return false;
  const auto length = logo_length(std::span<const uint8_t, kLogoHeaderSize>(buffer.get(), kLogoHeaderSize));
  if (!length || *length > most) return false;
  u.file_buffer_temp = std::move(buffer);
  u.file_size = *length;
  return true;
}

void upload_password(ServoState& st, Bytes f, int transport) {
  const uint16_t packet = u16(f, 5);
  FileUpload& u = st.upload;
  close_upload(u);
  uint8_t expected[kMd5DigestSize];
  if (u.named)
    std::copy(u.upload_password.begin(), u.upload_password.end(), expected);
  else
    default_upload_digest(expected);
  const bool right = upload_password_matches(expected, f.data() + 7, int(kUploadPasswordSize));
  // The sixth wrong password is still answered "refused"; from then on the answer is "locked",
  // even for the right one, since the count is tested as well as the match.
  if (!right || st.upload_password_failures >= kPasswordTries) {
    const uint8_t status = st.upload_password_failures < kPasswordTries ? kRefused : kLocked;
    ++st.upload_password_failures;
    console("upload: password refused\n");
    transfer(st, PcLinkFrame::kCmdUploadPassword, packet, status, transport);
    return;
  }
  bool ok = false;
  if (u.named && u.project) {
    const int fd = open_project(u);
    if (fd >= 0) {
      // The file sent is the one whose password was given.
      const auto d = project_digest(fd);
      // The digest is read again from the descriptor that is then loaded, so a project exchanged
      // since it was named is not sent under the old one's password.
      ok = d && digests_equal(d->data(), u.upload_password.data()) && load_file(u, fd);
      ::close(fd);
    }
  } else if (u.named && is_logo(u.name)) {
    if (!load_logo(st, u)) {
      console("upload: logo data bad\n");
      transfer(st, PcLinkFrame::kCmdUploadPassword, packet, kNotFound, transport);
      return;
    }
    ok = true;
  } else if (u.named && !u.path.empty()) {
    const int fd = ::open(u.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ok = load_file(u, fd);
      ::close(fd);
    }
  }
  if (!ok) {
    close_upload(u);
    console("upload: file not find!\n");
    transfer(st, PcLinkFrame::kCmdUploadPassword, packet, kNotFound, transport);
    return;
  }
  // Set last, when the file is in memory, because upload_size and upload_packet use the buffer on
  // the strength of this flag alone.
  u.upload_password_check = true;
  transfer(st, PcLinkFrame::kCmdUploadPassword, packet, kOk, transport);
}

void upload_size(ServoState& st, Bytes f, int transport) {
  const uint16_t packet = u16(f, 5);
  FileUpload& u = st.upload;
  if (!u.upload_password_check) {
    standard(st, PcLinkFrame::kCmdUploadSize, kNotFound, transport);
    return;
  }
  if (transport == kLinkUdp) u.file_current_package_size = kUploadPacketUdp;
  if (transport == kLinkSerial) u.file_current_package_size = kUploadPacketSerial;
  if (transport == kLinkUsb)
    u.file_current_package_size = st.protocol_version_id == 2 ? kUploadPacketUsb : kUploadPacketUsbOld;
  const uint32_t ps = u.file_current_package_size;
  // Data packets are numbered from 2 and one end packet follows them, so the count is the
  // rounded-up packets plus 3. 10000 bytes over UDP need 3 packets of 4200: count 6, data in 2, 3
  // and 4, end in 5.
  const uint64_t count = (uint64_t(u.file_size) + ps - 1) / ps + 3;
  // Smaller packets reach the 16-bit limit sooner, so a file that load_file accepted can still be
  // refused on a slower transport.
  if (count > 0xFFFF) {
    standard(st, PcLinkFrame::kCmdUploadSize, kRefused, transport);
    return;
  }
  u.file_total_packages = uint16_t(count);
  std::vector<uint8_t> a(kSizeAnswer, 0);
  a[0] = PcLinkFrame::kHead0;
  a[1] = PcLinkFrame::kHead1;
  byteio::put_u16be(a.data() + 2, uint16_t(kSizeAnswer));
  a[4] = PcLinkFrame::kCmdUploadSize;
  byteio::put_u16be(a.data() + 5, packet);
  byteio::put_u32be(a.data() + 7, u.file_size);
  byteio::put_u16be(a.data() + 11, u.file_total_packages);
  send_package(st, a.data(), a.size(), transport);
}

void upload_packet(ServoState& st, Bytes f, int transport) {
  const uint16_t p = u16(f, 5);
  FileUpload& u = st.upload;
  if (!u.upload_password_check) {
    standard(st, PcLinkFrame::kCmdUploadPacket, kNotFound, transport);
    return;
  }
  const uint16_t count = u.file_total_packages;
  if (p < 2 || p >= count) {
    standard(st, PcLinkFrame::kCmdUploadPacket, kRefused, transport);
    return;
  }
  if (!st.gui_running) DrawLoadPrjBar(st, int(uint32_t(p) * 100 / count));
  const uint8_t* data = u.file_buffer_temp.get();
  // For an empty file the count is 3, so packet 2 is already the end. The sum covers the whole
  // file, and the upload is closed afterwards: reading again needs the password again.
  if (p == count - 1) {
    std::vector<uint8_t> a(kUploadEndFrame, 0);
    a[0] = PcLinkFrame::kHead0;
    a[1] = PcLinkFrame::kHead1;
    byteio::put_u16be(a.data() + 2, uint16_t(kUploadEndFrame));
    a[4] = PcLinkFrame::kCmdUploadEnd;
    byteio::put_u16be(a.data() + 5, p);
    byteio::put_u32be(a.data() + 7, byteSum32(std::span(data, u.file_size)));
    send_package(st, a.data(), a.size(), transport);
    console("up load terminated\n");
    close_upload(u);
    return;
  }
  const uint32_t ps = u.file_current_package_size;
  // With 10000 bytes in packets of 4200, packet 4 starts at 8400 and carries the remaining 1600. A
  // remainder of 0 means that the last data packet is a full one.
  const uint64_t at = uint64_t(p - 2) * ps;
  const uint32_t rest = u.file_size % ps;
  const uint32_t n = (rest != 0 && p == count - 2) ? rest : ps;
  if (at + n > u.file_size) {
    // Only when the packet size changed after the count was given.
    standard(st, PcLinkFrame::kCmdUploadPacket, kRefused, transport);
    return;
  }
  if (st.protocol_version_id != 1 && st.protocol_version_id != 2) return;
  // Seven bytes stand before the data and one after it.
  std::vector<uint8_t> a(size_t(n) + 8, 0);
  a[0] = PcLinkFrame::kHead0;
  a[1] = PcLinkFrame::kHead1;
  byteio::put_u16be(a.data() + 2, uint16_t(a.size()));
  a[4] = PcLinkFrame::kCmdUploadPacket;
  byteio::put_u16be(a.data() + 5, p);
  std::copy_n(data + at, n, a.begin() + 7);
  send_long_answer(st, a.data(), a.size(), transport, kUsbPiecePauseUs);
}

}  // namespace

std::optional<TransferName> transfer_name(std::span<const uint8_t> raw) {
  std::string s(reinterpret_cast<const char*>(raw.data()), raw.size());
  // Cut at the zero byte first, so padding does not count towards the length limit.
  s = s.substr(0, s.find('\0'));
  if (s.empty() || s.size() > kTransferNameMax) return std::nullopt;
  TransferName n;
  n.name = s;
  for (size_t i = 0; i < DirName_UsbLocals.size(); ++i) {
    // Only this exact match lets a name with slashes through; the character test below refuses the
    // rest. The position in the list gives the target, counted from 1.
    if (s == std::string(DirName_UsbLocals[i]) + "/" + kProjectName) {
      n.target = int(i) + 1;
      n.folder = DirName_UsbLocals[i];
      n.file = kProjectName;
      return n;
    }
  }
  if (s == "." || s == ".." || !std::all_of(s.begin(), s.end(), bare_char)) return std::nullopt;
  const size_t project = s.find(kProjectName);
  if (project != std::string::npos && project > 0) return std::nullopt;
  // Names that merely begin with the project name, such as "HMI0.hmi.bak", get target 0 as well.
  n.target = project == 0 ? 0 : -1;
  n.file = s;
  return n;
}

mode_t download_mode(std::string_view name) {
  // Whole names are compared here, while download_end goes by beginnings.
  static constexpr std::array<std::string_view, 5> kPrograms = {"gui", "datahub", "servo", "servo.bak",
                                                                "pixrelay"};
  const bool program = std::find(kPrograms.begin(), kPrograms.end(), name) != kPrograms.end();
  return program || name.ends_with(".so") ? 0755 : 0644;
}

std::optional<uint32_t> logo_length(std::span<const uint8_t, 16> h) {
  const int16_t w0 = byteio::get_i16le(h.data());
  const int16_t w2 = byteio::get_i16le(h.data() + 2);
  const int16_t width = byteio::get_i16le(h.data() + 4);
  const int16_t height = byteio::get_i16le(h.data() + 6);
  const uint8_t b8 = h[8];
  const uint8_t bpp = h[9];
  const int16_t w10 = byteio::get_i16le(h.data() + 10);
  const uint32_t check = byteio::get_u32le(h.data() + 12);
  // Seven terms of at most 16 bits cannot overflow 32. Negative fields are added with their sign,
  // and the total is compared as an unsigned value.
  const int32_t sum = int32_t(w0) + w2 + width + height + b8 + bpp + w10;
  if (uint32_t(sum) != check || width < 0 || height < 0) return std::nullopt;
  // 800 x 480 at 16 bits gives 800 * 480 * 2 + 16 = 768016. Even two sides of 32767 stay below
  // 2^32.
  return uint32_t(width) * uint32_t(height) * (bpp == 8 ? 1u : 2u) + kLogoHeaderSize;
}

void file_download(ServoState& st, std::span<const uint8_t> frame, int transport) {
  switch (frame[PcLinkFrame::kCommandOffset]) {
    case PcLinkFrame::kCmdDownloadStart:
      download_start(st, frame, transport);
      break;
    case PcLinkFrame::kCmdDownloadData:
      download_data(st, frame, transport);
      break;
    case PcLinkFrame::kCmdDownloadEnd:
      download_end(st, frame, transport);
      break;
    // Other commands are dropped without an answer.
    default:
      break;
  }
}

void file_upload(ServoState& st, std::span<const uint8_t> frame, int transport) {
  switch (frame[PcLinkFrame::kCommandOffset]) {
    case PcLinkFrame::kCmdUploadName:
      upload_name(st, frame, transport);
      break;
    case PcLinkFrame::kCmdUploadPassword:
      upload_password(st, frame, transport);
      break;
    case PcLinkFrame::kCmdUploadSize:
      upload_size(st, frame, transport);
      break;
    case PcLinkFrame::kCmdUploadPacket:
      upload_packet(st, frame, transport);
      break;
    default:
      break;
  }
}

bool write_all(int fd, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A short write is not an error: the loop goes on from where it stopped. Stopping at 0 keeps
    // it from spinning forever.
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

void remove_stale_downloads(const std::string& folder, bool packages) {
  // Names are collected first and removed afterwards, so the folder does not change while it is
  // being listed.
  std::vector<std::string> stale;
  std::error_code ec;
  // Listed through std::filesystem: a 32-bit readdir fails on 64-bit directory offsets.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(kDownloadTemp) || (packages && n.starts_with(kPackageTemp))) stale.push_back(n);
  }
  for (const std::string& n : stale) {
    const std::string p = folder + "/" + n;
    struct stat s {};
    // lstat looks at the entry itself, so a link to a folder is not taken for a folder and is
    // removed as a link.
    if (::lstat(p.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) continue;
    if (::unlink(p.c_str()) == 0) console("%s left by a cut transfer, removed\n", n.c_str());
  }
}

void free_transfer_buffers(ServoState& st) {
  // A finished download keeps its state, so a repeated end frame is still recognised as already
  // handled.
  if (st.download.download_status == FileDownload::Phase::kReceiving) st.download = FileDownload{};
  close_upload(st.upload);
}

}  // namespace servo
