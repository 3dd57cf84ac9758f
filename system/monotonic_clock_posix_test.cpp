#include "system/monotonic_clock_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "base/run_events.h"
#include "system/signals_posix.h"
#include "testing/child_process.h"

namespace pellow {
namespace {

// A run stopped by its suspend key (SIGTSTP, whose handler stops the clock) or from outside
// (SIGSTOP, which nothing sees coming) and continued 300 ms later: its clock stood still
// meanwhile, so a wait that was to end 100 ms after the stop still has its 100 ms to go. After
// the stop the clock runs again, and a long sleep is counted whole: the continue is counted once.
TEST(MonotonicClockTest, StandsStillWhileTheRunIsStopped) {
  for (const int stop_signal : {SIGTSTP, SIGSTOP}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int stops = 0;
    const int code = testing::RunInChild(
        [&] {
          close(fds[0]);
          RunFlags flags;
          SignalHandlers signals(flags);
          const int64_t before_ns = MonotonicNowNs();
          raise(stop_signal);
          // The clock's advance across the stop, and whether the screen is to be painted again.
          const int64_t reported[2] = {MonotonicNowNs() - before_ns,
                                       SignalHandlers::TakeResumed() ? 1 : 0};
          // 20 ms of sleep are 20 ms of the clock, and 200 ms, longer than any span the clock
          // is left unread while the alert plays, are 200 ms of it.
          bool runs = true;
          for (const int64_t sleep_ns : {20'000'000, 200'000'000}) {
            const int64_t start_ns = MonotonicNowNs();
            usleep(static_cast<useconds_t>(sleep_ns / 1000));
            const int64_t slept_ns = MonotonicNowNs() - start_ns;
            runs = runs && slept_ns >= sleep_ns && slept_ns < sleep_ns + 80'000'000;
          }
          const bool told = write(fds[1], reported, sizeof reported) == sizeof reported;
          return runs && told ? 0 : 3;
        },
        30'000,
        [&](pid_t child) {
          ++stops;
          usleep(300'000);
          kill(child, SIGCONT);
        });
    close(fds[1]);
    int64_t reported[2] = {-1, -1};
    const ssize_t got = read(fds[0], reported, sizeof reported);
    close(fds[0]);
    EXPECT_EQ(stops, 1) << "the stop did not stop the run; signal " << stop_signal;
    EXPECT_EQ(code, 0) << "the clock did not run as slept after the stop; signal " << stop_signal;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof reported));
    EXPECT_GE(reported[0], 0);
    EXPECT_LT(reported[0], 100'000'000) << "the stopped time was counted; signal " << stop_signal;
    EXPECT_EQ(reported[1], 1) << "the screen is not painted again; signal " << stop_signal;
  }
}

}  // namespace
}  // namespace pellow
