// pellow's entry: wires the Linux implementations of the layers together and runs the notifier.
// Everything taken here is given back by destructors in reverse order, whatever way the run ends:
// the sound is cut and closed, the cursor shown, the terminal's modes and the signals restored.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/config_check.h"
#include "check/sound_diagnosis.h"
#include "console/screen_console.h"
#include "console/terminal_renderer.h"
#include "notifier/break_check.h"
#include "notifier/command_line.h"
#include "notifier/failure_line.h"
#include "notifier/logoff_notice.h"
#include "notifier/program_flow.h"
#include "notifier/push_announcer.h"
#include "notifier/tone_service.h"
#include "sound/tone_player.h"
#include "system/config_check_posix.h"
#include "system/config_file_posix.h"
#include "system/curl_http_transport.h"
#include "system/line_printer_posix.h"
#include "system/monotonic_clock_posix.h"
#include "system/mqtt_push_transport_posix.h"
#include "system/pipewire_route_posix.h"
#include "system/printer_echo_switch_posix.h"
#include "system/push_check_posix.h"
#include "system/push_facts_posix.h"
#include "system/route_environment_posix.h"
#include "system/runtime_dir_posix.h"
#include "system/screen_catch_up_posix.h"
#include "system/screen_terminal_posix.h"
#include "system/server_probe_posix.h"
#include "system/session_bus_notices_posix.h"
#include "system/signal_wake_posix.h"
#include "system/signals_posix.h"
#include "system/sound_probe_posix.h"
#include "system/sound_routes_posix.h"
#include "system/sound_thread_priority_posix.h"
#include "system/standard_output_posix.h"
#include "system/standard_streams_posix.h"
#include "system/start_gate_posix.h"
#include "system/syslog_posix.h"
#include "system/terminal_capabilities_posix.h"
#include "system/terminal_events_posix.h"
#include "system/terminal_guard_posix.h"
#include "system/terminal_modes_posix.h"
#include "system/terminal_output_posix.h"
#include "system/wall_clock_posix.h"

