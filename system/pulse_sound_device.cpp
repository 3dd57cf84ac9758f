#include "system/pulse_sound_device.h"

#include <pulse/pulseaudio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "base/thread_annotations.h"
#include "base/tone_timing.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
// How often a playing stream asks the server for its timing: the delay it reports is
// interpolated between the answers, and an answer that does not come tells that the server has
// stopped.
constexpr int64_t kTimingEveryNs = 250'000'000;
// One look at the device counts at most this long towards a request's time unanswered: a run
// stopped from outside (Ctrl-Z, SIGSTOP) and continued finds its request old, though the server
// answered at once, while a stream whose server has stopped is looked at every half queue.
constexpr int64_t kLookCountsAtMostNs = 150'000'000;
// The orderly end waits for the server's confirmation that it played everything this much past
// the delay the stream last reported.
constexpr int64_t kDrainMarginNs = 200'000'000;

int64_t UsToNs(pa_usec_t us) {
  return static_cast<int64_t>(us) * (kNsPerSecond / kUsPerSecond);
}

bool FileExists(const std::string& path) {
  struct stat status;
  return !path.empty() && stat(path.c_str(), &status) == 0;
}

// The places libpulse reads a cookie from where no application names one.
bool UserHasCookie() {
  if (const char* named = getenv("PULSE_COOKIE"); named != nullptr && *named != '\0') return true;
  const char* config_home = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  std::string config = config_home != nullptr && *config_home != '\0' ? config_home : "";
  if (config.empty() && home != nullptr && *home != '\0') config = std::string(home) + "/.config";
  if (!config.empty() && FileExists(config + "/pulse/cookie")) return true;
  return home != nullptr && *home != '\0' && FileExists(std::string(home) + "/.pulse-cookie");
}

// libpulse writes a new random cookie into the home of a user who has none; pellow writes
// nothing to disk. A cookie read from /dev/zero is the empty cookie libpulse sends anyway when
// it has none, and no file is made for it.
void KeepCookieOffDisk(pa_context* context) {
  if (!UserHasCookie()) pa_context_load_cookie_from_file(context, "/dev/zero");
}

// The loop's lock as a capability the thread-safety analysis knows: the connection's events run
// under it, on libpulse's loop thread, and the owner takes it for every call.
class CAPABILITY("PulseAudio loop") LoopLock {
 public:
  void Lock(pa_threaded_mainloop* loop) const ACQUIRE() { pa_threaded_mainloop_lock(loop); }
  void Unlock(pa_threaded_mainloop* loop) const RELEASE() { pa_threaded_mainloop_unlock(loop); }
  /// In an event of the loop, which runs with the lock held.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}
};

class PulseSoundDevice : public SoundDevice {
 public:
  PulseSoundDevice(const DeviceRequest& request, SoundDeviceChoice choice, bool across_network)
      : choice_(std::move(choice)),
        rate_hz_(request.rate_hz),
        block_frames_(request.block_frames),
        // The feeder keeps its target queued, two blocks short of the buffer it asks for.
        target_frames_((across_network ? request.network_buffer_frames : request.buffer_frames) -
                       2 * request.block_frames) {}
  ~PulseSoundDevice() override;
  PulseSoundDevice(const PulseSoundDevice&) = delete;
  PulseSoundDevice& operator=(const PulseSoundDevice&) = delete;

  /// Connects to `server` and makes the stream; "" once it is ready, else why not.
  std::string Connect(const std::string& server, int limit_ms);
  /// Whether the server took no step within its bound (the owner's thread, as every call).
  bool timed_out() const {
    Lock lock(loop_lock_, loop_);
    return timed_out_;
  }

  int64_t block_frames() const override { return block_frames_; }
  int64_t buffer_frames() const override { return buffer_frames_; }
  std::optional<DeviceQueue> Query() override;
  std::optional<int64_t> Write(std::span<const int16_t> samples) override;
  bool Running() const override { return running_.load(std::memory_order_acquire); }
  bool StartQueued() override;
  bool Drop() override;
  bool Finish() override;
  bool FinishHearsTheEnd() const override { return true; }
  DeviceFailure Failure() const override;

  /// Why the stream failed, "" while it has not.
  std::string reason() const;
  /// The delay the stream reports, or nullopt before its first timing.
  std::optional<int64_t> DelayFrames();

