// pclink: talks to a panel over its PC link, one request per run.
//   pclink (--udp HOST:PORT | --tty PATH [--usb] | --fifo DIR) [--word-file F] [--protocol N]
//          [--timeout MS] [--attempts N] COMMAND [ARGS]
//   pclink pack OUT.pkg PROJECT [FILE...] [--description TEXT]
// Prints what the panel answered; exits 0 on an answer with a good status, 1 without an answer,
// 2 for a bad command line, 3 when the panel refused. pack needs no panel: it writes a package
// for download, exiting 0 or 1 when the package cannot be made.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/byteio.h"
#include "shared/pclink_word.h"
#include "shared/upload_password.h"
#include "tools/pclink/pclink_client.h"
#include "tools/projectbuilder/package.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

// Runs one command-line operation against a panel and turns its outcome into the process exit
// code. `main` parses the leading options, opens one transport, hands it to a `Client` and passes
// that, with the connection word and protocol, to `run` inside a `Session`. `run` picks a handler
// by command name and argument count, builds the request and prints what the decoded answer holds.
// The handlers' return values are these codes and pass unchanged up to `main`. `pack` branches off
// before a transport is opened and works on local files alone.
constexpr int kOk = 0;
constexpr int kNoAnswer = 1;
// Also returned when a local file named on the command line cannot be read or written, so a script
// can tell that from a silent panel.
constexpr int kUsage = 2;
constexpr int kRefused = 3;
constexpr int kNotMade = 1;  // pack: the package could not be made

const char* const kUsageText =
    "usage: pclink (--udp HOST:PORT | --tty PATH [--usb] | --fifo DIR) [--word-file F]\n"
    "              [--protocol N] [--timeout MS] [--attempts N] COMMAND [ARGS]\n"
    "       pclink pack OUT.pkg PROJECT [FILE...] [--description TEXT]\n"
    "                                writes a package to download (no panel needed): PROJECT is\n"
    "                                installed as HMI0.hmi, each FILE under its own name\n"
    "                                (drv_pN.so, sim_drv_pN.so, macro_N.so, font_N.ttf, lpt_drv.so,\n"
    "                                uncompile, libfreetype.so); TEXT: OUT's file name\n"
    "commands:\n"
    "  info                          identity (EEPROM versions)\n"
    "  download | simulation | setup handshakes (connection word from --word-file)\n"
    "  download FILE [NAME]          sends a file (NAME: FILE's own name); a package (.pkg)\n"
    "                                installs its first project and the panel restarts\n"
    "  upload NAME OUT [--password-file F] [--handshaken]\n"
    "                                reads a file back into OUT (F: the upload password;\n"
    "                                the panel's default without it)\n"
    "  reboot | end | end-session | serial | old-protocol | allow-write\n"
    "  ports                         published device ports\n"
    "  set-ports DATAHUB_PORT HEX32...   publish 32-byte port records\n"
    "  drivers | sim-drivers | printer-driver | driver N | sim-driver N\n"
    "  macros [LOW MOST] | fonts [LOW MOST] | file-size NAME\n"
    "  net | set-ip A.B.C.D PORT | set-mac XX:XX:XX:XX:XX:XX | set-mask A.B.C.D\n"
    "  recipe-size | read-recipe ADDR LEN | write-recipe ADDR HEX\n"
    "  set-version KIND VALUE | set-display OPTION | clear-log VALUE\n"
    "  delete-macros | delete-fonts | delete-drivers N\n"
    "  set-clock YYYY-MM-DD HH:MM:SS\n"
    "  direct DEV,MODE,BAUD,DATA,STOP,PARITY DEV,MODE,BAUD,DATA,STOP,PARITY | exit-direct\n"
    "  load-pkg PROJECT ROOT TAIL [DEVICE]   (over --fifo, as gui asks)\n"
    "  relay A.B.C.D PORT HEX        a RegPack request relayed to the server at A.B.C.D:PORT;\n"
    "                                prints the server's answer or the relay's status\n"
    "  host-read DEV,STATION,STEP,ELEM,TYPE,COUNT ADDR\n"
    "  host-write DEV,STATION,STEP,ELEM,TYPE,COUNT ADDR HEX\n"
    "                                a host device's register request (no PC-link frame)\n"
    "  raw CODE HEX                  any request; prints the answer's bytes\n";

int usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

// Parses a whole string as a decimal or 0x-prefixed number within lo to hi. `*out` is written only
// on success, so a caller's default survives a failed parse. The 64-bit result lets callers pass
// 0xFFFFFFFF as an upper bound and still accept negative values where lo allows them.
bool number(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  int base = 10;
  const char* b = s.data();
  // std::from_chars does not accept a 0x prefix itself, so it is skipped here. A bare "0x" is too
  // short for this branch; read as decimal it stops at the x and is rejected below.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    b += 2;
  }
  auto r = std::from_chars(b, s.data() + s.size(), v, base);
  // The end pointer must reach the end of the string: "12a" parses as 12 but stops at the a, so it
  // fails.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Turns pairs of hex digits of either case into bytes: "0aFF" gives 10, 255. An empty string is
// valid and gives no bytes. On a bad pair `out` keeps the bytes before it, so callers must not use
// it after false.
bool hex_bytes(const std::string& s, Bytes* out) {
  if (s.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    // A pair such as "1g" parses its first digit without an error, and the pointer check is what
    // rejects it.
    if (r.ec != std::errc() || r.ptr != s.data() + i + 2) return false;
    out->push_back(uint8_t(v));
  }
  return true;
}

// Splits s into exactly N byte values, used for addresses, masks, MACs and the host register
// fields. Values are written as they are parsed, so `out` may be partly filled when this returns
// false.
template <size_t N>
bool separated(const std::string& s, char sep, int base, std::array<uint8_t, N>* out) {
  size_t at = 0;
  for (size_t i = 0; i < N; ++i) {
    // The last field runs to the end of the string instead of to a separator, which is how surplus
    // fields are caught. In "1.2.3.4.5" the fourth field is "4.5"; parsing stops at the dot and
    // the pointer check fails. Too few fields end in npos instead.
    const size_t end = i + 1 < N ? s.find(sep, at) : s.size();
    if (end == std::string::npos) return false;
    unsigned v = 0;
    auto r = std::from_chars(s.data() + at, s.data() + end, v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + end || v > 255) return false;
    (*out)[i] = uint8_t(v);
    at = end + 1;
  }
  return true;
}

// Reads DEV,MODE,BAUD,DATA,STOP,PARITY in that order, each decimal or 0x hex. It works like
// `separated` but on wider values, because a baud rate such as 115200 does not fit a byte. The
// record is filled after all six fields have parsed, and its other members stay as the caller had
// them.
bool port_record(const std::string& s, ComPortRecord* r) {
  std::array<int64_t, 6> v{};
  size_t at = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const size_t end = i + 1 < v.size() ? s.find(',', at) : s.size();
    if (end == std::string::npos || !number(s.substr(at, end - at), 0, 0xFFFFFFFF, &v[i])) return false;
    at = end + 1;
  }
  r->deviceNo = uint8_t(v[0]);
  r->workingMode = uint8_t(v[1]);
  r->baud = uint32_t(v[2]);
  r->dataBits = uint8_t(v[3]);
  r->stopBits = uint8_t(v[4]);
  r->parity = uint8_t(v[5]);
  return true;
}

// What a command needs besides its arguments. The client is held by reference, so it must outlive
// the session; `main` keeps both until `run` returns.
struct Session {
  pclink::Client& client;
  std::string word;
  uint8_t protocol;

  // Sends a request whose answer is a single status byte, prints that byte and maps it to an exit
  // code.
  int status(const Bytes& request, const char* what = "status") {
    auto s = client.askStatus(request);
    if (!s) return noAnswer();
    std::printf("%s %u\n", what, unsigned(*s));
    // 1, 2 and 4 count as success; another status, such as 240, exits as refused.
    return *s == 1 || *s == 2 || *s == 4 ? kOk : kRefused;
  }
  // Reports a missing answer itself, so callers just return kNoAnswer on nullopt and must not
  // print the message again.
  std::optional<Bytes> ask(const Bytes& request) {
    auto a = client.ask(request);
    if (!a) noAnswer();
    return a;
  }
  static int noAnswer() {
    std::fputs("pclink: no answer\n", stderr);
    return kNoAnswer;
  }
};

