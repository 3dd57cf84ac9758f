/*
 * Runs ChooseSoundDevice against real files in a scratch home, adding or overriding one source at
 * a time. The steps build on each other: files written early stay in place, so each later result
 * shows which source outranks them.
 */
#include "system/sound_device_choice_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testing/environment_variable.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

TEST(SoundDeviceChoice, PulseServerFirstThenTheFirstClientConfigurationThatIsThere) {
  testing::ScratchFolder home;
  ASSERT_EQ(mkdir(home.Path(".config").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.Path(".config/pulse").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.Path(".config/pulse/client.conf.d").c_str(), 0700), 0);
  const std::string user_file = home.Path(".config/pulse/client.conf");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ChooseSoundDevice reads it.
  std::ofstream(user_file) << "default-server = unix:/run/user/1000/pulse/native\n";
  const std::string named_file = home.Path("named.conf");
  std::ofstream(named_file) << "autospawn = no\n";

  testing::ScopedEnvironmentVariable home_variable("HOME", home.path().c_str());
  testing::ScopedEnvironmentVariable config_home("XDG_CONFIG_HOME", nullptr);
  testing::ScopedEnvironmentVariable named("PULSE_CLIENTCONFIG", nullptr);
  {
    // Wins although client.conf already names a server, because PULSE_SERVER is returned before
    // any file is looked for.
    testing::ScopedEnvironmentVariable server("PULSE_SERVER", "tcp:127.0.0.1:4713");
    const SoundDeviceChoice choice = ChooseSoundDevice();
    EXPECT_EQ(choice.pulse_server, "tcp:127.0.0.1:4713");
    EXPECT_EQ(choice.named_by, "PULSE_SERVER");
  }
  testing::ScopedEnvironmentVariable empty_server("PULSE_SERVER", "");
  SoundDeviceChoice choice = ChooseSoundDevice();
  EXPECT_EQ(choice.pulse_server, "unix:/run/user/1000/pulse/native") << "the user's file";
  EXPECT_EQ(choice.named_by, user_file);

  // A file of the .d folder is read after its file and wins.
  const std::string extra = home.Path(".config/pulse/client.conf.d/50-board.conf");
  // The last file naming a server replaces the choice: client.conf gives the unix socket, then
  // 50-board.conf gives tcp:desktop:4713.
  std::ofstream(extra) << "default-server = tcp:desktop:4713\n";
  choice = ChooseSoundDevice();
  EXPECT_EQ(choice.pulse_server, "tcp:desktop:4713");
  EXPECT_EQ(choice.named_by, extra);

  // PULSE_CLIENTCONFIG names the only file read: it sets no server, so "default" it is.
  testing::ScopedEnvironmentVariable named_now("PULSE_CLIENTCONFIG", named_file.c_str());
  // Both user files still name servers, so falling back to them would show here.
  choice = ChooseSoundDevice();
  EXPECT_EQ(choice.pulse_server, "");
}

}  // namespace
}  // namespace pellow
