// The stand-in web server of a simulated board: what it serves, what it refuses, the hand-over of
// the panel's pictures, the remote touch record it writes, and the bounds it keeps against a peer
// that sends bad lengths, endless bodies or nothing at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "shared/byteio.h"
#include "tests/gui_web/http_get.h"
#include "tests/support/board_dir.h"
#include "tests/support/launcher_fixture.h"

namespace web_test {
namespace {

class WebviewServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    root_ = folder_.path();
    std::filesystem::create_directories(root_ + "/var");
    put("board.conf", "model=100\n");
    put("var/index.html", "<img src=\"hmi.jpg\">");
    port_ = test_support::freeLoopbackPort();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::execl("/usr/bin/python3", "python3", WEBVIEW_SERVER, root_.c_str(), "--port",
              std::to_string(port_).c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_EQ(std::string(line), "webview listening on 127.0.0.1:" + std::to_string(port_) + "\n");
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void put(const std::string& rel, const std::string& text) const {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
  }
  std::string file(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The raw answer to one request.
  std::string request(const std::string& text) const { return httpRequest(port_, text); }
  std::string get(const std::string& path) const { return request("GET " + path + " HTTP/1.0\r\n\r\n"); }
  int connectWithin(std::chrono::seconds wait) const { return web_test::connectWithin(port_, wait); }
  // Kilobytes of a "VmHWM:" line of the server.
  int64_t peakKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
  }
  static std::string status(const std::string& answer) { return httpStatus(answer); }

  test_support::BoardDir folder_{"webview"};
  std::string root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(WebviewServer, ServesVarOnlyAndRefusesPathsThatLeaveIt) {
  const std::string page = get("/");
  EXPECT_EQ(status(page), "HTTP/1.0 200 OK");
  EXPECT_NE(page.find("<img src=\"hmi.jpg\">"), std::string::npos);
  for (const char* p :
       {"/../board.conf", "/%2e%2e/board.conf", "//etc/passwd", "/var/../../board.conf", "/missing"})
    EXPECT_EQ(status(get(p)).substr(9, 3), "404") << p;
}

TEST_F(WebviewServer, APictureIsHandedOutOnceThenRemoved) {
  put("var/hmi.jpg", "JPEGBYTES");
  const std::string a = get("/hmi.jpg?t=1");
  EXPECT_EQ(status(a), "HTTP/1.0 200 OK");
  EXPECT_NE(a.find("image/jpeg"), std::string::npos);
  EXPECT_EQ(a.substr(a.size() - 9), "JPEGBYTES");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/var/hmi.jpg"));
  EXPECT_EQ(status(get("/hmi.jpg?t=2")).substr(9, 3), "404");
  // Other files stay.
  put("var/tmp.jpg", "x");
  get("/tmp.jpg");
  EXPECT_TRUE(std::filesystem::exists(root_ + "/var/tmp.jpg"));
}

TEST_F(WebviewServer, APostedClickBecomesThePendingTouchRecord) {
  const std::string body = "-5,65537";
  const std::string a = request("POST /touchpos HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body);
  EXPECT_EQ(status(a).substr(9, 3), "204");
  const std::string r = file("var/touchpos.dat");
  ASSERT_EQ(r.size(), 12u);
  const auto* b = reinterpret_cast<const uint8_t*>(r.data());
  EXPECT_EQ(byteio::get_u32le(b), 1u);
  EXPECT_EQ(static_cast<int32_t>(byteio::get_u32le(b + 4)), -5);
  EXPECT_EQ(static_cast<int32_t>(byteio::get_u32le(b + 8)), 65537);
  EXPECT_EQ(status(request("POST /touchpos HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc")).substr(9, 3), "400");
  EXPECT_EQ(status(request("POST /other HTTP/1.0\r\nContent-Length: 3\r\n\r\n1,2")).substr(9, 3), "404");
}

// A touch's Content-Length that is missing, negative or no number is refused with 400 (a negative
// one used to read the body to its end, a word a traceback and no answer); the server goes on.
TEST_F(WebviewServer, ABadContentLengthIsRefusedWith400) {
  for (const char* header : {"", "Content-Length: -1\r\n", "Content-Length: 1x\r\n"}) {
    const int s = connectWithin(std::chrono::seconds(5));
    ASSERT_GE(s, 0);
    const std::string text = std::string("POST /touchpos HTTP/1.0\r\n") + header + "\r\n1,2";
    ASSERT_EQ(::write(s, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    const std::optional<std::string> a = untilClosed(s);
    ASSERT_TRUE(a) << "no answer for \"" << header << "\"";
    EXPECT_EQ(status(*a).substr(9, 3), "400") << header;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ + "/var/touchpos.dat"));
  EXPECT_EQ(status(get("/")), "HTTP/1.0 200 OK");
}

// A body behind a negative length that never ends is not read: the server answers and closes, and
// its memory stays small.
TEST_F(WebviewServer, AnEndlessBodyIsNotReadAndTheServerStaysSmall) {
  const int64_t before = peakKb();
  ASSERT_GT(before, 0);
  const int s = connectWithin(std::chrono::seconds(10));
  ASSERT_GE(s, 0);
  const std::string head = "POST /touchpos HTTP/1.0\r\nContent-Length: -1\r\n\r\n";
  ASSERT_EQ(::write(s, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  const std::string chunk(64 * 1024, '7');
  size_t sent = 0;
  while (sent < (size_t(64) << 20)) {
    const ssize_t n = ::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // the server has closed the connection
    sent += static_cast<size_t>(n);
  }
  ::shutdown(s, SHUT_WR);
  ::close(s);
  EXPECT_LT(sent, size_t(64) << 20) << "the server read the whole body";
  EXPECT_LT(peakKb() - before, 16 * 1024) << "kB of peak memory grown";
  EXPECT_EQ(status(get("/")), "HTTP/1.0 200 OK");
}

// A connection that sends nothing, or stops in the middle of a request, is closed after 10 s.
TEST_F(WebviewServer, AnIdleConnectionIsClosedAfterTenSeconds) {
  const int silent = connectWithin(std::chrono::seconds(30));
  const int halfway = connectWithin(std::chrono::seconds(30));
  ASSERT_GE(silent, 0);
  ASSERT_GE(halfway, 0);
  const std::string part = "POST /touchpos HTTP/1.0\r\nContent-Length: 10\r\n\r\n1,";
  ASSERT_EQ(::write(halfway, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(untilClosed(silent)) << "still open after 30 s";
  EXPECT_TRUE(untilClosed(halfway)) << "still open after 30 s";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9)) << "closed before its time";
  EXPECT_EQ(status(get("/")), "HTTP/1.0 200 OK");
}

}  // namespace
}  // namespace web_test
