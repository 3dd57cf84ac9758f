#include "system/terminal_output_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

bool Equals(const char* value, std::string_view expected) {
  return value != nullptr && expected == value;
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
  if (!failed_ && !queue_.empty() && !WriteAll(queue_)) failed_ = true;
  queue_.clear();
  return !failed_;
}

bool FdOutput::WriteAll(std::string_view bytes) {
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
      if (!AwaitWritable(deadline_ms)) return false;
    } else {
      return false;  // EPIPE, EIO after a hang-up, ENOSPC ...; 0 would only repeat
    }
  }
  return true;
}

bool FdOutput::AwaitWritable(int64_t deadline_ms) {
  for (;;) {
    const int64_t remaining_ms = deadline_ms - MonotonicNowMs();
    if (remaining_ms <= 0) return false;
    struct pollfd waiting = {fd_, POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(remaining_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    return (waiting.revents & POLLOUT) != 0;
  }
}

ScreenTerminal OpenScreenTerminal() {
  if (isatty(STDOUT_FILENO)) {
    return {std::make_unique<FdOutput>(STDOUT_FILENO, false), true};
  }
  // Open for reading too: with standard input redirected, the keys come from this terminal.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  return {std::make_unique<FdOutput>(fd, true), false};
}

TerminalSize TerminalSizeOf(int fd) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

Rendering PickRendering(const char* colorterm, const char* no_color, const char* term) {
  if (Equals(term, "dumb")) return Rendering::kPlainText;
  if (no_color != nullptr && *no_color != '\0') return Rendering::kMonochrome;
  if (Equals(colorterm, "truecolor") || Equals(colorterm, "24bit")) return Rendering::kTrueColour;
  return Rendering::kColour16;
}

}  // namespace pellow
