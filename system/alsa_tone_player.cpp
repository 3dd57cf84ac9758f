#include "system/alsa_tone_player.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/tone_timing.h"
#include "sound/feed_pacer.h"
#include "sound/tone_synth.h"
#include "system/alsa_pcm_output.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// 48 kHz is what sound servers and most devices run at natively, so usually nothing resamples.
constexpr int32_t kRateHz = 48000;
// Tens of milliseconds: enough to ride out a busy moment of the scheduler and a sound server's
// block, short enough that the feeder still knows the timeline that far ahead. Half of it is
// the time between two wakes of the sound thread.
constexpr int32_t kLatencyUs = 50'000;
// Once the last tone has had time to sound, the device is stopped even if it still reports a
// delay (some servers never report an empty queue).
constexpr int64_t kPlayOutLimitNs = 200'000'000;
// The shortest sleep between two looks at the device: a device that takes nothing is not polled
// faster than this.
constexpr int64_t kMinSleepNs = 1'000'000;
// While a run waits for its device, the feeder keeps the device fed on a stand-in timeline whose
// tick 0 lies this far ahead: all it writes meanwhile comes before the first tone, as silence.
constexpr int64_t kStandInLeadNs = 60 * kNsPerSecond;

int64_t FramesToNs(int64_t frames) {
  return frames * kNsPerSecond / kRateHz;
}

// Leads by a device period at most, and looks at the device twice per target depth: seldom
// enough to cost little, often enough that a device playing in real time never runs dry.
FeedPacer PacerFor(const AlsaPcmOutput* output) {
  if (output == nullptr) return FeedPacer(1, 1, 1);  // never used: there is nothing to feed
  const int64_t target_frames = output->target_frames();
  return FeedPacer(target_frames, output->device_period_frames(),
                   std::max<int64_t>(1, target_frames / 2));
}

// The sound thread's side: the timeline of the current run, the device, and feeding it.
class Feeder {
 public:
  /// Feeds `output`; without one, `open_failure` is the system log's line for why it did not
  /// open (nullopt when there is nothing to say).
  Feeder(std::unique_ptr<AlsaPcmOutput> output, std::optional<std::string> open_failure)
      : output_(std::move(output)),
        open_failure_(std::move(open_failure)),
        pacer_(PacerFor(output_.get())),
        block_(static_cast<size_t>(output_ ? output_->target_frames() : 0)) {}

  void Take(const AlsaTonePlayer::Requests& requests);
  /// Writes what is due; returns how long to sleep, or nullopt to sleep until the next request.
  std::optional<int64_t> Feed();

  /// The run whose tick 0 is still to be set (its Start's number), or 0 when none waits.
  uint64_t waiting_run() const { return waiting_run_; }
  /// While a run waits: where its tick 0 can lie, once the device is heard (at once without a
  /// device); nullopt while the device is not heard yet.
  std::optional<int64_t> heard_origin_ns() const { return heard_origin_ns_; }
  /// The waiting run's tick 0 is `origin_ns`: the timeline is fed from there on.
  void SetOrigin(int64_t origin_ns);
  /// The system log's line for the first run that could not sound, once; nullopt otherwise.
  std::optional<std::string> TakeFailure() { return std::exchange(failure_, std::nullopt); }

 private:
  void BeginRun(const AlsaTonePlayer::Requests& requests);
  void WatchForHearing(const DeviceQueue& queue, int64_t now_ns);
  std::optional<int64_t> PlayOut(int64_t now_ns, const DeviceQueue& queue);
  /// Writes the timeline up to `until_ns` as far as the device takes it now, without waiting.
  void WriteUntil(int64_t until_ns);
  /// Renders and writes up to `frames` from the pacer's next frame (at most a block); the frames
  /// the device took, or nullopt when it has failed.
  std::optional<int64_t> WriteStep(int64_t frames);
  void Cut();
  void Fail();
  void Report(std::string line);

  std::unique_ptr<AlsaPcmOutput> output_;
  std::optional<std::string> open_failure_;
  bool reported_ = false;  // a line has been given for this player: one per run at most
  std::optional<std::string> failure_;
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
};

