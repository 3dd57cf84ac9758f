#include "system/sound_thread_priority_posix.h"

#include <sched.h>

namespace pellow {
namespace {

// The lowest real-time priority: every ordinary thread waits for it, and a sound server's threads
// (PipeWire's at 88, PulseAudio's at 5 by default) still come first, so pellow never holds up
// the server it plays through.
constexpr int kSoundThreadPriority = 1;

}  // namespace

bool TakeSoundThreadPriority() {
  sched_param param{};
  param.sched_priority = kSoundThreadPriority;
  // On Linux the 0 names the calling thread alone. A thread the sound system starts from it (a
  // server's connection, a stream's loop) begins as an ordinary one, as it would without this.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace pellow
