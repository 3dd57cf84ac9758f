#include "system/sound_probe_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "check/sound_diagnosis.h"
#include "testing/alsa_test_config.h"

namespace pellow {
namespace {

using testing::ScratchFolder;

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
