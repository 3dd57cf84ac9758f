// The terminal and the failure log as the orderly end and the error trap meet them: a terminal
// that says whether the streams are a terminal and counts the prompt's calls, and a failure log
// that keeps every line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/system_services.h"

namespace pellow::testing {

/// Tells whether standard input and output are the terminal, and counts the prompt's calls.
class FakeTerminalServices : public TerminalServices {
 public:
  bool InputAndOutputAreTerminal() override { return is_terminal; }
  void DiscardTypedAhead() override { ++discards; }
  void AwaitAnswerKey() override { ++answers_awaited; }

  bool is_terminal = true;
  int discards = 0;
  int answers_awaited = 0;
};

/// Keeps every recorded line, in order.
class RecordingFailureLog : public FailureLog {
 public:
  void Record(std::string_view line) noexcept override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace pellow::testing
