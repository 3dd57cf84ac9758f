#include "system/pipewire_sound_device.h"

#include <errno.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/thread_annotations.h"
#include "base/tone_timing.h"
#include "sound/frame_ring.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {

namespace {

// The stream asks its graph for blocks of 2048 frames (42.7 ms), the most a graph runs at unless
// its server is set otherwise: each block costs the stream's thread one wake, whatever its size,
// and that wake is most of what playing through the server costs, so the larger block halves it.
// The run's end is written into the sound and the stages follow the graph's own cycle times, so
// the block moves neither; a break still lets the block in flight be heard, at most this one.
constexpr int64_t kStreamBlockFrames = 2048;
// How often the start looks whether the graph runs the stream in step yet: a run starts at most
// this much after it does, and the first tone keeps to its stage however late the look.
constexpr int64_t kPollNs = 4'000'000;
// How far a cycle may come from where the block before it ended for the graph to count as
// running in step with the blocks it asks for.
constexpr int64_t kSteadyWithinNs = 1'000'000;
// A graph that runs at a smaller block than the stream's has another stream holding it there
// once it has run this many cycles in step.
constexpr int64_t kSteadyCycles = 4;

// Looks at `done` every `pause_ns` until it holds or the monotonic clock reaches `until_ns`.
template <typename Done>
void PollUntil(int64_t until_ns, int64_t pause_ns, Done done) {
  while (!done() && SystemMonotonicNowNs() < until_ns) {
    const timespec pause{0, static_cast<long>(pause_ns)};
    nanosleep(&pause, nullptr);
  }
}

// The loop's lock as a capability the thread-safety analysis knows: the stream's events run under
// it, on the loop's thread, and the owner takes it to read what they left.
class CAPABILITY("PipeWire loop") LoopLock {
 public:
  void Lock(pw_thread_loop* loop) const ACQUIRE() { pw_thread_loop_lock(loop); }
  void Unlock(pw_thread_loop* loop) const RELEASE() { pw_thread_loop_unlock(loop); }
  /// In an event of the loop, which runs with the lock held.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}
};

// The stream, with the loop that runs its events and the connection it runs on.
class PipeWireSoundDevice : public SoundDevice {
 public:
  PipeWireSoundDevice(const DeviceRequest& request, std::string socket_path)
      : ring_(request.buffer_frames),
        rate_hz_(request.rate_hz),
        block_frames_(std::max<int64_t>(request.block_frames, kStreamBlockFrames)),
        socket_path_(std::move(socket_path)) {}
  ~PipeWireSoundDevice() override;
  PipeWireSoundDevice(const PipeWireSoundDevice&) = delete;
  PipeWireSoundDevice& operator=(const PipeWireSoundDevice&) = delete;

  /// Connects and makes the stream; "" once the server has taken it, else why not.
  std::string Connect(int limit_ms);

  int64_t block_frames() const override { return block_frames_; }
  int64_t buffer_frames() const override { return ring_.capacity_frames(); }
  std::optional<DeviceQueue> Query() override;
  std::optional<int64_t> Write(std::span<const int16_t> samples) override;
  bool Running() const override { return cycles_.load(std::memory_order_acquire) > 0; }
  bool StartQueued() override { return !failed_.load(std::memory_order_acquire); }
  bool Drop() override;
  DeviceFailure Failure() const override;

 private:
  static void OnProcess(void* data);
  static void OnStateChanged(void* data, pw_stream_state old_state, pw_stream_state state,
                             const char* error);
  static void OnCoreError(void* data, uint32_t id, int seq, int res, const char* message);
  /// On the loop thread: the stream is lost, for `reason`.
  void Lose(const std::string& reason) REQUIRES(loop_lock_);
  std::string MakeStream();

