#include "system/line_printer_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "base/error.h"
#include "system/signals_posix.h"

extern char** environ;

namespace pellow {
namespace {

// A print command that has its input but does not end within this time is left to itself: the
// run must not hang on a stuck print spooler.
constexpr int kJobEndWaitMs = 5000;

/// Waits for `child` up to `limit_ms`; its wait status, or -1 when it did not end in time.
int WaitBounded(pid_t child, int limit_ms) {
  for (int waited_ms = 0;; waited_ms += 10) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (waited_ms >= limit_ms) return -1;
    const struct timespec pause = {0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

LinePrinter::~LinePrinter() {
  FinishJob();
}

void LinePrinter::OpenJob() {
  if (child_ >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) RaiseError(ErrorNumber::kDeviceIoError);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The job must not take the run's dispositions of its signals with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const TakenSignal taken : kTakenSignals) sigaddset(&defaults, taken.number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(command_), nullptr};
  pid_t child = -1;
  const int result = posix_spawnp(&child, command_, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[0]);
  if (result != 0) {
    close(fds[1]);
    RaiseError(ErrorNumber::kDeviceIoError);
  }
  child_ = child;
  job_input_.emplace(fds[1], /*owned=*/true, kJobEndWaitMs);
}

void LinePrinter::EchoLine(std::string_view text) {
  if (!job_input_) return;
  std::string line(text);
  line += "\r\n";
  job_input_->Write(line);
  if (!job_input_->Flush()) {
    FinishJob();
    RaiseError(ErrorNumber::kDeviceIoError);
  }
}

void LinePrinter::CloseJob() {
  if (!FinishJob()) RaiseError(ErrorNumber::kDeviceIoError);
}

bool LinePrinter::FinishJob() {
  if (child_ < 0) return true;
  job_input_.reset();  // closes the pipe: the command reads the end of its input
  const int status = WaitBounded(child_, kJobEndWaitMs);
  child_ = -1;
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pellow
