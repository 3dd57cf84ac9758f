#include "sound/tone_feeder.h"

#include <algorithm>
#include <utility>

#include "base/tone_timing.h"

namespace pellow {
namespace {

constexpr int32_t kRateHz = ToneFeeder::kRateHz;
// 1024 frames (21.3 ms): PulseAudio's plugin sizes its requests by the block, and PipeWire's asks
// its graph for blocks of it (PipeWire's own stream asks for blocks of its own). The run's end is
// written into the timeline rather than cut (EndAt), so the block moves nothing heard at the end;
// a break still lets the block in flight be heard, at most this one. 2048 would take a quarter
// off the alert's CPU time through PipeWire's plugin, but that plugin then reports its delay less
// closely, and the stages were measured up to 20 ms off the sound.
constexpr int64_t kBlockFrames = 1024;
// Eight blocks queued (171 ms) while a run plays: a sound thread that wakes up to 85 ms late on a
// machine whose every core is busy still finds the device fed. Half of it is the time between
// two wakes. A cut drops the queue, so its depth is never heard after a break.
constexpr int64_t kTargetFrames = 8 * kBlockFrames;
// A sound server named for the run may lie across a network, and its lag is unknown. Its plugin
// counts what it wrote as queued until the server's request for more comes back, a round trip
// later, so the server itself holds the queue less that trip, and less the half of it drained
// between two wakes: 24 blocks (512 ms) keep it fed across a round trip of 170 ms even when the
// thread wakes 85 ms late, of 250 ms when it wakes on time. It stays shorter than a tone (566
// ms): the run's end comes a tone ahead, just after that tone, and sound queued past the end
// could only be cut, which reaches the server a trip late. A cut drops the queue at the server,
// so its depth is not heard after a break.
constexpr int64_t kNetworkTargetFrames = 24 * kBlockFrames;
// While a run waits to be heard, only two blocks of silence are queued: the run's tick 0 comes
// after them, so the deeper queue is filled from the timeline itself once tick 0 is set, and the
// first tone is heard soon after the run's start.
constexpr int64_t kStartFrames = 2 * kBlockFrames;
// Across a network the stream starts a one-way trip after it is written to, and what is written
// once the run's tick 0 is set arrives a round trip after the server's first block was taken:
// the silence before tick 0 must outlast that and the trip of the first tone, or the server runs
// dry and skips ahead, over the first tone's start. 12 blocks (256 ms) outlast three trips of 60
// ms each, with a thread that wakes 70 ms late.
constexpr int64_t kNetworkStartFrames = 12 * kBlockFrames;
// A device that reports no delay (ALSA's file plugin, which records) is fed 10 ms past what is
// due: what it holds when a run is cut short ends within that of the cut. While a run waits to
// be heard it is fed a block ahead, which starts it at once: all of that is silence.
constexpr int64_t kNoDelayLeadFrames = kRateHz / 100;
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

// The most a device can be kept queued of `frames`: what its buffer holds.
int64_t Fits(const SoundDevice* device, int64_t frames) {
  return device == nullptr ? 1 : std::clamp<int64_t>(frames, 1, device->buffer_frames());
}

}  // namespace

DeviceRequest ToneFeeder::Request() {
  // Room for two blocks more than is kept queued: the device never refuses a write that the
  // target asks for.
  return DeviceRequest{kRateHz, kBlockFrames, kTargetFrames + 2 * kBlockFrames,
                       kNetworkTargetFrames + 2 * kBlockFrames};
}

ToneFeeder::ToneFeeder(OpenedDevice opened, std::function<int64_t()> now_ns)
    : device_(std::move(opened.device)),
      open_failure_(std::move(opened.failure)),
      now_ns_(std::move(now_ns)),
      target_frames_(opened.across_network ? kNetworkTargetFrames : kTargetFrames),
      start_frames_(opened.across_network ? kNetworkStartFrames : kStartFrames),
      block_(static_cast<size_t>(device_ ? Fits(device_.get(), target_frames_) : 0)) {}

std::optional<SoundFailure> ToneFeeder::TakeFailure() {
  return std::exchange(failure_, std::nullopt);
}

void ToneFeeder::Take(const FeedRequests& requests) {
  if (requests.quit) quitting_ = true;
  if (requests.cut) {
    // What the timeline held up to the cut is the sound, however late this thread woke: a
    // device that plays in real time drops it unheard with the rest, a device that records
    // (the file plugin) ends exactly at the cut. A cut that lies ahead (the run's end) comes
    // once the device has played up to it.
    WriteUntil(requests.cut_ns);
    const std::optional<int64_t> cut_ns = CutTime(requests.cut_ns);
    if (cut_ns && !requests.start) {
      cut_at_ns_ = cut_ns;
      cut_limit_ns_ = requests.cut_ns + kPlayOutLimitNs;
    } else {
      Cut(/*at_end=*/false);
    }
  }
  if (requests.start) {
    if (cut_at_ns_) Cut(/*at_end=*/false);
    BeginRun(requests);
  }
  for (const ScheduledTone& tone : requests.tones) synth_.Add(tone);
  if (requests.end_tick) {
    synth_.EndAt(*requests.end_tick == kNoEndTick ? INT64_MAX
                                                  : FrameOfTick(*requests.end_tick, kRateHz));
  }
  if (!requests.tones.empty()) feeding_ = true;
}

std::optional<int64_t> ToneFeeder::CutTime(int64_t cut_ns) {
  if (!device_ || !feeding_ || waiting_run_ != 0) return std::nullopt;
  const int64_t now_ns = now_ns_();
  const std::optional<DeviceQueue> queue = device_->Query();
  if (!queue) return std::nullopt;
  // A cut before the timeline's end (a break, a failure) is made now: what the device holds is
  // dropped unheard. A cut at the end (the orderly end after the last stage) waits until the end
  // has been heard: the device holds nothing after it, so the sound stops there and nowhere else.
  // Heard after the device's delay and what is still to be written, as far as the device can
  // tell; a block later, as a sound server's report may lag that much. A sound that has fallen
  // behind is heard to its end all the same, within a bound.
  const int64_t end_frame = synth_.end_frame();
  if (FrameAtTime(origin_ns_, cut_ns, kRateHz) + 1 < end_frame) return std::nullopt;
  if (queue->delay_frames == 0 && queue->queued_frames == 0 && pacer_.next_frame() >= end_frame) {
    return std::nullopt;
  }
  const int64_t heard_ns = now_ns + FramesToNs(queue->delay_frames + device_->block_frames() +
                                               end_frame - pacer_.next_frame());
  return std::min(std::max(cut_ns, heard_ns), cut_ns + kPlayOutLimitNs);
}

void ToneFeeder::BeginRun(const FeedRequests& requests) {
  synth_.Reset();
  waiting_run_ = requests.run;
  heard_origin_ns_.reset();
  if (!device_) {
    if (open_failure_) Report(*open_failure_);
    heard_origin_ns_ = requests.start_ns;  // silence needs no time to be heard
    return;
  }
  // What the device still plays of an earlier run is left to finish; the new run is fed on a
  // stand-in timeline until the device is heard.
  was_running_ = device_->Running();
  written_in_run_ = 0;
  heard_at_ns_ = requests.start_ns;
  origin_ns_ = requests.start_ns + kStandInLeadNs;
  pacer_.Resync(FrameAtTime(origin_ns_, requests.start_ns, kRateHz),
                Fits(device_.get(), start_frames_), device_->block_frames());
  feeding_ = true;
}

void ToneFeeder::WatchForHearing(const DeviceQueue& queue, int64_t now_ns) {
  const int64_t taken_frames = written_in_run_ - queue.queued_frames;
  // The delay a sound server's plugin reports already counts the block in flight to the sink,
  // so a frame written now is heard after it: counting that block once more put every stage,
  // and every cut, a block behind what was heard.
  heard_at_ns_ = now_ns + FramesToNs(queue.delay_frames);
  // Heard once the device has taken more than a block of what this run wrote: a sound server's
  // stream has been connected and started by then, its sink woken, and its delay is the real
  // one. (PipeWire's stream takes one block as it starts, then none for a while, until the
  // graph runs it in its cycles.)
  const bool taking =
      was_running_ || (device_->Running() && taken_frames > device_->block_frames());
  // Tick 0 is when the next frame written is heard. The notifier appends the first tone only
  // once it has learnt that, but the tone begins a period later, at tick 1, which is time
  // enough for its frames to be written.
  if (taking && !heard_origin_ns_) heard_origin_ns_ = heard_at_ns_;
}

void ToneFeeder::SetOrigin(int64_t origin_ns) {
  waiting_run_ = 0;
  if (!device_) return;
  // Everything written so far is silence before tick 0; the next frame is the one heard then.
  origin_ns_ = origin_ns;
  pacer_.Resync(FrameAtTime(origin_ns_, heard_at_ns_, kRateHz), Fits(device_.get(), target_frames_),
                kNoDelayLeadFrames);
}

std::optional<int64_t> ToneFeeder::WriteStep(int64_t frames) {
  const std::span<int16_t> samples(block_.data(),
                                   static_cast<size_t>(std::min<int64_t>(frames, block_.size())));
  synth_.Render(pacer_.next_frame(), samples);
  const std::optional<int64_t> written = device_->Write(samples);
  if (written) {
    pacer_.Advance(*written);
    written_in_run_ += *written;
  }
  return written;
}

void ToneFeeder::WriteUntil(int64_t until_ns) {
  if (!device_ || !feeding_ || waiting_run_ != 0) return;
  const int64_t until_frame =
      std::min(FrameAtTime(origin_ns_, until_ns, kRateHz) + 1, synth_.end_frame());
  while (pacer_.next_frame() < until_frame) {
    const std::optional<int64_t> written = WriteStep(until_frame - pacer_.next_frame());
    if (!written || *written == 0) return;
  }
}

// The device is closed; from here on, silence. A run that was sounding says why, once.
void ToneFeeder::Fail() {
  if (feeding_ || waiting_run_ != 0) Report(SoundFailure{device_->Failure(), {}, {}});
  device_.reset();
}

void ToneFeeder::Report(const SoundFailure& failure) {
  if (reported_) return;
  reported_ = true;
  failure_ = failure;
}

void ToneFeeder::Cut(bool at_end) {
  cut_at_ns_.reset();
  synth_.Reset();
  // Until the next run begins, a tone appended to this one (a run the device cut short) is fed
  // as a run's tones are.
  pacer_.Resync(0, Fits(device_.get(), target_frames_), kNoDelayLeadFrames);
  feeding_ = false;
  waiting_run_ = 0;
  // Quitting at the run's end, the device is closed next, which lets it finish what it holds of
  // the end (PipeWire's stream) or drops it (ALSA's, whose delay said it was heard): making it
  // ready for another run would only cost a sound server across a network a few round trips more.
  // A break drops what is queued, quitting or not: after it only the block in flight is heard.
  if (device_ && (!quitting_ || !at_end) && !device_->Drop()) Fail();
}

std::optional<int64_t> ToneFeeder::Feed() {
  if (!device_ || !feeding_) return std::nullopt;
  while (true) {
    const std::optional<DeviceQueue> queue = device_->Query();
    if (!queue) break;
    const int64_t now_ns = now_ns_();
    if (cut_at_ns_ && now_ns >= *cut_at_ns_) {
      // What the device still holds is the end, though its delay said it had been heard: a
      // plugin whose timing ran stale on a loaded machine reports its delay short, and the cut
      // would lose the end's last frames. It is played first, within the bound.
      if (queue->queued_frames > 0 && now_ns < cut_limit_ns_) {
        return std::max(kMinSleepNs,
                        FramesToNs(std::min(queue->queued_frames, device_->block_frames())));
      }
      Cut(/*at_end=*/true);
      return std::nullopt;
    }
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
      // Until a cut that lies ahead, the device is still fed: it may not have taken the end yet.
      if (cut_at_ns_) return std::max(kMinSleepNs, *cut_at_ns_ - now_ns);
      // A run whose tones have not come yet is not over: its first ones are on their way.
      if (synth_.end_frame() == 0) return std::nullopt;
      if (pacer_.next_frame() >= synth_.end_frame()) return PlayOut(now_ns, *queue);
      return std::max(kMinSleepNs, FramesToNs(pacer_.FramesToWait(now_frame, *queue)));
    }
    const std::optional<int64_t> written = WriteStep(frames);
    if (!written) break;
    if (*written < std::min<int64_t>(frames, block_.size())) return kMinSleepNs;  // full for now
  }
  Fail();
  if (waiting_run_ != 0 && !heard_origin_ns_) heard_origin_ns_ = now_ns_();
  return std::nullopt;
}

// Everything the timeline holds has been written. The run may still go on (a tone appended just
// before the last one ends), so the device is left to play until the end has been heard; then
// it is stopped and made ready for the next run.
std::optional<int64_t> ToneFeeder::PlayOut(int64_t now_ns, const DeviceQueue& queue) {
  if (!device_->StartQueued()) {
    Fail();
    return std::nullopt;
  }
  const int64_t end_ns = origin_ns_ + FramesToNs(synth_.end_frame());
  if (now_ns < end_ns) return std::max(kMinSleepNs, end_ns - now_ns);
  if (queue.delay_frames > 0 && now_ns < end_ns + kPlayOutLimitNs) {
    return std::max(kMinSleepNs, FramesToNs(std::min(queue.delay_frames, device_->block_frames())));
  }
  Cut(/*at_end=*/true);
  return std::nullopt;
}

}  // namespace pellow
