// The one owner of ALSA's message handler, which is process-wide. ALSA reports its failures on
// standard error, the screen the notifier draws on; pellow's handler, set once before any thread
// uses ALSA and never replaced, keeps each thread's last message for that thread alone instead, so
// that a probe reads what its own open said while a thread that gave up on an earlier one may
// still be inside ALSA. Any thread.
#pragma once

#include <string>

namespace pellow {

/// Sets pellow's handler, once per process; later calls do nothing.
void KeepAlsaMessagesOffTheScreen();

/// Forgets the calling thread's last message.
void ClearAlsaMessage();

/// The last message ALSA gave on the calling thread since ClearAlsaMessage, without its origin
/// and its line end; "" when none.
std::string LastAlsaMessage();

}  // namespace pellow
