#include "system/terminal_output_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pellow {
namespace {

// A pipe; the write end non-blocking when asked, as a terminal another program left so may be.
struct Pipe {
  explicit Pipe(bool non_blocking) {
    EXPECT_EQ(pipe(fds), 0);
    if (non_blocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  ~Pipe() {
    for (const int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

// SIGPIPE is ignored for the run; so it is here.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { previous_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

TEST(FdOutputTest, SendsEverythingThroughPartialAndRefusedWrites) {
  for (const bool non_blocking : {false, true}) {
    Pipe pipe(non_blocking);
    std::string bytes;
    for (int i = 0; bytes.size() < 300'000; ++i) bytes += std::to_string(i) + ",";
    std::string received;
    std::thread reader([&] {
      char block[4096];
      for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // slower than the writer
        const ssize_t got = read(pipe.fds[0], block, sizeof block);
        if (got <= 0) break;
        received.append(block, static_cast<size_t>(got));
      }
    });
    {
      FdOutput output(pipe.fds[1], true);
      pipe.fds[1] = -1;  // the output closes it
      for (size_t at = 0; at < bytes.size(); at += 1000) output.Write(bytes.substr(at, 1000));
      EXPECT_TRUE(output.Flush()) << "non-blocking " << non_blocking;
    }
    reader.join();
    EXPECT_EQ(received, bytes) << "non-blocking " << non_blocking;
  }
}

TEST(FdOutputTest, AStalledReaderFailsTheFlushInBoundedTime) {
  Pipe pipe(true);
  FdOutput output(pipe.fds[1], false, 100);
  output.Write(std::string(1 << 20, 'x'));  // more than a pipe holds; nobody reads
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(output.Flush());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(output.failure_errno(), ETIMEDOUT);
  // Failed for good: nothing more is tried.
  output.Write("more");
  EXPECT_FALSE(output.Flush());
  EXPECT_EQ(output.failure_errno(), ETIMEDOUT);
}

TEST(FdOutputTest, AReaderThatWentAwayFailsTheFlush) {
  IgnoreSigpipe ignore;
  Pipe pipe(false);
  close(pipe.fds[0]);
  pipe.fds[0] = -1;
  FdOutput output(pipe.fds[1], false);
  EXPECT_EQ(output.failure_errno(), 0);
  output.Write("line\r\n");
  EXPECT_FALSE(output.Flush());
  EXPECT_EQ(output.failure_errno(), EPIPE);
}

TEST(FdOutputTest, AFullDiskFailsTheFlushWithItsErrno) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  FdOutput output(full, true);
  output.Write("line\r\n");
  EXPECT_FALSE(output.Flush());
  EXPECT_EQ(output.failure_errno(), ENOSPC);
}

}  // namespace
}  // namespace pellow