  FrameRing ring_;
  const int32_t rate_hz_;
  const int64_t block_frames_;
  const std::string socket_path_;
  // Written by the real-time thread, read by the owner.
  std::atomic<int64_t> next_heard_ns_{0};  // when the ring's next frame is heard (0: no cycle yet)
  std::atomic<int64_t> cycles_{0};         // blocks the stream has filled
  // The last cycle came where the block before it ended: the time of the cycles tells when the
  // ring's frames are heard.
  std::atomic<bool> steady_{false};
  // The real-time thread's own: the last cycle's time and where its block ended.
  int64_t last_block_end_ns_ = 0;
  int64_t steady_cycles_ = 0;  // cycles in a row that came where the block before ended
  std::atomic<bool> failed_{false};
  std::atomic<bool> taken_{false};  // the server has made the stream's node
  LoopLock loop_lock_;
  std::string reason_ GUARDED_BY(loop_lock_);  // why it failed
  // The stream as the real-time thread sees it: that thread may exist before the stream does.
  std::atomic<pw_stream*> rt_stream_{nullptr};

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook core_listener_{};
  spa_hook stream_listener_{};
  pw_core_events core_events_{};
  pw_stream_events stream_events_{};
};

PipeWireSoundDevice::~PipeWireSoundDevice() {
  if (loop_ == nullptr) return;
  // What the ring still holds of a run's end (a break has dropped the rest) and the block last
  // handed to the graph are played first: the stream is destroyed once the ring is empty and the
  // graph has run two more cycles, within the ring's time and three blocks more, so that a run's
  // end is heard to its last frame even where the reported delay ran behind.
  const int64_t until_ns = SystemMonotonicNowNs() +
                           (ring_.queued_frames() + 3 * block_frames_) * kNsPerSecond / rate_hz_;
  // Looked at four times a block: only the process's exit waits for it, and the thread that
  // waits wakes a few dozen times rather than once a millisecond.
  int64_t emptied_at_cycle = -1;
  PollUntil(until_ns, block_frames_ * kNsPerSecond / rate_hz_ / 4, [&] {
    const int64_t cycles = cycles_.load(std::memory_order_acquire);
    if (cycles == 0 || failed_.load(std::memory_order_acquire)) return true;
    if (emptied_at_cycle < 0 && ring_.queued_frames() == 0) emptied_at_cycle = cycles;
    return emptied_at_cycle >= 0 && cycles >= emptied_at_cycle + 2;
  });
  loop_lock_.Lock(loop_);
  if (stream_ != nullptr) pw_stream_destroy(stream_);
  if (core_ != nullptr) pw_core_disconnect(core_);
  loop_lock_.Unlock(loop_);
  pw_thread_loop_stop(loop_);
  if (context_ != nullptr) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

void PipeWireSoundDevice::OnProcess(void* data) {
  auto* self = static_cast<PipeWireSoundDevice*>(data);
  pw_stream* stream = self->rt_stream_.load(std::memory_order_acquire);
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
  if (buffer == nullptr) return;
  spa_data& block = buffer->buffer->datas[0];
  if (block.data == nullptr) {
    pw_stream_queue_buffer(stream, buffer);
    return;
  }
  int64_t frames = block.maxsize / sizeof(int16_t);
  if (buffer->requested > 0) frames = std::min<int64_t>(frames, buffer->requested);
  const std::span<int16_t> out(static_cast<int16_t*>(block.data), static_cast<size_t>(frames));
  const int64_t drained = self->ring_.Drain(out);
  // A ring run dry is silence, never the stale rest of the block.
  std::fill(out.begin() + drained, out.end(), int16_t{0});
  block.chunk->offset = 0;
  block.chunk->stride = sizeof(int16_t);
  block.chunk->size = static_cast<uint32_t>(frames * sizeof(int16_t));
  // The time of this cycle and the delay from the stream to the sink: this block is heard then,
  // and the ring's next frame right after it.
  pw_time time{};
  if (pw_stream_get_time_n(stream, &time, sizeof time) == 0 && time.rate.denom > 0) {
    const int64_t delay_ns = time.delay * kNsPerSecond * time.rate.num / time.rate.denom;
    const int64_t buffered_ns = static_cast<int64_t>(time.buffered) * kNsPerSecond / self->rate_hz_;
    const int64_t block_ns = frames * kNsPerSecond / self->rate_hz_;
    self->next_heard_ns_.store(time.now + delay_ns + buffered_ns + block_ns,
                               std::memory_order_release);
    // A graph that takes the stream's block as the stream joins it changes its block only after
    // a cycle or two that still run at the earlier one: the time those gave would put every
    // stage the difference away from the sound.
    // The stream's own block is what the graph settles at unless another stream asks for less,
    // which holds the graph's block there from the start.
    if (!self->steady_.load(std::memory_order_relaxed)) {
      const int64_t off_ns = time.now - self->last_block_end_ns_;
      const bool in_step =
          self->last_block_end_ns_ > 0 && off_ns > -kSteadyWithinNs && off_ns < kSteadyWithinNs;
      self->steady_cycles_ = in_step ? self->steady_cycles_ + 1 : 0;
      if (in_step && (frames >= self->block_frames_ || self->steady_cycles_ >= kSteadyCycles)) {
        self->steady_.store(true, std::memory_order_release);
      }
      self->last_block_end_ns_ = time.now + block_ns;
    }
  }
  pw_stream_queue_buffer(stream, buffer);
  self->cycles_.fetch_add(1, std::memory_order_release);
}

void PipeWireSoundDevice::Lose(const std::string& reason) {
  if (reason_.empty()) reason_ = reason;
  failed_.store(true, std::memory_order_release);
  pw_thread_loop_signal(loop_, false);
}

void PipeWireSoundDevice::OnStateChanged(void* data, pw_stream_state, pw_stream_state state,
                                         const char* error) {
  auto* self = static_cast<PipeWireSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  if (state == PW_STREAM_STATE_ERROR) {
    self->Lose(error != nullptr ? error : "the stream failed");
  } else if (state == PW_STREAM_STATE_UNCONNECTED) {
    self->Lose("the server closed the stream");
  } else if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
    self->taken_.store(true, std::memory_order_release);
    pw_thread_loop_signal(self->loop_, false);
  }
}

void PipeWireSoundDevice::OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
  // An error about one object (a property the server refused) is no reason to stop; one about
  // the connection itself (the server gone) is.
  if (id != PW_ID_CORE) return;
  auto* self = static_cast<PipeWireSoundDevice*>(data);
  self->loop_lock_.AssertHeld();
  self->Lose(res == -EPIPE        ? "the server went away"
             : message != nullptr ? message
                                  : strerror(-res));
}

