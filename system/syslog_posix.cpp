#include "system/syslog_posix.h"

#include <syslog.h>

namespace pellow {

SyslogFailureLog::SyslogFailureLog() {
  // LOG_ODELAY: no socket until a line is recorded. LOG_CONS is left out on purpose: it would
  // write the line to the console when the log cannot be reached.
  openlog("pellow", LOG_PID | LOG_ODELAY, LOG_USER);
}

SyslogFailureLog::~SyslogFailureLog() {
  closelog();
}

void SyslogFailureLog::Record(std::string_view line) noexcept {
  // The line goes in as an argument, never as the format.
  syslog(LOG_USER | LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace pellow
