#include "sound/tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/tone_timing.h"

namespace pellow {
namespace {

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the test and the device on the sound thread share: the device's queue, and a gate that
// holds the sound thread inside the device's next look at its queue until the test opens it, as
// a sound server's plugin holds it while its own thread, busy elsewhere, keeps its lock.
struct DeviceState {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold_next_query = false;
  bool holding = false;
  int64_t started_ns = -1;  // the first write: the device plays from then on, in real time
  int64_t written_frames = 0;
  std::optional<int64_t> dropped_ns;  // the first Drop
  std::optional<int64_t> closed_ns;

  int64_t PlayedFrames(int64_t now_ns) const {
    if (started_ns < 0) return 0;
    return std::min(written_frames, (now_ns - started_ns) * ToneFeeder::kRateHz / kNsPerSecond);
  }
};

// A device that plays what it is given in real time, a frame per frame of the steady clock, with
// no latency of its own: its delay is what it still holds.
class RealTimeDevice : public SoundDevice {
 public:
  explicit RealTimeDevice(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}
  ~RealTimeDevice() override {
    std::lock_guard lock(state_->mutex);
    state_->closed_ns = SteadyNowNs();
    state_->changed.notify_all();
  }
  RealTimeDevice(const RealTimeDevice&) = delete;
  RealTimeDevice& operator=(const RealTimeDevice&) = delete;

  int64_t block_frames() const override { return 1024; }
  int64_t buffer_frames() const override { return 16 * 1024; }
  std::optional<DeviceQueue> Query() override {
    std::unique_lock lock(state_->mutex);
    if (state_->hold_next_query) {
      state_->holding = true;
      state_->changed.notify_all();
      state_->changed.wait(lock, [&] { return !state_->hold_next_query; });
      state_->holding = false;
    }
    const int64_t queued = state_->written_frames - state_->PlayedFrames(SteadyNowNs());
    return DeviceQueue{queued, queued, buffer_frames() - queued};
  }
  std::optional<int64_t> Write(std::span<const int16_t> samples) override {
    std::lock_guard lock(state_->mutex);
    if (state_->started_ns < 0) state_->started_ns = SteadyNowNs();
    state_->written_frames += static_cast<int64_t>(samples.size());
    return static_cast<int64_t>(samples.size());
  }
  bool Running() const override {
    std::lock_guard lock(state_->mutex);
    return state_->started_ns >= 0;
  }
  bool StartQueued() override { return true; }
  bool Drop() override {
    std::lock_guard lock(state_->mutex);
    const int64_t now_ns = SteadyNowNs();
    if (!state_->dropped_ns) state_->dropped_ns = now_ns;
    state_->written_frames = state_->PlayedFrames(now_ns);
    return true;
  }
  DeviceFailure Failure() const override { return {}; }

 private:
  std::shared_ptr<DeviceState> state_;
};

// The orderly end: the last stage is drawn a blip before the run's end, then the sound is
// silenced at that end and the player shut down at once. Where both come while the sound thread
// is busy with the device, the end is still heard: the device is closed only once it has played
// the run to its end.
TEST(TonePlayer, AnOrderlyEndThatComesWhileTheSoundThreadIsBusyIsHeardToTheEnd) {
  auto state = std::make_shared<DeviceState>();
  TonePlayer player(
      [state](const DeviceRequest&) {
        return OpenedDevice{std::make_unique<RealTimeDevice>(state), std::nullopt, false};
      },
      SteadyNowNs);
  const int64_t origin_ns = player.Start(SteadyNowNs());
  constexpr uint32_t kLengthPeriods = 330;  // a chime tone: 566 ms
  player.Append(ScheduledTone{1, kLengthPeriods, 1193});
  const int64_t end_ns = TickTimeNs(origin_ns, 1 + kLengthPeriods);

  // The sound thread is woken (a request that changes nothing) and held inside the device.
  {
    std::unique_lock lock(state->mutex);
    state->hold_next_query = true;
  }
  player.EndAt(kNoEndTick);
  {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->holding; });
  }
  player.Silence(end_ns);
  bool closed_in_time = false;
  std::thread ending([&] { closed_in_time = player.Shutdown(std::chrono::seconds(5)); });
  // Time for the shutdown to have asked the sound thread to quit, well inside the tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(state->mutex);
    state->hold_next_query = false;
    state->changed.notify_all();
  }
  ending.join();

  EXPECT_TRUE(closed_in_time);
  std::lock_guard lock(state->mutex);
  ASSERT_TRUE(state->closed_ns);
  EXPECT_GE(*state->closed_ns, end_ns)
      << "closed " << (end_ns - *state->closed_ns) / 1'000'000 << " ms before the end";
  EXPECT_FALSE(state->dropped_ns && *state->dropped_ns < end_ns) << "dropped before the end";
}

}  // namespace
}  // namespace pellow
