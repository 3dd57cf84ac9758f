// The error number a step fails with, and the fact it carries, for tests that assert which
// failure a step raises (the number, never just "it failed").
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "base/error.h"

namespace pellow::testing {

/// Runs `step`; the number of the NotifierError it raised, or 0 when it returned.
template <typename Step>
int ErrorNumberOf(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const NotifierError& error) {
    return static_cast<int>(error.number());
  }
  return 0;
}

/// What a raised NotifierError carries, compared whole.
struct RaisedError {
  int number = 0;  // 0: the step returned
  FailureFact fact = FailureFact::kNone;
  int value = 0;
  std::string detail;
  bool operator==(const RaisedError&) const = default;
};

/// How a failed comparison shows a RaisedError.
inline void PrintTo(const RaisedError& error, std::ostream* out) {
  *out << "{" << error.number << ", fact " << static_cast<int>(error.fact) << ", value "
       << error.value << ", \"" << error.detail << "\"}";
}

/// Runs `step`; what the NotifierError it raised carries, or number 0 when it returned.
template <typename Step>
RaisedError RaisedBy(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const NotifierError& error) {
    return {static_cast<int>(error.number()), error.fact(), error.value(),
            std::string(error.detail())};
  }
  return {};
}

/// An error number as ErrorNumberOf gives it.
constexpr int NumberOf(ErrorNumber number) {
  return static_cast<int>(number);
}

}  // namespace pellow::testing