std::string PipeWireSoundDevice::MakeStream() {
  const std::string latency = std::to_string(block_frames_) + "/" + std::to_string(rate_hz_);
  stream_ =
      pw_stream_new(core_, "pellow",
                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                      PW_KEY_APP_NAME, "pellow", PW_KEY_NODE_NAME, "pellow",
                                      PW_KEY_NODE_LATENCY, latency.c_str(), nullptr));
  if (stream_ == nullptr) return strerror(errno);
  stream_events_.version = PW_VERSION_STREAM_EVENTS;
  stream_events_.state_changed = &OnStateChanged;
  stream_events_.process = &OnProcess;
  rt_stream_.store(stream_, std::memory_order_release);
  pw_stream_add_listener(stream_, &stream_listener_, &stream_events_, this);
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_S16;
  format.rate = static_cast<uint32_t>(rate_hz_);
  format.channels = 1;
  format.position[0] = SPA_AUDIO_CHANNEL_MONO;
  uint8_t pod[512];
  spa_pod_builder builder;
  spa_pod_builder_init(&builder, pod, sizeof pod);
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  const int error = pw_stream_connect(
      stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                   PW_STREAM_FLAG_RT_PROCESS),
      params, 1);
  return error < 0 ? strerror(-error) : "";
}

std::string PipeWireSoundDevice::Connect(int limit_ms) {
  const int64_t started_ns = SystemMonotonicNowNs();
  loop_ = pw_thread_loop_new("pellow-sound", nullptr);
  if (loop_ == nullptr) return strerror(errno);
  // The real-time client configuration: the stream's thread gets real-time scheduling where the
  // user may have it.
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                            pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (context_ == nullptr) return strerror(errno);
  if (pw_thread_loop_start(loop_) < 0) return "the stream's thread did not start";
  loop_lock_.Lock(loop_);
  core_ = pw_context_connect(
      context_, pw_properties_new(PW_KEY_REMOTE_NAME, socket_path_.c_str(), nullptr), 0);
  std::string reason = core_ == nullptr ? strerror(errno) : "";
  if (core_ != nullptr) {
    core_events_.version = PW_VERSION_CORE_EVENTS;
    core_events_.error = &OnCoreError;
    pw_core_add_listener(core_, &core_listener_, &core_events_, this);
    reason = MakeStream();
  }
  if (reason.empty()) {
    timespec until;
    pw_thread_loop_get_time(loop_, &until, int64_t{limit_ms} * 1'000'000);
    while (!taken_.load() && !failed_.load()) {
      if (pw_thread_loop_timed_wait_full(loop_, &until) != 0) break;
    }
    if (failed_.load()) {
      reason = reason_;
    } else if (!taken_.load()) {
      reason = "the server did not answer within " + std::to_string(limit_ms) + " ms";
    }
  }
  loop_lock_.Unlock(loop_);
  // The device is given to the feeder once the graph runs the stream in step with its blocks
  // (within the same bound): a run that starts then has its first tone in the next block, with
  // no silence queued before it, and the stages in step with it.
  if (reason.empty()) {
    PollUntil(started_ns + int64_t{limit_ms} * 1'000'000, kPollNs, [this] {
      return steady_.load(std::memory_order_acquire) || failed_.load(std::memory_order_acquire);
    });
  }
  if (reason.empty() && failed_.load(std::memory_order_acquire)) {
    loop_lock_.Lock(loop_);
    reason = reason_;
    loop_lock_.Unlock(loop_);
  }
  return reason;
}

