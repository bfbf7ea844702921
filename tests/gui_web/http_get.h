// HTTP/1.0 exchanges with a server on 127.0.0.1, for the tests of the stand-in web server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace web_test {

// A connection to the server on `port` whose reads give up after `wait` (-1 when it does not connect).
inline int connectWithin(uint16_t port, std::chrono::seconds wait) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const timeval tv{static_cast<time_t>(wait.count()), 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}
// What the server sent until it closed the connection (which is then closed here too); nullopt
// when it kept it open past the socket's wait.
inline std::optional<std::string> untilClosed(int s) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(s, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ::close(s);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    return out;
  }
}
// The raw answer to one request; empty when there is none.
inline std::string httpRequest(uint16_t port, const std::string& text) {
  const int s = connectWithin(port, std::chrono::seconds(30));
  if (s < 0) return "";
  if (::write(s, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(s);
    return "";
  }
  return untilClosed(s).value_or("");
}
inline std::string httpGet(uint16_t port, const std::string& path) {
  return httpRequest(port, "GET " + path + " HTTP/1.0\r\n\r\n");
}
// The status line of an answer.
inline std::string httpStatus(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace web_test
