#include "notifier/failure_line.h"

#include <algorithm>
#include <cstdio>

namespace pellow {

size_t FormatFailureLine(std::span<char> line, std::string_view activity, ErrorNumber number,
                         std::string_view hint) {
  if (line.empty()) return 0;
  const int length = std::snprintf(
      line.data(), line.size(), "%.*s: %s (%d)%s%.*s", static_cast<int>(activity.size()),
      activity.data(), ErrorText(number), static_cast<int>(number), hint.empty() ? "" : "; ",
      static_cast<int>(hint.size()), hint.data());
  return length < 0 ? 0 : std::min<size_t>(length, line.size() - 1);
}

std::string OpenFailureHint(const ConfigOpenFacts& facts) {
  const std::string name = facts.name.empty() ? "pellow.cfg" : facts.name;
  switch (facts.cause) {
    case ConfigOpenCause::kNoSuchName:
      return "no pellow.cfg in " + (facts.folder.empty() ? "the current directory" : facts.folder) +
             ", in any letter case";
    case ConfigOpenCause::kDanglingLink:
      return name + " is a symbolic link to " + facts.link_target + ", which does not exist";
    case ConfigOpenCause::kNotReadable:
      return "the user of the run may not read " + name + " (chmod a+r " + name + ")";
    case ConfigOpenCause::kDirectory: return name + " is a directory, not a file";
    case ConfigOpenCause::kFifo: return name + " is a FIFO (a named pipe), not a file";
    case ConfigOpenCause::kOtherType: return name + " is a device or a socket, not a file";
    case ConfigOpenCause::kUnknown: break;
  }
  return {};
}

}  // namespace pellow
