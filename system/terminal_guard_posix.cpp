#include "system/terminal_guard_posix.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

#include "system/terminal_modes_posix.h"

namespace pellow {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

std::atomic<int> g_screen_fd{-1};
std::atomic<bool> g_resumed{false};
std::atomic<const char*> g_give_back{nullptr};
std::atomic<size_t> g_give_back_size{0};
std::atomic<const char*> g_take_over{nullptr};
std::atomic<size_t> g_take_over_size{0};

struct sigaction g_previous_stop;
struct sigaction g_previous_crash[std::size(kCrashSignals)];

void WriteAll(const char* bytes, size_t size) {
  const int fd = g_screen_fd.load();
  while (fd >= 0 && bytes != nullptr && size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void GiveBack() {
  TerminalModes::RestoreFromSignalHandler();
  WriteAll(g_give_back.load(), g_give_back_size.load());
}

void OnStop(int) {
  const int saved_errno = errno;
  GiveBack();
  // SIGSTOP cannot be caught: the process stops right here and goes on when continued.
  kill(getpid(), SIGSTOP);
  TerminalModes::ReapplyFromSignalHandler();
  WriteAll(g_take_over.load(), g_take_over_size.load());
  g_resumed = true;
  errno = saved_errno;
}

void OnCrash(int signal_number) {
  GiveBack();
  // SA_RESETHAND put the default action back: raising the signal again takes it.
  raise(signal_number);
}

}  // namespace

TerminalGuard::TerminalGuard(int screen_fd, std::string_view give_back,
                             std::string_view take_over) {
  g_give_back_size = give_back.size();
  g_give_back = give_back.data();
  g_take_over_size = take_over.size();
  g_take_over = take_over.data();
  g_screen_fd = screen_fd;

  struct sigaction stop = {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, &g_previous_stop);

  struct sigaction crash = {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = OnCrash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &crash, &g_previous_crash[i]);
  }
}

bool TerminalGuard::TakeResumed() {
  return g_resumed.exchange(false);
}

TerminalGuard::~TerminalGuard() {
  sigaction(SIGTSTP, &g_previous_stop, nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &g_previous_crash[i], nullptr);
  }
  g_screen_fd = -1;
}

}  // namespace pellow
