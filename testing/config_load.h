// pellow.cfg read by the run's own loader with no request ever raised, for the tests that look at
// how far a read got (the progress record) rather than only at the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/run_events.h"
#include "base/step_check.h"
#include "config/config_file.h"
#include "testing/memory_config_file.h"
#include "testing/step_error.h"

namespace pellow::testing {

/// The step check of the configuration's tests: the first check after `break_requested` is set
/// clears it and throws UserBreak, as the run's break check does with a pending Ctrl-C.
struct RequestedBreak : StepCheck {
  bool break_requested = false;
  void operator()() override {
    if (std::exchange(break_requested, false)) throw UserBreak{};
  }
};

/// Loads from `opener`, keeping `progress` up; the number of the error the read failed with, or 0.
inline int LoadWithProgress(ConfigFileOpener& opener, ConfigReadProgress& progress) {
  RequestedBreak never;
  return ErrorNumberOf([&] { LoadNotifierConfig(opener, never, &progress); });
}

/// How far a read of pellow.cfg got, and the number of the error it failed with, or 0.
struct ConfigRead {
  ConfigReadProgress progress;
  int error = 0;
};

/// Reads `bytes` as pellow.cfg, handed out in blocks of at most `max_block`.
inline ConfigRead ReadWithProgress(const std::string& bytes, size_t max_block = SIZE_MAX) {
  MemoryConfigFileOpener opener(bytes, max_block);
  ConfigRead read;
  read.error = LoadWithProgress(opener, read.progress);
  return read;
}

}  // namespace pellow::testing
