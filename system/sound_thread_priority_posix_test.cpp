#include "system/sound_thread_priority_posix.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace pellow {
namespace {

int Policy() {
  return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

// The priority is the calling thread's alone: the thread that asked for it has it, the thread
// that started it keeps its own, and neither a thread nor a process started from it inherits it.
TEST(SoundThreadPriority, IsTheCallingThreadsAlone) {
  int taken_policy = -1;
  int started_thread_policy = -1;
  int child_status = -1;
  bool taken = false;
  std::thread([&] {
    taken = TakeSoundThreadPriority();
    taken_policy = Policy();
    std::thread([&] { started_thread_policy = Policy(); }).join();
    const pid_t child = fork();
    if (child == 0) _exit(Policy() == SCHED_OTHER ? 0 : 3);
    waitpid(child, &child_status, 0);
  }).join();
  if (!taken) GTEST_SKIP() << "this user may not have real-time scheduling";
  EXPECT_EQ(taken_policy, SCHED_FIFO);
  EXPECT_EQ(started_thread_policy, SCHED_OTHER);
  EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0) << child_status;
  EXPECT_EQ(Policy(), SCHED_OTHER) << "the thread that started the sound thread";
}

}  // namespace
}  // namespace pellow
