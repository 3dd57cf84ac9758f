#include "system/signals_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace pellow {
namespace {

// The handler reaches the run only through these two; both are set before any handler is
// installed and cleared after the last one is removed.
std::atomic<RunFlags*> g_flags{nullptr};
std::atomic<int> g_wake_write_fd{-1};

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  RunFlags* flags = g_flags.load();
  if (flags != nullptr) {
    if (signal_number == SIGINT) {
      flags->break_requested = true;
    } else {
      flags->end_requested = true;
    }
  }
  const int fd = g_wake_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this byte changes nothing.
    [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

SignalHandlers::SignalHandlers(RunFlags& flags) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd_ = fds[0];
    g_wake_write_fd = fds[1];
  }
  g_flags = &flags;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR and re-checks
    action.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : OnSignal;
    sigaction(kSignals[i], &action, &previous_[i]);
    // A signal ignored from the start stays ignored, as the shell meant it: a background job's
    // SIGINT and SIGQUIT, or SIGHUP under nohup.
    if (previous_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

SignalHandlers::~SignalHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  g_flags = nullptr;
  const int write_fd = g_wake_write_fd.exchange(-1);
  if (write_fd >= 0) close(write_fd);
  if (wake_read_fd_ >= 0) close(wake_read_fd_);
}

void SignalHandlers::DrainWakeups() {
  if (wake_read_fd_ < 0) return;
  char bytes[64];
  while (read(wake_read_fd_, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace pellow
