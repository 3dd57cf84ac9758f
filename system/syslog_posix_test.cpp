#include "system/syslog_posix.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace pellow {
namespace {

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Standard output and standard error go into a pipe while this lives; Take() reads what came.
class CapturedOutput {
 public:
  CapturedOutput() {
    fflush(stdout);
    fflush(stderr);
    EXPECT_EQ(pipe(pipe_), 0);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    dup2(pipe_[1], STDOUT_FILENO);
    dup2(pipe_[1], STDERR_FILENO);
  }
  std::string Take() {
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
    close(pipe_[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(pipe_[0]);
    return text;
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// With no log daemon the line is dropped: the run is not disturbed, nothing reaches the terminal
// and no descriptor is left behind. (Where a daemon listens, the end-to-end tests check the line
// in a private /dev/log; this test would write into the real log there.)
TEST(SyslogFailureLogTest, WithoutALogDaemonDropsTheLineQuietly) {
  if (access("/dev/log", F_OK) == 0) GTEST_SKIP() << "a system log listens at /dev/log";
  const int descriptors = OpenDescriptors();
  CapturedOutput output;
  {
    SyslogFailureLog log;
    log.Record("pellow.cfg: Input past end of file (62)");
    log.Record("%s%s%s%n: a line is never taken as a format");
  }
  EXPECT_EQ(output.Take(), "");
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace pellow
