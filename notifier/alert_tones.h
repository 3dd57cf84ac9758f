// The sound of the alerts: the chime of three tones, the tone request through which every tone
// reaches the tone service, and the silencing that ends them. A request checks its arguments,
// waits as the service's waiting rule says (making the break check on every pass), and queues
// the tone; that wait is what paces the progress display.
//
// Threads: the notifier's thread only.
#pragma once

#include <cstdint>

#include "notifier/break_check.h"
#include "notifier/tone_service.h"

namespace pellow {

/// The clock ticks each tone of a chime is asked for.
inline constexpr float kChimeToneTicks = 10.0f;
/// Tone-timer periods each tone of a chime sounds: the 220 counts of its 10 ticks, and half as
/// many again (see PlayTone).
inline constexpr int64_t kChimeToneLengthPeriods = 330;

/// Where a chime lies in its alert.
enum class ChimePlace {
  kAny,
  // The last stage and the orderly end follow it at once: its 750 Hz tone is heard only as a
  // blip and its 550 Hz tone not at all, so the service learns where the run ends before then.
  kLast,
};

/// One step: the break check, then the chime's 1000, 750 and 550 Hz tones, in order.
void SoundChime(ToneService& tones, BreakCheck& break_check, ChimePlace place = ChimePlace::kAny);

/// Requests a tone of `frequency_hz` for `duration_ticks` clock ticks; may wait for its turn.
/// Fails with Illegal function call for arguments out of range, Overflow for a duration beyond
/// a 32-bit whole number. A duration of 0 silences the service instead.
void PlayTone(ToneService& tones, BreakCheck& break_check, int16_t frequency_hz,
              float duration_ticks);

/// Cuts off the sounding tone and drops the waiting ones, at once.
void SilenceTones(ToneService& tones);

}  // namespace pellow
