#include "sound/tone_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/tone_timing.h"

namespace pellow {
namespace {

constexpr int32_t kRateHz = ToneFeeder::kRateHz;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kTonePeriods = 330;
constexpr uint16_t kChimeDivisors[] = {1193, 1590, 2169};
// In what the simulated device hears: silence it put in because it had nothing to play.
constexpr int32_t kGap = INT32_MIN;

int64_t FrameAt(int64_t ns) {
  return ns * kRateHz / kNsPerSecond;
}

// How a simulated device behaves.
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

  SimulatedDevice(const DeviceScript& script, const int64_t& now_ns)
      : script_(script),
        now_ns_(now_ns),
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
  DeviceFailure Failure() const override { return {}; }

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
  int64_t Now() const { return FrameAt(now_ns_); }
  int64_t StallStart() const { return FrameAt(script_.stall_at_ms * kMs); }
  int64_t StallEnd() const { return FrameAt((script_.stall_at_ms + script_.stall_ms) * kMs); }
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
  const int64_t& now_ns_;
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

// One alert of `tone_count` chime tones fed as the tone player's thread feeds it, on a virtual
// clock: the run's start, its tones appended as the tone service's waiting rule lets them in
// (two ahead at first, then each a period before the one ahead of it begins), the end learnt a
// tone ahead and the cut a millisecond after the last stage. `oversleep_at_ms`: the sound thread
// wakes `oversleep_ms` late once, after that time. `stop_at_ms`: the process is stopped for
// `stop_ms` once, after that time, as Ctrl-Z and fg stop it: the run's clock stands still
// meanwhile, and the device plays on in real time.
struct AlertOnDevice {
  int64_t now_ns = 0;     // the run's clock
  int64_t device_ns = 0;  // real time, the device's: the run's clock and the time stopped
  SimulatedDevice* device = nullptr;
  int64_t origin_ns = -1;
  int64_t end_tick = 0;

  void Play(const DeviceScript& script, int tone_count, int64_t oversleep_at_ms = -1,
            int64_t oversleep_ms = 0, int64_t stop_at_ms = -1, int64_t stop_ms = 0) {
    auto owned = std::make_unique<SimulatedDevice>(script, device_ns);
    device = owned.get();
    ToneFeeder feeder(OpenedDevice{std::move(owned), std::nullopt, script.network_lag_frames > 0},
                      [this] { return now_ns; });
    auto start_tick = [](int tone) { return 1 + tone * kTonePeriods; };
    // The last request is let go a period before the tone ahead of it begins; the end follows
    // a blip later, the cut a millisecond after that request.
    end_tick = start_tick(tone_count - 2) + 2;
    FeedRequests start;
    start.start = true;
    start.run = 1;
    feeder.Take(start);
    int appended = 0;
    bool ended = false;
    bool overslept = false;
    bool cut = false;
    int64_t started_ns = 0;
    while (true) {
      ++wakes;
      if (feeder.waiting_run() != 0 && feeder.heard_origin_ns()) {
        origin_ns = *feeder.heard_origin_ns();
        feeder.SetOrigin(origin_ns);
        // The notifier appends the first tones once its Start has returned: the sound thread
        // may look at the device before they come.
        started_ns = now_ns + 1000;
      }
      // What the notifier's thread has asked for by now.
      FeedRequests due;
      int64_t next_request_ns = INT64_MAX;
      if (origin_ns >= 0) {
        while (appended < tone_count) {
          const int64_t at_ns =
              appended < 2 ? started_ns : TickTimeNs(origin_ns, start_tick(appended - 1) - 1);
          if (at_ns > now_ns) {
            next_request_ns = at_ns;
            break;
          }
          due.tones.push_back({start_tick(appended), kTonePeriods, kChimeDivisors[appended % 3]});
          ++appended;
          if (appended == tone_count - 1 && !ended) {
            due.end_tick = end_tick;
            ended = true;
          }
        }
        // The cut comes at the end, as the tone service puts it once the request is let go.
        const int64_t cut_ns = TickTimeNs(origin_ns, start_tick(tone_count - 2) - 1) + kMs;
        if (appended == tone_count && !cut) {
          if (now_ns >= cut_ns) {
            due.cut = true;
            due.cut_ns = std::max(now_ns, TickTimeNs(origin_ns, end_tick));
            cut = true;
          } else {
            next_request_ns = cut_ns;
          }
        }
      }
      feeder.Take(due);
      const std::optional<int64_t> sleep_ns = feeder.Feed();
      int64_t wake_ns = std::min(next_request_ns, sleep_ns ? now_ns + *sleep_ns : INT64_MAX);
      if (oversleep_at_ms >= 0 && !overslept && now_ns >= oversleep_at_ms * kMs) {
        wake_ns += oversleep_ms * kMs;
        overslept = true;
      }
      if (wake_ns == INT64_MAX) break;  // the cut is made
      if (stop_at_ms >= 0 && stopped_ms == 0 && wake_ns >= stop_at_ms * kMs) stopped_ms = stop_ms;
      now_ns = std::max(now_ns, wake_ns);
      device_ns = now_ns + stopped_ms * kMs;
    }
    device_ns += 500 * kMs;  // what the device still holds is heard
    heard = device->heard();
    heard_from_frame = device->heard_from_frame();
    most_ahead_frames = device->most_ahead_frames();
    device = nullptr;  // the feeder closes it
  }

