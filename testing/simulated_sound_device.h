// A simulated sound device on a virtual clock, for the tests of the feeder and the player: it
// starts slowly, keeps a latency of its own, reports its delay in blocks or short, stalls and
// drains in a burst, lies across a network, and notes every frame it hears. JudgeHeard says
// whether what it heard is a timeline's sound, as the end-to-end tests' heard-alert checker does
// for a recording. One owner: the thread that drives the device. Its clock is given: the tests'
// virtual one, or the steady clock where a sound thread of the player's own drives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/sound_device.h"
#include "base/tone_timing.h"
#include "sound/tone_feeder.h"

namespace pellow::testing {

/// In what the simulated device hears: silence it put in because it had nothing to play.
inline constexpr int32_t kGap = INT32_MIN;

/// The frame of the feeder's rate at `ns` on the virtual clock.
inline int64_t FrameAtNs(int64_t ns) {
  return ns * ToneFeeder::kRateHz / kNsPerSecond;
}

/// How a simulated device behaves.
struct DeviceScript {
  bool reports_no_delay = false;  // takes everything at once, as ALSA's null and file plugins
  int64_t latency_frames = 0;     // a sound server's own, beyond the block in flight
  int64_t slow_start_frames = 0;  // takes its first block, then nothing for this long
  bool delay_in_blocks = false;   // reports its delay rounded up to whole blocks
  // Reports its delay this much short, as a plugin does that reckons its server has played more
  // than it has (its timing stale on a loaded machine); its queue is reported as it is.
  int64_t delay_short_frames = 0;
  int64_t stall_at_ms = -1;  // the graph stops for stall_ms, then drains in a burst
  int64_t stall_ms = 0;
  // Each way between the feeder and a sound server across a network (opened as one): what is
  // written reaches the server, and the server's request for more reaches the feeder, this late.
  int64_t network_lag_frames = 0;
  // Plays what it holds to its last frame when the run ends (a sound server's drain), and says so
  // (`end_confirmed`) or fails to.
  bool finish_hears_end = false;
  bool end_confirmed = true;
};

// A sound device on the virtual clock `now_ns`. Once running, it takes a block from its queue at
// every cycle and hears it during the next (the block in flight), behind `latency_frames` of its
// own; it notes every frame it hears, in real time from its first cycle, kGap where it had
// nothing; with nothing to take and no more than its latency left to hear, it takes a block of
// that silence, so that its latency stays as a sound server's does. While it stalls it takes
// nothing and hears nothing, and reports the delay it had grown by the time stalled; then it
// takes all it missed at once. Across a network, what is written reaches it a lag later, and it
// starts a lag after it is started; what it takes leaves the queue the feeder sees a lag after
// that, as a sound server's plugin learns of it.
class SimulatedDevice : public SoundDevice {
 public:
  static constexpr int64_t kBlockFrames = 1024;
  static constexpr int64_t kBufferFrames = 10 * kBlockFrames;

  SimulatedDevice(const DeviceScript& script, std::function<int64_t()> now_ns)
      : script_(script),
        now_ns_(std::move(now_ns)),
        buffer_frames_(script.network_lag_frames > 0 ? ToneFeeder::Request().network_buffer_frames
                                                     : kBufferFrames) {}

