/*
 * Opens each kind of caller source through OpenCallerSources, from a word parsed as a setting, and
 * reads it against a live counterpart on this machine: loopback sockets, a node file in a scratch
 * folder or a test broker. Each test then changes that counterpart and reads the same source
 * again, so a source must notice changes between reads. Faults are checked as well as counts where
 * a source cannot be read.
 */
#include "system/caller_sources_posix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "notifier/board_nodes.h"
#include "system/monotonic_clock_posix.h"
#include "testing/mqtt_broker.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;

// Deadlines are absolute times on the monotonic clock: In(1000) is one second after the call.
int64_t In(int64_t ms) {
  return MonotonicNowNs() + ms * kNsPerMs;
}

std::unique_ptr<CallerSource> Open(const std::string& word, std::optional<int> own = {}) {
  std::vector<OpenSource> sources = OpenCallerSources(ParseCallersSetting(word.c_str()), own);
  EXPECT_EQ(sources.size(), 1u) << word;
  // EXPECT_EQ does not stop the helper, so at(0) is used: it throws when the word gave no source,
  // where plain indexing would be undefined behaviour.
  return std::move(sources.at(0).source);
}

/// A board's listener on the loopback address of `family`, and callers connected to it.
class Listener {
 public:
  explicit Listener(int family) : family_(family) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port; getsockname then reads back the one it chose.
    sockaddr_storage address = Loopback(0);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~Listener() {
    for (const int fd : open_) close(fd);
    close(fd_);
  }
  /// Connects a caller; returns the board's side of the connection.
  int Call() {
    const int caller = socket(family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = Loopback(port_);
    EXPECT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes the connection in the listen queue, so connect returns before accept is
    // called and one thread can play both ends.
    const int board = accept(fd_, nullptr, nullptr);
    // The Listener owns both ends and closes them in its destructor. The descriptor returned is
    // the caller's end, which a test may shut down but must not close.
    open_.push_back(caller);
    open_.push_back(board);
    return caller;
  }
  uint16_t port() const { return port_; }

 private:
  sockaddr_storage Loopback(uint16_t port) const {
    sockaddr_storage address{};
    if (family_ == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      v4->sin_port = htons(port);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      v6->sin6_port = htons(port);
    }
    return address;
  }

  int family_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> open_;
};

TEST(CallerSourcesTest, TcpCountsTheEstablishedConnectionsToTheBoardsPortsOnly) {
  Listener telnet(AF_INET);
  Listener ssh(AF_INET6);
  const int caller = telnet.Call();
  telnet.Call();
  ssh.Call();
  // The readings follow the order of the ports in the word: at[0] is the telnet port with 2 calls
  // and at[1] the ssh port with 1, 3 in all.
  auto source = Open("tcp:" + std::to_string(telnet.port()) + "," + std::to_string(ssh.port()));
  CallerReading reading = source->Read(In(1000));
  ASSERT_FALSE(reading.fault) << reading.fault->errno_value;
  // The callers' own ends of the connections are on ports of their own, and are not counted.
  EXPECT_EQ(reading.callers, 3);
  ASSERT_EQ(reading.at.size(), 2u);
  EXPECT_EQ(reading.at[0].place, telnet.port());
  EXPECT_EQ(reading.at[0].value, 2);
  EXPECT_EQ(reading.at[1].value, 1);
  // A caller who hangs up leaves the board's side closing, no longer established.
  shutdown(caller, SHUT_RDWR);
  EXPECT_EQ(source->Read(In(1000)).callers, 2);
  EXPECT_EQ(Open("tcp:" + std::to_string(testing::ClosedLoopbackPort()))->Read(In(1000)).callers,
            0);
}

TEST(CallerSourcesTest, NodeFileCountsTheNodesWithACallerAndSaysWhyItCannotBeRead) {
  testing::ScratchFolder ctrl;
  const auto record = [](char status) { return std::string(1, status) + std::string(14, '\0'); };
  // A record's position gives its node number, counted from 1, so nodes 1 to 5 have the statuses
  // 0, 3, 10, 1 and 5. Status 5 is not counted as a caller, nor is 0.
  testing::WriteWholeFile(ctrl.Path("node.dab"),
                          record(0) + record(3) + record(10) + record(1) + record(5));
  auto source = Open("sbbs:" + ctrl.path(), 3);
  const CallerReading reading = source->Read(In(1000));
  ASSERT_FALSE(reading.fault);
  EXPECT_EQ(reading.callers, 2);  // nodes 2 and 4; node 3 is this run's own, logging out
  // Only node 3, the run's own, has a nonzero status now, so the count drops from 2 to 0.
  testing::WriteWholeFile(ctrl.Path("node.dab"), record(0) + record(0) + record(10));
  EXPECT_EQ(source->Read(In(1000)).callers, 0) << "read afresh at every look";

  const CallerReading missing = Open("sbbs:" + ctrl.Path("none"))->Read(In(1000));
  ASSERT_TRUE(missing.fault);
  EXPECT_EQ(missing.fault->object, ctrl.Path("none") + "/node.dab");
  EXPECT_EQ(missing.fault->errno_value, ENOENT);
  // An empty file must be reported as a fault, not as a count of 0.
  testing::WriteWholeFile(ctrl.Path("node.dab"), "");
  const CallerReading empty = source->Read(In(1000));
  ASSERT_TRUE(empty.fault);
  EXPECT_EQ(empty.fault->detail, "holds no node's record");
}

TEST(CallerSourcesTest, BrokerTakesTheRetainedStatusesThenTheirChanges) {
  testing::MqttBroker broker;
  const std::string root = "sbbs/TEST";
  broker.Publish(root + "/node/1/status", "3\t0\t1\t65535\t0\t0\t0\t0", true);
  broker.Publish(root + "/node/2/status", "10\t0\t2\t65535\t0\t0\t0\t0", true);
  broker.Publish(root + "/node/3/status", "0\t0\t0\t65535\t0\t0\t0\t0", true);
  // A status under another root must not be counted, although it starts with the same 3 as node
  // 1's.
  broker.Publish("sbbs/OTHER/node/4/status", "3", true);
  auto source = Open("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/" + root, 2);
  CallerReading reading = source->Read(In(5000));
  ASSERT_FALSE(reading.fault) << reading.fault->detail;
  EXPECT_EQ(reading.callers, 1);  // node 1; node 2 is this run's own, logging out
  ASSERT_EQ(reading.at.size(), 1u);
  EXPECT_EQ(reading.at[0].place, 1);

  broker.Publish(root + "/node/1/status", "0\t0\t0\t65535\t0\t0\t0\t0", true);
  // The change arrives in its own time, so reads of up to 100 ms are repeated until the count is 0
  // or 3 seconds have passed.
  const int64_t until_ns = In(3000);
  while (reading.callers != 0 && MonotonicNowNs() < until_ns) reading = source->Read(In(100));
  EXPECT_EQ(reading.callers, 0);

  const CallerReading refused =
      Open("mqtt://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/" + root)
          ->Read(In(3000));
  ASSERT_TRUE(refused.fault);
  EXPECT_EQ(refused.fault->detail, "connecting: Connection refused");
}

}  // namespace
}  // namespace pellow
