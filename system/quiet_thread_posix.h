// Threads that keep the run's signals off them: a thread pellow starts blocks every signal the
// run handles (system/signals_posix.h) but the crashes, so that the handlers run on the main
// thread, whose waits they wake. Called on the main thread.
#pragma once

#include <functional>
#include <thread>

namespace pellow {

/// Starts `body` on a new thread that blocks the run's signals from its first instruction.
std::thread StartQuietThread(std::function<void()> body);

}  // namespace pellow
