// A PC-side client of the panel's PC link, for tests and for a person at a PC: it speaks the
// link's frames over UDP, a serial or USB terminal (raw, 115200 8N1) or the launcher's FIFO pair
// (as gui uses it), sends one request at a time and gathers the answer by its length field.
// Frames that do not answer the request (another command, a wrong sum, bytes before a start) are
// dropped; a request without an answer is sent again after the wait (the panel idles in 500 ms
// loop turns). The connection word is read from a file and never printed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/com_port_record.h"

namespace pclink {

inline constexpr int kDefaultTimeoutMs = 1500;
inline constexpr int kDefaultAttempts = 3;

class Transport {
 public:
  virtual ~Transport() = default;
  // Writes the bytes at once: true when they all went.
  virtual bool send(std::span<const uint8_t> bytes) = 0;
  // Waits up to timeout_ms for bytes and appends what came (one datagram on UDP); false when
  // nothing came.
  virtual bool receive(std::vector<uint8_t>& into, int timeout_ms) = 0;
  // The USB device link: a 64-byte frame goes out with one byte of padding.
  virtual bool padsFullPackets() const { return false; }
  // The longest frame the panel takes on this transport: one datagram of 4,200 bytes on UDP, 4,096
  // bytes on a serial line, 4,210 on the USB link and the FIFOs.
  virtual size_t maxFrame() const { return 4210; }
};

// UDP to an IPv4 address (dotted) and port, from an ephemeral local port.
std::unique_ptr<Transport> openUdp(const std::string& host, uint16_t port, std::string* error = nullptr);
// A terminal device opened and set raw at 115200 8N1; usb names the USB device link.
std::unique_ptr<Transport> openTty(const std::string& path, bool usb, std::string* error = nullptr);
// A terminal descriptor the caller keeps open (a pseudo-terminal's master): used, never closed.
std::unique_ptr<Transport> useTty(int fd, bool usb);
// The launcher's FIFO pair in dir, as gui has it: requests into "fifo.2", answers from "fifo.1".
std::unique_ptr<Transport> openFifos(const std::string& dir, std::string* error = nullptr);

// A request frame: head, length, code, data and sum.
std::vector<uint8_t> frame(uint8_t code, std::span<const uint8_t> data = {});
// The first whole frame with a right sum in bytes, which loses what it consumed (and garbage before
// it); nullopt while no frame is complete yet.
std::optional<std::vector<uint8_t>> takeFrame(std::vector<uint8_t>& bytes);

class Client {
 public:
  explicit Client(std::unique_ptr<Transport> t, int timeout_ms = kDefaultTimeoutMs,
                  int attempts = kDefaultAttempts);

  // Sends the request (again after each wait) and gives the first frame that answers its command;
  // nullopt when none came.
  std::optional<std::vector<uint8_t>> ask(const std::vector<uint8_t>& request);
  // The same, taking only a frame that `belongs` says answers this request (a transfer answer of
  // another packet does not), sent up to `attempts` times (0: the client's number). What waits from
  // before is dropped first unless `drain` is false: a caller whose `belongs` tells every earlier
  // answer apart saves the look at the port.
  std::optional<std::vector<uint8_t>> ask(const std::vector<uint8_t>& request,
                                          const std::function<bool(const std::vector<uint8_t>&)>& belongs,
                                          int attempts = 0, bool drain = true);
  int timeoutMs() const { return timeout_ms_; }
  // The next whole frame that comes within the time, without sending anything (frames that came
  // behind an answer are kept for this).
  std::optional<std::vector<uint8_t>> await(int timeout_ms);
  // The status byte of a standard answer (byte 5).
  std::optional<uint8_t> askStatus(const std::vector<uint8_t>& request);
  // Sends a request that has no answer.
  bool post(const std::vector<uint8_t>& request);
  // Whole frames dropped so far because they answered something else.
  const std::vector<std::vector<uint8_t>>& dropped() const { return dropped_; }
  Transport& transport() { return *t_; }

