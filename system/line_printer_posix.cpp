#include "system/line_printer_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "base/error.h"
#include "system/signals_posix.h"

extern char** environ;

namespace pellow {
namespace {

// A print command that has its input but does not end within this time is left to itself: the
// run must not hang on a stuck print spooler.
constexpr int kJobEndWaitMs = 5000;
// How long the first line may wait for the command to take it. `lp` asks the print server for the
// job before it reads its input, so a queue that is missing or refuses jobs ends it first; a
// server slower than this is left to tell at the job's end.
constexpr int kJobStartWaitMs = 2000;
constexpr int kPollStepMs = 2;
// The job's title in the print queue.
constexpr char kJobTitle[] = "pellow";

void PauseMs(int ms) {
  const struct timespec pause = {0, ms * 1'000'000L};
  nanosleep(&pause, nullptr);
}

/// Waits for `child` up to `limit_ms`; its wait status, or -1 when it did not end in time.
int WaitBounded(pid_t child, int limit_ms) {
  for (int waited_ms = 0;; waited_ms += kPollStepMs) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (waited_ms >= limit_ms) return -1;
    PauseMs(kPollStepMs);
  }
}

/// The first line the command wrote on its error output, its control bytes made blanks; empty
/// when it wrote nothing.
std::string FirstLineOf(int fd) {
  std::string said;
  std::array<char, 512> block;
  while (said.size() < NotifierError::kDetailCapacity) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(block.data(), static_cast<size_t>(got));
  }
  const size_t start = said.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  said = said.substr(start, said.find_first_of("\r\n", start) - start);
  for (char& byte : said) {
    if (static_cast<unsigned char>(byte) < 0x20) byte = ' ';
  }
  return said;
}

}  // namespace

LinePrinter::~LinePrinter() {
  FinishJob();
}

void LinePrinter::StartJob() {
  int input[2];
  int errors[2];
  if (pipe2(input, O_CLOEXEC) != 0) RaiseError(ErrorNumber::kDeviceIoError);
  if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(input[0]);
    close(input[1]);
    RaiseError(ErrorNumber::kDeviceIoError);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // The job must not take the run's dispositions of its signals with it, nor the SIGCONT the run
  // blocks for its clock.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const TakenSignal taken : kTakenSignals) sigaddset(&defaults, taken.number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigdelset(&mask, SIGCONT);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(command_), const_cast<char*>("-t"),
                  const_cast<char*>(kJobTitle), nullptr};
  pid_t child = -1;
  const int result = posix_spawnp(&child, command_, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  close(errors[1]);
  if (result != 0) {
    close(input[1]);
    close(errors[0]);
    RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kCommandNotStarted, result, command_);
  }
  child_ = child;
  job_input_.emplace(input[1], /*owned=*/true, kJobEndWaitMs);
  job_errors_fd_ = errors[0];
}

void LinePrinter::EchoLine(std::string_view text) {
  const bool first = child_ < 0;
  if (first) StartJob();
  std::string line(text);
  line += "\r\n";
  job_input_->Write(line);
  if (!job_input_->Flush()) FailJob();
  if (first && !CommandTookInput()) FailJob();
}

bool LinePrinter::CommandTookInput() {
  for (int waited_ms = 0; waited_ms < kJobStartWaitMs; waited_ms += kPollStepMs) {
    int unread = 0;
    // On Linux a pipe tells how many bytes it holds through either end.
    if (ioctl(job_input_->fd(), FIONREAD, &unread) != 0 || unread == 0) return true;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ended_status_ = status;
      return false;
    }
    PauseMs(kPollStepMs);
  }
  return true;
}

void LinePrinter::CloseJob() {
  if (const std::optional<JobFailure> failure = FinishJob()) Raise(*failure);
}

void LinePrinter::FailJob() {
  Raise(FinishJob().value_or(JobFailure{FailureFact::kCommandStoppedReading, 0, command_}));
}

void LinePrinter::Raise(const JobFailure& failure) {
  RaiseError(ErrorNumber::kDeviceIoError, failure.fact, failure.value, failure.detail);
}

std::optional<LinePrinter::JobFailure> LinePrinter::FinishJob() {
  if (child_ < 0) return std::nullopt;
  job_input_.reset();  // closes the pipe: the command reads the end of its input
  const int status = ended_status_ ? *ended_status_ : WaitBounded(child_, kJobEndWaitMs);
  std::string said = FirstLineOf(job_errors_fd_);
  close(job_errors_fd_);
  job_errors_fd_ = -1;
  child_ = -1;
  ended_status_.reset();
  if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (!said.empty()) return JobFailure{FailureFact::kCommandSaid, 0, std::move(said)};
  if (status < 0) return JobFailure{FailureFact::kCommandDidNotEnd, kJobEndWaitMs, command_};
  if (WIFSIGNALED(status)) {
    return JobFailure{FailureFact::kCommandSignalled, WTERMSIG(status), command_};
  }
  return JobFailure{FailureFact::kCommandExitStatus, WEXITSTATUS(status), command_};
}

}  // namespace pellow
