#include "check/config_check.h"

#include <exception>

#include "check/check_report.h"
#include "check/push_check_report.h"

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
    CheckReport report = ComposeCheckReport(check, sound, adopted, reach);
    if (services.check_pushes) AddReportLines(report, PushCheckLines(services.check_pushes()));
    const bool written = services.write_report(report.text);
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
