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

}  // namespace pellow
