#include "system/runtime_dir_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/environment_variable.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

namespace fs = std::filesystem;

/// A stand-in for /run/user: a fresh folder, removed afterwards.
class RuntimeParent : public ::testing::Test {
 protected:
  std::string Own(uid_t uid) const { return folder_.Path(std::to_string(uid)); }
  void MakeDir(uid_t uid, mode_t mode) const {
    ASSERT_EQ(mkdir(Own(uid).c_str(), 0700), 0);
    ASSERT_EQ(chmod(Own(uid).c_str(), mode), 0);  // not narrowed by the umask
  }

  testing::ScratchFolder folder_;
  const std::string& parent_ = folder_.path();
};

TEST_F(RuntimeParent, TakesOnlyTheUsersOwnPrivateDirectory) {
  const uid_t uid = geteuid();
  EXPECT_EQ(SessionRuntimeDirUnder(parent_, uid), std::nullopt) << "none there";

  const struct {
    mode_t mode;
    bool taken;
  } cases[] = {{0700, true}, {0755, false}, {0750, false}, {0711, false}, {01700, false}};
  for (const auto& c : cases) {
    MakeDir(uid, c.mode);
    EXPECT_EQ(SessionRuntimeDirUnder(parent_, uid).has_value(), c.taken) << std::oct << c.mode;
    fs::remove(Own(uid));
  }
}

TEST_F(RuntimeParent, RefusesAFileALinkAndAnotherUsersDirectory) {
  const uid_t uid = geteuid();
  // A plain file of the right name and mode.
  ASSERT_EQ(close(creat(Own(uid).c_str(), 0700)), 0);
  EXPECT_EQ(SessionRuntimeDirUnder(parent_, uid), std::nullopt) << "a file";
  fs::remove(Own(uid));

  // A link to a private directory that is the user's own: a link is never followed.
  const std::string target = folder_.Path("elsewhere");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  fs::create_symlink(target, Own(uid));
  EXPECT_EQ(SessionRuntimeDirUnder(parent_, uid), std::nullopt) << "a link";
  fs::remove(Own(uid));

  // Another user's directory, asked for under our uid's name: only root can make one.
  if (geteuid() != 0) GTEST_SKIP() << "making another user's directory needs root";
  const uid_t other = 65534;
  MakeDir(uid, 0700);
  ASSERT_EQ(chown(Own(uid).c_str(), other, other), 0);
  EXPECT_EQ(SessionRuntimeDirUnder(parent_, uid), std::nullopt) << "owned by another user";
  MakeDir(other, 0700);
  ASSERT_EQ(chown(Own(other).c_str(), other, other), 0);
  EXPECT_EQ(SessionRuntimeDirUnder(parent_, other), Own(other)) << "that user's own";
}

TEST(AdoptSessionRuntimeDir, LeavesASetDirectoryAlone) {
  const testing::ScopedEnvironmentVariable set("XDG_RUNTIME_DIR", "/somewhere/set");
  EXPECT_FALSE(AdoptSessionRuntimeDir());
  EXPECT_STREQ(getenv("XDG_RUNTIME_DIR"), "/somewhere/set");
}

}  // namespace
}  // namespace pellow
