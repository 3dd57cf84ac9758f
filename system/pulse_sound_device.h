// The sound device as a PulseAudio client's own stream, through libpulse: a playback stream of
// 16-bit mono at the rate asked, on the server that PULSE_SERVER or a client configuration names,
// or on the user's local server. Every call to the server has its own bound, so that a server
// that stops answering (stopped, or at the far end of a tunnel that died) costs the run its sound
// and one line, never its time: the connection and the stream each have the bound given, every
// look at the device asks the server for its timing and a request it leaves unanswered for
// kAnswerLimitMs fails the device, and the orderly end waits for the server to confirm that it
// played everything (a drain) only as long as that takes and a margin.
//
// The server holds the queue, so a break flushes it there: what is heard after a break is the
// block the sink has already taken. The stream asks the server for a sink latency of one block
// and for more sound once half the feeder's queue has played, so both sides wake about as often
// as the feeder does. No cookie file is written to the home: where the user has none, the stream
// authenticates without one, as libpulse would after failing to make one.
//
// Threads: the device has one owner, the sound thread, as base/sound_device.h says; behind it,
// libpulse's own loop thread runs the connection. Every call takes that loop's lock for a moment
// and never waits for the server without a bound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/sound_device.h"
#include "sound/sound_route.h"

namespace pellow {

/// How long a request to the server may go unanswered while the stream plays.
inline constexpr int kAnswerLimitMs = 500;

/// What opening the stream showed: the device, or why there is none.
struct OpenedPulseStream {
  std::unique_ptr<SoundDevice> device;
  std::string reason;      // libpulse's text for the failure ("Connection refused", ...), or ""
  bool timed_out = false;  // the server took no step within the bound
};

/// Connects to the server `choice` names (libpulse's own choice where it names none: the local
/// one) and makes the playback stream `request` asks for, with
/// the deeper queue where `across_network`; waits for each step at most `limit_ms`.
OpenedPulseStream OpenPulseSoundDevice(const DeviceRequest& request,
                                       const SoundDeviceChoice& choice, bool across_network,
                                       int limit_ms);

/// What a moment of silence played on the server showed (`pellow --check`).
struct PulseStreamProbe {
  bool opened = false;
  bool timed_out = false;       // no answer within the bound, at the open or while playing
  std::string reason;           // why it did not open or failed, else ""
  std::optional<int> delay_ms;  // from writing to being heard, as the stream reported it
};

/// Opens the stream as a run opens it for `request`, plays `silence_ms` of silence and reads its
/// delay; every step bounded by `limit_ms`.
PulseStreamProbe ProbePulseStream(const DeviceRequest& request, const SoundDeviceChoice& choice,
                                  bool across_network, int limit_ms, int silence_ms);

}  // namespace pellow