void print_identity(const pclink::Identity& id) {
  const uint8_t* v = id.version.data();
  // The version block is six little-endian 16-bit words, so bytes 05 01 print as 261. The requests
  // and answers handled in `run` use big-endian values instead, so the two readers must not be
  // swapped.
  std::printf("hardware %u\nboard %u\ngui %u\ndatahub %u\nservo %u\nproject-data %u\n", byteio::get_u16le(v),
              byteio::get_u16le(v + 2), byteio::get_u16le(v + 4), byteio::get_u16le(v + 6),
              byteio::get_u16le(v + 8), byteio::get_u16le(v + 10));
  std::printf("display-version1 0x%08x\ndisplay-version2 0x%08x\n", byteio::get_u32le(id.display.data()),
              byteio::get_u32le(id.display.data() + 4));
  std::printf("eeprom-0-11 %s\neeprom-200-207 %s\n", pclink::hex(id.version).c_str(),
              pclink::hex(id.display).c_str());
}

// The trailing hex is the encoded record, in the form `set-ports` takes as an argument, so a
// printed port can be published again.
void print_record(const ComPortRecord& r) {
  std::printf("port device=%u mode=%u data=%u parity=%u baud=%u stop=%u driver=%u station=%d record=%s\n",
              r.deviceNo, r.workingMode, r.dataBits, r.parity, r.baud, r.stopBits, r.driverNo, r.station,
              pclink::hex(r.encode()).c_str());
}

// Shared by `macros` and `fonts`, which differ in the request code alone. The bounds come as a
// pair or not at all; a single one is a usage error.
int list(Session& s, uint8_t code, const Args& a) {
  std::optional<std::pair<uint16_t, uint16_t>> bounds;
  if (a.size() == 2) {
    int64_t lo = 0, most = 0;
    if (!number(a[0], 0, 0xFFFF, &lo) || !number(a[1], 0, 0xFFFF, &most)) return usage();
    bounds = std::pair{uint16_t(lo), uint16_t(most)};
  } else if (!a.empty()) {
    return usage();
  }
  auto ans = s.ask(pclink::listRequest(code, bounds));
  if (!ans) return kNoAnswer;
  auto l = pclink::decodeList(*ans);
  if (!l) return kNoAnswer;
  std::printf("count %zu\n", l->size());
  for (uint16_t n : *l) std::printf("%u\n", n);
  return kOk;
}

// `count` says how many of the two decoded values mean something for this request, and must not
// exceed 2 because it indexes that array.
int drivers(Session& s, const Bytes& request, int count) {
  auto ans = s.ask(request);
  if (!ans) return kNoAnswer;
  auto v = pclink::decodeDrivers(*ans);
  if (!v) return kNoAnswer;
  for (int d = 0; d < count; ++d) std::printf("driver%d 0x%08x\n", d, (*v)[size_t(d)]);
  return kOk;
}

