#include "system/monotonic_clock_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "base/run_events.h"
#include "system/signals_posix.h"
#include "testing/child_process.h"

namespace pellow {
namespace {

// A run stopped by its suspend key and continued 300 ms later: its clock stood still meanwhile,
// so a wait that was to end 100 ms after the stop still has its 100 ms to go.
TEST(MonotonicClockTest, StandsStillWhileTheRunIsStopped) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int stops = 0;
  const int code = testing::RunInChild(
      [&] {
        close(fds[0]);
        RunFlags flags;
        SignalHandlers signals(flags);
        const int64_t before_ns = MonotonicNowNs();
        raise(SIGTSTP);
        const int64_t run_ns = MonotonicNowNs() - before_ns;
        // After the stop the clock runs again: 20 ms of sleep are 20 ms of it.
        usleep(20'000);
        const int64_t slept_ns = MonotonicNowNs() - before_ns - run_ns;
        const bool runs = slept_ns >= 20'000'000 && slept_ns < 100'000'000;
        const bool told = write(fds[1], &run_ns, sizeof run_ns) == sizeof run_ns;
        return runs && told ? 0 : 3;
      },
      30'000,
      [&](pid_t child) {
        ++stops;
        usleep(300'000);
        kill(child, SIGCONT);
      });
  close(fds[1]);
  int64_t run_ns = -1;
  const ssize_t got = read(fds[0], &run_ns, sizeof run_ns);
  close(fds[0]);
  EXPECT_EQ(stops, 1) << "the suspend did not stop the run";
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof run_ns));
  EXPECT_GE(run_ns, 0);
  EXPECT_LT(run_ns, 100'000'000) << "the stopped time was counted";
}

}  // namespace
}  // namespace pellow
