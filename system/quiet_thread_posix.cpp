#include "system/quiet_thread_posix.h"

#include <pthread.h>
#include <signal.h>

#include "system/signals_posix.h"

namespace pellow {

std::thread StartQuietThread(std::function<void()> body) {
  // A new thread inherits the mask of the thread that starts it: the signals are blocked here
  // around the start, so that none can reach the new thread before it runs.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const TakenSignal& taken : kTakenSignals) {
    // A crash is delivered to the thread that met it; blocking it would not keep it away.
    if (taken.role != SignalRole::kCrash) sigaddset(&blocked, taken.number);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&previous};
  return std::thread(std::move(body));
}

}  // namespace pellow
