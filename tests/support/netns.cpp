/*
 * Builds network namespaces by running the ip command in child processes, and moves a thread into
 * one and back. make starts with make_alone, so both share the root check, the tag and the panel
 * namespace; it then adds the peer and the veth pair. A name is kept once its namespace exists and
 * cleared when creation fails, so the destructor has the right ones to delete, even after a setup
 * that stopped halfway.
 */
#include "tests/support/netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace test_support {
namespace {

// Runs argv (no shell) with its output dropped; true when it exits with status 0.
bool run(const std::vector<std::string>& argv) {
  // These pointers borrow argv's strings, which outlive the fork; the null at the end tells execv
  // where the list stops.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // execv returns only when it failed, so the loop moves on to the next path. Status 127 then
    // reaches the parent as a failure, and _exit leaves the output buffers copied by the fork
    // unflushed.
    for (const char* ip : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) execv(ip, args.data());
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so EINTR tries again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With the pid this gives names such as 1234-0 and then 1234-1 for two pairs of one process.
std::atomic<int> made{0};

bool fail(std::string* why, const std::string& what) {
  if (why != nullptr) *why = what;
  return false;
}

}  // namespace

uint32_t ipv4_of(const std::string& dotted) {
  in_addr a{};
  return inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

bool NetnsPair::make_alone(std::string* why) {
  if (geteuid() != 0) return fail(why, "network namespaces need root");
  if (!run({"ip", "-V"})) return fail(why, "no ip command (iproute2)");
  // Unique on this machine: other tests make theirs at the same time.
  tag_ = std::to_string(getpid()) + "-" + std::to_string(made++);
  panel_ = "panel-" + tag_;
  if (!run({"ip", "netns", "add", panel_})) {
    panel_.clear();
    return fail(why, "cannot make a network namespace (ip netns add)");
  }
  if (!run({"ip", "-n", panel_, "link", "set", "lo", "up"})) return fail(why, "cannot bring up loopback");
  return true;
}

bool NetnsPair::make(const std::string& panel_address, const std::vector<std::string>& peer_addresses,
                     std::string* why) {
  if (!make_alone(why)) return false;
  peer_ = "peer-" + tag_;
  if (!run({"ip", "netns", "add", peer_})) {
    peer_.clear();
    return fail(why, "cannot make a second network namespace");
  }
  // Interface names exist only inside the namespaces, where nothing else is.
  const std::string a = "veth-panel", b = "veth-peer";
  if (!run({"ip", "link", "add", a, "netns", panel_, "type", "veth", "peer", "name", b, "netns", peer_}))
    return fail(why, "cannot make a veth pair between the namespaces");
  // The && chain stops at the first command that fails, and the one message below stands for all
  // of them.
  bool ok = run({"ip", "-n", peer_, "link", "set", "lo", "up"}) &&
            run({"ip", "-n", panel_, "addr", "add", panel_address + "/24", "dev", a}) &&
            run({"ip", "-n", panel_, "link", "set", a, "up"});
  for (const std::string& p : peer_addresses)
    ok = ok && run({"ip", "-n", peer_, "addr", "add", p + "/24", "dev", b});
  ok = ok && run({"ip", "-n", peer_, "link", "set", b, "up"});
  return ok ? true : fail(why, "cannot set up the veth pair's addresses");
}

NetnsPair::~NetnsPair() {
  // Deleting a namespace takes its end of the veth pair, and with it the other end.
  if (!peer_.empty()) run({"ip", "netns", "del", peer_});
  if (!panel_.empty()) run({"ip", "netns", "del", panel_});
}

InNetns::InNetns(const std::string& name) {
  // The way home must be opened before setns. A network namespace belongs to a thread, hence
  // thread-self and not self.
  home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  ok_ = home_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
  if (fd >= 0) close(fd);
}

InNetns::~InNetns() {
  if (home_ < 0) return;
  // setns acts on the calling thread, so the object must be destroyed on the thread that made it.
  if (ok_) (void)setns(home_, CLONE_NEWNET);
  close(home_);
}

}  // namespace test_support
