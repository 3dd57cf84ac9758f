// pellow.cfg read by the run's own loader with no request ever raised, for the tests that look at
// how far a read got (the progress record) rather than only at the values.
#pragma once

#include "base/run_events.h"
#include "notifier/break_check.h"
#include "notifier/config_file.h"
#include "testing/fakes.h"
#include "testing/step_error.h"

namespace pellow::testing {

/// Loads from `opener`, keeping `progress` up; the number of the error the read failed with, or 0.
inline int LoadWithProgress(ConfigFileOpener& opener, ConfigReadProgress& progress) {
  RunFlags flags;
  VirtualWaiter waiter;
  BreakCheck break_check(flags, waiter);
  return ErrorNumberOf([&] { LoadNotifierConfig(opener, break_check, &progress); });
}

}  // namespace pellow::testing
