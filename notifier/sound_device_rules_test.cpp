/*
 * Checks the two rules of sound_device_rules.cpp on plain values, with no environment or file
 * read. The first test gives DefaultServerIn whole configuration texts; the second gives
 * NativeStreamSocket sets of facts that differ in a point or two from a common start. In both,
 * nullopt is a result in its own right: no server set, or a run that keeps ALSA.
 */
#include "notifier/sound_device_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellow {
namespace {

// Later lines win even when they clear the value: "tcp:a" then "tcp:b" gives "tcp:b", and "tcp:a"
// then an empty value gives nullopt, not "". Keys must match whole, so default-server-x is passed
// over.
TEST(SoundDeviceRulesTest, ReadsDefaultServerAsTheClientConfigurationSetsIt) {
  const struct {
    const char* text;
    std::optional<std::string> server;
  } cases[] = {
      {"", std::nullopt},
      {"; default-server = tcp:nowhere\n# default-server = tcp:nowhere\n", std::nullopt},
      {"default-server = tcp:127.0.0.1:4713\n", "tcp:127.0.0.1:4713"},
      {"  default-server=unix:/run/pellow/native \r\n", "unix:/run/pellow/native"},
      {"default-server = tcp:a\nautospawn = no\ndefault-server = tcp:b\n", "tcp:b"},
      {"default-server = tcp:a\ndefault-server =\n", std::nullopt},
      {"default-server-x = tcp:a\ndefault-sink = tcp:a\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultServerIn(c.text), c.server) << c.text;
}

TEST(SoundDeviceRulesTest, PipeWiresOwnStreamWhereALSAsDefaultIsItsOwnOrPipeWire) {
  // Sets a runtime folder for each row, since a socket name that is no path cannot be resolved
  // without one.
  const auto facts = [](SoundDeviceKind kind, bool machines) {
    NativeStreamFacts facts;
    facts.default_kind = kind;
    facts.default_is_machines = machines;
    facts.runtime_dir = "/run/user/1000";
    return facts;
  };
  // These facts would lead to PipeWire but for the one line that follows, so nullopt shows that
  // PELLOW_SOUND alone decides.
  NativeStreamFacts alsa_asked = facts(SoundDeviceKind::kUnknown, true);
  alsa_asked.pellow_sound = "alsa";
  NativeStreamFacts pulse_named = facts(SoundDeviceKind::kUnknown, true);
  pulse_named.pulse_server_named = true;
  NativeStreamFacts named = facts(SoundDeviceKind::kPipeWire, false);
  named.default_server = "/home/bbs/pw.sock";
  // Copied from named, so the configuration's path and PIPEWIRE_REMOTE are both set. The variable
  // wins, and as "pipewire-1" is no path it becomes "/run/user/1000/pipewire-1".
  NativeStreamFacts remote = named;
  remote.pipewire_remote = "pipewire-1";
  NativeStreamFacts no_session = facts(SoundDeviceKind::kUnknown, true);
  no_session.runtime_dir.reset();
  const struct {
    const char* what;
    NativeStreamFacts facts;
    std::optional<std::string> socket;
  } cases[] = {
      {"no ALSA configuration of the user's", facts(SoundDeviceKind::kUnknown, true),
       "/run/user/1000/pipewire-0"},
      {"ALSA's own default reaches a card", facts(SoundDeviceKind::kHardware, true),
       "/run/user/1000/pipewire-0"},
      {"a default that leads to PipeWire", facts(SoundDeviceKind::kPipeWire, false),
       "/run/user/1000/pipewire-0"},
      {"a default that names PipeWire's socket", named, "/home/bbs/pw.sock"},
      {"PIPEWIRE_REMOTE over the configuration", remote, "/run/user/1000/pipewire-1"},
      {"the user's own card", facts(SoundDeviceKind::kHardware, false), std::nullopt},
      {"the user's file or null device", facts(SoundDeviceKind::kOther, false), std::nullopt},
      {"PulseAudio as the default", facts(SoundDeviceKind::kPulseServer, false), std::nullopt},
      {"a named PulseAudio server", pulse_named, std::nullopt},
      {"PELLOW_SOUND=alsa", alsa_asked, std::nullopt},
      {"no runtime folder to look in", no_session, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeStreamSocket(c.facts), c.socket) << c.what;
}

}  // namespace
}  // namespace pellow
