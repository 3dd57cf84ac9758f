#include "system/standard_streams_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/child_process.h"

namespace pellow {
namespace {

TEST(HoldClosedStandardStreams, ClosedStreamsStayClosedToEveryLaterOpen) {
  for (const std::string closed : {"0", "1", "2", "01", "12", "012"}) {
    // In a child: the test process keeps its own standard streams.
    const int result = testing::RunInChild([&] {
      for (const char c : closed) close(c - '0');
      HoldClosedStandardStreams();
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0) return 1;
      // A later descriptor never takes a standard stream's number.
      if (pipe_fds[0] <= 2 || pipe_fds[1] <= 2) return 2;
      for (const char c : closed) {
        const int fd = c - '0';
        char byte = 'x';
        if (write(fd, &byte, 1) != -1) return 3;  // writing still fails
        if (read(fd, &byte, 1) != 0) return 4;    // reading meets the end
      }
      return 0;
    });
    EXPECT_EQ(result, 0) << "closed: " << closed;
  }
}

}  // namespace
}  // namespace pellow
