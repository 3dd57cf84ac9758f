#include "system/standard_streams_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace pellow {

void HoldClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one: the lower ones are open by now.
    open("/dev/null", O_RDONLY | O_NOCTTY);
  }
}

}  // namespace pellow