namespace pellow {
namespace {

// How long the end of the run waits for the sound device to close.
constexpr std::chrono::milliseconds kSoundShutdownLimit{2000};

// `send_push_test`: --check --push, a test notice to each push address.
int Check(bool send_push_test) {
  const CheckServices services{
      AdoptSessionRuntimeDir,
      CheckConfigHere,
      ChooseRouteHere,
      [](bool open) { return open ? ProbeDefaultSound() : ProbeSoundSetup(); },
      ProbeNativeStream,
      ProbeChosenServer,
      WriteReportOnStandardOutput,
      [](std::string_view text) { WriteStandardError(text); },
      _exit,
      LookAtCallers,
      [send_push_test] { return CheckPushesHere(send_push_test); },
  };
  return RunConfigCheck(services);
}

// Runs the notifier; returns false when a push is still under way, whose libraries the process's
// exit handlers must not pull from under it.
bool Run() {
  // Before any thread: a hook's bare environment is given the session's sound server.
  AdoptSessionRuntimeDir();
  HoldClosedStandardStreams();
  SyslogFailureLog failure_log;
  // Before anything is drawn or sounded: another run's alert, or callers still on, end the run
  // here. The gate holds the alert's lock until the run's end.
  const StartGate gate(failure_log);
  if (gate.HoldsBack()) return true;
  RunFlags flags;
  SignalHandlers signals(flags);
  ScreenTerminal terminal = OpenScreenTerminal();
  const int screen_fd = terminal.output != nullptr ? terminal.output->fd() : -1;
  const KeyboardTerminal keyboard = ForegroundKeyboard(screen_fd);
  TerminalModes modes(keyboard.fd());

  const TerminalDescription description = TerminalFromEnvironment();
  const bool plain = description.rendering == Rendering::kPlainText;
  TerminalSize terminal_size;
  std::optional<TerminalRenderer> renderer;
  if (terminal.output != nullptr) {
    terminal_size = TerminalSizeOf(screen_fd);
    renderer.emplace(*terminal.output, description, terminal_size.columns, terminal_size.rows);
  }
  const ScreenSize mode = ModeSizeFor(terminal_size.columns, terminal_size.rows);
  std::optional<FdOutput> redirected_output;
  if (!terminal.is_standard_output) redirected_output.emplace(STDOUT_FILENO, false);

  // What the stop and crash handlers write to give the terminal back, and to take it again.
  const std::string give_back = description.GiveBackSequence();
  const std::string take_over = description.TakeOverSequence();
  TerminalGuard guard(plain ? -1 : screen_fd, give_back, take_over);
  LinePrinter printer;
  ScreenConsole console(mode, renderer ? &*renderer : nullptr,
                        redirected_output ? &*redirected_output : nullptr, &printer);
  PrinterEchoSwitch printer_echo(console, printer);
  TerminalEvents events(flags, signals, keyboard.fd(), screen_fd, modes, [&] {
    CatchUpWithTerminal(console, screen_fd);
    console.Flush();
    return console.TerminalFailureErrno();
  });
  BreakCheck break_check(flags, events, &printer_echo);
  PosixConfigFileOpener config_files;
  PosixWallClock wall_clock;
  // The route is chosen once, here; the device is opened on the sound thread, which first takes
  // the scheduling that keeps it on time on a busy machine.
  const SoundRoute route = ChooseRouteHere();
  const SoundDeviceOpener open_sound = [route](const DeviceRequest& request) {
    TakeSoundThreadPriority();
    return OpenSoundRoute(route, request);
  };
  // A sound server named for the run may lie across a network, where its stream takes longer
  // to open and start. The notifier's thread waits for the sound thread through `wake`, which a
  // signal cuts short; the sound thread starts with the signals blocked.
  auto wake = std::make_unique<SignalWake>(flags, signals);
  std::unique_ptr<TonePlayer> player;
  try {
    const SignalsBlocked blocked;
    player = std::make_unique<TonePlayer>(
        open_sound, MonotonicNowNs,
        route.across_network() ? TonePlayer::kNetworkReadyLimit : TonePlayer::kReadyLimit,
        wake.get());
  } catch (const std::system_error& error) {
    // The sound thread did not start (no thread left to this user): the run ends before its
    // first step, and says why as the run says any failure.
    std::array<char, 256> line;
    failure_log.Record(std::string_view(
        line.data(),
        FormatFailureLine(line, "sound thread", ErrorNumber::kDeviceIoError, error.what())));
    return true;
  }
  ToneService tones(events, *player);

  RunServices services{console, break_check, config_files, wall_clock, tones, events, failure_log};
  SessionBusNotices desktop;
  LogoffAnnouncer announcer(desktop, wall_clock, failure_log);
  const bool screen_is_terminal = terminal.output != nullptr && terminal.is_standard_output;
  if (LogoffNoticeWanted(screen_is_terminal, getenv("PELLOW_NOTIFY"))) services.logoff = &announcer;

  // The pushes to a sysop away from the board, on threads of their own once the ending is chosen.
  const PushFile push_file = ReadPushFile();
  if (push_file.error_number != 0) {
    failure_log.Record(PushFileFailureLine(push_file.path, push_file.error_number));
  }
  PushSettings push_settings =
      ReadPushSettings(getenv("PELLOW_PUSH"), push_file.content, getenv("PELLOW_PUSH_OUTSIDE"));
  std::unique_ptr<CurlHttpTransport> http;
  std::unique_ptr<MosquittoPushTransport> mqtt;
  if (!push_settings.addresses.empty()) {
    http = std::make_unique<CurlHttpTransport>();
    mqtt = std::make_unique<MosquittoPushTransport>();
  }
  // Each push's thread keeps the run's signals off it, as the sound thread does.
  PushSender push_sender([](std::function<void()> body) {
    const SignalsBlocked blocked;
    return std::thread(std::move(body));
  });
  PushAnnouncer pushes(push_sender, PushTransports{http.get(), mqtt.get()},
                       std::move(push_settings), PushFacts{LocalTimeIso8601, HostName()},
                       failure_log);
  if (http) services.pushes = &pushes;
  RunNotifier(services);
  CatchUpWithTerminal(console, screen_fd);
  console.Finish();
  // The tones are silenced by now; only closing the device is left. A sound server that stopped
  // answering must not keep the run from ending: the player is then left to the process's end.
  const bool closed = player->Shutdown(kSoundShutdownLimit);
  if (const std::optional<SoundFailure> failure = player->TakeFailure()) {
    failure_log.Record(SoundFailureLine(*failure));
  }
  if (!closed) {
    static_cast<void>(player.release());
    static_cast<void>(wake.release());  // the sound thread may still give its wake-up
  }
  // The pushes still under way get a few seconds more; one that does not end keeps its transport.
  PushEnd push_end = push_sender.Finish();
  for (const std::string& line : push_end.lines) failure_log.Record(line);
  if (!push_end.all_ended) {
    static_cast<void>(http.release());
    static_cast<void>(mqtt.release());
  }
  return push_end.all_ended;
}

}  // namespace
}  // namespace pellow

int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (pellow::ParseCommandLine(arguments)) {
      case pellow::ProgramMode::kHelp:
        return pellow::WriteStandardOutput(pellow::HelpText()) ? 0 : 1;
      case pellow::ProgramMode::kVersion:
        return pellow::WriteStandardOutput(pellow::VersionText()) ? 0 : 1;
      case pellow::ProgramMode::kCheck: return pellow::Check(false);
      case pellow::ProgramMode::kCheckPush: return pellow::Check(true);
      case pellow::ProgramMode::kUsageError:
        pellow::WriteStandardError(pellow::UsageErrorText(arguments));
        return pellow::kUsageErrorStatus;
      case pellow::ProgramMode::kRun: break;
    }
    // Everything the run took is given back by now; only a push thread may be left running.
    if (!pellow::Run()) _exit(0);
  } catch (const std::bad_alloc&) {
    // Start-up could not reserve its working memory (the tone queue's included).
    pellow::ReportOutOfMemory();
  } catch (...) {
    // The run's own failures end in its one trap (RunNotifier) and the sound thread's start
    // logs its own; what is left is a failure of the set-up before the run that throws something
    // else (a library's exception taking the terminal or the session bus): the run ends quietly.
  }
  return 0;
}