  int64_t block_frames() const override { return kBlockFrames; }
  int64_t buffer_frames() const override { return buffer_frames_; }
  std::optional<DeviceQueue> Query() override {
    CatchUp();
    if (script_.reports_no_delay) return DeviceQueue{0, 0, buffer_frames_};
    const int64_t queued = static_cast<int64_t>(queue_.size());
    // What it took is heard a block after it took it, behind its own latency; before it plays,
    // what it holds is heard once its start reaches it.
    int64_t delay = queued;
    if (playing_) delay += kBlockFrames + script_.latency_frames + next_cycle_ - Now();
    if (running_ && !playing_) {
      delay +=
          kBlockFrames + script_.latency_frames + script_.slow_start_frames + start_at_ - Now();
    }
    if (Stalled()) delay = stall_delay_ + (Now() - StallStart());
    if (script_.delay_in_blocks) delay = (delay + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
    delay = std::max<int64_t>(delay - script_.delay_short_frames, 0);
    const int64_t seen_queued = queued + Unacknowledged();
    return DeviceQueue{delay, seen_queued, buffer_frames_ - seen_queued};
  }
  std::optional<int64_t> Write(std::span<const int16_t> samples) override {
    CatchUp();
    if (script_.reports_no_delay) {
      running_ = true;
      heard_.insert(heard_.end(), samples.begin(), samples.end());
      most_ahead_frames_ =
          std::max(most_ahead_frames_, written_ + static_cast<int64_t>(samples.size()) - Now());
      written_ += static_cast<int64_t>(samples.size());
      return static_cast<int64_t>(samples.size());
    }
    const int64_t taken = std::min<int64_t>(
        samples.size(), buffer_frames_ - static_cast<int64_t>(queue_.size()) - Unacknowledged());
    queue_.insert(queue_.end(), samples.begin(), samples.begin() + taken);
    in_flight_.push_back({Now() + script_.network_lag_frames, taken});
    if (!running_ && static_cast<int64_t>(queue_.size()) >= kBlockFrames) StartRunning();
    return taken;
  }
  bool Running() const override { return running_; }
  bool StartQueued() override {
    if (!running_ && !queue_.empty()) StartRunning();
    return true;
  }
  bool Drop() override {
    CatchUp();
    queue_.clear();
    in_flight_.clear();
    requests_.clear();
    dropped_ = true;
    return true;
  }
  bool Finish() override {
    if (finished_at_out != nullptr) *finished_at_out = Now();
    return script_.end_confirmed;
  }
  bool FinishHearsTheEnd() const override { return script_.finish_hears_end; }
  DeviceFailure Failure() const override {
    return {SoundRouteKind::kPulseStream, DeviceStep::kPlay, "", "no answer"};
  }
  /// Where Finish notes when it was called, in frames of the clock (the device may be closed by
  /// then).
  int64_t* finished_at_out = nullptr;

  /// Everything heard, a frame per frame of real time from the first cycle (see heard_from).
  const std::vector<int32_t>& heard() {
    CatchUp();
    return heard_;
  }
  /// When the first frame heard was heard, in frames of the clock: a block after the start, when
  /// the first block taken is played.
  int64_t heard_from_frame() const { return first_cycle_ + kBlockFrames; }
  /// For a device that reports no delay: the most it was written ahead of real time.
  int64_t most_ahead_frames() const { return most_ahead_frames_; }

 private:
  int64_t Now() const { return FrameAtNs(now_ns_()); }
  int64_t StallStart() const { return FrameAtNs(script_.stall_at_ms * 1'000'000); }
  int64_t StallEnd() const {
    return FrameAtNs((script_.stall_at_ms + script_.stall_ms) * 1'000'000);
  }
  bool Stalled() const {
    return script_.stall_at_ms >= 0 && Now() >= StallStart() && Now() < StallEnd();
  }
  // Started by the feeder: it plays once the start has reached it.
  void StartRunning() {
    running_ = true;
    start_at_ = Now() + script_.network_lag_frames;
    CatchUp();
  }
  void StartPlaying() {
    playing_ = true;
    first_cycle_ = start_at_;
    Take(kBlockFrames, start_at_);  // a stream takes its first block as it starts
    next_cycle_ = start_at_ + script_.slow_start_frames + kBlockFrames;
    server_.insert(server_.begin(), script_.latency_frames, 0);
    heard_.insert(heard_.end(), script_.slow_start_frames, 0);
  }
  // Takes up to `frames` of what has reached it by `at`; the feeder learns of it a lag later.
  void Take(int64_t frames, int64_t at) {
    while (!in_flight_.empty() && in_flight_.front().first <= at) in_flight_.pop_front();
    int64_t arrived = static_cast<int64_t>(queue_.size());
    for (const auto& flight : in_flight_) arrived -= flight.second;
    const int64_t taken = std::min(frames, arrived);
    if (taken == 0 && static_cast<int64_t>(server_.size()) <= script_.latency_frames) {
      server_.insert(server_.end(), kBlockFrames, dropped_ ? 0 : kGap);
    }
    server_.insert(server_.end(), queue_.begin(), queue_.begin() + taken);
    queue_.erase(queue_.begin(), queue_.begin() + taken);
    requests_.push_back({at + script_.network_lag_frames, taken});
  }
  // What it has taken and the feeder has not learnt of yet.
  int64_t Unacknowledged() {
    while (!requests_.empty() && requests_.front().first <= Now()) requests_.pop_front();
    int64_t frames = 0;
    for (const auto& request : requests_) frames += request.second;
    return frames;
  }
  // Runs the cycles that have come by now.
  void CatchUp() {
    if (running_ && !playing_ && !script_.reports_no_delay && start_at_ <= Now()) StartPlaying();
    while (playing_ && !script_.reports_no_delay && next_cycle_ <= Now()) {
      const int64_t at = next_cycle_;
      next_cycle_ += kBlockFrames;
      const bool stalled = script_.stall_at_ms >= 0 && at >= StallStart() && at < StallEnd();
      if (stalled) {
        if (!stall_delay_) stall_delay_ = static_cast<int64_t>(queue_.size() + server_.size());
        ++missed_;
        heard_.insert(heard_.end(), kBlockFrames, kGap);
        continue;
      }
      for (int64_t i = 0; i < kBlockFrames; ++i) {
        if (server_.empty()) {
          heard_.push_back(dropped_ ? 0 : kGap);
        } else {
          heard_.push_back(server_.front());
          server_.pop_front();
        }
      }
      Take((missed_ + 1) * kBlockFrames, at);  // after a stall, all it missed at once
      missed_ = 0;
    }
  }

  DeviceScript script_;
  std::function<int64_t()> now_ns_;
  int64_t buffer_frames_;
  std::deque<int16_t> queue_;                          // written, not yet taken
  std::deque<int32_t> server_;                         // taken, not yet heard
  std::deque<std::pair<int64_t, int64_t>> in_flight_;  // when frames written reach it, how many
  std::deque<std::pair<int64_t, int64_t>> requests_;   // when the feeder learns it took, how many
  std::vector<int32_t> heard_;
  bool running_ = false;  // started, as the feeder sees it
  bool playing_ = false;  // the start has reached it
  int64_t start_at_ = 0;
  bool dropped_ = false;
  int64_t first_cycle_ = 0;
  int64_t next_cycle_ = 0;
  int64_t missed_ = 0;
  int64_t stall_delay_ = 0;
  int64_t written_ = 0;
  int64_t most_ahead_frames_ = 0;
};

/// What a device heard, judged against the sound it should have heard.
struct HeardJudgement {
  size_t first = 0;        // the first frame that sounds; heard.size() when none does
  size_t last = 0;         // past the last frame that sounds
  size_t leading = 0;      // the expected sound's frames of silence before its first that sounds
  int gaps = 0;            // silences the device made between first and last, each counted once
  bool whole = false;      // with those gaps taken out, it is the expected sound: no frame skipped,
                           // none repeated, the end as the expected sound ends
  size_t same_frames = 0;  // how many frames from the first agree (where whole is false)
  size_t sounded_frames = 0;   // what sounded, its gaps taken out
  size_t expected_frames = 0;  // what should have, from its first sounding frame
};

/// Judges `heard` (the device's frames, kGap where it had nothing) against `expected`, the
/// timeline's sound from its first tone's first frame up to its end.
HeardJudgement JudgeHeard(const std::vector<int32_t>& heard, std::vector<int32_t> expected);

}  // namespace pellow::testing
