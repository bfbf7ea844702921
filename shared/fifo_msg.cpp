/*
 * Builds and parses the package load request carried in a PC-link frame. Both directions walk the
 * texts in the same order, device, tail, root, since nothing in the data labels them.
 */
#include "shared/fifo_msg.h"

#include <algorithm>
#include <array>

#include "shared/byteio.h"

std::optional<std::vector<uint8_t>> LoadPkgRequest::encode() const {
  PcLinkFrame f;
  f.command = FifoMsg::kCmdLoadPkg;
  f.data.resize(2);
  byteio::put_i16be(f.data.data(), project);
  for (const std::string* text : std::array{&device, &tail, &root}) {
    if (text->size() > kMaxText || text->find('\0') != std::string::npos) return std::nullopt;
    // The length counts the NUL but not itself: "abc" becomes 04 61 62 63 00.
    f.data.push_back(static_cast<uint8_t>(text->size() + 1));
    f.data.insert(f.data.end(), text->begin(), text->end());
    f.data.push_back(0);
  }
  return f.encode();
}

std::optional<LoadPkgRequest> LoadPkgRequest::decode(const PcLinkFrame& frame) {
  if (frame.command != FifoMsg::kCmdLoadPkg || frame.data.size() < 2) return std::nullopt;
  const std::vector<uint8_t>& d = frame.data;
  LoadPkgRequest r;
  r.project = byteio::get_i16be(d.data());
  size_t pos = 2;
  for (std::string* text : std::array{&r.device, &r.tail, &r.root}) {
    if (pos >= d.size()) return std::nullopt;
    const size_t len = d[pos++];
    // A zero length is refused because len - 1 below would wrap; the second test keeps the text
    // and its NUL inside the data.
    if (len == 0 || len > d.size() - pos) return std::nullopt;
    const auto first = d.begin() + static_cast<std::ptrdiff_t>(pos);
    const auto last = first + static_cast<std::ptrdiff_t>(len - 1);
    // The NUL must close the text exactly: a NUL inside it would let the opened name differ from
    // the name the bytes carry.
    if (*last != 0 || std::find(first, last, uint8_t{0}) != last) return std::nullopt;
    text->assign(first, last);
    pos += len;
  }
  // Bytes left over after the third text make the request invalid.
  if (pos != d.size()) return std::nullopt;
  return r;
}
