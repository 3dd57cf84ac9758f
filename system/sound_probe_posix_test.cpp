#include "system/sound_probe_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "testing/alsa_test_config.h"

namespace pellow {
namespace {

using testing::ScratchFolder;

// A user "bob" (uid 1001) whose session's pulse server did not open.
SoundProbe BobsFailedServer() {
  SoundProbe probe;
  probe.kind = SoundDeviceKind::kPulseServer;
  probe.route = "pulse";
  probe.open_error = -111;
  probe.alsa_reason = "Connection refused";
  probe.uid = 1001;
  probe.user_name = "bob";
  probe.runtime_dir = "/run/user/1001";
  probe.runtime_dir_exists = true;
  probe.socket = ServerSocket{"/run/user/1001/pulse/native", true, 1001, "bob"};
  return probe;
}

TEST(LikelySoundCause, NamesWhatTheEnvironmentLacks) {
  struct Case {
    const char* what;
    std::function<void(SoundProbe&)> change;
    std::string expected;
  };
  const std::string alice =
      "; a server runs for alice (/run/user/1000/pulse/native): run pellow "
      "as that user, in its session";
  const Case cases[] = {
      {"it opened", [](SoundProbe& p) { p.opened = true; }, ""},
      {"no session",
       [](SoundProbe& p) {
         p.runtime_dir.reset();
         p.socket.reset();
       },
       "XDG_RUNTIME_DIR is not set: this is no user session, so the user's sound server cannot "
       "be found"},
      {"no session, another user's server",
       [](SoundProbe& p) {
         p.runtime_dir.reset();
         p.socket.reset();
         p.other_users_sockets = {"alice (/run/user/1000/pulse/native)"};
       },
       "XDG_RUNTIME_DIR is not set: this is no user session, so the user's sound server cannot "
       "be found" +
           alice},
      {"runtime folder gone",
       [](SoundProbe& p) {
         p.runtime_dir_exists = false;
         p.socket->exists = false;
       },
       "XDG_RUNTIME_DIR (/run/user/1001) does not exist: bob has no session"},
      {"no server in the session",
       [](SoundProbe& p) {
         p.socket->exists = false;
         p.other_users_sockets = {"alice (/run/user/1000/pulse/native)"};
       },
       "no sound server runs for bob: /run/user/1001/pulse/native does not exist" + alice},
      {"another user's socket",
       [](SoundProbe& p) {
         p.socket = ServerSocket{"/run/user/1000/pulse/native", true, 1000, "alice"};
       },
       "the sound server at /run/user/1000/pulse/native belongs to alice, not to bob: run pellow "
       "as alice"},
      {"a named socket that is missing",
       [](SoundProbe& p) {
         p.server = "unix:/srv/sound/native";
         p.socket = ServerSocket{"/srv/sound/native", false, 0, ""};
       },
       "no sound server listens at /srv/sound/native"},
      {"a server over the network",
       [](SoundProbe& p) {
         p.server = "tcp:mixer.example";
         p.socket.reset();
       },
       "the sound server at tcp:mixer.example does not answer"},
      {"a server that does not answer", [](SoundProbe&) {},
       "the sound server at /run/user/1001/pulse/native does not answer"},
      {"no card",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         p.open_error = -2;
       },
       "there is no sound card here: /dev/snd does not exist"},
      {"not in the audio group",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         p.sound_devices_exist = true;
         p.open_error = -13;
       },
       "bob may not use the card: not in the audio group (usermod -aG audio bob, then log in "
       "again)"},
      {"a busy card",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         p.sound_devices_exist = p.sound_devices_accessible = p.in_audio_group = true;
         p.open_error = -16;
       },
       "the card is busy: another program holds it (a sound server, most often)"},
      {"nothing resolves, no card", [](SoundProbe& p) { p.kind = SoundDeviceKind::kUnknown; },
       "there is no sound card here (/dev/snd does not exist), and ALSA's configuration names no "
       "sound server"},
      {"a plugin that needs nothing", [](SoundProbe& p) { p.kind = SoundDeviceKind::kOther; }, ""},
  };
  for (const Case& c : cases) {
    SoundProbe probe = BobsFailedServer();
    c.change(probe);
    EXPECT_EQ(LikelySoundCause(probe), c.expected) << c.what;
  }
}