void Feeder::Take(const AlsaTonePlayer::Requests& requests) {
  if (requests.cut) {
    // What the timeline held up to the cut is the sound, however late this thread woke: a
    // device that plays in real time drops it unheard with the rest, a device that records
    // (the file plugin) ends exactly at the cut.
    WriteUntil(requests.cut_ns);
    Cut();
  }
  if (requests.start) BeginRun(requests);
  for (const ScheduledTone& tone : requests.tones) synth_.Add(tone);
  if (!requests.tones.empty()) feeding_ = true;
}

void Feeder::BeginRun(const AlsaTonePlayer::Requests& requests) {
  synth_.Reset();
  waiting_run_ = requests.run;
  heard_origin_ns_.reset();
  if (!output_) {
    if (open_failure_) Report(*open_failure_);
    heard_origin_ns_ = requests.start_ns;  // silence needs no time to be heard
    return;
  }
  // What the device still plays of an earlier run is left to finish; the new run is fed on a
  // stand-in timeline until the device is heard.
  was_running_ = output_->Running();
  written_in_run_ = 0;
  heard_at_ns_ = requests.start_ns;
  origin_ns_ = requests.start_ns + kStandInLeadNs;
  pacer_.Resync(FrameAtTime(origin_ns_, requests.start_ns, kRateHz));
  feeding_ = true;
}

void Feeder::WatchForHearing(const DeviceQueue& queue, int64_t now_ns) {
  const int64_t taken_frames = written_in_run_ - queue.queued_frames;
  // The delay a sound server's plugin reports already counts the block in flight to the sink,
  // so a frame written now is heard after it: counting that block once more put every stage,
  // and every cut, a block behind what was heard.
  heard_at_ns_ = now_ns + FramesToNs(queue.delay_frames);
  // Heard once the device has taken more than a device period of what this run wrote: a sound
  // server's stream has been connected and started by then, its sink woken, and its delay is the
  // real one. (PipeWire's stream takes one block as it starts, then none for a while, until the
  // graph runs it in its cycles.)
  const bool taking =
      was_running_ || (output_->Running() && taken_frames > output_->device_period_frames());
  // Tick 0 is when the next frame written is heard. The notifier appends the first tone only
  // once it has learnt that, but the tone begins a period later, at tick 1, which is time
  // enough for its frames to be written.
  if (taking && !heard_origin_ns_) heard_origin_ns_ = heard_at_ns_;
}

void Feeder::SetOrigin(int64_t origin_ns) {
  waiting_run_ = 0;
  if (!output_) return;
  // Everything written so far is silence before tick 0; the next frame is the one heard then.
  origin_ns_ = origin_ns;
  pacer_.Resync(FrameAtTime(origin_ns_, heard_at_ns_, kRateHz));
}

std::optional<int64_t> Feeder::WriteStep(int64_t frames) {
  const std::span<int16_t> samples(block_.data(),
                                   static_cast<size_t>(std::min<int64_t>(frames, block_.size())));
  synth_.Render(pacer_.next_frame(), samples);
  const std::optional<int64_t> written = output_->Write(samples);
  if (written) {
    pacer_.Advance(*written);
    written_in_run_ += *written;
  }
  return written;
}

void Feeder::WriteUntil(int64_t until_ns) {
  if (!output_ || !feeding_ || waiting_run_ != 0) return;
  const int64_t until_frame =
      std::min(FrameAtTime(origin_ns_, until_ns, kRateHz), synth_.end_frame());
  while (pacer_.next_frame() < until_frame) {
    const std::optional<int64_t> written = WriteStep(until_frame - pacer_.next_frame());
    if (!written || *written == 0) return;
  }
}

// The device is closed; from here on, silence. A run that was sounding says why, once.
void Feeder::Fail() {
  if (feeding_ || waiting_run_ != 0) {
    Report(AlsaPcmOutput::FailureLine(output_->last_error(), true));
  }
  output_.reset();
}

void Feeder::Report(std::string line) {
  if (reported_) return;
  reported_ = true;
  failure_ = std::move(line);
}

