// What the pushes need of the system: the board's host name, the local time in ISO 8601 with its
// offset, and the push file PELLOW_PUSH_FILE names, read with the facts --check words (whether
// others may read it). Called on the notifier's thread, or by the check.
#pragma once

#include <sys/types.h>

#include <string>

namespace pellow {

/// The host name, "" where it has none.
std::string HostName();

/// Now, local time (TZ honoured), as "2026-12-22T21:30:00+01:00".
std::string LocalTimeIso8601();

/// The file of certificate authorities the pushes verify TLS servers against: CURL_CA_BUNDLE's,
/// else SSL_CERT_FILE's; "" for the system's own.
std::string PushCaFile();

/// The push file as it was read.
struct PushFile {
  std::string path;              // as named, "" when PELLOW_PUSH_FILE is unset
  std::string content;           // its bytes, up to 64 KiB
  int error_number = 0;          // errno of a failed open or read
  bool others_may_read = false;  // the mode gives the group or others read permission
  mode_t mode = 0;
};

/// Reads the file named by PELLOW_PUSH_FILE; an unset or empty variable reads nothing.
PushFile ReadPushFile();

}  // namespace pellow