 private:
  // Holds the loop's lock from construction to destruction.
  class SCOPED_CAPABILITY Lock {
   public:
    Lock(const LoopLock& lock, pa_threaded_mainloop* loop) ACQUIRE(lock)
        : lock_(lock), loop_(loop) {
      lock_.Lock(loop_);
    }
    ~Lock() RELEASE() { lock_.Unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const LoopLock& lock_;
    pa_threaded_mainloop* loop_;
  };

  static void OnContextState(pa_context* context, void* data);
  static void OnStreamState(pa_stream* stream, void* data);
  static void OnStarted(pa_stream* stream, void* data);
  static void OnUnderflow(pa_stream* stream, void* data);
  static void OnTimingDone(pa_stream* stream, int success, void* data);
  static void OnDrained(pa_stream* stream, int success, void* data);
  static void OnDeadline(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* data);
  static void Signal(void* data);

  /// With the lock held: waits until `done` holds, the stream fails or `limit_ns` passes; false
  /// unless `done` held.
  template <typename Done>
  bool WaitFor(int64_t limit_ns, Done done) REQUIRES(loop_lock_);
  /// With the lock held: the stream is lost, for `why`.
  void Lose(const std::string& why) REQUIRES(loop_lock_);
  /// With the lock held: asks for the stream's timing where it is due, and fails the stream
  /// whose last request has gone unanswered too long.
  void KeepTiming(int64_t now_ns) REQUIRES(loop_lock_);
  std::string MakeStream(int64_t limit_ns) REQUIRES(loop_lock_);

  const SoundDeviceChoice choice_;
  const int32_t rate_hz_;
  const int64_t block_frames_;
  const int64_t target_frames_;
  int64_t buffer_frames_ = 0;
  int64_t bytes_per_frame_ = static_cast<int64_t>(sizeof(int16_t));

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  LoopLock loop_lock_;
  std::string reason_ GUARDED_BY(loop_lock_);
  bool failed_ GUARDED_BY(loop_lock_) = false;
  bool timed_out_ GUARDED_BY(loop_lock_) = false;
  bool deadline_passed_ GUARDED_BY(loop_lock_) = false;
  bool drained_ GUARDED_BY(loop_lock_) = false;
  // The request for the stream's timing in flight, how long it has gone unanswered (by looks),
  // the last look and the last answer.
  pa_operation* timing_ GUARDED_BY(loop_lock_) = nullptr;
  int64_t timing_unanswered_ns_ GUARDED_BY(loop_lock_) = 0;
  int64_t last_look_ns_ GUARDED_BY(loop_lock_) = 0;
  int64_t timing_answered_ns_ GUARDED_BY(loop_lock_) = 0;
  std::atomic<bool> running_{false};
};

void PulseSoundDevice::Signal(void* data) {
  pa_threaded_mainloop_signal(static_cast<PulseSoundDevice*>(data)->loop_, 0);
}

void PulseSoundDevice::Lose(const std::string& why) {
  if (!failed_) reason_ = why;
  failed_ = true;
  running_.store(false, std::memory_order_release);
  pa_threaded_mainloop_signal(loop_, 0);
}

void PulseSoundDevice::OnContextState(pa_context* context, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    self->Lose(pa_strerror(pa_context_errno(context)));
  }
  Signal(data);
}

void PulseSoundDevice::OnStreamState(pa_stream* stream, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    self->Lose(pa_strerror(pa_context_errno(self->context_)));
  }
  Signal(data);
}

void PulseSoundDevice::OnStarted(pa_stream*, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  self->running_.store(true, std::memory_order_release);
  // The stream's first block is being played: its timing says from when, at once.
  self->timing_answered_ns_ = 0;
}

void PulseSoundDevice::OnUnderflow(pa_stream*, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  // The stream has run dry and plays no more: the last timing, which says it plays, is stale.
  self->timing_answered_ns_ = 0;
}

void PulseSoundDevice::OnTimingDone(pa_stream* stream, int success, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  self->timing_answered_ns_ = SystemMonotonicNowNs();
  self->timing_unanswered_ns_ = 0;
  const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
  if (timing != nullptr && timing->playing) self->running_.store(true, std::memory_order_release);
  Signal(data);
}