  std::vector<int32_t> heard;
  int64_t stopped_ms = 0;
  int64_t heard_from_frame = 0;
  int64_t most_ahead_frames = 0;
  int wakes = 0;  // of the sound thread
};

// The timeline's sound from the first tone's first frame up to the end: what must be heard.
std::vector<int32_t> Expected(int tone_count, int64_t end_tick) {
  ToneSynth synth(kRateHz);
  for (int i = 0; i < tone_count; ++i) {
    synth.Add({1 + i * kTonePeriods, kTonePeriods, kChimeDivisors[i % 3]});
  }
  synth.EndAt(FrameOfTick(end_tick, kRateHz));
  const int64_t first = FrameOfTick(1, kRateHz);
  std::vector<int16_t> samples(static_cast<size_t>(synth.end_frame() - first));
  synth.Render(first, samples);
  return std::vector<int32_t>(samples.begin(), samples.end());
}

// The index of the first frame that sounds, or the size when none does.
size_t FirstSounding(const std::vector<int32_t>& frames) {
  return std::find_if(frames.begin(), frames.end(), [](int32_t f) { return f != 0 && f != kGap; }) -
         frames.begin();
}

TEST(ToneFeeder, EveryToneIsHeardWholeInOrderAndTheAlertEndsWithItsBlip) {
  const struct {
    const char* name;
    DeviceScript script;
    int64_t oversleep_at_ms = -1;
    int64_t oversleep_ms = 0;
    int gaps = 0;                  // silences the device itself makes, each counted once
    int64_t off_step_frames = 48;  // how far the first tone may be heard from its time
    int64_t first_tone_ms = 90;    // how soon after the start, besides the device's own delay
    bool ends_in_step = true;      // the last tone too is heard when the timeline has it
    int64_t stop_at_ms = -1;
    int64_t stop_ms = 0;
  } cases[] = {
      {"a device that plays in real time", {}},
      {"a device that reports no delay", {.reports_no_delay = true}},
      {"a sound server with 40 ms of latency of its own", {.latency_frames = 1920}},
      {"a device that starts slowly", {.slow_start_frames = 7200}},
      {"a device that reports its delay in blocks", {.delay_in_blocks = true}, -1, 0, 0, 1024},
      {"a sound thread that wakes 60 ms late", {}, 2000, 60},
      // The stages and the cut come early by the shortfall; the end is heard all the same.
      {"a device that reports its delay 64 ms short",
       {.delay_short_frames = 3 * 1024},
       -1,
       0,
       0,
       3 * 1024 + 48},
      // The queue runs dry: one silence, and then the sound goes on where it stopped.
      {"a sound thread that wakes 300 ms late", {}, 2000, 300, 1, 48, 90, false},
      // The device's own silence, and no second one after its burst.
      {"a device that stalls and then drains in a burst",
       {.stall_at_ms = 2500, .stall_ms = 200},
       -1,
       0,
       1,
       48,
       90,
       false},
      // It plays its queue and runs dry: one silence, until what comes next is due.
      {"a sound server that plays on while the run is stopped for 1.5 s",
       {.latency_frames = 1920},
       -1,
       0,
       1,
       1024,
       90,
       true,
       2300,
       1500},
      // The deeper queue keeps the server fed; the first tone comes after a longer silence.
      {"a sound server across a network, 50 ms each way",
       {.network_lag_frames = 2400},
       -1,
       0,
       0,
       48,
       400},
      {"a sound server across a network whose sound thread wakes 85 ms late",
       {.network_lag_frames = 2400},
       2000,
       85,
       0,
       48,
       400},
  };
  constexpr int kTones = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AlertOnDevice alert;
    alert.Play(c.script, kTones, c.oversleep_at_ms, c.oversleep_ms, c.stop_at_ms, c.stop_ms);
    const std::vector<int32_t>& heard = alert.heard;
    std::vector<int32_t> expected = Expected(kTones, alert.end_tick);
    const size_t first = FirstSounding(heard);
    ASSERT_LT(first, heard.size()) << "nothing heard";
    // What sounds, with the device's own silences taken out, is the timeline: no frame skipped,
    // none repeated, the first tone whole and the last one ending as its blip.
    std::vector<int32_t> sounded;
    int gaps = 0;
    const size_t last =
        heard.size() -
        (std::find_if(heard.rbegin(), heard.rend(), [](int32_t f) { return f != 0 && f != kGap; }) -
         heard.rbegin());
    for (size_t i = first; i < last; ++i) {
      if (heard[i] == kGap) {
        if (i == first || heard[i - 1] != kGap) ++gaps;
        continue;
      }
      sounded.push_back(heard[i]);
    }
    while (!sounded.empty() && sounded.back() == 0) sounded.pop_back();
    while (!expected.empty() && expected.back() == 0) expected.pop_back();
    const size_t leading = FirstSounding(expected);
    expected.erase(expected.begin(), expected.begin() + leading);
    EXPECT_EQ(sounded.size(), expected.size());
    size_t differs = 0;
    while (differs < std::min(sounded.size(), expected.size()) &&
           sounded[differs] == expected[differs]) {
      ++differs;
    }
    EXPECT_TRUE(sounded == expected) << "a jump or a cut inside the sound, from frame " << differs;
    // Silences after the last sound do not count: the device has run out by then.
    EXPECT_EQ(gaps, c.gaps);
    // The thread sleeps until half its queue has drained, or polls briefly while a run waits to
    // be heard: a few hundred wakes for these 5 s, where polling every millisecond makes 5000.
    EXPECT_LT(alert.wakes, 1000);
    if (!c.script.reports_no_delay) {
      // In step: the first sounding frame is heard when the timeline has it.
      const int64_t heard_at = alert.heard_from_frame + static_cast<int64_t>(first);
      const int64_t due_at =
          FrameAt(alert.origin_ns) + FrameOfTick(1, kRateHz) + static_cast<int64_t>(leading);
      EXPECT_NEAR(heard_at, due_at, c.off_step_frames);
      // And the last one, later by the time the run was stopped.
      if (c.ends_in_step) {
        EXPECT_NEAR(alert.heard_from_frame + static_cast<int64_t>(last),
                    due_at + static_cast<int64_t>(expected.size()) + FrameAt(c.stop_ms * kMs),
                    c.off_step_frames);
      }
      // The first tone soon after the start: the start-up queue and the device's own start.
      const int64_t own_delay_frames = c.script.slow_start_frames + c.script.latency_frames;
      EXPECT_LT(alert.origin_ns, c.first_tone_ms * kMs + own_delay_frames * kNsPerSecond / kRateHz);
    } else {
      EXPECT_LE(alert.most_ahead_frames, 2 * SimulatedDevice::kBlockFrames);
    }
  }
}

}  // namespace
}  // namespace pellow
