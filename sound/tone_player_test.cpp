#include "sound/tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/tone_timing.h"
#include "sound/tone_synth.h"
#include "testing/simulated_sound_device.h"
#include "testing/virtual_sound_clock.h"

namespace pellow {
namespace {

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the test and the device on the sound thread share: a gate that holds the sound thread
// inside the device's first look at its queue once `hold_after_frames` of sound have been written,
// until the test opens it, as a sound server's plugin holds it while its own thread, busy
// elsewhere, keeps its lock; and when the device was first dropped and closed.
struct DeviceGate {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t hold_after_frames = -1;  // counted from the first frame that sounds; -1: never
  int64_t sound_written_frames = 0;
  bool sounding = false;  // a frame that sounds has been written
  bool hold = false;
  bool holding = false;
  std::optional<int64_t> dropped_ns;
  std::optional<int64_t> closed_ns;
  std::vector<int32_t> heard;  // what the device heard, once it is closed
};

// The simulated device on the steady clock, with the gate in front of it.
class GatedDevice : public SoundDevice {
 public:
  GatedDevice(std::shared_ptr<DeviceGate> gate, const testing::DeviceScript& script,
              std::function<int64_t()> now_ns)
      : gate_(std::move(gate)), now_ns_(now_ns), device_(script, std::move(now_ns)) {}
  ~GatedDevice() override {
    std::lock_guard lock(gate_->mutex);
    gate_->closed_ns = now_ns_();
    gate_->heard = device_.heard();
  }
  GatedDevice(const GatedDevice&) = delete;
  GatedDevice& operator=(const GatedDevice&) = delete;

  int64_t block_frames() const override { return device_.block_frames(); }
  int64_t buffer_frames() const override { return device_.buffer_frames(); }
  std::optional<DeviceQueue> Query() override {
    std::unique_lock lock(gate_->mutex);
    if (gate_->hold) {
      gate_->holding = true;
      gate_->changed.notify_all();
      gate_->changed.wait(lock, [&] { return !gate_->hold; });
      gate_->holding = false;
    }
    return device_.Query();
  }
  std::optional<int64_t> Write(std::span<const int16_t> samples) override {
    const std::optional<int64_t> written = device_.Write(samples);
    std::lock_guard lock(gate_->mutex);
    for (int64_t i = 0; written && i < *written; ++i) {
      if (!gate_->sounding && samples[i] == 0) continue;
      gate_->sounding = true;
      if (++gate_->sound_written_frames == gate_->hold_after_frames) gate_->hold = true;
    }
    return written;
  }
  bool Running() const override { return device_.Running(); }
  bool StartQueued() override { return device_.StartQueued(); }
  bool Drop() override {
    {
      std::lock_guard lock(gate_->mutex);
      if (!gate_->dropped_ns) gate_->dropped_ns = now_ns_();
    }
    return device_.Drop();
  }
  DeviceFailure Failure() const override { return {}; }

 private:
  std::shared_ptr<DeviceGate> gate_;
  std::function<int64_t()> now_ns_;
  testing::SimulatedDevice device_;
};

// The notifier's side of the player's waits on the steady clock, telling the test when one
// begins: a Shutdown waits once it has asked the sound thread to quit.
class WatchedWake : public ThreadWake {
 public:
  void Notify() override {
    std::lock_guard lock(mutex_);
    notified_ = true;
    changed_.notify_all();
  }
  Woken Wait(int64_t limit_ns) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    const bool notified =
        changed_.wait_for(lock, std::chrono::nanoseconds(limit_ns), [this] { return notified_; });
    notified_ = false;
    return notified ? Woken::kNotified : Woken::kTimedOut;
  }
  /// Blocks until `count` waits have begun.
  void AwaitWaits(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waits_ >= count; });
  }
  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool notified_ = false;
  int waits_ = 0;
};