void PulseSoundDevice::OnDrained(pa_stream*, int, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  self->drained_ = true;
  Signal(data);
}

void PulseSoundDevice::OnDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
  auto* self = static_cast<PulseSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  self->deadline_passed_ = true;
  Signal(data);
}

template <typename Done>
bool PulseSoundDevice::WaitFor(int64_t limit_ns, Done done) {
  deadline_passed_ = false;
  pa_time_event* deadline = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit_ns / 1000), &OnDeadline, this);
  while (!done() && !failed_ && !deadline_passed_) pa_threaded_mainloop_wait(loop_);
  pa_threaded_mainloop_get_api(loop_)->time_free(deadline);
  return done();
}

std::string PulseSoundDevice::Connect(const std::string& server, int limit_ms) {
  const int64_t limit_ns = int64_t{limit_ms} * 1'000'000;
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
    return "the sound server's client did not start";
  }
  Lock lock(loop_lock_, loop_);
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "pellow");
  context_ =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "pellow", properties);
  pa_proplist_free(properties);
  if (context_ == nullptr) return "the sound server's client did not start";
  KeepCookieOffDisk(context_);
  pa_context_set_state_callback(context_, &OnContextState, this);
  // Never a server of pellow's own starting: a run plays where a server already is.
  if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return pa_strerror(pa_context_errno(context_));
  }
  if (!WaitFor(limit_ns, [this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
    if (!failed_) timed_out_ = true;
    return failed_ ? reason_ : pa_strerror(PA_ERR_TIMEOUT);
  }
  return MakeStream(limit_ns);
}

std::string PulseSoundDevice::MakeStream(int64_t limit_ns) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate_hz_), 1};
  bytes_per_frame_ = static_cast<int64_t>(pa_frame_size(&format));
  stream_ = pa_stream_new(context_, "pellow", &format, nullptr);
  if (stream_ == nullptr) return pa_strerror(pa_context_errno(context_));
  pa_stream_set_state_callback(stream_, &OnStreamState, this);
  pa_stream_set_write_callback(
      stream_, [](pa_stream*, size_t, void* data) { Signal(data); }, this);
  pa_stream_set_started_callback(stream_, &OnStarted, this);
  pa_stream_set_underflow_callback(stream_, &OnUnderflow, this);
  // The server asks for more once half the feeder's queue has played, as the feeder wakes; its
  // sink takes one block at a time, which is all that a flush cannot recall: the stream's length
  // is twice that request and one block (the server keeps the rest for the sink's latency).
  const int64_t request_frames = std::max<int64_t>(target_frames_ / 2, block_frames_);
  const int64_t length_frames = 2 * request_frames + block_frames_;
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<uint32_t>(2 * length_frames * bytes_per_frame_);
  attributes.tlength = static_cast<uint32_t>(length_frames * bytes_per_frame_);
  attributes.prebuf = static_cast<uint32_t>(block_frames_ * bytes_per_frame_);
  attributes.minreq = static_cast<uint32_t>(request_frames * bytes_per_frame_);
  attributes.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    return pa_strerror(pa_context_errno(context_));
  }
  if (!WaitFor(limit_ns, [this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; })) {
    if (!failed_) timed_out_ = true;
    return failed_ ? reason_ : pa_strerror(PA_ERR_TIMEOUT);
  }
  const pa_buffer_attr* given = pa_stream_get_buffer_attr(stream_);
  buffer_frames_ = given != nullptr ? given->tlength / bytes_per_frame_ : length_frames;
  buffer_frames_ = std::max(buffer_frames_, 2 * block_frames_);
  return "";
}

