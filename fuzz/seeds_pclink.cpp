// Seeds of the PC-link and FIFO targets: a frame of every command as the PC tool builds it, on each
// port, whole and in pieces; gui's load request and the launcher's answers to it.
#include "fuzz/seeds.h"
#include "shared/com_port_record.h"
#include "shared/fifo_msg.h"
#include "shared/pclink_frame.h"
#include "shared/pclink_word.h"
#include "tools/pclink/pclink_client.h"

namespace fuzz::seeds {

namespace {

// Every command the panel knows, with data of the shape its handler reads.
std::vector<Bytes> commandFrames() {
  std::vector<Bytes> fs;
  for (uint8_t code : {1, 2, 7, 10}) fs.push_back(pclink::handshakeRequest(code, 2, kDefaultPcLinkWord));
  for (uint8_t code : {42, 47}) fs.push_back(pclink::deleteAllRequest(code, kDefaultPcLinkWord));
  fs.push_back(pclink::deleteDriversRequest(3, kDefaultPcLinkWord));
  const ComPortRecord ports[2] = {ComPortRecord::launcherDefault(0), ComPortRecord::launcherDefault(1)};
  fs.push_back(pclink::setPortsRequest(4660, ports));
  fs.push_back(pclink::listRequest(24, std::nullopt));
  fs.push_back(pclink::listRequest(25, std::pair<uint16_t, uint16_t>{1, 20}));
  fs.push_back(pclink::fileSizeRequest("HMI0.hmi"));
  fs.push_back(pclink::setIpRequest({127, 0, 0, 2}, 4661));
  fs.push_back(pclink::setMacRequest({2, 0, 0, 0, 0, 1}));
  fs.push_back(pclink::setMaskRequest({255, 255, 255, 0}));
  fs.push_back(pclink::readRecipeRequest(1024, 64));
  const Bytes recipe{1, 2, 3, 4, 5, 6, 7, 8};
  fs.push_back(pclink::writeRecipeRequest(1030, recipe));
  fs.push_back(pclink::setVersionRequest(1, 0x01020304));
  fs.push_back(pclink::setClockRequest(2026, 12, 27, 13, 0, 0));
  fs.push_back(pclink::directRequest(ports[0], ports[1]));
  fs.push_back(pclink::loadPackageRequest(0, "sda1", "/p.pkg", "/disk/usb1"));
  // The rest without data of their own, or with a few bytes.
  for (uint8_t code : {3, 5, 6, 8, 9, 11, 12, 13, 15, 20, 23, 26, 33, 40, 41, 46, 65, 66, 67, 68, 69})
    fs.push_back(pclink::frame(code, Bytes{}));
  fs.push_back(pclink::frame(16, Bytes{0, 0, 0, 32, 'H', 'M', 'I', '0', '.', 'h', 'm', 'i', 0}));
  fs.push_back(pclink::frame(17, cat({Bytes{0, 1}, Bytes(32, 0x42)})));
  fs.push_back(pclink::frame(18, Bytes{0, 1}));
  fs.push_back(pclink::frame(19, Bytes{'w', 'o', 'r', 'd', 0}));
  fs.push_back(pclink::frame(21, Bytes{0, 0}));
  return fs;
}

// [port][16-bit length][bytes] per chunk.
Bytes onPort(uint8_t port, const std::vector<Bytes>& chunks) {
  Bytes out;
  for (const Bytes& c : chunks) out = cat({out, Bytes{port}, le16(c.size()), c});
  return out;
}

std::vector<Bytes> split(const Bytes& b, size_t piece) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < b.size(); at += piece)
    out.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + piece)));
  return out;
}

Bytes chunks(const std::vector<Bytes>& cs) {
  Bytes out;
  for (const Bytes& c : cs) out = cat({out, le16(c.size()), c});
  return out;
}

}  // namespace

void pclinkSeeds() {
  const std::vector<Bytes> fs = commandFrames();
  int n = 0;
  for (const Bytes& f : fs) {
    const uint8_t port = static_cast<uint8_t>(1 + n % 4);  // UDP, serial, USB, FIFO in turn
    put("pclink_receivers", "cmd" + std::to_string(n), onPort(port, {f}));
    ++n;
  }
  // Two frames in one read on the serial port, one frame over many reads on USB, noise first on the
  // FIFO, a frame with a wrong sum before a good one.
  put("pclink_receivers", "two_in_one", onPort(2, {cat({fs[0], fs[1]})}));
  put("pclink_receivers", "pieces_usb", onPort(3, split(fs[5], 3)));
  put("pclink_receivers", "noise_fifo", onPort(4, {cat({Bytes{0x5A, 0x00, 0xA5}, fs[2]})}));
  Bytes bad = fs[3];
  bad.back() ^= 1;
  put("pclink_receivers", "bad_sum", onPort(2, {bad, fs[3]}));
  put("pclink_receivers", "straight", onPort(0, {Bytes{1, 2, 3}}));

  // The command target takes [transport][16-bit length][code, data] per frame: each command alone,
  // a session (download mode, the ports, a file download, its upload, the end), and the rest.
  auto body = [](const Bytes& frame) {
    return Bytes(frame.begin() + PcLinkFrame::kCommandOffset, frame.end() - 1);
  };
  n = 0;
  Bytes all;
  for (const Bytes& f : fs) {
    const Bytes one = cat({Bytes{static_cast<uint8_t>(n % 4)}, le16(f.size() - 5), body(f)});
    put("pclink_commands", "cmd" + std::to_string(n++), one);
    all = cat({all, one});
  }
  put("pclink_commands", "all", all);
  const Bytes fileData(100, 0x42);
  const Bytes name{'a', '.', 'b', 'i', 'n', 0};
  std::vector<Bytes> session = {
      pclink::handshakeRequest(1, 2, kDefaultPcLinkWord),
      pclink::frame(16, cat({Bytes{0, 0, 0, static_cast<uint8_t>(fileData.size())}, name})),
      pclink::frame(17, cat({Bytes{0, 1}, fileData})),
      pclink::frame(18, Bytes{0, 1}),
      pclink::frame(23, name),
      pclink::frame(20, Bytes{}),
      pclink::frame(21, Bytes{0, 1}),
      pclink::frame(15, Bytes{}),
  };
  Bytes s;
  for (const Bytes& f : session) s = cat({s, Bytes{0}, le16(f.size() - 5), body(f)});
  put("pclink_commands", "session", s);

  // gui's messages on the FIFO and the launcher's answers.
  LoadPkgRequest r;
  r.project = 2;
  r.device = "sda1";
  r.tail = "/pkgs/line.pkg";
  r.root = "/disk/usb1";
  const Bytes req = *r.encode();
  const auto ok = PcLinkFrame::standardAnswer(FifoMsg::kCmdLoadPkg, PcLinkFrame::kStatusOk);
  const auto no = PcLinkFrame::standardAnswer(FifoMsg::kCmdLoadPkg, PcLinkFrame::kStatusFailed);
  put("fifomsg", "load", chunks({req}));
  put("fifomsg", "load_pieces", chunks(split(req, 5)));
  put("fifomsg", "accepted", chunks({Bytes(ok.begin(), ok.end())}));
  put("fifomsg", "accepted_pieces", chunks(split(Bytes(ok.begin(), ok.end()), 2)));
  put("fifomsg", "refused", chunks({Bytes(no.begin(), no.end())}));
  put("fifomsg", "other", chunks({fs[0], req}));
}

}  // namespace fuzz::seeds