// The sound of one chime tone from its first frame, as the timeline has it.
std::vector<int32_t> ToneSound(const ScheduledTone& tone) {
  ToneSynth synth(ToneFeeder::kRateHz);
  synth.Add(tone);
  synth.EndAt(FrameOfTick(tone.start_tick + tone.length_periods, ToneFeeder::kRateHz));
  const int64_t first = FrameOfTick(tone.start_tick, ToneFeeder::kRateHz);
  std::vector<int16_t> samples(static_cast<size_t>(synth.end_frame() - first));
  synth.Render(first, samples);
  return std::vector<int32_t>(samples.begin(), samples.end());
}

// The orderly end: the last stage is drawn a blip before the run's end, then the sound is
// silenced at that end and the player shut down at once. Where both come while the sound thread
// is busy with the device, the end is still heard: the device is closed only once it has played
// the run to its end, and the tone is heard whole, without a gap.
TEST(TonePlayer, AnOrderlyEndThatComesWhileTheSoundThreadIsBusyIsHeardToTheEnd) {
  const ScheduledTone tone{1, 330, 1193};  // a chime tone: 566 ms
  auto gate = std::make_shared<DeviceGate>();
  // The tone's sound from its first frame that sounds to its last: its first and its last frame
  // are silence.
  gate->hold_after_frames = static_cast<int64_t>(ToneSound(tone).size()) - 2;
  WatchedWake wake;
  TonePlayer player(
      [gate](const DeviceRequest&) {
        return OpenedDevice{
            std::make_unique<GatedDevice>(gate, testing::DeviceScript{}, SteadyNowNs), std::nullopt,
            false};
      },
      SteadyNowNs, TonePlayer::kReadyLimit, &wake);
  const int64_t origin_ns = player.Start(SteadyNowNs());
  player.Append(tone);
  const int64_t end_ns = TickTimeNs(origin_ns, tone.start_tick + tone.length_periods);

  // Once it has written the whole tone, some 170 ms ahead of the end, the sound thread is held
  // inside the device; meanwhile the tone service silences the run at its end and shuts the
  // player down.
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(
        gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->holding; }))
        << "the sound thread wrote " << gate->sound_written_frames << " frames of sound, not "
        << gate->hold_after_frames;
  }
  player.Silence(end_ns);
  bool closed_in_time = false;
  const int waits_before = wake.waits();
  std::thread ending([&] { closed_in_time = player.Shutdown(std::chrono::seconds(5)); });
  // The shutdown has asked the sound thread to quit once it waits for it.
  wake.AwaitWaits(waits_before + 1);
  {
    std::lock_guard lock(gate->mutex);
    gate->hold = false;
    gate->changed.notify_all();
  }
  ending.join();

  EXPECT_TRUE(closed_in_time);
  std::lock_guard lock(gate->mutex);
  ASSERT_TRUE(gate->closed_ns);
  EXPECT_GE(*gate->closed_ns, end_ns)
      << "closed " << (end_ns - *gate->closed_ns) / 1'000'000 << " ms before the end";
  EXPECT_FALSE(gate->dropped_ns && *gate->dropped_ns < end_ns) << "dropped before the end";
  const testing::HeardJudgement heard = testing::JudgeHeard(gate->heard, ToneSound(tone));
  EXPECT_TRUE(heard.whole) << "the tone is cut from frame " << heard.same_frames << " of "
                           << heard.expected_frames;
  EXPECT_EQ(heard.gaps, 0);
}

