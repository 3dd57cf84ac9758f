// The failure log as the error trap meets it: every line it records is kept, in order, for the
// test to compare with the lines the system log would get.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/system_services.h"

namespace pellow::testing {

/// Keeps every recorded line, in order.
class RecordingFailureLog : public FailureLog {
 public:
  void Record(std::string_view line) noexcept override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace pellow::testing
