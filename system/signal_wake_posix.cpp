#include "system/signal_wake_posix.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/tone_timing.h"

namespace pellow {
namespace {

// How long the poll waits at a time: the wait's own bound is counted from these, so that it holds
// in real time, whatever any clock reads.
constexpr int64_t kStepNs = 10'000'000;

}  // namespace

SignalWake::SignalWake(const RunFlags& flags, const SignalHandlers& signals)
    : flags_(flags), signals_(signals), event_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SignalWake::~SignalWake() {
  if (event_fd_ >= 0) close(event_fd_);
}

void SignalWake::Notify() {
  const uint64_t one = 1;
  // A full counter already wakes the waiter.
  static_cast<void>(write(event_fd_, &one, sizeof one));
}

ThreadWake::Woken SignalWake::Wait(int64_t limit_ns) {
  // A signal whose wake-up the notifier's thread has already taken does not cut the wait short:
  // that end is the notifier's to act on, and the wait is bounded all the same.
  const auto ends = [this] { return flags_.end_requested || flags_.break_requested; };
  bool watch_signals = true;
  for (int64_t waited_ns = 0; waited_ns < limit_ns;) {
    struct pollfd fds[2] = {{event_fd_, POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
    const int64_t step_ns = std::min(kStepNs, limit_ns - waited_ns);
    const struct timespec timeout = {static_cast<time_t>(step_ns / kNsPerSecond),
                                     static_cast<long>(step_ns % kNsPerSecond)};
    const int ready = ppoll(fds, watch_signals ? 2 : 1, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR && ends()) return Woken::kInterrupted;
      continue;
    }
    if (ready == 0) {
      waited_ns += step_ns;
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      static_cast<void>(read(event_fd_, &count, sizeof count));
      return Woken::kNotified;
    }
    if (ends()) return Woken::kInterrupted;
    // A signal that is no end (a resize): the notifier's thread drains the pipe when it next
    // looks.
    watch_signals = false;
  }
  return Woken::kTimedOut;
}

}  // namespace pellow
