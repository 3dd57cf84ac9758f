#include "check/config_check.h"

#include <array>
#include <exception>
#include <string>

#include "check/callers_check.h"
#include "check/check_report.h"
#include "check/push_check_report.h"
#include "notifier/failure_line.h"

namespace pellow {

int RunConfigCheck(const CheckServices& services) {
  try {
    const bool adopted = services.adopt_session_runtime_dir();
    ConfigCheck check = services.check_config();
    const SoundRoute route = services.choose_route();
    // A named server is probed on its own; ALSA's default device then only has its setup read.
    SoundProbe sound = services.probe_sound(!route.across_network());
    sound.native_stream = services.probe_native_stream(route);
    check.user_name = sound.user_name;
    std::optional<ServerReach> reach;
    if (route.across_network()) reach = services.probe_server(route.server);
    std::vector<std::string> lines = services.look_at_callers
                                         ? CallersCheckLines(services.look_at_callers())
                                         : std::vector<std::string>{};
    if (services.check_pushes) {
      const std::vector<std::string> pushes = PushCheckLines(services.check_pushes());
      lines.insert(lines.end(), pushes.begin(), pushes.end());
    }
    const CheckReport report = ComposeCheckReport(check, sound, adopted, reach, lines);
    const int failure_errno = services.write_report(report.text);
    const bool written = failure_errno == 0;
    if (!written) {
      // In the words a run's log line uses for its standard output.
      std::array<char, 160> words;
      const size_t length = FormatStandardOutputFailure(words, failure_errno);
      services.write_error("pellow --check: the report could not be written: " +
                           std::string(words.data(), length) + "\n");
    }
    if (reach && reach->open_timed_out) {
      // The open is still blocked inside the sound server's library: the libraries' own exit
      // handlers would pull their state from under it, so the check ends without them.
      services.end_at_once(written ? report.exit_status : 1);
    }
    return written ? report.exit_status : 1;
  } catch (const std::exception&) {
    return 1;  // out of memory: no report, and no run could be told to go ahead
  }
}

}  // namespace pellow