void Feeder::Cut() {
  synth_.Reset();
  pacer_.Resync();
  feeding_ = false;
  waiting_run_ = 0;
  if (output_ && !output_->Cut()) Fail();
}

std::optional<int64_t> Feeder::Feed() {
  if (!output_ || !feeding_) return std::nullopt;
  while (true) {
    const std::optional<DeviceQueue> queue = output_->Query();
    if (!queue) break;
    const int64_t now_ns = MonotonicNowNs();
    if (waiting_run_ != 0) {
      // Once the device is heard, the run's tick 0 is set before anything more is written.
      WatchForHearing(*queue, now_ns);
      if (heard_origin_ns_) return 0;
    }
    const int64_t now_frame = FrameAtTime(origin_ns_, now_ns, kRateHz);
    const int64_t frames = pacer_.Plan(now_frame, *queue, synth_.end_frame());
    if (frames == 0) {
      // A waiting run looks again soon: the moment the device is heard sets its tick 0.
      if (waiting_run_ != 0) return kMinSleepNs;
      if (pacer_.next_frame() >= synth_.end_frame()) return PlayOut(now_ns, *queue);
      return std::max(kMinSleepNs, FramesToNs(pacer_.FramesToWait(now_frame, *queue)));
    }
    const std::optional<int64_t> written = WriteStep(frames);
    if (!written) break;
    if (*written < std::min<int64_t>(frames, block_.size())) return kMinSleepNs;  // full for now
  }
  Fail();
  if (waiting_run_ != 0 && !heard_origin_ns_) heard_origin_ns_ = MonotonicNowNs();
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
                    FramesToNs(std::min(queue.delay_frames, output_->device_period_frames())));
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

std::optional<std::string> AlsaTonePlayer::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, std::nullopt);
}

int64_t AlsaTonePlayer::Start(int64_t now_ns) {
  std::unique_lock lock(mutex_);
  requests_.start = true;
  requests_.start_ns = now_ns;
  requests_.run = ++run_;
  requests_.tones.clear();  // of an earlier run, over by now
  run_open_ = true;
  origin_ns_.reset();
  wake_.notify_one();
  if (!origin_wake_.wait_for(lock, kReadyLimit, [this] { return origin_ns_.has_value(); })) {
    // The device is not heard yet: the run goes on from here, and its sound joins it wherever
    // the timeline is once the device plays.
    origin_ns_ = MonotonicNowNs();
  }
  return *origin_ns_;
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
  // A Start that comes while the device opens waits for it, within kReadyLimit.
  int open_error = 0;
  std::unique_ptr<AlsaPcmOutput> output = AlsaPcmOutput::Open(kRateHz, kLatencyUs, open_error);
  // The line's likely cause looks at ALSA's configuration, the runtime folder and the users: work
  // done here, where the open failed, and not in a run's Start, whose tick 0 would wait for it.
  std::optional<std::string> open_failure;
  if (open_error < 0) open_failure = AlsaPcmOutput::FailureLine(open_error, false);
  Feeder feeder(std::move(output), std::move(open_failure));
  std::unique_lock lock(mutex_);
  while (!requests_.quit) {
    const Requests taken = std::exchange(requests_, Requests{});
    lock.unlock();
    feeder.Take(taken);
    const std::optional<int64_t> sleep_ns = feeder.Feed();
    std::optional<std::string> failure = feeder.TakeFailure();
    lock.lock();
    if (failure) failure_ = std::move(failure);
    // The waiting run's tick 0: set by the Start that stopped waiting, or now by the device.
    if (feeder.waiting_run() != 0 && feeder.waiting_run() == run_) {
      if (!origin_ns_ && feeder.heard_origin_ns()) {
        origin_ns_ = feeder.heard_origin_ns();
        origin_wake_.notify_all();
      }
      if (origin_ns_) feeder.SetOrigin(*origin_ns_);
    }
    auto woken = [this] { return requests_.pending(); };
    if (sleep_ns) {
      wake_.wait_for(lock, std::chrono::nanoseconds(*sleep_ns), woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
}

}  // namespace pellow
