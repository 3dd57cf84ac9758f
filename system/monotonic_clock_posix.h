// The run's clock on Linux, the one clock every wait and the tone timeline run on: CLOCK_MONOTONIC
// less the time the process has spent stopped so far, by a suspend (SIGTSTP, Ctrl-Z) or from
// outside (SIGSTOP, then SIGCONT). It never jumps and it stands still while the run is stopped,
// so that a continued run goes on where it stopped, as after a hold: every tone still to sound
// and every stage still to come lie as far ahead as before the stop, and the run lasts longer by
// the time it was stopped. A suspend stops the clock itself before the process stops; a stop
// from outside cannot be seen coming, so it is found afterwards from the clock's own readings:
// the first reading after a SIGCONT that comes long after the last one counts the span between
// them as stopped. libfaketime can be told to leave it alone while it freezes the wall clock.
// Safe to call from any thread.
#pragma once

#include <cstdint>

namespace pellow {

/// The run's clock in nanoseconds: CLOCK_MONOTONIC less the time stopped.
int64_t MonotonicNowNs();
/// CLOCK_MONOTONIC itself in nanoseconds, the time stopped included: the clock a sound server's
/// graph times its cycles by. Async-signal-safe.
int64_t SystemMonotonicNowNs();

/// Whether the clock has counted a stop from outside since the last call: while stopped, a shell
/// may have drawn over the screen, which is then painted again as after a suspend.
bool TakeContinuedFromOutside();

/// For the suspend handler only (async-signal-safe): the process stops now, and the clock stands
/// still until ResumeRunClock.
void PauseRunClock();
/// For the suspend handler only (async-signal-safe): the process goes on now, continued by the
/// SIGCONT that it takes off the queue.
void ResumeRunClock();

}  // namespace pellow
