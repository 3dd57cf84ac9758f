// `pellow --check`, a mode of its own beside the run: it gathers what a run would meet (the
// configuration read as a run reads it, the clock's decision, the sound's route and whether its
// device opens), words it as one report on standard output and says by its exit status whether a
// run now would sound. Nothing is drawn and nothing is played. Driven through CheckServices, which
// main.cpp fills with the system layer's gatherers and the tests with fakes. The main thread,
// before any other thread exists.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "notifier/callers_report.h"
#include "notifier/config_check_facts.h"
#include "notifier/push_check_facts.h"
#include "sound/server_reach.h"
#include "sound/sound_probe.h"
#include "sound/sound_route.h"

namespace pellow {

/// What the check asks of the machine.
struct CheckServices {
  /// What a run does before anything else, so that the probes see the run's environment: whether
  /// the session's runtime folder was adopted.
  std::function<bool()> adopt_session_runtime_dir;
  /// pellow.cfg of the current directory and the clock's decision, as a run gets them.
  std::function<ConfigCheck()> check_config;
  /// The run's route, chosen once.
  std::function<SoundRoute()> choose_route;
  /// The setup of ALSA's default device; `open` also opens it and feeds it silence.
  std::function<SoundProbe(bool open)> probe_sound;
  /// Whether PipeWire's own stream can be made, where the route is that stream.
  std::function<std::optional<NativeStreamProbe>(const SoundRoute& route)> probe_native_stream;
  /// Reaching the server named for the run.
  std::function<ServerReach(const SoundDeviceChoice& server)> probe_server;
  /// Writes the report on standard output: 0, or the errno of the write that failed
  /// (base/terminal_output.h's failure_errno; a reader that has gone is EPIPE, not a signal).
  std::function<int(std::string_view text)> write_report;
  /// Writes on standard error, as well as it can.
  std::function<void(std::string_view text)> write_error;
  /// Ends the process with `status` at once, without the libraries' exit handlers.
  std::function<void(int status)> end_at_once;
  /// The board's callers as PELLOW_CALLERS names them, each source read now; none: not asked.
  std::function<CallersFacts()> look_at_callers;
  /// The push addresses, each reached (or sent a test notice); null: no pushes are looked at.
  std::function<PushCheck()> check_pushes;
};

/// Runs the check and writes its report; returns the exit status (0 or 1, see CheckExitStatus).
int RunConfigCheck(const CheckServices& services);

}  // namespace pellow