// A run on the virtual clock, start to end, with a device that starts slowly: tick 0 lies where
// the device's first frame is heard, or, with a device slower than the ready limit, where that
// limit ends; every tone is heard whole where the timeline has it; and the orderly end closes the
// device only once it has played the run to its end.
TEST(TonePlayer, OnTheVirtualClockARunIsHeardWholeFromItsTickZeroToItsEnd) {
  constexpr int64_t kMsNs = 1'000'000;
  const int64_t ready_limit_ns = std::chrono::nanoseconds(TonePlayer::kReadyLimit).count();
  const struct {
    const char* what;
    int64_t slow_start_frames;
    bool ready_in_time;
  } cases[] = {
      {"a device that starts at once", 0, true},
      {"a device that takes 150 ms to start", 7200, true},
      {"a device that takes 400 ms to start, past the ready limit", 19200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::VirtualSoundClock clock;
    const auto now_ns = [&clock] { return clock.NowNs(); };
    auto gate = std::make_shared<DeviceGate>();
    const ScheduledTone tones[] = {{1, 330, 1193}, {331, 330, 1590}};
    int64_t origin_ns = 0;
    {
      TonePlayer player(
          [&](const DeviceRequest&) {
            return OpenedDevice{
                std::make_unique<GatedDevice>(
                    gate, testing::DeviceScript{.slow_start_frames = c.slow_start_frames}, now_ns),
                std::nullopt, false};
          },
          now_ns, TonePlayer::kReadyLimit, &clock, &clock);
      const int64_t start_ns = clock.NowNs();
      origin_ns = player.Start(start_ns);
      if (c.ready_in_time) {
        EXPECT_LT(origin_ns, start_ns + ready_limit_ns);
      } else {
        EXPECT_EQ(origin_ns, start_ns + ready_limit_ns) << "the start waits the limit, no more";
      }
      for (const ScheduledTone& tone : tones) player.Append(tone);
      const int64_t end_tick = tones[1].start_tick + tones[1].length_periods;
      player.EndAt(end_tick);
      const int64_t end_ns = TickTimeNs(origin_ns, end_tick);
      // The last stage comes a blip before the end, and the run's end silences the sound there.
      clock.AdvanceTo(end_ns - 20 * kMsNs);
      player.Silence(end_ns);
      EXPECT_TRUE(player.Shutdown(std::chrono::seconds(5)));
      std::lock_guard lock(gate->mutex);
      ASSERT_TRUE(gate->closed_ns);
      EXPECT_GE(*gate->closed_ns, end_ns) << "closed before the end";
    }
    ToneSynth synth(ToneFeeder::kRateHz);
    for (const ScheduledTone& tone : tones) synth.Add(tone);
    synth.EndAt(FrameOfTick(tones[1].start_tick + tones[1].length_periods, ToneFeeder::kRateHz));
    const int64_t first = FrameOfTick(1, ToneFeeder::kRateHz);
    std::vector<int16_t> samples(static_cast<size_t>(synth.end_frame() - first));
    synth.Render(first, samples);
    std::vector<int32_t> expected(samples.begin(), samples.end());
    std::lock_guard lock(gate->mutex);
    testing::HeardJudgement heard = testing::JudgeHeard(gate->heard, expected);
    if (!c.ready_in_time) {
      // The run went on without the device, whose sound joins the timeline where it is by then:
      // what is heard is the timeline's rest, in step.
      ASSERT_LT(heard.sounded_frames, heard.expected_frames);
      expected.erase(expected.begin() + 1,
                     expected.end() - static_cast<std::ptrdiff_t>(heard.sounded_frames));
      heard = testing::JudgeHeard(gate->heard, expected);
    }
    EXPECT_TRUE(heard.whole) << "cut from frame " << heard.same_frames << " of "
                             << heard.expected_frames;
    EXPECT_EQ(heard.gaps, 0);
  }
}

// A device whose delay runs wild (a server's plugin on a loaded machine that says its next frame
// is heard in 50 s) never holds the run's start past its ready limit.
TEST(TonePlayer, ADelayReportedFarOffNeverHoldsTheRunsStartPastTheReadyLimit) {
  class FarOffDevice : public testing::SimulatedDevice {
   public:
    using testing::SimulatedDevice::SimulatedDevice;
    std::optional<DeviceQueue> Query() override {
      std::optional<DeviceQueue> queue = SimulatedDevice::Query();
      if (queue) queue->delay_frames += 50 * ToneFeeder::kRateHz;
      return queue;
    }
  };
  constexpr std::chrono::milliseconds kReadyLimit{200};
  TonePlayer player(
      [](const DeviceRequest&) {
        return OpenedDevice{std::make_unique<FarOffDevice>(testing::DeviceScript{}, SteadyNowNs),
                            std::nullopt, false};
      },
      SteadyNowNs, kReadyLimit);
  const int64_t start_ns = SteadyNowNs();
  EXPECT_LE(player.Start(start_ns) - start_ns, std::chrono::nanoseconds(kReadyLimit).count());
}

}  // namespace
}  // namespace pellow
