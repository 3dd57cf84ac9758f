// Runs a piece of a test in a forked child process, for what must stay out of the test process:
// a changed session, controlling terminal, standard stream, user or environment, and libraries
// that keep global state (ALSA). The test asserts in the parent on what the child returned or
// left behind; the child never goes on into the parent's tests.
#pragma once

#include <sys/types.h>

#include <functional>

namespace pellow::testing {

/// Runs `body` in a child process and waits for it; the child exits with what `body` returns
/// (0 to 255), or with 121 when it throws. Returns that exit code, or -1 when the child did not
/// exit (a crash, a signal) or was still running after `limit_ms` and was killed. The parent's
/// buffered output is flushed first, so the child never writes it a second time. Each time the
/// child stops (SIGTSTP, SIGSTOP), `on_stop` is called with its pid; without one, or when it
/// leaves the child stopped, the child counts as running until the limit.
int RunInChild(const std::function<int()>& body, int limit_ms = 30'000,
               const std::function<void(pid_t)>& on_stop = {});

}  // namespace pellow::testing
