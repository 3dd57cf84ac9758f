/*
 * Drives RunConfigCheck on a fake machine and checks which probes it calls, in what order, and
 * what exit status comes of their answers. FakeMachine holds the prepared answers next to a record
 * of what was asked and written, and Services wraps both in the callbacks that RunConfigCheck
 * takes. One table walks through the routes, a server whose open hangs and a report that cannot be
 * written. The report's wording is not compared, apart from a look for its verdict line.
 */
#include "check/config_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "testing/config_load.h"
#include "testing/memory_config_file.h"

namespace pellow {
namespace {

// A machine for the check, written as facts: what each probe finds, and what the check asked.
struct FakeMachine {
  SoundRoute route;
  SoundProbe sound;
  std::optional<NativeStreamProbe> stream;
  ServerReach server;
  bool writes = true;

  std::vector<std::string> asked;  // the probes called, in order
  std::string report;
  std::string error_output;
  std::optional<int> ended_at_once;

  // The callbacks capture this, so the machine must outlive the returned services and stay where
  // it is. The values match the members of CheckServices by position: a callback added or moved
  // there must be added or moved here. The two nulls at the end leave callers and pushes out of
  // the check.
  CheckServices Services() {
    return CheckServices{
        [this] {
          asked.push_back("adopt");
          return false;
        },
        [this] {
          asked.push_back("config");
          ConfigCheck check;
          // Hours 0 to 24 cover the whole day, so the full alert set below fits any clock, and the
          // sound and the write are left to decide the status.
          testing::MemoryConfigFileOpener opener("0\r\n24\r\nF\r\n");
          EXPECT_EQ(testing::LoadWithProgress(opener, check.read), 0);
          check.file_name = "pellow.cfg";
          check.choice = AlertChoice::FullAlert;
          return check;
        },
        [this] {
          asked.push_back("route");
          return route;
        },
        [this](bool open) {
          asked.push_back(open ? "sound, opened" : "sound, setup only");
          return sound;
        },
        [this](const SoundRoute&) {
          asked.push_back("stream");
          return stream;
        },
        [this](const SoundDeviceChoice& named) {
          asked.push_back("server " + named.pulse_server);
          return server;
        },
        [this](std::string_view text) {
          // The text is kept even when the write is made to fail, which lets the test look for the
          // verdict in that case too.
          report = text;
          return writes ? 0 : ENOSPC;
        },
        [this](std::string_view text) { error_output += text; },
        [this](int status) { ended_at_once = status; },
        nullptr,
        nullptr,
    };
  }
};

// The check as a mode of its own, on fakes: what it asks of the machine for each route, and the
// exit status its facts give.
TEST(RunConfigCheck, AsksWhatTheRouteNeedsAndSaysWhetherARunWouldSound) {
  SoundDeviceChoice named{"tcp:desktop:4713", "PULSE_SERVER"};
  const struct {
    const char* what;
    SoundRouteKind kind;
    bool sound_opens;
    std::optional<bool> stream_opens;
    std::optional<bool> server_answers;  // the route names a server
    bool server_hangs;
    bool writes;
    std::vector<std::string> asked;
    int status;
    // The real callback ends the process, but the fake returns, so RunConfigCheck goes on to its
    // normal return: the hanging row expects 1 from both.
    std::optional<int> ended_at_once;
  } cases[] = {
      {"ALSA's default device that opens",
       SoundRouteKind::kAlsaDefault,
       true,
       std::nullopt,
       std::nullopt,
       false,
       true,
       {"adopt", "config", "route", "sound, opened", "stream"},
       0,
       std::nullopt},
      {"no device",
       SoundRouteKind::kAlsaDefault,
       false,
       std::nullopt,
       std::nullopt,
       false,
       true,
       {"adopt", "config", "route", "sound, opened", "stream"},
       1,
       std::nullopt},
      {"PipeWire's own stream, ALSA's device without a server",
       SoundRouteKind::kPipeWireStream,
       false,
       true,
       std::nullopt,
       false,
       true,
       {"adopt", "config", "route", "sound, opened", "stream"},
       0,
       std::nullopt},
      {"a named server that answers",
       SoundRouteKind::kPulsePlugin,
       false,
       std::nullopt,
       true,
       false,
       true,
       {"adopt", "config", "route", "sound, setup only", "stream", "server tcp:desktop:4713"},
       0,
       std::nullopt},
      {"a named server whose open never returns",
       SoundRouteKind::kPulsePlugin,
       true,
       std::nullopt,
       false,
       true,
       true,
       {"adopt", "config", "route", "sound, setup only", "stream", "server tcp:desktop:4713"},
       1,
       1},
      {"a report that cannot be written",
       SoundRouteKind::kAlsaDefault,
       true,
       std::nullopt,
       std::nullopt,
       false,
       false,
       {"adopt", "config", "route", "sound, opened", "stream"},
       1,
       std::nullopt},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    machine.route.kind = c.kind;
    if (c.server_answers) machine.route.server = named;
    // The hanging row sets this to true and still expects status 1: with a server named, that
    // server's answer decides, and ALSA's device is asked for its setup alone.
    machine.sound.opened = c.sound_opens;
    if (c.stream_opens) machine.stream = NativeStreamProbe{"/run/user/1000/pipewire-0", true, ""};
    machine.server.address = named.pulse_server;
    machine.server.opened = c.server_answers.value_or(false);
    machine.server.open_timed_out = c.server_hangs;
    machine.writes = c.writes;
    EXPECT_EQ(RunConfigCheck(machine.Services()), c.status) << c.what;
    EXPECT_EQ(machine.asked, c.asked) << c.what;
    EXPECT_EQ(machine.ended_at_once, c.ended_at_once) << c.what;
    EXPECT_NE(machine.report.find("Result"), std::string::npos) << c.what << ": " << machine.report;
    EXPECT_EQ(machine.error_output.empty(), c.writes) << c.what << ": " << machine.error_output;
  }
}

}  // namespace
}  // namespace pellow
