// The accept loop's hand-over of a connection: what happens when the thread cannot be started, when
// the connection cap is reached and when a panel of the IP map comes for more than its share. The
// server must go on accepting either way.
#include "datahub/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "datahub/connection.h"
#include "datahub/slots.h"
#include "shared/regpack.h"
#include "table_helpers.h"
#include "tests/support/wait.h"

namespace datahub {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// How long a wait gives the server's threads: far more than a loaded machine needs, since a wait ends
// as soon as what it waits for has happened.
constexpr std::chrono::milliseconds kPatience = 30s;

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
    EXPECT_TRUE(test_support::waitFor([] { return open_connections.load() == 0; }, kPatience));
    EXPECT_EQ(open_connections.load(), 0);
    max_connections = kDefaultMaxConnections;
    ip_map.clear();
    TablesTest::TearDown();
  }

  // Connects a client and hands the accepted end over as the accept loop does; with `as`, as if it
  // came from that address (host order).
  bool connect_and_hand_over(ThreadStarter start, int* client, uint32_t as = 0) {
    *client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    clients_.push_back(*client);
    if (connect(*client, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0) return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int conn = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    EXPECT_GE(conn, 0);
    if (as != 0) peer.sin_addr.s_addr = htonl(as);
    return hand_over_connection(conn, peer, INADDR_LOOPBACK, start);
  }
  bool connect_as(uint32_t address, int* client) {
    return connect_and_hand_over(start_detached_thread, client, address);
  }
  void close_client(int client) {
    close(client);
    clients_.erase(std::find(clients_.begin(), clients_.end(), client));
  }
  // True when the server closed the client's connection (end of stream within `wait`).
  static bool closed_by_server(int client, std::chrono::milliseconds wait = kPatience) {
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
    return poll(&p, 1, static_cast<int>(kPatience.count())) == 1 && recv(client, b, sizeof b, 0) == 13 &&
           b[10] == 2 && b[11] == 1;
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

// At the cap a new connection takes the slot of the one that has gone longest without a request:
// one that never sent a request before any that did, and among those that did, the one whose last
// request is oldest. A connection that ends makes room without closing anyone.
TEST_F(HandOverTest, AtTheCapTheConnectionLongestWithoutARequestGivesItsSlot) {
  max_connections = 3;
  const int taken_before = capped_connections.load();
  int worker = -1, idle_old = -1, idle_new = -1, fourth = -1, fifth = -1;
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &worker));
  EXPECT_TRUE(answered(worker));
  // Opened after the worker's request: only their never having asked ranks them first.
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &idle_old));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &idle_new));
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &fourth));
  EXPECT_TRUE(closed_by_server(idle_old));
  EXPECT_EQ(capped_connections.load(), taken_before + 1);
  EXPECT_TRUE(answered(fourth));
  EXPECT_TRUE(answered(worker));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(answered(idle_new));
  // Everyone has asked now; the fourth asked longest ago.
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(answered(worker));
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &fifth));
  EXPECT_TRUE(closed_by_server(fourth));
  EXPECT_EQ(capped_connections.load(), taken_before + 2);
  for (int c : {worker, idle_new, fifth}) EXPECT_TRUE(answered(c));
  // A connection that ends makes room for the next.
  close_client(worker);
  ASSERT_TRUE(test_support::waitFor([] { return connection_slots.held() == 2; }, kPatience));
  int sixth = -1;
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &sixth));
  EXPECT_TRUE(answered(sixth));
  EXPECT_EQ(capped_connections.load(), taken_before + 2);
  for (int c : {idle_new, fifth}) EXPECT_TRUE(answered(c));
}

// A panel of the IP map holds at most its share of the slots (half of them by default); a connection
// past it is closed at once and counted, and the panel's own clients are not held to a share.
TEST_F(HandOverTest, ARemotePanelHoldsAtMostItsShareOfTheSlots) {
  max_connections = 6;
  const uint32_t panel = 0x0A010102, other = 0x0A010103;  // 10.1.1.2, 10.1.1.3
  ip_map = {panel, other};
  const int refused_before = share_refused.load();
  std::vector<int> remote;
  for (int i = 0; i < 3; ++i) {
    int c = -1;
    ASSERT_TRUE(connect_as(panel, &c)) << i;
    remote.push_back(c);
  }
  ::testing::internal::CaptureStdout();
  int past = -1;
  EXPECT_FALSE(connect_as(panel, &past));
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "datahub: 10.1.1.2 holds 3 of 6 connections, one more closed (" +
                std::to_string(refused_before + 1) + " closed)\r\n");
  EXPECT_TRUE(closed_by_server(past));
  EXPECT_EQ(share_refused.load(), refused_before + 1);
  for (int c : remote) EXPECT_TRUE(answered(c));
  // Another panel has a share of its own, and loopback none: at the cap it takes a slot.
  std::vector<int> others;
  for (int i = 0; i < 3; ++i) {
    int c = -1;
    ASSERT_TRUE(connect_as(other, &c)) << i;
    others.push_back(c);
  }
  int local = -1;
  ASSERT_TRUE(connect_and_hand_over(start_detached_thread, &local));
  EXPECT_TRUE(closed_by_server(others[0]));
  for (int c : {remote[0], remote[1], remote[2], others[1], others[2], local}) EXPECT_TRUE(answered(c));
  EXPECT_FALSE(connect_as(panel, &past));
  EXPECT_EQ(share_refused.load(), refused_before + 2);
  // The share counts what the panel holds now.
  close_client(remote[0]);
  ASSERT_TRUE(test_support::waitFor([&] { return connection_slots.held_by(panel) == 2; }, kPatience));
  int again = -1;
  ASSERT_TRUE(connect_as(panel, &again));
  EXPECT_TRUE(answered(again));
}

}  // namespace
}  // namespace datahub
