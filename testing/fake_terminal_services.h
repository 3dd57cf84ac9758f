// The terminal as the orderly end and the user break meet it: whether standard input and output
// are a terminal (so the prompt is shown), and the calls that discard typed-ahead keys and await
// the answer key, counted.
#pragma once

#include <functional>

#include "base/system_services.h"

namespace pellow::testing {

/// Tells whether standard input and output are the terminal, and counts the prompt's calls.
class FakeTerminalServices : public TerminalServices {
 public:
  bool InputAndOutputAreTerminal() override { return is_terminal; }
  void DiscardTypedAhead() override { ++discards; }
  void AwaitAnswerKey() override {
    ++answers_awaited;
    if (on_await) on_await();
  }

  bool is_terminal = true;
  int discards = 0;
  int answers_awaited = 0;
  std::function<void()> on_await;  // what happens while the prompt waits
};

}  // namespace pellow::testing
