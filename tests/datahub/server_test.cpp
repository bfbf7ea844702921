// The accept loop's hand-over of a connection: what happens when the thread cannot be started and
// when the connection cap is reached. The server must go on accepting either way.
#include "datahub/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "datahub/connection.h"
#include "shared/regpack.h"
#include "table_helpers.h"

namespace datahub {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

int refuse_to_start(void* (*)(void*), void*) { return EAGAIN; }

// A listening socket on a free loopback port, and the two ends of each connection made to it.
class HandOverTest : public testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 8), 0);
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    address_ = a;
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    close(listener_);
    // Served connections end when their client closes.
    for (int i = 0; i < 200 && open_connections.load() != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_connections.load(), 0);
    max_connections = kDefaultMaxConnections;
    TablesTest::TearDown();
  }

  // Connects a client and hands the accepted end over as the accept loop does.
  bool connect_and_hand_over(ThreadStarter start, int* client) {
    *client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    clients_.push_back(*client);
    if (connect(*client, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0) return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int conn = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    EXPECT_GE(conn, 0);
    return hand_over_connection(conn, peer, INADDR_LOOPBACK, start);
  }
  // True when the server closed the client's connection (end of stream within `wait`).
  static bool closed_by_server(int client, std::chrono::milliseconds wait = 2s) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    uint8_t b;
    return recv(client, &b, 1, 0) == 0;
  }
  // An unregister request and its answer over the client's connection.
  static bool answered(int client) {
    const Bytes r = regpack::encodeRequest(
        regpack::Request::list(2, std::vector<VRegAddr>{testing::addr(0, 1, 2, 3, 1, 1)}));
    if (send(client, r.data(), r.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(r.size())) return false;
    pollfd p{client, POLLIN, 0};
    uint8_t b[64];
    return poll(&p, 1, 2000) == 1 && recv(client, b, sizeof b, 0) == 13 && b[10] == 2 && b[11] == 1;
  }

  int listener_ = -1;
  sockaddr_in address_{};
  std::vector<int> clients_;
};

TEST_F(HandOverTest, AThreadThatCannotStartClosesItsConnectionOnly) {
  int client = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(connect_and_hand_over(refuse_to_start, &client));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Create thread error\r");
  EXPECT_TRUE(closed_by_server(client));
  EXPECT_EQ(open_connections.load(), 0);
  // The next connection is served as usual.
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &client));
  EXPECT_TRUE(answered(client));
}

TEST_F(HandOverTest, ConnectionsPastTheCapAreClosedAtOnceAndCounted) {
  max_connections = 2;
  const int capped_before = capped_connections.load();
  int first = -1, second = -1, third = -1;
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &first));
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &second));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(connect_and_hand_over(start_detached_thread, &third));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "datahub: 2 connections open, one more closed (" +
                                                          std::to_string(capped_before + 1) + " closed)\r\n");
  EXPECT_TRUE(closed_by_server(third));
  EXPECT_EQ(capped_connections.load(), capped_before + 1);
  EXPECT_TRUE(answered(first));
  EXPECT_TRUE(answered(second));
  // A connection that ends makes room for the next.
  close(first);
  clients_.erase(clients_.begin());
  for (int i = 0; i < 200 && open_connections.load() != 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &third));
  EXPECT_TRUE(answered(third));
}

}  // namespace
}  // namespace datahub