TEST(DescribeSoundDevice, NamesThePluginWhereItLeadsAndTheCard) {
  const struct {
    const char* what;
    std::function<void(SoundProbe&)> change;
    std::string expected;
  } cases[] = {
      {"the session's server", [](SoundProbe&) {},
       "ALSA's pulse plugin, a sound server (PulseAudio, or PipeWire's pulse service), at "
       "/run/user/1001/pulse/native"},
      {"PipeWire",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kPipeWire;
         p.socket->path = "/run/user/1001/pipewire-0";
       },
       "ALSA's pipewire plugin, the PipeWire sound server, at /run/user/1001/pipewire-0"},
      {"a card under plug",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         p.route = "plug -> hw";
         p.socket.reset();
         p.card = 1;
         p.card_name = "HDA Intel PCH";
       },
       "ALSA's hw plugin, a sound card directly, card 1 (HDA Intel PCH); route plug -> hw"},
      {"unresolved",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kUnknown;
         p.resolve_reason = "No such file or directory";
       },
       "none: ALSA cannot resolve \"default\" (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SoundProbe probe = BobsFailedServer();
    c.change(probe);
    EXPECT_EQ(DescribeSoundDevice(probe), c.expected) << c.what;
  }
}

// What the probe of a child process with `default_pcm` as its only ALSA configuration found: the
// device described, whether it opened, ALSA's reason and the likely cause, one a line.
std::string ProbeInChild(const ScratchFolder& scratch, const std::string& default_pcm) {
  const std::string result_path = scratch.Path("probe.txt");
  const testing::ChildOutcome outcome = testing::RunWithAlsaDefault(scratch, default_pcm, [&] {
    unsetenv("PULSE_SERVER");
    const SoundProbe probe = ProbeDefaultSound();
    std::ofstream(result_path) << DescribeSoundDevice(probe) << "\n"
                               << (probe.opened ? "opens" : "does not open") << "\n"
                               << probe.alsa_reason << "\n"
                               << LikelySoundCause(probe) << "\n";
    return 0;
  });
  EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.error_output;
  EXPECT_EQ(outcome.error_output, "") << "ALSA's messages reached standard error";
  return testing::ReadWholeFile(result_path);
}

TEST(ProbeDefaultSound, FollowsTheConfigurationAndOpensWithoutPlaying) {
  ScratchFolder scratch;
  const std::string missing = scratch.Path("no-server/native");
  struct Case {
    std::string default_pcm;
    std::string expected;
  };
  const Case cases[] = {
      {"{ type null }", "ALSA's null plugin\nopens\n\n\n"},
      {"{ type plug slave.pcm { type null } }",
       "ALSA's null plugin; route plug -> null\nopens\n\n\n"},
      {"{ type pulse server \"unix:" + missing + "\" }",
       "ALSA's pulse plugin, a sound server (PulseAudio, or PipeWire's pulse service), at unix:" +
           missing + "\ndoes not open\nConnection refused\nno sound server listens at " + missing +
           "\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProbeInChild(scratch, c.default_pcm), c.expected) << c.default_pcm;
}

TEST(ProbeDefaultSound, LooksForPipeWireWhereTheConfigurationNamesIt) {
  // However the open fails here (with the plugin or without it), the cause is the named socket,
  // not a session without XDG_RUNTIME_DIR.
  ScratchFolder scratch;
  const std::string missing = scratch.Path("no-server/pipewire-0");
  const std::string result = ProbeInChild(scratch, "{ type pipewire server \"" + missing + "\" }");
  EXPECT_TRUE(result.starts_with("ALSA's pipewire plugin, the PipeWire sound server, at " +
                                 missing + "\ndoes not open\n"))
      << result;
  EXPECT_TRUE(result.ends_with("\nno sound server listens at " + missing + "\n")) << result;
}

}  // namespace
}  // namespace pellow