// `run` guarantees one or two arguments. The file is read whole into memory, and the transfer runs
// to its end before any of its results are printed, so the progress lines appear together
// afterwards.
int download(Session& s, const Args& a) {
  std::ifstream in(a[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pclink: cannot read %s\n", a[0].c_str());
    return kUsage;
  }
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  const std::string name = a.size() == 2 ? a[1] : std::filesystem::path(a[0]).filename().string();
  const pclink::DownloadResult r = pclink::download(s.client, file, name);
  // Without a start status the packet count decides: 0 is treated as a bad command line, and a
  // nonzero count as a panel that stayed silent.
  if (!r.start) return r.packets == 0 ? usage() : Session::noAnswer();
  std::printf("start %u\n", unsigned(*r.start));
  if (*r.start != 1) return kRefused;
  if (r.refused_packet_status) {
    std::printf("packet %u status %u\n", unsigned(r.refused_packet), unsigned(*r.refused_packet_status));
    return kRefused;
  }
  // The pair holds the total first, while the output puts the index first: {31, 4} prints as
  // "written 4/31".
  for (const auto& [total, index] : r.progress)
    std::printf("written %u/%u\n", unsigned(index), unsigned(total));
  if (!r.end) return Session::noAnswer();
  std::printf("end %u\n", unsigned(*r.end));
  return r.ok() ? kOk : kRefused;
}

// Checks the result in the order of the protocol steps, so the first step that has no status or a
// bad one decides the exit code. The password comes from a file or the default, not from the
// command line itself.
int upload(Session& s, const Args& a) {
  std::string password(kDefaultUploadPassword), error;
  bool handshaken = false;
  for (size_t i = 2; i < a.size(); ++i) {
    if (a[i] == "--handshaken") {
      handshaken = true;
    } else if (a[i] == "--password-file" && i + 1 < a.size()) {
      auto p = pclink::readPasswordFile(a[++i], &error);
      if (!p) {
        std::fprintf(stderr, "pclink: %s\n", error.c_str());
        return kUsage;
      }
      password = *p;
    } else {
      return usage();
    }
  }
  const pclink::UploadResult r = pclink::upload(s.client, a[0], password, handshaken);
  if (!r.name_status) return Session::noAnswer();
  std::printf("name %u\n", unsigned(*r.name_status));
  // Name statuses 1 and 2 lead on to the password step, so a missing password status after them
  // means silence. After another name status the panel has refused the name.
  if (!r.password_status) return *r.name_status == 1 || *r.name_status == 2 ? Session::noAnswer() : kRefused;
  std::printf("password %u\n", unsigned(*r.password_status));
  if (*r.password_status != 1) return kRefused;
  if (r.size_status || r.packet_status) {
    std::printf("status %u\n", unsigned(r.size_status ? *r.size_status : *r.packet_status));
    return kRefused;
  }
  if (!r.sum) return Session::noAnswer();
  std::printf("size %u\ncount %u\nsum %s\n", r.size, unsigned(r.count), r.sum_matches ? "ok" : "wrong");
  // OUT is opened after this check, so a refused or incomplete transfer leaves an existing file
  // untouched.
  if (!r.ok()) return kRefused;
  std::ofstream out(a[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(r.data.data()), std::streamsize(r.data.size()));
  // Writes are buffered, so an error may show up only at the flush. A failed open is caught here
  // too, since the stream is already in a failed state.
  if (!out.flush()) {
    std::fprintf(stderr, "pclink: cannot write %s\n", a[1].c_str());
    return kUsage;
  }
  return kOk;
}

// Tries the commands in turn, each on its name and argument count together, so a known name with a
// wrong count usually falls through to the usage text at the end. n and m are scratch values for
// parsed numbers.
int run(Session& s, const std::string& cmd, const Args& a) {
  int64_t n = 0, m = 0;
  if (cmd == "info" && a.empty()) {
    auto ans = s.ask(pclink::frame(3));
    if (!ans) return kNoAnswer;
    auto id = pclink::decodeInfo(*ans);
    if (!id) return kNoAnswer;
    print_identity(*id);
    return kOk;
  }
  static const std::map<std::string, uint8_t> handshakes = {
      {"download", 1}, {"simulation", 2}, {"reboot", 7}, {"setup", 10}};
  // The empty argument list matters: `download` alone is a handshake, while `download FILE` must
  // get past this point to reach the file transfer below.
  if (auto h = handshakes.find(cmd); h != handshakes.end() && a.empty())
    return s.status(pclink::handshakeRequest(h->second, s.protocol, s.word));
  static const std::map<std::string, uint8_t> plain = {{"end", 15},         {"end-session", 69},
                                                       {"serial", 11},      {"old-protocol", 68},
                                                       {"allow-write", 65}, {"exit-direct", 67}};
  if (auto p = plain.find(cmd); p != plain.end() && a.empty()) return s.status(pclink::frame(p->second));
  if (cmd == "ports" && a.empty()) {
    auto ans = s.ask(pclink::frame(9));
    if (!ans) return kNoAnswer;
    auto p = pclink::decodePorts(*ans);
    if (!p) return kNoAnswer;
    std::printf("datahub-port %u\ncount %zu\n", p->datahub_port, p->records.size());
    for (const ComPortRecord& r : p->records) print_record(r);
    return kOk;
  }
  if (cmd == "set-ports" && !a.empty()) {
    // The first argument is the datahub port, so 256 arguments allow at most 255 records.
    if (!number(a[0], 0, 0xFFFF, &n) || a.size() > 256) return usage();
    std::vector<ComPortRecord> records;
    for (size_t i = 1; i < a.size(); ++i) {
      Bytes b;
      if (!hex_bytes(a[i], &b) || b.size() != ComPortRecord::kSize) return usage();
      // Dereferencing the decoded record relies on the exact length check just above.
      records.push_back(*ComPortRecord::decode(b));
    }
    return s.status(pclink::setPortsRequest(uint16_t(n), records));
  }
  if (cmd == "drivers" && a.empty()) return drivers(s, pclink::frame(5), 2);
  if (cmd == "sim-drivers" && a.empty()) return drivers(s, pclink::frame(6), 2);
  if (cmd == "printer-driver" && a.empty()) return drivers(s, pclink::frame(8), 1);
  if ((cmd == "driver" || cmd == "sim-driver") && a.size() == 1) {
    if (!number(a[0], 0, 0xFFFF, &n)) return usage();
    // The number goes out high byte first: driver 258 becomes 01 02.
    const Bytes d{uint8_t(n >> 8), uint8_t(n)};
    return drivers(s, pclink::frame(cmd == "driver" ? 12 : 13, d), 1);
  }
  if (cmd == "macros") return list(s, 24, a);
  if (cmd == "fonts") return list(s, 25, a);
  if (cmd == "file-size" && a.size() == 1) {
    auto ans = s.ask(pclink::fileSizeRequest(a[0]));
    // The size is read from bytes 5 to 8, so an answer of another length is not interpreted and
    // counts as no answer.
    if (!ans || ans->size() != 22) return kNoAnswer;
    std::printf("size %u\n", byteio::get_u32be(ans->data() + 5));
    return kOk;
  }
  if (cmd == "net" && a.empty()) {
    // Three requests, one per kind, each with its own answer. If a later one fails, the lines of
    // the earlier ones are already printed although the exit code is 1.
    for (uint8_t kind : {1, 2, 3}) {
      auto ans = s.ask(pclink::frame(33, Bytes{kind}));
      if (!ans || ans->size() != 13) return kNoAnswer;
      // Six data bytes sit between a six-byte head and the sum, which makes the 13 bytes checked
      // above. For kind 1 they are four address bytes and a big-endian port: 1f 90 prints as 8080.
      const uint8_t* d = ans->data() + 6;
      if (kind == 1)
        std::printf("ip %u.%u.%u.%u\nport %u\n", d[0], d[1], d[2], d[3], byteio::get_u16be(d + 4));
      if (kind == 2) std::printf("mac %02x:%02x:%02x:%02x:%02x:%02x\n", d[0], d[1], d[2], d[3], d[4], d[5]);
      if (kind == 3) std::printf("mask %u.%u.%u.%u\n", d[0], d[1], d[2], d[3]);
    }
    return kOk;
  }
  if (cmd == "set-ip" && a.size() == 2) {
    std::array<uint8_t, 4> ip{};
    if (!separated(a[0], '.', 10, &ip) || !number(a[1], 0, 0xFFFF, &n)) return usage();
    return s.status(pclink::setIpRequest(ip, uint16_t(n)));
  }
  if (cmd == "set-mac" && a.size() == 1) {
    std::array<uint8_t, 6> mac{};
    if (!separated(a[0], ':', 16, &mac)) return usage();
    return s.status(pclink::setMacRequest(mac));
  }
  if (cmd == "set-mask" && a.size() == 1) {
    std::array<uint8_t, 4> mask{};
    if (!separated(a[0], '.', 10, &mask)) return usage();
    return s.status(pclink::setMaskRequest(mask));
  }
  if (cmd == "recipe-size" && a.empty()) {
    auto ans = s.ask(pclink::frame(40));
    // Six bytes of head, a four-byte big-endian size and the sum make 11.
    if (!ans || ans->size() != 11) return kNoAnswer;
    std::printf("recipe-size %u\n", byteio::get_u32be(ans->data() + 6));
    return kOk;
  }
  if (cmd == "read-recipe" && a.size() == 2) {
    if (!number(a[0], 0, 0xFFFFFFFF, &n) || !number(a[1], 0, 0xFFFF, &m)) return usage();
    auto ans = s.ask(pclink::readRecipeRequest(uint32_t(n), uint16_t(m)));
    if (!ans) return kNoAnswer;
    // Seven bytes is a standard answer with its status at byte 5, sent in place of data, so it is
    // told apart by length before the data is cut out.
    if (ans->size() == 7) {
      std::printf("status %u\n", (*ans)[5]);
      return kRefused;
    }
    // The data starts at byte 10 and the last byte is the sum, so 11 bytes are not data: a 15-byte
    // answer holds four, at bytes 10 to 13.
    std::printf("data %s\n", pclink::hex(std::span(*ans).subspan(10, ans->size() - 11)).c_str());
    return kOk;
  }
  if (cmd == "write-recipe" && a.size() == 2) {
    Bytes data;
    if (!number(a[0], 0, 0xFFFFFFFF, &n) || !hex_bytes(a[1], &data)) return usage();
    return s.status(pclink::writeRecipeRequest(uint32_t(n), data));
  }
  if (cmd == "set-version" && a.size() == 2) {
    if (!number(a[0], 1, 5, &n) || !number(a[1], 0, 0xFFFFFFFF, &m)) return usage();
    return s.status(pclink::setVersionRequest(uint8_t(n), uint32_t(m)));
  }
  if ((cmd == "set-display" || cmd == "clear-log") && a.size() == 1) {
    // The upper limit follows the width sent below: one byte for `set-display`, two bytes, high
    // first, for `clear-log`.
    if (!number(a[0], 0, cmd == "set-display" ? 0xFF : 0xFFFF, &n)) return usage();
    const Bytes d = cmd == "set-display" ? Bytes{uint8_t(n)} : Bytes{uint8_t(n >> 8), uint8_t(n)};
    return s.status(pclink::frame(cmd == "set-display" ? 41 : 46, d));
  }
  if (cmd == "delete-macros" && a.empty()) return s.status(pclink::deleteAllRequest(42, s.word));
  // Like the other delete commands this carries the connection word, so a word from --word-file
  // has to match the panel's.
  if (cmd == "delete-fonts" && a.empty()) return s.status(pclink::deleteAllRequest(47, s.word));
  if (cmd == "delete-drivers" && a.size() == 1) {
    if (!number(a[0], 0, 0xFFFF, &n)) return usage();
    return s.status(pclink::deleteDriversRequest(uint16_t(n), s.word));
  }
  if (cmd == "set-clock" && a.size() == 2) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (std::sscanf(a[0].c_str(), "%d-%d-%d", &y, &mo, &d) != 3 ||
        std::sscanf(a[1].c_str(), "%d:%d:%d", &h, &mi, &se) != 3 || y < 0 || y > 0xFFFF)
      return usage();
    // The panel does not answer this one.
    return s.client.post(pclink::setClockRequest(y, mo, d, h, mi, se)) ? kOk : kNoAnswer;
  }
  if (cmd == "direct" && a.size() == 2) {
    ComPortRecord pc, dev;
    if (!port_record(a[0], &pc) || !port_record(a[1], &dev)) return usage();
    return s.status(pclink::directRequest(pc, dev));
  }
  if (cmd == "load-pkg" && (a.size() == 3 || a.size() == 4)) {
    if (!number(a[0], -32768, 32767, &n)) return usage();
    // The command line gives ROOT before TAIL, but the request builder takes the tail first, hence
    // a[2] before a[1].
    const Bytes r = pclink::loadPackageRequest(int16_t(n), a.size() == 4 ? a[3] : "sda1", a[2], a[1]);
    // An empty request means that none could be built from these arguments, so nothing is sent.
    if (r.empty()) return usage();
    return s.status(r);
  }
  if (cmd == "download" && (a.size() == 1 || a.size() == 2)) return download(s, a);
  if (cmd == "upload" && a.size() >= 2) return upload(s, a);
  if (cmd == "relay" && a.size() == 3) {
    std::array<uint8_t, 4> ip{};
    Bytes request;
    if (!separated(a[0], '.', 10, &ip) || !number(a[1], 1, 65535, &n) || !hex_bytes(a[2], &request))
      return usage();
    auto ans = s.ask(pclink::relayRequest(ip, uint16_t(n), request));
    if (!ans) return kNoAnswer;
    const auto r = pclink::decodeRelay(*ans);
    if (!r) return Session::noAnswer();
    // The decoded relay answer has three outcomes, tested in this order: a status from the relay,
    // nothing at all when the datahub is not running, or the server's own answer.
    if (r->status) {
      std::printf("relay status %u\n", unsigned(*r->status));
      return kRefused;
    }
    if (r->answer.empty()) {
      std::printf("relay datahub not running\n");
      return kRefused;
    }
    std::printf("answer %s\n", pclink::hex(r->answer).c_str());
    return kOk;
  }
  if ((cmd == "host-read" && a.size() == 2) || (cmd == "host-write" && a.size() == 3)) {
    // All six fields are single bytes, so the address parser serves here with a comma as
    // separator. Their order must match the members of `HostRegister`, which is filled by position
    // below.
    std::array<uint8_t, 6> f{};
    Bytes data;
    if (!separated(a[0], ',', 10, &f) || !number(a[1], -32768, 32767, &n) ||
        (a.size() == 3 && !hex_bytes(a[2], &data)))
      return usage();
    const pclink::HostRegister r{f[0], f[1], f[2], f[3], f[4], f[5], int16_t(n)};
    const bool write = cmd == "host-write";
    // Host requests are no PC-link frames, so they bypass `Client::ask` and go straight to the
    // transport. They are therefore sent once, whatever --attempts says.
    if (!s.client.transport().send(write ? pclink::hostWriteRequest(r, data) : pclink::hostReadRequest(r)))
      return Session::noAnswer();
    Bytes got;
    // One deadline covers the whole reply. Restarting the wait with each piece received would let
    // a slow trickle of bytes run past --timeout.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.client.timeoutMs());
    while (std::chrono::steady_clock::now() < end) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      // Received bytes are appended to `got`, so a reply split over several reads is completed
      // across turns. The result is ignored because an empty wait simply leads back to the
      // deadline check. Less than a millisecond left truncates to 0, and the minimum of 1 turns
      // that into a short wait.
      s.client.transport().receive(got, int(std::max<int64_t>(left.count(), 1)));
      const auto reply = pclink::decodeHostReply(got, write);
      // The bytes so far are no whole reply, so they are kept and more are awaited.
      if (!reply) continue;
      switch (reply->kind) {
        case pclink::HostReply::Kind::kRead:
          std::printf("data %s\n", pclink::hex(reply->data).c_str());
          return kOk;
        case pclink::HostReply::Kind::kWriteDone:
          std::printf("written\n");
          return kOk;
        case pclink::HostReply::Kind::kWriteFailed:
          std::printf("write failed\n");
          return kRefused;
        case pclink::HostReply::Kind::kError:
          std::printf("error\n");
          return kRefused;
      }
    }
    return Session::noAnswer();
  }
  if (cmd == "raw" && (a.size() == 1 || a.size() == 2)) {
    Bytes data;
    if (!number(a[0], 0, 255, &n) || (a.size() == 2 && !hex_bytes(a[1], &data))) return usage();
    auto ans = s.ask(pclink::frame(uint8_t(n), data));
    if (!ans) return kNoAnswer;
    // The answer is not interpreted, so a status that another command would report as refused
    // still exits 0 here.
    std::printf("answer %s\n", pclink::hex(*ans).c_str());
    return kOk;
  }
  return usage();
}

