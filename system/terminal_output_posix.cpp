#include "system/terminal_output_posix.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// A queue this long is sent at once rather than grown: a full redraw of a 50-row screen in 24-bit
// colour stays well below it.
constexpr size_t kQueueLimitBytes = 64 * 1024;

int64_t MonotonicNowMs() {
  return MonotonicNowNs() / 1'000'000;
}

}  // namespace

FdOutput::FdOutput(int fd, bool owned, int stall_limit_ms)
    : fd_(fd), owned_(owned), stall_limit_ms_(stall_limit_ms) {}

FdOutput::~FdOutput() {
  Flush();
  if (owned_) close(fd_);
}

void FdOutput::Write(std::string_view bytes) {
  if (failed_) return;
  queue_.append(bytes);
  if (queue_.size() >= kQueueLimitBytes) Flush();
}

bool FdOutput::Flush() {
  if (!failed_ && !queue_.empty()) {
    failure_errno_ = WriteAll(queue_);
    failed_ = failure_errno_ != 0;
  }
  queue_.clear();
  return !failed_;
}

int FdOutput::WriteAll(std::string_view bytes) {
  int64_t deadline_ms = MonotonicNowMs() + stall_limit_ms_;
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      deadline_ms = MonotonicNowMs() + stall_limit_ms_;
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor someone else made non-blocking: wait for room instead of spinning.
      if (!AwaitWritable(deadline_ms)) return ETIMEDOUT;
    } else if (written < 0) {
      return errno;  // EPIPE, EIO after a hang-up, ENOSPC ...
    } else {
      return EIO;  // a write of nothing would only repeat
    }
  }
  return 0;
}

bool FdOutput::AwaitWritable(int64_t deadline_ms) {
  for (;;) {
    const int64_t remaining_ms = deadline_ms - MonotonicNowMs();
    if (remaining_ms <= 0) return false;
    struct pollfd waiting = {fd_, POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(remaining_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // POLLERR or POLLHUP: the next write says what went wrong.
    return true;
  }
}

}  // namespace pellow