std::optional<DeviceQueue> PipeWireSoundDevice::Query() {
  if (failed_.load(std::memory_order_acquire)) return std::nullopt;
  const int64_t queued = ring_.queued_frames();
  int64_t delay = queued;
  const int64_t heard_ns = next_heard_ns_.load(std::memory_order_acquire);
  if (heard_ns > 0) {
    delay += std::max<int64_t>(heard_ns - SystemMonotonicNowNs(), 0) * rate_hz_ / kNsPerSecond;
  }
  return DeviceQueue{delay, queued, ring_.room_frames()};
}

std::optional<int64_t> PipeWireSoundDevice::Write(std::span<const int16_t> samples) {
  if (failed_.load(std::memory_order_acquire)) return std::nullopt;
  return ring_.Write(samples);
}

bool PipeWireSoundDevice::Drop() {
  ring_.Drop();
  return !failed_.load(std::memory_order_acquire);
}

DeviceFailure PipeWireSoundDevice::Failure() const {
  DeviceFailure failure{SoundRouteKind::kPipeWireStream, DeviceStep::kPlay, socket_path_, "", 0};
  loop_lock_.Lock(loop_);
  failure.reason = reason_;
  loop_lock_.Unlock(loop_);
  return failure;
}

}  // namespace

OpenedStream OpenPipeWireSoundDevice(const DeviceRequest& request, const std::string& socket_path,
                                     int limit_ms) {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
  auto device = std::make_unique<PipeWireSoundDevice>(request, socket_path);
  std::string reason = device->Connect(limit_ms);
  if (!reason.empty()) return OpenedStream{nullptr, std::move(reason)};
  return OpenedStream{std::move(device), ""};
}

}  // namespace pellow
