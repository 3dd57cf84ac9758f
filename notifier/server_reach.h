// A sound server named for this user (PULSE_SERVER, or the client configuration) as `pellow
// --check` and the log line of a failed device report it: the device the chimes go to, the facts
// the system layer gathered in reaching it (system/server_probe_posix.h), and their wording for a
// sysop: the address, whether the server answered and the delay its stream reports, or why it did
// not answer. Portable; tested on facts written by hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "notifier/server_address.h"

namespace pellow {

/// Where the chimes go.
struct SoundDeviceChoice {
  std::string pulse_server;  // a server address ("tcp:host:port", "unix:/path"); "": "default"
  std::string named_by;      // "PULSE_SERVER", or the client configuration file that names it
};

/// The device's name as the log and the check give it: "default", or "pulse at <server>".
std::string ChosenDeviceName(const SoundDeviceChoice& choice);

/// What reaching the server showed.
struct ServerReach {
  std::string address;   // as named, e.g. "tcp:127.0.0.1:4713" or "unix:/home/bbs/desktop.sock"
  std::string named_by;  // "PULSE_SERVER", or the client configuration file that names it
  ServerAddress where;   // the address read: a socket's path, or a host and a port

  // A plain connection to the address, before ALSA's plugin tries it.
  int connect_errno = 0;        // 0: it connected; ETIMEDOUT: no answer within the bound
  int connect_bound_ms = 0;     // the bound on that connection
  bool closed_at_once = false;  // connected, then closed by the far end with nothing said

  // The stream: pellow's own (`own_stream`), else ALSA's pulse plugin's.
  bool own_stream = false;
  bool plugin_missing = false;  // ALSA could not load the plugin
  bool opened = false;          // the plugin's stream opened: the server answered and took it
  bool open_timed_out = false;  // the open did not return within open_bound_ms
  int open_bound_ms = 0;
  std::string open_reason;      // ALSA's text for the open's error, or libpulse's for the stream
  std::string open_message;     // the plugin's last message (libpulse's reason), without its origin
  std::optional<int> delay_ms;  // the delay the open stream reported, writing to being heard
};

/// The report's lines about the server: where the chimes go, and whether it answered (with its
/// delay) or why not.
std::vector<std::string> ServerCheckLines(const ServerReach& reach);

/// Why the server did not answer, in one line for a sysop; "" when it answered or nothing
/// explains it.
std::string ServerUnreachedCause(const ServerReach& reach);

}  // namespace pellow
