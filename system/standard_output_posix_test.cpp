#include "system/standard_output_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/child_process.h"

namespace pellow {
namespace {

// What a child wrote on its standard output, led into a pipe, while running `body`.
std::string StandardOutputOf(void (*body)()) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const int status = testing::RunInChild([&] {
    dup2(fds[1], STDOUT_FILENO);
    body();
    return 0;
  });
  close(fds[1]);
  EXPECT_EQ(status, 0);
  std::string sent;
  char buffer[256];
  for (ssize_t count; (count = read(fds[0], buffer, sizeof buffer)) > 0;)
    sent.append(buffer, count);
  close(fds[0]);
  return sent;
}

TEST(StandardOutputTest, OutOfMemoryOnALineOfItsOwn) {
  EXPECT_EQ(StandardOutputOf(&ReportOutOfMemory), "\r\nOut of memory\r\n");
}

}  // namespace
}  // namespace pellow
