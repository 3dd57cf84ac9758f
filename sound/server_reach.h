// What reaching a sound server named for this user (PULSE_SERVER, or the client configuration)
// showed: a plain connection to its address, then a stream of ALSA's pulse plugin opened on it.
// Gathered by the system layer (system/server_probe_posix.h) for `pellow --check` and for the log
// line of a device that did not open; worded by check/server_reach_words.h. Facts only.
#pragma once

#include <optional>
#include <string>

#include "sound/server_address.h"

namespace pellow {

/// What reaching the server showed.
struct ServerReach {
  std::string address;   // as named, e.g. "tcp:127.0.0.1:4713" or "unix:/home/bbs/desktop.sock"
  std::string named_by;  // "PULSE_SERVER", or the client configuration file that names it
  ServerAddress where;   // the address read: a socket's path, or a host and a port

  // A plain connection to the address, before ALSA's plugin tries it.
  int connect_errno = 0;        // 0: it connected; ETIMEDOUT: no answer within the bound
  std::string unresolved;       // the resolver's reason where the host name did not resolve
  int connect_bound_ms = 0;     // the bound on that connection
  bool closed_at_once = false;  // connected, then closed by the far end with nothing said

  // ALSA's pulse plugin.
  bool plugin_missing = false;  // ALSA could not load the plugin
  bool opened = false;          // the plugin's stream opened: the server answered and took it
  bool open_timed_out = false;  // the open did not return within open_bound_ms
  int open_bound_ms = 0;
  std::string open_reason;      // ALSA's text for the open's error
  std::string open_message;     // the plugin's last message (libpulse's reason), without its origin
  std::optional<int> delay_ms;  // the delay the open stream reported, writing to being heard
};

}  // namespace pellow