PulseSoundDevice::~PulseSoundDevice() {
  if (loop_ == nullptr) return;
  {
    Lock lock(loop_lock_, loop_);
    if (timing_ != nullptr) pa_operation_unref(timing_);
    if (stream_ != nullptr) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_started_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

std::string PulseSoundDevice::reason() const {
  Lock lock(loop_lock_, loop_);
  return reason_;
}

DeviceFailure PulseSoundDevice::Failure() const {
  Lock lock(loop_lock_, loop_);
  return DeviceFailure{SoundRouteKind::kPulseStream,
                       DeviceStep::kPlay,
                       choice_.pulse_server,
                       reason_,
                       0,
                       timed_out_,
                       kAnswerLimitMs};
}

void PulseSoundDevice::KeepTiming(int64_t now_ns) {
  if (timing_ != nullptr && pa_operation_get_state(timing_) != PA_OPERATION_RUNNING) {
    pa_operation_unref(timing_);
    timing_ = nullptr;
  }
  const int64_t look_ns = last_look_ns_ > 0 ? now_ns - last_look_ns_ : 0;
  last_look_ns_ = now_ns;
  if (timing_ != nullptr) {
    timing_unanswered_ns_ += std::min(look_ns, kLookCountsAtMostNs);
    if (timing_unanswered_ns_ > int64_t{kAnswerLimitMs} * 1'000'000) {
      timed_out_ = true;
      Lose("the server did not answer within " + std::to_string(kAnswerLimitMs) + " ms");
    }
    return;
  }
  // Until the stream is known to play, every look asks: the moment it is heard sets the run's
  // tick 0.
  if (running_.load(std::memory_order_relaxed) && timing_answered_ns_ > 0 &&
      now_ns - timing_answered_ns_ < kTimingEveryNs) {
    return;
  }
  timing_ = pa_stream_update_timing_info(stream_, &OnTimingDone, this);
  timing_unanswered_ns_ = 0;
}

std::optional<int64_t> PulseSoundDevice::DelayFrames() {
  // Worked out from the server's last answer rather than taken from libpulse's interpolated
  // latency: that clock never goes back, and a run stopped while its stream played (Ctrl-Z,
  // SIGSTOP) finds it run on through the stop, past what the server played before it ran dry.
  // The delay then read 0 for as long as the stop lasted, whatever the server held, and the
  // feeder, taking the queue for empty and ahead of its time, let it run dry inside a tone.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  if (timing == nullptr || timing->write_index_corrupt || timing->read_index_corrupt) {
    return std::nullopt;
  }
  // What was written and not yet read when the server answered (write_index counts every write
  // since), what its sink held then, less the time the sound has played on since the answer.
  int64_t delay_us =
      (timing->write_index - timing->read_index) / bytes_per_frame_ * kUsPerSecond / rate_hz_ +
      static_cast<int64_t>(timing->sink_usec) - static_cast<int64_t>(timing->transport_usec);
  if (timing->playing) delay_us -= static_cast<int64_t>(pa_timeval_age(&timing->timestamp));
  return std::max<int64_t>(delay_us, 0) * rate_hz_ / kUsPerSecond;
}

std::optional<DeviceQueue> PulseSoundDevice::Query() {
  Lock lock(loop_lock_, loop_);
  if (!failed_) KeepTiming(SystemMonotonicNowNs());
  if (failed_) return std::nullopt;
  const size_t writable = pa_stream_writable_size(stream_);
  if (writable == static_cast<size_t>(-1)) {
    Lose(pa_strerror(pa_context_errno(context_)));
    return std::nullopt;
  }
  int64_t delay = 0;
  int64_t queued = 0;
  if (const std::optional<int64_t> reported = DelayFrames()) {
    delay = *reported;
    // What the server holds for the stream and the sink has not taken yet: the delay less the
    // sink's own and the way there.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    const int64_t beyond_frames =
        timing == nullptr
            ? 0
            : UsToNs(timing->sink_usec + timing->transport_usec) * rate_hz_ / kNsPerSecond;
    queued = std::clamp<int64_t>(delay - beyond_frames, 0, buffer_frames_);
  }
  const int64_t room =
      std::min<int64_t>(static_cast<int64_t>(writable) / bytes_per_frame_, buffer_frames_ - queued);
  return DeviceQueue{delay, queued, std::max<int64_t>(room, 0)};
}

std::optional<int64_t> PulseSoundDevice::Write(std::span<const int16_t> samples) {
  Lock lock(loop_lock_, loop_);
  if (failed_) return std::nullopt;
  const size_t writable = pa_stream_writable_size(stream_);
  if (writable == static_cast<size_t>(-1)) {
    Lose(pa_strerror(pa_context_errno(context_)));
    return std::nullopt;
  }
  const int64_t frames = std::min<int64_t>(static_cast<int64_t>(samples.size()),
                                           static_cast<int64_t>(writable) / bytes_per_frame_);
  if (frames == 0) return 0;
  if (pa_stream_write(stream_, samples.data(), static_cast<size_t>(frames * bytes_per_frame_),
                      nullptr, 0, PA_SEEK_RELATIVE) < 0) {
    Lose(pa_strerror(pa_context_errno(context_)));
    return std::nullopt;
  }
  return frames;
}

bool PulseSoundDevice::StartQueued() {
  Lock lock(loop_lock_, loop_);
  if (failed_) return false;
  // A queue shorter than the block the stream starts with plays once triggered.
  if (!running_.load(std::memory_order_relaxed)) {
    if (pa_operation* trigger = pa_stream_trigger(stream_, nullptr, nullptr)) {
      pa_operation_unref(trigger);
    }
  }
  return true;
}

bool PulseSoundDevice::Drop() {
  Lock lock(loop_lock_, loop_);
  if (failed_) return false;
  // The server drops what it holds for the stream as the flush reaches it; nothing waits for
  // its answer. The stream then waits for a block again before it plays.
  if (pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(flush);
  running_.store(false, std::memory_order_release);
  return true;
}

bool PulseSoundDevice::Finish() {
  Lock lock(loop_lock_, loop_);
  if (failed_) return false;
  const int64_t delay_ns = DelayFrames().value_or(buffer_frames_) * kNsPerSecond / rate_hz_;
  drained_ = false;
  pa_operation* drain = pa_stream_drain(stream_, &OnDrained, this);
  if (drain == nullptr) {
    Lose(pa_strerror(pa_context_errno(context_)));
    return false;
  }
  const bool drained =
      WaitFor(delay_ns + kDrainMarginNs, [this]() REQUIRES(loop_lock_) { return drained_; });
  pa_operation_cancel(drain);
  pa_operation_unref(drain);
  if (!drained && !failed_) {
    timed_out_ = true;
    Lose("the server did not confirm the end within " +
         std::to_string((delay_ns + kDrainMarginNs) / 1'000'000) + " ms");
  }
  return drained;
}

}  // namespace

OpenedPulseStream OpenPulseSoundDevice(const DeviceRequest& request,
                                       const SoundDeviceChoice& choice, bool across_network,
                                       int limit_ms) {
  auto device = std::make_unique<PulseSoundDevice>(request, choice, across_network);
  std::string reason = device->Connect(choice.pulse_server, limit_ms);
  if (!reason.empty()) return OpenedPulseStream{nullptr, std::move(reason), device->timed_out()};
  return OpenedPulseStream{std::move(device), "", false};
}

PulseStreamProbe ProbePulseStream(const DeviceRequest& request, const SoundDeviceChoice& choice,
                                  bool across_network, int limit_ms, int silence_ms) {
  PulseStreamProbe probe;
  OpenedPulseStream opened = OpenPulseSoundDevice(request, choice, across_network, limit_ms);
  probe.timed_out = opened.timed_out;
  probe.reason = opened.reason;
  if (!opened.device) return probe;
  auto* device = static_cast<PulseSoundDevice*>(opened.device.get());
  probe.opened = true;
  // Silence written as the stream takes it, the delay read once the stream has played some.
  const std::vector<int16_t> silence(static_cast<size_t>(request.block_frames), 0);
  const int64_t until_ns = SystemMonotonicNowNs() + int64_t{silence_ms} * 1'000'000;
  const int64_t limit_ns = SystemMonotonicNowNs() + int64_t{limit_ms} * 1'000'000;
  std::optional<DeviceQueue> queue;
  while ((queue = device->Query()) && SystemMonotonicNowNs() < limit_ns) {
    if (SystemMonotonicNowNs() >= until_ns && device->Running()) break;
    if (queue->room_frames > 0 && !device->Write(silence)) break;
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  if (queue && device->Running()) {
    probe.delay_ms = static_cast<int>(queue->delay_frames * 1000 / request.rate_hz);
  } else {
    probe.opened = queue.has_value();
    probe.reason = queue ? "the stream never started playing" : device->reason();
    probe.timed_out = !queue && device->timed_out();
  }
  device->Drop();
  return probe;
}

}  // namespace pellow
