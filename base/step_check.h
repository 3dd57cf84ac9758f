// The check that begins every step of the run, as the layers below the run see it: the notifier's
// break check implements it, and the configuration reader calls it before each of its steps
// without knowing what it takes (a hold, a printer-echo request, a break). Called on the
// notifier's thread only.
#pragma once

namespace pellow {

/// The check made at the beginning of every step.
class StepCheck {
 public:
  virtual ~StepCheck() = default;
  /// Takes what is pending; may throw UserBreak or EndRequested (base/run_events.h) to end the run.
  virtual void operator()() = 0;
};

}  // namespace pellow
