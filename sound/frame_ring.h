// Frames handed from the sound thread to a device's real-time thread without a lock: a device
// whose blocks are filled on a thread of its own (a sound server's stream) keeps what the feeder
// writes here, and that thread drains it. Portable; tested under ThreadSanitizer.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace pellow {

/// Frames handed from one writer thread to one reader thread, without a lock: neither side ever
/// waits or allocates. Frames count from the ring's creation; a drop is the writer's, carried out
/// by the reader at its next drain, so the two never touch the same frame at once.
class FrameRing {
 public:
  explicit FrameRing(int64_t capacity_frames)
      : frames_(static_cast<size_t>(capacity_frames > 0 ? capacity_frames : 1)) {}

  int64_t capacity_frames() const { return static_cast<int64_t>(frames_.size()); }
  /// Writer: copies what fits of `samples`; how many frames it took.
  int64_t Write(std::span<const int16_t> samples);
  /// Writer: the frames written and neither drained nor dropped.
  int64_t queued_frames() const;
  /// Writer: how many frames a Write takes now (a drop frees its room once the reader has seen it).
  int64_t room_frames() const;
  /// Writer: discards everything written so far.
  void Drop();
  /// Reader: moves up to `out.size()` frames into `out`, skipping what was dropped; how many.
  int64_t Drain(std::span<int16_t> out);

 private:
  std::vector<int16_t> frames_;
  std::atomic<int64_t> written_{0};     // frames ever written: the writer's
  std::atomic<int64_t> read_{0};        // frames ever drained or skipped: the reader's
  std::atomic<int64_t> dropped_to_{0};  // every frame before this one is dropped: the writer's
};

}  // namespace pellow
