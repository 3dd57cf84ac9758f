#include "system/terminal_events_posix.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "base/tone_timing.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// The prompt's short pause before it waits, so that a key still held from the break does not
// answer it at once.
constexpr int64_t kPromptPauseNs = 250'000'000;
// A run whose clock stands still (a test tool that holds CLOCK_MONOTONIC) would wait for its next
// stage for ever: once its waits have run their whole time, kStillClockWaitS in all, with the
// clock not moving, the step fails with error 57 and the run ends.
constexpr int64_t kStillClockLimitNs = kStillClockWaitS * kNsPerSecond;
// What a wait that the still clock gave no time at all counts towards that limit.
constexpr int64_t kLeastStillStepNs = 1'000'000;

}  // namespace

TerminalEvents::TerminalEvents(RunFlags& flags, SignalHandlers& signals, int keyboard_fd,
                               int screen_fd, const TerminalModes& modes,
                               std::function<int()> show_screen)
    : flags_(flags),
      signals_(signals),
      watcher_(flags),
      keyboard_fd_(keyboard_fd),
      screen_fd_(screen_fd),
      modes_(modes),
      show_screen_(std::move(show_screen)) {}

TerminalEvents::~TerminalEvents() {
  ReturnKeptKeys();
}

int64_t TerminalEvents::NowNs() {
  return MonotonicNowNs();
}

void TerminalEvents::Collect() {
  signals_.DrainWakeups();
  std::string bytes;
  if (!ReadWaitingBytes(bytes)) HangUp();
  for (const char byte : bytes) {
    if (!watcher_.OnKey(static_cast<uint8_t>(byte))) kept_keys_.push_back(byte);
  }
}

void TerminalEvents::WaitUntil(int64_t deadline_ns) {
  ShowScreen();
  Sleep(deadline_ns);
}

void TerminalEvents::ShowScreen() {
  const int failure_errno = show_screen_();
  // A terminal that stopped reading (held by its flow control) may read again: the run goes on
  // without it. Any other failure is a terminal that is gone.
  if (failure_errno != 0 && failure_errno != ETIMEDOUT) HangUp();
}

void TerminalEvents::HangUp() {
  screen_fd_ = -1;
  flags_.hung_up = true;
  flags_.end_requested = true;
}

void TerminalEvents::Sleep(int64_t deadline_ns) {
  // The screen is watched for its hang-up alone (POLLHUP needs no request): a closed window ends
  // the wait at once rather than at the next write.
  struct pollfd fds[3] = {
      {signals_.wake_fd(), POLLIN, 0}, {screen_fd_, 0, 0}, {keyboard_fd_, POLLIN, 0}};
  struct timespec timeout;
  struct timespec* timeout_ptr = nullptr;
  const int64_t before_ns = MonotonicNowNs();
  int64_t remaining_ns = 0;
  if (deadline_ns != std::numeric_limits<int64_t>::max()) {
    remaining_ns = std::max<int64_t>(0, deadline_ns - before_ns);
    timeout = {static_cast<time_t>(remaining_ns / kNsPerSecond),
               static_cast<long>(remaining_ns % kNsPerSecond)};
    timeout_ptr = &timeout;
  }
  // EINTR is a wake-up like any other: the caller re-checks its condition. A negative
  // descriptor is left out by ppoll itself.
  const int ready = ppoll(fds, 3, timeout_ptr, nullptr);
  if (ready > 0 && (fds[1].revents & (POLLHUP | POLLERR)) != 0) HangUp();
  if (timeout_ptr == nullptr || MonotonicNowNs() != before_ns) {
    still_clock_ns_ = 0;
  } else if (ready == 0) {
    still_clock_ns_ += std::max(remaining_ns, kLeastStillStepNs);
    if (still_clock_ns_ >= kStillClockLimitNs) {
      flags_.clock_stood_still = true;
      flags_.end_requested = true;
    }
  }
}

bool TerminalEvents::ReadWaitingBytes(std::string& bytes) {
  if (keyboard_fd_ < 0) return true;
  struct pollfd fd = {keyboard_fd_, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return true;
  if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (fd.revents & POLLIN) == 0) {
    keyboard_fd_ = -1;
    return false;
  }
  int waiting = 0;
  if (ioctl(keyboard_fd_, FIONREAD, &waiting) != 0 || waiting <= 0) waiting = 1;
  bytes.resize(static_cast<size_t>(waiting));
  // VMIN 1: the terminal said this many bytes are there, so the read does not block.
  const ssize_t got = read(keyboard_fd_, bytes.data(), bytes.size());
  if (got <= 0) {
    bytes.clear();
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      keyboard_fd_ = -1;  // end of file on a terminal: it hung up
      return false;
    }
    return true;
  }
  bytes.resize(static_cast<size_t>(got));
  return true;
}

bool TerminalEvents::InputAndOutputAreTerminal() {
  return isatty(0) && isatty(1);
}

void TerminalEvents::DiscardTypedAhead() {
  kept_keys_.clear();
  if (keyboard_fd_ >= 0) tcflush(keyboard_fd_, TCIFLUSH);
}

void TerminalEvents::AwaitAnswerKey() {
  ShowScreen();
  const int64_t pause_end_ns = MonotonicNowNs() + kPromptPauseNs;
  while (!flags_.end_requested && MonotonicNowNs() < pause_end_ns) Sleep(pause_end_ns);
  DiscardTypedAhead();
  while (!flags_.end_requested && keyboard_fd_ >= 0) {
    Sleep(std::numeric_limits<int64_t>::max());
    ShowScreen();  // a resize or a continue while the prompt waits paints the screen again
    signals_.DrainWakeups();
    std::string bytes;
    if (!ReadWaitingBytes(bytes)) {
      HangUp();
      return;
    }
    for (const char byte : bytes) {
      const auto key = static_cast<uint8_t>(byte);
      if (key != kBreakKey && key != kHoldKey) return;
    }
  }
}

void TerminalEvents::ReturnKeptKeys() {
  // Where the system refuses to type keys back they are lost; the run ends as it would anyway.
  if (keyboard_fd_ >= 0) static_cast<void>(modes_.TypeBack(kept_keys_));
  kept_keys_.clear();
}

}  // namespace pellow
