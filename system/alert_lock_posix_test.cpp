/*
 * Checks the alert lock against a real second process and then the choice of its folder. A forked
 * child takes the lock and is killed, after which the parent takes it, records an end and reads
 * that record back through a second lock object. The folder test puts good and bad entries at one
 * path in turn. Both tests set the environment before any lock is built, because the constructor
 * picks the folder and opens the file.
 */
#include "system/alert_lock_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/monotonic_clock_posix.h"
#include "testing/environment_variable.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScratchFolder;

/// A child process that takes the lock, says so through a pipe, and waits to be ended.
pid_t HoldInChild() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  // The holder has to be another process: fcntl locks belong to a process, so two lock objects in
  // one process never conflict.
  if (child == 0) {
    PosixAlertLock lock;
    const bool taken = lock.Take().taken;
    static_cast<void>(write(ready[1], taken ? "y" : "n", 1));
    pause();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies before answering gives end of file here
  // instead of a read that blocks forever.
  close(ready[1]);
  char answer = 0;
  const bool taken = read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  return taken ? child : -1;
}

TEST(PosixAlertLockTest, OneRunHoldsItAndTheKernelFreesItWhenThatRunIsKilled) {
  ScratchFolder runtime;
  const ScopedEnvironmentVariable xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  const pid_t holder = HoldInChild();
  ASSERT_GT(holder, 0);
  PosixAlertLock lock;
  for (const AlertLockState& state : {lock.Look(), lock.Take()}) {
    EXPECT_TRUE(state.usable) << state.fault;
    EXPECT_TRUE(state.held_by_other);
    EXPECT_FALSE(state.taken);
    EXPECT_EQ(state.holder_pid, holder);
  }
  // Killed in the middle of its alert: it never recorded an end, and the lock is free at once.
  kill(holder, SIGKILL);
  // kill only sends the signal; once the child is reaped, its descriptors are closed and its lock
  // is gone, so Take cannot race with its exit.
  waitpid(holder, nullptr, 0);
  const AlertLockState taken = lock.Take();
  EXPECT_TRUE(taken.taken);
  EXPECT_FALSE(taken.held_by_other);
  // Take reads the record before writing its own, so this is the child's end of 0, reported as no
  // end.
  EXPECT_EQ(taken.ended_ns, std::nullopt);

  const int64_t before_ns = SystemMonotonicNowNs();
  lock.MarkEnded();
  PosixAlertLock next;
  const AlertLockState after = next.Look();
  EXPECT_FALSE(after.held_by_other);
  ASSERT_TRUE(after.ended_ns);
  EXPECT_GE(*after.ended_ns, before_ns);
  EXPECT_LE(*after.ended_ns, SystemMonotonicNowNs());
  EXPECT_EQ(after.holder_pid, getpid());
  struct stat status {};
  ASSERT_EQ(stat(runtime.Path(kAlertLockFileName).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(PosixAlertLockTest, WithoutARuntimeFolderUsesAFolderOfTheUsersOwnUnderTmpdir) {
  ScratchFolder tmp;
  const ScopedEnvironmentVariable xdg("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnvironmentVariable tmpdir("TMPDIR", tmp.path().c_str());
  const std::string own = tmp.Path("pellow-" + std::to_string(geteuid()));
  std::string fault;
  EXPECT_EQ(AlertLockFolder(&fault), own) << fault;
  struct stat status {};
  ASSERT_EQ(lstat(own.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);

  // A folder of that name that others may write to, or a link, is never used.
  ASSERT_EQ(chmod(own.c_str(), 0777), 0);
  // mkdir fails with EEXIST, which is let through, and the mode check then refuses: 0777 & 022 is
  // 022, not 0.
  EXPECT_EQ(AlertLockFolder(&fault), std::nullopt);
  EXPECT_EQ(fault, own + " may be written by others");
  ASSERT_EQ(rmdir(own.c_str()), 0);
  // The link leads to a folder that would pass, so only lstat, which looks at the link itself,
  // refuses it.
  ASSERT_EQ(symlink(tmp.path().c_str(), own.c_str()), 0);
  EXPECT_EQ(AlertLockFolder(&fault), std::nullopt);
  EXPECT_EQ(fault, own + " is no folder");
  PosixAlertLock lock;
  EXPECT_FALSE(lock.Take().usable);
  ASSERT_EQ(unlink(own.c_str()), 0);

  // Giving a folder to another uid takes root.
  if (geteuid() == 0) {
    // Made first by another user.
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AlertLockFolder(&fault), std::nullopt);
    EXPECT_EQ(fault, own + " belongs to uid 65534");
    ASSERT_EQ(rmdir(own.c_str()), 0);
  }
}

}  // namespace
}  // namespace pellow
