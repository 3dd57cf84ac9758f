#include "system/alsa_tone_player.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "sound/feed_pacer.h"
#include "sound/tone_synth.h"
#include "system/alsa_pcm_output.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// 48 kHz is what sound servers and most devices run at natively, so usually nothing resamples.
constexpr int32_t kRateHz = 48000;
// Tens of milliseconds: enough to ride out a busy moment of the scheduler and a sound server's
// quantum, short enough that the feeder still knows the timeline that far ahead. Half of it is
// the time between two wakes of the sound thread.
constexpr int32_t kLatencyUs = 30'000;
// Once the last tone has had time to sound, the device is stopped even if it still reports a
// delay (some servers never report an empty queue).
constexpr int64_t kPlayOutLimitNs = 200'000'000;
// The shortest sleep between two looks at the device: a device that takes nothing is not polled
// faster than this.
constexpr int64_t kMinSleepNs = 1'000'000;

int64_t FramesToNs(int64_t frames) {
  return frames * 1'000'000'000 / kRateHz;
}

// Leads by a period at most, and looks at the device twice per target depth: seldom enough to
// cost little, often enough that a device playing in real time never runs dry.
FeedPacer PacerFor(const AlsaPcmOutput* output) {
  if (output == nullptr) return FeedPacer(1, 1, 1);  // never used: there is nothing to feed
  const int64_t target_frames = output->target_frames();
  return FeedPacer(target_frames, output->period_frames(), std::max<int64_t>(1, target_frames / 2));
}

// The sound thread's side: the timeline of the current run, the device, and feeding it.
class Feeder {
 public:
  explicit Feeder(std::unique_ptr<AlsaPcmOutput> output)
      : output_(std::move(output)),
        pacer_(PacerFor(output_.get())),
        block_(static_cast<size_t>(output_ ? output_->target_frames() : 0)) {}

  void Take(const AlsaTonePlayer::Requests& requests);
  /// Writes what is due; returns how long to sleep, or nullopt to sleep until the next request.
  std::optional<int64_t> Feed();

 private:
  std::optional<int64_t> PlayOut(int64_t now_ns, const DeviceQueue& queue);
  /// Writes the timeline up to `until_ns` as far as the device takes it now, without waiting.
  void WriteUntil(int64_t until_ns);
  void Cut();
  void Fail() { output_.reset(); }  // the device is closed; from here on, silence

  std::unique_ptr<AlsaPcmOutput> output_;
  FeedPacer pacer_;
  ToneSynth synth_{kRateHz};
  std::vector<int16_t> block_;
  int64_t origin_ns_ = 0;
  bool feeding_ = false;  // a run has sound that is not yet written or not yet played out
};

void Feeder::Take(const AlsaTonePlayer::Requests& requests) {
  if (requests.cut) {
    // What the timeline held up to the cut is the sound, however late this thread woke: a
    // device that plays in real time drops it unheard with the rest, a device that records
    // (the file plugin) ends exactly at the cut.
    WriteUntil(requests.cut_ns);
    Cut();
  }
  if (requests.start) {
    synth_.Reset();
    origin_ns_ = requests.origin_ns;
    pacer_.Resync();  // what the device still plays of an earlier run is left to finish
  }
  for (const ScheduledTone& tone : requests.tones) synth_.Add(tone);
  if (!requests.tones.empty()) feeding_ = true;
}

void Feeder::WriteUntil(int64_t until_ns) {
  if (!output_ || !feeding_) return;
  const int64_t until_frame =
      std::min(FrameAtTime(origin_ns_, until_ns, kRateHz), synth_.end_frame());
  while (pacer_.next_frame() < until_frame) {
    const int64_t frames =
        std::min<int64_t>(until_frame - pacer_.next_frame(), static_cast<int64_t>(block_.size()));
    const std::span<int16_t> samples(block_.data(), static_cast<size_t>(frames));
    synth_.Render(pacer_.next_frame(), samples);
    const std::optional<int64_t> written = output_->Write(samples);
    if (!written || *written == 0) return;
    pacer_.Advance(*written);
  }
}

void Feeder::Cut() {
  synth_.Reset();
  pacer_.Resync();
  feeding_ = false;
  if (output_ && !output_->Cut()) Fail();
}

