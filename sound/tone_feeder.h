// The sound thread's side of the tone player (sound/tone_player.h): the timeline of the current
// run, the device, and feeding it in step with the clock, so that frame n of a run sounds at
// origin + n / rate (sound/feed_pacer.h).
//
// A run begins on a stand-in timeline whose tick 0 lies far ahead, so that all that is written
// while the device gets going (a sound server connecting and starting its stream) is silence.
// Once the device takes what it is given, the moment the next frame written would be heard is
// where the run's tick 0 can lie (heard_origin_ns); the player settles tick 0 (SetOrigin) and the
// timeline is fed from there, so the first tone is heard whole.
//
// Portable; one owner (the sound thread). The clock is given, so that tests drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sound_device.h"
#include "base/tone_sink.h"
#include "sound/feed_pacer.h"
#include "sound/opened_device.h"
#include "sound/tone_synth.h"

namespace pellow {

/// What the notifier's thread leaves for the sound thread, which takes it whole at each wake.
struct FeedRequests {
  bool cut = false;    // a Silence came: drop whatever sounds
  int64_t cut_ns = 0;  // when it came
  bool start = false;  // a run began, at start_ns (after the cut, if both are set)
  int64_t start_ns = 0;
  uint64_t run = 0;                  // which Start it was
  std::vector<ScheduledTone> tones;  // tones of the newest run, in order
  std::optional<int64_t> end_tick;   // the newest run's end changed (kNoEndTick: none)
  bool quit = false;                 // the player is being destroyed
  bool pending() const { return cut || start || !tones.empty() || end_tick || quit; }
};

class ToneFeeder {
 public:
  /// The rate every device is opened at: 48 kHz is what sound servers and most devices run at
  /// natively, so usually nothing resamples.
  static constexpr int32_t kRateHz = 48000;
  /// What the feeder asks of the device it is given.
  static DeviceRequest Request();

  /// Feeds `opened.device`; without one, `opened.failure` says why.
  /// `now_ns` reads the monotonic clock.
  ToneFeeder(OpenedDevice opened, std::function<int64_t()> now_ns);

  void Take(const FeedRequests& requests);
  /// Writes what is due; returns how long to sleep, or nullopt to sleep until the next request.
  std::optional<int64_t> Feed();

  /// Whether a cut is still to come (a Silence at the run's end, a moment ahead): the device is
  /// closed only after it.
  bool cut_pending() const { return cut_at_ns_.has_value(); }
  /// The run whose tick 0 is still to be set (its Start's number), or 0 when none waits.
  uint64_t waiting_run() const { return waiting_run_; }
  /// While a run waits: where its tick 0 can lie, once the device is heard (at once without a
  /// device); nullopt while the device is not heard yet.
  std::optional<int64_t> heard_origin_ns() const { return heard_origin_ns_; }
  /// The waiting run's tick 0 is `origin_ns`: the timeline is fed from there on.
  void SetOrigin(int64_t origin_ns);
  /// The failure of the first run that could not sound, once; nullopt otherwise.
  std::optional<SoundFailure> TakeFailure();

 private:
  void BeginRun(const FeedRequests& requests);
  /// When a cut asked for at `cut_ns` is made: once the device has played the timeline up to
  /// then, or nullopt for now.
  std::optional<int64_t> CutTime(int64_t cut_ns);
  void WatchForHearing(const DeviceQueue& queue, int64_t now_ns);
  std::optional<int64_t> PlayOut(int64_t now_ns, const DeviceQueue& queue);
  /// Writes the timeline up to `until_ns` (the frame due then included) as far as the device takes
  /// it now, without waiting.
  void WriteUntil(int64_t until_ns);
  /// Renders and writes up to `frames` from the pacer's next frame (at most a block); the frames
  /// the device took, or nullopt when it has failed.
  std::optional<int64_t> WriteStep(int64_t frames);
  /// Ends what sounds: a break, or the run's end (`at_end`) once the device has played it.
  void Cut(bool at_end);
  void Fail();
  void Report(const SoundFailure& failure);

  std::unique_ptr<SoundDevice> device_;
  std::optional<SoundFailure> open_failure_;
  std::function<int64_t()> now_ns_;
  int64_t target_frames_;  // kept queued while a run plays
  int64_t start_frames_;   // of silence, kept queued while a run waits to be heard
  bool reported_ = false;  // a failure has been given for this player: one at most
  std::optional<SoundFailure> failure_;
  FeedPacer pacer_;
  ToneSynth synth_{kRateHz};
  std::vector<int16_t> block_;
  int64_t origin_ns_ = 0;
  bool feeding_ = false;  // a run has sound that is not yet written or not yet played out
  uint64_t waiting_run_ = 0;
  std::optional<int64_t> heard_origin_ns_;
  bool was_running_ = false;    // the device still played an earlier run when this one began
  int64_t written_in_run_ = 0;  // frames written since the run began
  int64_t heard_at_ns_ = 0;     // when the next frame written would be heard, at the last look
  std::optional<int64_t> cut_at_ns_;  // a Silence that lies ahead: the cut comes then
  int64_t cut_limit_ns_ = 0;          // and at the latest then, whatever the device still holds
  bool quitting_ = false;             // the player is being destroyed: the device closes next
};

}  // namespace pellow
