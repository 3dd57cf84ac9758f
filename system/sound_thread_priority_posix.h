// The sound thread's scheduling on Linux. The thread that feeds the sound device has a deadline
// every few blocks: on a machine whose every core is busy, an ordinary thread can wait longer than
// the device's queue lasts, and the sound breaks up. It takes real-time scheduling where the run's
// user may have it (root, or a user whose RLIMIT_RTPRIO allows it, as an audio group often has),
// at the lowest real-time priority: above every ordinary program, below every sound server and
// its own threads. Call it on the sound thread.
#pragma once

namespace pellow {

/// Gives the calling thread real-time scheduling where the user may have it, never to the
/// threads or processes it starts; false (and the thread as it was) where not.
bool TakeSoundThreadPriority();

}  // namespace pellow
