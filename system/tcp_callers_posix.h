// The callers on a board that serves them over TCP: the established connections whose local
// port is one of the board's listening ports, IPv4 and IPv6, as the kernel's socket table has
// them (sock_diag netlink; /proc/net/tcp and tcp6 where netlink is not to be had). A connection
// that the caller or the board has begun to close is no longer established. The notifier's
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/caller_source.h"

namespace pellow {

class TcpCallers : public CallerSource {
 public:
  explicit TcpCallers(std::vector<uint16_t> ports) : ports_(std::move(ports)) {}
  /// Counts the established connections to each port; returns at once.
  CallerReading Read(int64_t deadline_ns) override;

 private:
  std::vector<uint16_t> ports_;
};

}  // namespace pellow
