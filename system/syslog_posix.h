// The failure log on Linux: the system log through syslog(3), ident "pellow", facility user, level
// notice, so that `journalctl -t pellow` tells why a run ended quietly. Nothing here can reach the
// screen: the log is opened without LOG_CONS or LOG_PERROR, so a line that no log daemon takes is
// dropped. The connection to the log is made by the first line recorded; a run that records
// nothing never touches it.
// The notifier's thread only.
#pragma once

#include <string_view>

#include "base/system_services.h"

namespace pellow {

class SyslogFailureLog : public FailureLog {
 public:
  /// Names the program "pellow" in the log, with its process id, as a user-level program.
  SyslogFailureLog();
  /// Closes the connection to the log, if a line opened one.
  ~SyslogFailureLog() override;
  SyslogFailureLog(const SyslogFailureLog&) = delete;
  SyslogFailureLog& operator=(const SyslogFailureLog&) = delete;

  /// Sends `line` at level notice; never fails, whether or not a log daemon listens.
  void Record(std::string_view line) noexcept override;
};

}  // namespace pellow
