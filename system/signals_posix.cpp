#include "system/signals_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// All that the handlers reach. Each part is complete before it is published (its descriptor set
// last, with a sequentially consistent store) and unpublished before it goes away.
struct HandlerState {
  std::atomic<RunFlags*> flags{nullptr};
  std::atomic<int> wake_write_fd{-1};
  std::atomic<bool> resumed{false};
  std::atomic<bool> resized{false};

  struct termios keyboard_saved = {};
  struct termios keyboard_run = {};
  std::atomic<int> keyboard_fd{-1};

  std::atomic<const char*> give_back{nullptr};
  std::atomic<size_t> give_back_size{0};
  std::atomic<const char*> take_over{nullptr};
  std::atomic<size_t> take_over_size{0};
  std::atomic<int> screen_fd{-1};
};

HandlerState g_state;

void Wake() {
  const int fd = g_state.wake_write_fd.load();
  if (fd < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake-up; losing this byte changes nothing.
  [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
}

void WriteToScreen(const char* bytes, size_t size) {
  const int fd = g_state.screen_fd.load();
  while (fd >= 0 && bytes != nullptr && size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void SetKeyboardModes(const struct termios& modes) {
  const int fd = g_state.keyboard_fd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &modes);
}

void GiveTerminalBack() {
  SetKeyboardModes(g_state.keyboard_saved);
  WriteToScreen(g_state.give_back.load(), g_state.give_back_size.load());
}

void OnRunSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RunFlags* flags = g_state.flags.load();
  if (flags != nullptr) {
    if (signal_number == SIGINT) {
      flags->break_requested = true;
    } else {
      // The kernel's own SIGHUP is the controlling terminal hanging up; one sent with kill is
      // an ordinary request to end.
      if (signal_number == SIGHUP && info != nullptr && info->si_code == SI_KERNEL) {
        flags->hung_up = true;
      }
      flags->end_requested = true;
    }
  }
  Wake();
  errno = saved_errno;
}

void OnStop(int) {
  const int saved_errno = errno;
  GiveTerminalBack();
  // SIGSTOP cannot be caught: the process stops right here and goes on when continued. The run's
  // clock stands still meanwhile, so the alert goes on where it stopped.
  PauseRunClock();
  kill(getpid(), SIGSTOP);
  ResumeRunClock();
  SetKeyboardModes(g_state.keyboard_run);
  WriteToScreen(g_state.take_over.load(), g_state.take_over_size.load());
  g_state.resumed = true;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_state.resized = true;
  Wake();
  errno = saved_errno;
}

void OnCrash(int signal_number) {
  GiveTerminalBack();
  // SA_RESETHAND put the default action back: raising the signal again takes it.
  raise(signal_number);
}

struct sigaction ActionFor(SignalRole role) {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  switch (role) {
    case SignalRole::kBreak:
    case SignalRole::kEnd:
      action.sa_sigaction = OnRunSignal;
      // No SA_RESTART: a blocking call returns with EINTR and re-checks. SA_SIGINFO: who sent it.
      action.sa_flags = SA_SIGINFO;
      break;
    case SignalRole::kIgnore: action.sa_handler = SIG_IGN; break;
    case SignalRole::kStop:
      action.sa_handler = OnStop;
      action.sa_flags = SA_RESTART;
      break;
    case SignalRole::kResize:
      action.sa_handler = OnResize;
      action.sa_flags = SA_RESTART;
      break;
    case SignalRole::kCrash:
      action.sa_handler = OnCrash;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      break;
  }
  return action;
}

}  // namespace

SignalHandlers::SignalHandlers(RunFlags& flags) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd_ = fds[0];
    g_state.wake_write_fd = fds[1];
  }
  g_state.flags = &flags;
  sigset_t continued;
  sigemptyset(&continued);
  sigaddset(&continued, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &continued, &previous_mask_);
  for (size_t i = 0; i < std::size(kTakenSignals); ++i) {
    const TakenSignal taken = kTakenSignals[i];
    const struct sigaction action = ActionFor(taken.role);
    sigaction(taken.number, &action, &previous_[i]);
    // A break or end signal ignored from the start stays ignored, as the shell meant it: a
    // background job's SIGINT and SIGQUIT, or SIGHUP under nohup.
    const bool asks_to_stop = taken.role == SignalRole::kBreak || taken.role == SignalRole::kEnd;
    if (asks_to_stop && previous_[i].sa_handler == SIG_IGN) {
      sigaction(taken.number, &previous_[i], nullptr);
    }
  }
}

SignalHandlers::~SignalHandlers() {
  for (size_t i = 0; i < std::size(kTakenSignals); ++i) {
    sigaction(kTakenSignals[i].number, &previous_[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  g_state.flags = nullptr;
  const int write_fd = g_state.wake_write_fd.exchange(-1);
  if (write_fd >= 0) close(write_fd);
  if (wake_read_fd_ >= 0) close(wake_read_fd_);
}

void SignalHandlers::DrainWakeups() {
  if (wake_read_fd_ < 0) return;
  char bytes[64];
  while (read(wake_read_fd_, bytes, sizeof bytes) > 0) {
  }
}

bool SignalHandlers::TakeResumed() {
  // Both are taken: a suspend's continue, and one after a stop from outside.
  const bool continued_from_outside = TakeContinuedFromOutside();
  return g_state.resumed.exchange(false) || continued_from_outside;
}

bool SignalHandlers::TakeResized() {
  return g_state.resized.exchange(false);
}

void SignalHandlers::PublishKeyboardModes(int fd, const struct termios& saved,
                                          const struct termios& run) {
  g_state.keyboard_fd = -1;
  g_state.keyboard_saved = saved;
  g_state.keyboard_run = run;
  g_state.keyboard_fd = fd;
}

void SignalHandlers::WithdrawKeyboardModes() {
  g_state.keyboard_fd = -1;
}

void SignalHandlers::PublishScreen(int fd, std::string_view give_back, std::string_view take_over) {
  g_state.screen_fd = -1;
  g_state.give_back_size = give_back.size();
  g_state.give_back = give_back.data();
  g_state.take_over_size = take_over.size();
  g_state.take_over = take_over.data();
  g_state.screen_fd = fd;
}

void SignalHandlers::WithdrawScreen() {
  g_state.screen_fd = -1;
}

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const TakenSignal& taken : kTakenSignals) {
    if (taken.role != SignalRole::kCrash) sigaddset(&blocked, taken.number);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::~SignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace pellow
