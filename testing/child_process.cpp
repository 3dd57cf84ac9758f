#include "testing/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace pellow::testing {
namespace {

int64_t NowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int RunInChild(const std::function<int()>& body, int limit_ms,
               const std::function<void(pid_t)>& on_stop) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int code = 121;
    try {
      code = body();
    } catch (...) {  // the child must never go on into the parent's tests
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
  }

  // Polled rather than waited on, so that a child that hangs is killed and the test goes on; the
  // first looks come soon, as most children are done in a millisecond or two.
  const int64_t limit_ns = NowNs() + int64_t{limit_ms} * 1'000'000;
  int64_t pause_ns = 250'000;
  int status = 0;
  for (;;) {
    const pid_t waited = waitpid(child, &status, WNOHANG | (on_stop ? WUNTRACED : 0));
    if (waited == child && WIFSTOPPED(status)) {
      on_stop(child);
      continue;
    }
    if (waited == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (waited < 0 && errno != EINTR) return -1;
    if (NowNs() >= limit_ns) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    const struct timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min<int64_t>(pause_ns * 2, 10'000'000);
  }
}

}  // namespace pellow::testing
