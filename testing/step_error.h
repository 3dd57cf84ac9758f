// The error number a step fails with, for tests that assert which failure a step raises (the
// number, never just "it failed").
#pragma once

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

/// Runs `step`; "<number>: <detail>" of the NotifierError it raised, or "" when it returned.
template <typename Step>
std::string ErrorOf(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const NotifierError& error) {
    return std::to_string(static_cast<int>(error.number())) + ": " + std::string(error.detail());
  }
  return "";
}

/// An error number as ErrorNumberOf gives it.
constexpr int NumberOf(ErrorNumber number) {
  return static_cast<int>(number);
}

}  // namespace pellow::testing