std::optional<int64_t> Feeder::Feed() {
  if (!output_ || !feeding_) return std::nullopt;
  while (true) {
    const std::optional<DeviceQueue> queue = output_->Query();
    if (!queue) break;
    const int64_t now_ns = MonotonicNowNs();
    const int64_t now_frame = FrameAtTime(origin_ns_, now_ns, kRateHz);
    const int64_t frames = std::min<int64_t>(pacer_.Plan(now_frame, *queue, synth_.end_frame()),
                                             static_cast<int64_t>(block_.size()));
    if (frames == 0) {
      if (pacer_.next_frame() >= synth_.end_frame()) return PlayOut(now_ns, *queue);
      return std::max(kMinSleepNs, FramesToNs(pacer_.FramesToWait(now_frame, *queue)));
    }
    const std::span<int16_t> samples(block_.data(), static_cast<size_t>(frames));
    synth_.Render(pacer_.next_frame(), samples);
    const std::optional<int64_t> written = output_->Write(samples);
    if (!written) break;
    pacer_.Advance(*written);
    if (*written < frames) return kMinSleepNs;  // the device is full for now
  }
  Fail();
  return std::nullopt;
}

// Everything the timeline holds has been written. The run may still go on (a tone appended just
// before the last one ends), so the device is left to play until the end has been heard; then
// it is stopped and made ready for the next run.
std::optional<int64_t> Feeder::PlayOut(int64_t now_ns, const DeviceQueue& queue) {
  if (!output_->StartQueued()) {
    Fail();
    return std::nullopt;
  }
  const int64_t end_ns = origin_ns_ + FramesToNs(synth_.end_frame());
  if (now_ns < end_ns) return std::max(kMinSleepNs, end_ns - now_ns);
  if (queue.delay_frames > 0 && now_ns < end_ns + kPlayOutLimitNs) {
    return std::max(kMinSleepNs,
                    FramesToNs(std::min(queue.delay_frames, output_->period_frames())));
  }
  Cut();
  return std::nullopt;
}

}  // namespace

AlsaTonePlayer::AlsaTonePlayer() : thread_([this] { RunSoundThread(); }) {}

AlsaTonePlayer::~AlsaTonePlayer() {
  if (thread_.joinable()) Shutdown(std::chrono::milliseconds::max());
}

bool AlsaTonePlayer::Shutdown(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  requests_.quit = true;
  wake_.notify_one();
  const auto finished = [this] { return finished_; };
  if (limit == std::chrono::milliseconds::max()) {
    finished_wake_.wait(lock, finished);
  } else if (!finished_wake_.wait_for(lock, limit, finished)) {
    return false;
  }
  lock.unlock();
  thread_.join();
  return true;
}

void AlsaTonePlayer::Start(int64_t origin_ns) {
  {
    std::lock_guard lock(mutex_);
    requests_.start = true;
    requests_.origin_ns = origin_ns;
    requests_.tones.clear();  // of an earlier run, over by now
    run_open_ = true;
  }
  wake_.notify_one();
}

void AlsaTonePlayer::Append(const ScheduledTone& tone) {
  {
    std::lock_guard lock(mutex_);
    if (!run_open_) return;
    requests_.tones.push_back(tone);
  }
  wake_.notify_one();
}

void AlsaTonePlayer::Silence(int64_t now_ns) {
  {
    std::lock_guard lock(mutex_);
    requests_.cut = true;
    requests_.cut_ns = now_ns;
    requests_.start = false;
    requests_.tones.clear();
    run_open_ = false;
  }
  wake_.notify_one();
}

void AlsaTonePlayer::RunSoundThread() {
  FeedUntilQuit();
  std::lock_guard lock(mutex_);
  finished_ = true;
  finished_wake_.notify_all();
}

void AlsaTonePlayer::FeedUntilQuit() {
  // Requests that come while the device opens wait for it; the part of their timeline that has
  // passed by then is skipped.
  Feeder feeder(AlsaPcmOutput::Open(kRateHz, kLatencyUs));
  std::unique_lock lock(mutex_);
  while (!requests_.quit) {
    const Requests taken = std::exchange(requests_, Requests{});
    lock.unlock();
    feeder.Take(taken);
    const std::optional<int64_t> sleep_ns = feeder.Feed();
    lock.lock();
    auto woken = [this] { return requests_.pending(); };
    if (sleep_ns) {
      wake_.wait_for(lock, std::chrono::nanoseconds(*sleep_ns), woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
}

}  // namespace pellow
