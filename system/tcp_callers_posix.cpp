/*
 * Counts established TCP connections by local port, then picks out the board's ports. Read asks
 * the kernel over netlink, once for IPv4 and once for IPv6, and turns to the two /proc tables if
 * either dump fails. Both ways fill the same port-to-count map and return an errno, or an empty
 * optional for success. A fault is reported only when the /proc tables fail too, and then without
 * any counts.
 */
#include "system/tcp_callers_posix.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace pellow {
namespace {

/// The established connections by local port, from one family's netlink dump; an errno on
/// failure.
std::optional<int> DumpFamily(int family, std::map<uint16_t, int>* by_port) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return errno;
  struct {
    struct nlmsghdr header;
    struct inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = static_cast<uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  // A bit mask of states, not a state: TCP_ESTABLISHED is 1, so this sets bit 1 (value 2) and the
  // kernel leaves out sockets in other states.
  message.request.idiag_states = 1u << TCP_ESTABLISHED;
  struct sockaddr_nl kernel {};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
      0) {
    const int error = errno;
    close(fd);
    return error;
  }
  alignas(struct nlmsghdr) char buffer[32768];
  // A dump can span several datagrams, each holding several messages, so the outer loop receives
  // and the inner one walks. Only NLMSG_DONE ends it well; stopping after the first datagram would
  // lose connections.
  for (;;) {
    const ssize_t length = recv(fd, buffer, sizeof buffer, 0);
    if (length < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      return error;
    }
    // Unsigned as the header's own length is, which NLMSG_OK compares it with.
    uint32_t left = static_cast<uint32_t>(length);
    for (auto* header = reinterpret_cast<struct nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE) {
        close(fd);
        return std::nullopt;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const struct nlmsgerr*>(NLMSG_DATA(header));
        close(fd);
        // The kernel sends its errno negated: -13 comes back as 13 (EACCES). A 0 is an
        // acknowledgement, which was not requested, so it counts as a protocol error.
        return error->error != 0 ? -error->error : EPROTO;
      }
      const auto* socket_info = static_cast<const struct inet_diag_msg*>(NLMSG_DATA(header));
      // The port arrives in network byte order. A port not yet in the map starts from 0.
      ++(*by_port)[ntohs(socket_info->id.idiag_sport)];
    }
  }
}

/// The same from /proc/net/tcp or tcp6: the local port is the hex after the local address's
/// ':', and state 01 is established.
std::optional<int> ReadProcTable(const char* path, std::map<uint16_t, int>* by_port) {
  std::ifstream table(path);
  if (!table) return errno != 0 ? errno : ENOENT;
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    const size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != "01") continue;
    unsigned port = 0;
    const char* end = local.data() + local.size();
    // For "0100007F:0017" this reads "0017" as hex, giving port 23. The check of `last` below
    // refuses a field with anything left over after the digits.
    const auto [last, error] = std::from_chars(local.data() + colon + 1, end, port, 16);
    if (error == std::errc() && last == end && port <= 0xffff) {
      ++(*by_port)[static_cast<uint16_t>(port)];
    }
  }
  return std::nullopt;
}

}  // namespace

CallerReading TcpCallers::Read(int64_t) {
  CallerReading reading;
  std::map<uint16_t, int> by_port;
  std::optional<int> error = DumpFamily(AF_INET, &by_port);
  if (!error) error = DumpFamily(AF_INET6, &by_port);
  const char* object = "the kernel's socket table";
  if (error) {
    // The IPv4 dump may have succeeded before the IPv6 one failed. Its counts must go, or two
    // callers found by netlink would be counted again from /proc as four.
    by_port.clear();
    error = ReadProcTable("/proc/net/tcp", &by_port);
    object = "/proc/net/tcp";
    if (!error) {
      error = ReadProcTable("/proc/net/tcp6", &by_port);
      object = "/proc/net/tcp6";
    }
  }
  if (error) {
    reading.fault = SourceFault{object, *error, ""};
    return reading;
  }
  // With ports 23 and 2323 and a map of 23:2 and 80:5, `callers` becomes 2 and `at` holds port 23
  // alone: port 80 is not the board's, and 2323 has no connection.
  for (const uint16_t port : ports_) {
    const auto found = by_port.find(port);
    if (found == by_port.end()) continue;
    reading.callers += found->second;
    reading.at.push_back({port, found->second});
  }
  return reading;
}

}  // namespace pellow
