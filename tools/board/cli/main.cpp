// board: makes a simulated board folder, dumps its screen and feeds its input devices.
#include <time.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/board/board_tool.h"

namespace {

// The defaults named in this text are plain words; the values in force are set in main's branches
// and in BoardSpec, so a changed default has to be changed here as well. The text goes to stderr,
// which keeps stdout for results such as the two ports of claim-ports.
const char* kUsage =
    "usage:\n"
    "  board make DIR [--model N] [--fb WxHxBPP] [--datahub-port P] [--pclink-port Q]\n"
    "                                               make a board folder (default model 100, 800x480x16,\n"
    "                                               ports 4660 and 4661 in its EEPROM)\n"
    "  board dump DIR OUT.png                       write the frame buffer to a PNG file\n"
    "  board tap DIR X Y [--stamp T]                tap the touch screen at a screen point\n"
    "  board drag DIR X0 Y0 X1 Y1 [--steps N] [--stamp T]\n"
    "  board hold DIR X Y [--ms N] [--stamp T]      press the touch screen at a screen point for N ms\n"
    "                                               (default 1000), then let go\n"
    "  board key DIR CODE [--held N]                press and release a panel key\n"
    "  board mouse DIR DX DY [--buttons B] [--wheel W]\n"
    "  board type DIR TEXT                          USB keyboard bytes (\\r \\n \\t \\e \\xHH \\\\)\n"
    "  board remote-touch DIR X Y                   a touch from the web page\n"
    "  board press DIR RAWX RAWY [--pressure P] [--samples N]\n"
    "                                               a raw touch as the touch calibration reads it\n"
    "  board hold-key DIR a|b [--ms N]              hold start key A or B (until release-key without --ms)\n"
    "  board release-key DIR a|b                    release a start key\n"
    "  board line DIR GPIO LEVEL [--ms N]           drive an input line (for N ms, else for good)\n"
    "  board camera DIR [--node 0|1] [--size WxH] [--frames N]\n"
    "                                               a USB camera of N frames (default 16) of a moving\n"
    "                                               test pattern, 320x240, at dev/video0\n"
    "  board claim-ports CLAIMS PID [--tcp P] [--udp Q]\n"
    "                                               claim this machine's first free datahub port from\n"
    "                                               P (4660) and PC-link port from Q (4661) for PID;\n"
    "                                               prints the two\n"
    "  board release-ports CLAIMS TCP UDP           give the claimed ports back\n"
    "  board clean-up DIR CONSOLE [--except PID]    after servo ended: end what still runs on the\n"
    "                                               board, remove what servo left of its shared\n"
    "                                               memory and semaphore\n"
    "Input goes into the board's device FIFOs and needs the panel running on the board.\n";

// Exit code 2 means the command line was not understood, while fail() gives 1 for a command that
// was understood but could not be carried out. A calling script can tell the two apart.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Accepts a whole decimal number within lo to hi, both included. from_chars takes a minus sign but
// no plus sign and no leading blanks, and reports an empty string or a number too big for long as
// an error. Comparing r.ptr with the end rejects trailing text, so "12x" fails although 12 was
// read. *out is written only on success, which lets callers keep a default in it.
bool toInt(const std::string& s, long lo, long hi, long* out) {
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Positional arguments and --name value options.
struct Args {
  // Kept in the order given, whatever options stand between them. main checks the count before it
  // indexes, relying on || to stop at the first failed test.
  std::vector<std::string> pos;
  std::vector<std::pair<std::string, std::string>> opts;
  // Set by parse() for an unknown option or one without a value. Parsing stops there, so pos and
  // opts may be incomplete and a caller has to test this before using them.
  bool bad = false;

  // Returns the first match, so when an option is repeated the earlier value counts. The pointer
  // leads into opts and holds only as long as this Args lives and opts is not changed.
  const std::string* opt(const char* name) const {
    for (const auto& [k, v] : opts)
      if (k == name) return &v;
    return nullptr;
  }
  // An absent option counts as success and leaves *out alone, so the caller stores the default
  // there first. False means the option was given with a value that is no number or is out of
  // range.
  bool intOpt(const char* name, long lo, long hi, long* out) const {
    const std::string* v = opt(name);
    return !v || toInt(*v, lo, hi, out);
  }
};

// Starts at index first, which main sets to 2 to skip the program name and the command. Names in
// known are written without their dashes.
Args parse(int argc, char** argv, int first, std::initializer_list<const char*> known) {
  Args a;
  for (int i = first; i < argc; ++i) {
    std::string s = argv[i];
    // Only two dashes with something after them make an option. A negative number such as -5
    // therefore stays positional, which drag and mouse need for their coordinates, and so does a
    // bare "--".
    if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
      bool ok = false;
      for (const char* k : known) ok = ok || s == std::string("--") + k;
      if (!ok || i + 1 >= argc) {
        a.bad = true;
        break;
      }
      // The next argument is taken as the value without a look at its form, so "--wheel -3" works.
      // The name is stored without its dashes, as opt() expects it.
      a.opts.emplace_back(s.substr(2), argv[++i]);
    } else {
      a.pos.push_back(s);
    }
  }
  return a;
}

// Driver time stamps tick in 10 ms; a default from the clock keeps two quick taps close.
uint16_t clockStamp() {
  // The monotonic clock does not jump when the wall time is set, so stamps of successive runs keep
  // their distance.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast keeps the low 16 bits, so the stamp wraps every 65536 ticks, about 655 seconds. At
  // 700.25 s the sum is 70025 and the stamp 4489.
  return static_cast<uint16_t>(ts.tv_sec * 100 + ts.tv_nsec / 10000000);
}

// Appends to *out and returns false on an unknown escape or one cut short; *out then holds the
// part decoded so far.
bool unescape(const std::string& in, std::string* out) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out->push_back(in[i]);
      continue;
    }
    // Steps onto the character after the backslash; a lone backslash at the end of the text is an
    // error.
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case 'r':
        out->push_back('\r');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'e':
        out->push_back('\x1b');
        break;
      case '\\':
        out->push_back('\\');
        break;
      case 'x': {
        // Exactly two hex digits are needed, at i + 1 and i + 2, and end lies just past the
        // second. For "\x4G" from_chars stops at the G, r.ptr differs from end and the text is
        // refused.
        if (i + 2 >= in.size()) return false;
        unsigned v = 0;
        const char* end = in.data() + i + 3;
        auto r = std::from_chars(in.data() + i + 1, end, v, 16);
        if (r.ec != std::errc() || r.ptr != end) return false;
        out->push_back(static_cast<char>(v));
        // Leaves i on the second digit, since the loop's own ++i moves past it. For "\x41" this
        // yields one byte, 0x41.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

int fail(const std::string& error) {
  std::fprintf(stderr, "board: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command takes at least one argument of its own, and the test also makes argv[1] present
  // for the next line.
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  std::string error;

  if (cmd == "make") {
    Args a = parse(argc, argv, 2, {"model", "fb", "datahub-port", "pclink-port"});
    board_tool::BoardSpec cfg;
    // toInt() works on long, so the spec's defaults are copied out, overwritten by the options
    // given, and narrowed back after the range checks. The limit of 65535 makes the casts to
    // uint16_t lossless.
    long model = cfg.model, datahub_port = cfg.datahubPort, pclink_port = cfg.pcLinkPort;
    if (a.bad || a.pos.size() != 1 || !a.intOpt("model", 0, 255, &model) ||
        !a.intOpt("datahub-port", 1, 65535, &datahub_port) ||
        !a.intOpt("pclink-port", 1, 65535, &pclink_port))
      return usage();
    cfg.model = static_cast<int>(model);
    cfg.datahubPort = static_cast<uint16_t>(datahub_port);
    cfg.pcLinkPort = static_cast<uint16_t>(pclink_port);
    // Checked before makeBoard(), so a bad size ends the command before that call. It exits with 1
    // and a message of its own instead of the usage text.
    if (const std::string* fb = a.opt("fb");
        fb && !board_tool::parseFrameSize(*fb, &cfg.width, &cfg.height, &cfg.bpp)) {
      return fail("bad frame size " + *fb + " (WxHxBPP, depth 8, 16, 24 or 32)");
    }
    if (!board_tool::makeBoard(a.pos[0], cfg, &error)) return fail(error);
    std::fputs(board_tool::describeBoard(a.pos[0]).c_str(), stdout);
    return 0;
  }
  if (cmd == "claim-ports") {
    Args a = parse(argc, argv, 2, {"tcp", "udp"});
    long pid = 0, tcp = 4660, udp = 4661;
    if (a.bad || a.pos.size() != 2 || !toInt(a.pos[1], 1, 0x7FFFFFFF, &pid) ||
        !a.intOpt("tcp", 1, 65535, &tcp) || !a.intOpt("udp", 1, 65535, &udp))
      return usage();
    board_tool::PortClaim c;
    if (!board_tool::claimPorts(a.pos[0], static_cast<int>(pid), static_cast<uint16_t>(tcp),
                                static_cast<uint16_t>(udp), &c, &error))
      return fail(error);
    // TCP port first, then UDP, the order in which release-ports takes them back.
    std::printf("%u %u\n", unsigned(c.datahub), unsigned(c.pclink));
    return 0;
  }
  if (cmd == "release-ports") {
    Args a = parse(argc, argv, 2, {});
    long tcp = 0, udp = 0;
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], 1, 65535, &tcp) || !toInt(a.pos[2], 1, 65535, &udp))
      return usage();
    board_tool::releasePorts(a.pos[0], {static_cast<uint16_t>(tcp), static_cast<uint16_t>(udp)});
    return 0;
  }
  if (cmd == "clean-up") {
    Args a = parse(argc, argv, 2, {"except"});
    // Zero stands for no --except: the option's range starts at 1, so a user cannot enter it.
    long except = 0;
    if (a.bad || a.pos.size() != 2 || !a.intOpt("except", 1, 0x7FFFFFFF, &except)) return usage();
    for (const std::string& line :
         board_tool::cleanUpBoard(a.pos[0], a.pos[1], static_cast<int>(except)).said)
      std::printf("%s\n", line.c_str());
    return 0;
  }
  if (cmd == "dump") {
    Args a = parse(argc, argv, 2, {});
    if (a.bad || a.pos.size() != 2) return usage();
    if (!board_tool::dumpFrameBuffer(a.pos[0], a.pos[1], &error)) return fail(error);
    return 0;
  }
  if (cmd == "tap" || cmd == "drag") {
    Args a = parse(argc, argv, 2, {"stamp", "steps"});
    // The counts include DIR, so tap has one point after it and drag two.
    const size_t want = cmd == "tap" ? 3 : 5;
    long v[4] = {0, 0, 0, 0};
    long stamp = clockStamp(), steps = 8;
    if (a.bad || a.pos.size() != want || !a.intOpt("stamp", 0, 65535, &stamp) ||
        !a.intOpt("steps", 2, 1000, &steps))
      return usage();
    // Position i goes to v[i - 1] because a.pos[0] is the folder. For drag this fills X0, Y0, X1,
    // Y1; for tap v[2] and v[3] stay 0 and are not used.
    for (size_t i = 1; i < want; ++i)
      if (!toInt(a.pos[i], -32768, 32767, &v[i - 1])) return usage();
    auto samples = cmd == "tap" ? board_tool::tapSamples(int(v[0]), int(v[1]), uint16_t(stamp))
                                : board_tool::dragSamples(int(v[0]), int(v[1]), int(v[2]), int(v[3]),
                                                          int(steps), uint16_t(stamp));
    // Screen points through the board's stored calibration, so that they land where asked.
    if (!board_tool::toRawSamples(a.pos[0], samples, &error) ||
        !board_tool::feedTouch(a.pos[0], samples, &error))
      return fail(error);
    return 0;
  }
  if (cmd == "hold") {
    Args a = parse(argc, argv, 2, {"ms", "stamp"});
    long x = 0, y = 0, ms = 1000, stamp = clockStamp();
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], -32768, 32767, &x) ||
        !toInt(a.pos[2], -32768, 32767, &y) || !a.intOpt("ms", 1, 600000, &ms) ||
        !a.intOpt("stamp", 0, 65535, &stamp))
      return usage();
    if (!board_tool::holdTouch(a.pos[0], int(x), int(y), int(ms), uint16_t(stamp), &error))
      return fail(error);
    return 0;
  }
  if (cmd == "key") {
    Args a = parse(argc, argv, 2, {"held"});
    long code = 0, held = 1;
    if (a.bad || a.pos.size() != 2 || !toInt(a.pos[1], 0, 255, &code) || !a.intOpt("held", 1, 1000, &held))
      return usage();
    if (!board_tool::feedKey(a.pos[0], uint8_t(code), int(held), &error)) return fail(error);
    return 0;
  }
  if (cmd == "mouse") {
    Args a = parse(argc, argv, 2, {"buttons", "wheel"});
    long dx = 0, dy = 0, buttons = 0, wheel = 0;
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], -255, 255, &dx) || !toInt(a.pos[2], -255, 255, &dy) ||
        !a.intOpt("buttons", 0, 7, &buttons) || !a.intOpt("wheel", -128, 127, &wheel))
      return usage();
    if (!board_tool::feedMouse(a.pos[0], int(dx), int(dy), uint8_t(buttons), int8_t(wheel), &error))
      return fail(error);
    return 0;
  }
  if (cmd == "type") {
    Args a = parse(argc, argv, 2, {});
    std::string bytes;
    // unescape() comes last in the chain, so it runs only once a.pos[1] is known to exist.
    if (a.bad || a.pos.size() != 2 || !unescape(a.pos[1], &bytes)) return usage();
    if (!board_tool::feedKeyboard(a.pos[0], bytes, &error)) return fail(error);
    return 0;
  }
  if (cmd == "remote-touch") {
    Args a = parse(argc, argv, 2, {});
    long x = 0, y = 0;
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], -32768, 32767, &x) ||
        !toInt(a.pos[2], -32768, 32767, &y))
      return usage();
    if (!board_tool::feedRemoteTouch(a.pos[0], int(x), int(y), &error)) return fail(error);
    return 0;
  }
  if (cmd == "press") {
    Args a = parse(argc, argv, 2, {"pressure", "samples"});
    long x = 0, y = 0, pressure = 300, samples = 5;
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], 0, 65535, &x) || !toInt(a.pos[2], 0, 65535, &y) ||
        !a.intOpt("pressure", 0, 0x7FFFFFFFL, &pressure) || !a.intOpt("samples", 1, 1000, &samples))
      return usage();
    // These coordinates are raw already, so unlike tap and drag they skip toRawSamples().
    auto s = board_tool::rawPressSamples(int(x), int(y), uint32_t(pressure), int(samples));
    if (!board_tool::feedRawTouch(a.pos[0], s, &error)) return fail(error);
    return 0;
  }
  if (cmd == "hold-key" || cmd == "release-key") {
    Args a = parse(argc, argv, 2, {"ms"});
    // Zero means that no time was given, since --ms itself starts at 1; its upper limit is one
    // day.
    long ms = 0;
    if (a.bad || a.pos.size() != 2 || (a.pos[1] != "a" && a.pos[1] != "b") ||
        !a.intOpt("ms", 1, 86400000, &ms))
      return usage();
    const int key = a.pos[1] == "a" ? 0 : 1;
    const bool ok = cmd == "hold-key" ? board_tool::holdStartKey(a.pos[0], key, int(ms), &error)
                                      : board_tool::releaseStartKey(a.pos[0], key, &error);
    if (!ok) return fail(error);
    return 0;
  }
  if (cmd == "camera") {
    Args a = parse(argc, argv, 2, {"node", "size", "frames"});
    long node = 0, frames = 16;
    int width = 320, height = 240;
    if (a.bad || a.pos.size() != 1 || !a.intOpt("node", 0, 1, &node) || !a.intOpt("frames", 1, 1000, &frames))
      return usage();
    // Without --size the && stops before sscanf and 320x240 stays. Both numbers must convert:
    // "640x480" gives 2, while "640" gives 1 and ends in the usage text.
    if (const std::string* size = a.opt("size");
        size && std::sscanf(size->c_str(), "%dx%d", &width, &height) != 2)
      return usage();
    if (!board_tool::makeCamera(a.pos[0], int(node), width, height, int(frames), &error)) return fail(error);
    return 0;
  }
  if (cmd == "line") {
    Args a = parse(argc, argv, 2, {"ms"});
    // As with hold-key, an ms of 0 can only come from leaving out --ms, which the usage text
    // describes as driving the line for good.
    long line = 0, level = 0, ms = 0;
    if (a.bad || a.pos.size() != 3 || !toInt(a.pos[1], 0, 127, &line) || !toInt(a.pos[2], 0, 1, &level) ||
        !a.intOpt("ms", 1, 86400000, &ms))
      return usage();
    if (!board_tool::setInputLine(a.pos[0], int(line), int(level), int(ms), &error)) return fail(error);
    return 0;
  }
  // Reached only when no command name matched, as each branch above returns.
  return usage();
}
