// A sound server's address as a client reads it from PULSE_SERVER or default-server: the socket
// or the host and port that a plain connection to the server tries (system/server_probe_posix.h).
// Portable; tested on addresses written by hand.
#pragma once

#include <string>
#include <string_view>

namespace pellow {

/// Where a server listens: a unix socket, or a host and port.
struct ServerAddress {
  bool is_unix = false;
  std::string path;  // unix: the socket's path
  std::string host;  // TCP: the host, "localhost" when the address names none
  std::string port;  // TCP: the port, the protocol's own (4713) when the address names none
};

/// The first server of a list, as the server's client library reads it: a "{machine}" prefix
/// dropped, "unix:" or an absolute path for a socket, "tcp:", "tcp4:", "tcp6:" or a bare host
/// for TCP, with ":port" after a host and "[v6]:port" for an IPv6 host.
ServerAddress ParseServerAddress(std::string_view text);

}  // namespace pellow