 private:
  bool sendFrame(const std::vector<uint8_t>& request);
  std::unique_ptr<Transport> t_;
  int timeout_ms_;
  int attempts_;
  std::vector<std::vector<uint8_t>> dropped_;
  std::vector<uint8_t> pending_;  // bytes received behind the last answer
};

// Requests.
// Handshakes and the reboot (codes 1, 2, 7, 10): protocol byte, connection word.
std::vector<uint8_t> handshakeRequest(uint8_t code, uint8_t protocol, std::string_view word);
// Deleting macros or fonts (42, 47): connection word at byte 6.
std::vector<uint8_t> deleteAllRequest(uint8_t code, std::string_view word);
// Deleting driver files numbered `lowest` and up (43).
std::vector<uint8_t> deleteDriversRequest(uint16_t lowest, std::string_view word);
// Publishing ports (4).
std::vector<uint8_t> setPortsRequest(uint16_t datahub_port, std::span<const ComPortRecord> records);
// File-number lists (24, 25); without bounds the panel takes 0 and 1024.
std::vector<uint8_t> listRequest(uint8_t code, std::optional<std::pair<uint16_t, uint16_t>> bounds);
std::vector<uint8_t> fileSizeRequest(std::string_view name);
std::vector<uint8_t> setIpRequest(const std::array<uint8_t, 4>& ip, uint16_t port);
std::vector<uint8_t> setMacRequest(const std::array<uint8_t, 6>& mac);
std::vector<uint8_t> setMaskRequest(const std::array<uint8_t, 4>& mask);
std::vector<uint8_t> readRecipeRequest(uint32_t address, uint16_t length);
std::vector<uint8_t> writeRecipeRequest(uint32_t address, std::span<const uint8_t> data);
std::vector<uint8_t> setVersionRequest(uint8_t kind, uint32_t value);
std::vector<uint8_t> setClockRequest(int year, int month, int day, int hour, int minute, int second);
// Pass-through (66): the PC side and the device side.
std::vector<uint8_t> directRequest(const ComPortRecord& pc, const ComPortRecord& device);
// The package load request of gui (102).
std::vector<uint8_t> loadPackageRequest(int16_t project, const std::string& device, const std::string& tail,
                                        const std::string& root);
// The register relay (85): a RegPack request for the communication server at ip:port.
std::vector<uint8_t> relayRequest(const std::array<uint8_t, 4>& ip, uint16_t port,
                                  std::span<const uint8_t> regpack);
// A host device's register request on a PC-link port (no PC-link frame): read `count` elements of
// `elemBytes` bytes (0: bits) of a register type at an address, or write `data` there.
struct HostRegister {
  uint8_t devicePort = 0;
  uint8_t station = 0;
  uint8_t addrStep = 0;
  uint8_t elemBytes = 2;
  uint8_t regType = 0;
  uint8_t count = 1;
  int16_t address = 0;
};
std::vector<uint8_t> hostReadRequest(const HostRegister& r);
std::vector<uint8_t> hostWriteRequest(const HostRegister& r, std::span<const uint8_t> data);

// Answers.
// The relay's answer: the server's RegPack answer, or a status (1 no answer in time, 2 no
// connection, 17 request too short), or neither when the panel's datahub does not run.
struct RelayAnswer {
  std::optional<uint8_t> status;
  std::vector<uint8_t> answer;
};
std::optional<RelayAnswer> decodeRelay(const std::vector<uint8_t>& answer);
// A host reply: the data of a read, write done or failed, or the error reply; nullopt while the
// bytes are no whole reply.
struct HostReply {
  enum class Kind { kRead, kWriteDone, kWriteFailed, kError } kind = Kind::kError;
  std::vector<uint8_t> data;
  size_t size = 0;  // bytes of the reply
};
std::optional<HostReply> decodeHostReply(std::span<const uint8_t> bytes, bool write);

struct Identity {
  std::array<uint8_t, 12> version{};  // EEPROM 0-11
  std::array<uint8_t, 8> display{};   // EEPROM 200-207
};
std::optional<Identity> decodeInfo(const std::vector<uint8_t>& answer);
struct Ports {
  uint16_t datahub_port = 0;
  std::vector<ComPortRecord> records;
};
std::optional<Ports> decodePorts(const std::vector<uint8_t>& answer);
std::optional<std::vector<uint16_t>> decodeList(const std::vector<uint8_t>& answer);
// The two 32-bit values of a driver answer (5, 6, 8, 12, 13): low half first on the wire.
std::optional<std::array<uint32_t, 2>> decodeDrivers(const std::vector<uint8_t>& answer);

// File transfers.
inline constexpr size_t kUploadPasswordBytes = 10;
inline constexpr int kDefaultWriteTimeoutMs = 60000;

// Sends a file as `name` (16, then 17 numbered 1 to N-2 with as much data as the transport's frames
// take, then 18 with the byte sum) and follows the panel's answers to the end: {18, 2} writing
// started, the write progress {31, total, index}, then the final status. Repeated final answers are
// ignored. `write_timeout_ms` bounds the wait for the end of the write.
struct DownloadResult {
  std::optional<uint8_t> start;                  // status of 16 (1 accepted)
  std::optional<uint8_t> refused_packet_status;  // a data packet the panel did not take
  uint16_t refused_packet = 0;
  bool writing = false;                                 // {18, 2} came
  std::vector<std::pair<uint16_t, uint16_t>> progress;  // {total, index} of each {31, ...}
  std::optional<uint8_t> end;                           // final status of 18 (1 written)
  uint16_t packets = 0;                                 // N
  bool ok() const { return end && *end == 1; }
};
DownloadResult download(Client& c, std::span<const uint8_t> file, std::string_view name,
                        int write_timeout_ms = kDefaultWriteTimeoutMs);

// Reads a file back: 68 first unless the session has handshaken (data packets come only once a
// protocol is set), 23 with the name, 19 with the password (10 bytes, zero-padded), 20 for the size
// and packet count, 21 for packets 2 to count-1 (the last gives the end frame with the byte sum,
// which is checked).
struct UploadResult {
  std::optional<uint8_t> name_status;      // 23: 1 no password of its own, 2 the project's own
  std::optional<uint8_t> password_status;  // 19: 1 ready, 240 wrong, 255 locked, 241 no such file
  std::optional<uint8_t> size_status;      // 20 refused with a standard answer
  uint32_t size = 0;
  uint16_t count = 0;
  std::vector<uint8_t> data;
  std::optional<uint8_t> packet_status;  // a 21 refused with a standard answer
  std::optional<uint32_t> sum;           // of the end frame
  bool sum_matches = false;
  bool ok() const { return password_status && *password_status == 1 && sum_matches && data.size() == size; }
};
UploadResult upload(Client& c, std::string_view name, std::string_view password, bool handshaken);

// A password from a file: its first line without the line end, at most 10 bytes.
std::optional<std::string> readPasswordFile(const std::string& path, std::string* error = nullptr);

// Bytes as lower-case hex digits, two per byte.
std::string hex(std::span<const uint8_t> bytes);

// The connection word from a file: its first line without the line end, exactly five bytes.
std::optional<std::string> readWordFile(const std::string& path, std::string* error = nullptr);

}  // namespace pclink