// pack OUT PROJECT [FILE...] [--description TEXT]: one project, with the program block (no
// programs) that makes the panel take the fonts.
int pack(const Args& a) {
  Args files;
  std::optional<std::string> description;
  for (size_t i = 0; i < a.size(); ++i) {
    // A second --description, or one without a value, fails this test and is caught by the next
    // branch as an unknown option. For the same reason a file name starting with "--" is not
    // accepted.
    if (a[i] == "--description" && i + 1 < a.size() && !description)
      description = a[++i];
    else if (a[i].starts_with("--"))
      return usage();
    else
      files.push_back(a[i]);
  }
  // OUT and PROJECT are required; the FILE arguments may be absent.
  if (files.size() < 2) return usage();
  const std::string out = files[0];
  std::string error;
  auto project =
      project_builder::packageProjectFromFiles(files[1], Args(files.begin() + 2, files.end()), &error);
  if (!project) {
    std::fprintf(stderr, "pclink: %s\n", error.c_str());
    return kNotMade;
  }
  project->description = description.value_or(std::filesystem::path(out).filename().string());
  project_builder::Package p;
  p.projects.push_back(std::move(*project));
  p.programs.emplace();
  // The package is built completely in memory before OUT is opened, so one that is too large
  // leaves an existing file alone.
  const auto bytes = p.build();
  if (!bytes) {
    std::fputs("pclink: the files are too large for a package\n", stderr);
    return kNotMade;
  }
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  if (!f.flush()) {
    std::fprintf(stderr, "pclink: cannot write %s\n", out.c_str());
    return kNotMade;
  }
  // The project was moved into the package, so its sizes must be read from there and no longer
  // from `project`.
  const project_builder::PackageProject& q = p.projects[0];
  std::printf("package %s: %zu bytes, HMI0.hmi %zu bytes, %zu driver(s), %zu macro(s), %zu font(s)\n",
              out.c_str(), bytes->size(), q.hmi.size(), q.drivers.size(), q.macros.size(), q.fonts.size());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  // Handled before the option loop, which would otherwise demand a transport that packing does not
  // use.
  if (!args.empty() && args[0] == "pack") return pack(Args(args.begin() + 1, args.end()));
  std::string udp, tty, fifo, word_file;
  bool usb = false;
  int64_t protocol = 2, timeout = pclink::kDefaultTimeoutMs, attempts = pclink::kDefaultAttempts;
  size_t i = 0;
  // Options are read up to the first argument without a leading "--", which is the command. What
  // follows belongs to the command, so `--handshaken` after `upload` is seen by `upload` and not
  // here.
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    const std::string& o = args[i];
    if (o == "--usb") {
      usb = true;
      continue;
    }
    // The options other than --usb take a value, so one at the very end of the line is an error.
    if (i + 1 >= args.size()) return usage();
    const std::string& v = args[++i];
    if (o == "--udp") {
      udp = v;
    } else if (o == "--tty") {
      tty = v;
    } else if (o == "--fifo") {
      fifo = v;
    } else if (o == "--word-file") {
      word_file = v;
    } else if (o == "--protocol") {
      if (!number(v, 0, 255, &protocol)) return usage();
    } else if (o == "--timeout") {
      if (!number(v, 1, 600000, &timeout)) return usage();
    } else if (o == "--attempts") {
      if (!number(v, 1, 100, &attempts)) return usage();
    } else {
      return usage();
    }
  }
  // A command must follow the options, and exactly one transport must be named. The sum counts the
  // empty ones: --udp alone gives 0 + 1 + 1 = 2, while two transports give 1 and none gives 3.
  if (i >= args.size() || (udp.empty() + tty.empty() + fifo.empty()) != 2) return usage();

  std::string word(kDefaultPcLinkWord), error;
  if (!word_file.empty()) {
    // The word is read before the transport is opened, so a bad word file ends the run without
    // touching the port.
    auto w = pclink::readWordFile(word_file, &error);
    if (!w) {
      std::fprintf(stderr, "pclink: %s\n", error.c_str());
      return kUsage;
    }
    word = *w;
  }
  std::unique_ptr<pclink::Transport> t;
  if (!udp.empty()) {
    // The split is at the last colon, and the port after it is required and must be 1 to 65535.
    const size_t colon = udp.rfind(':');
    int64_t port = 0;
    if (colon == std::string::npos || !number(udp.substr(colon + 1), 1, 0xFFFF, &port)) return usage();
    t = pclink::openUdp(udp.substr(0, colon), uint16_t(port), &error);
  } else if (!tty.empty()) {
    t = pclink::openTty(tty, usb, &error);
  } else {
    t = pclink::openFifos(fifo, &error);
  }
  // A transport that cannot be opened exits with the same code as a silent panel; the message on
  // stderr tells them apart.
  if (!t) {
    std::fprintf(stderr, "pclink: %s\n", error.c_str());
    return kNoAnswer;
  }
  // The client takes over the transport, so `t` is empty from here on.
  pclink::Client client(std::move(t), int(timeout), int(attempts));
  Session s{client, word, uint8_t(protocol)};
  const std::string cmd = args[i];
  return run(s, cmd, Args(args.begin() + std::ptrdiff_t(i) + 1, args.end()));
}
