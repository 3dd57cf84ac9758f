/*
 * Passes samples through a circular buffer using running totals that never wrap; only the index
 * into the buffer does. The writer stores the written and dropped totals, the reader stores the
 * read total, and each side loads the other's to learn which frames it may touch.
 */
#include "sound/frame_ring.h"

#include <algorithm>
#include <utility>

namespace pellow {

namespace {

// The `count` frames of `ring` from frame `first` on, as at most two pieces: it wraps at its end.
std::pair<std::span<int16_t>, std::span<int16_t>> Pieces(std::vector<int16_t>& ring, int64_t first,
                                                         int64_t count) {
  const auto size = static_cast<int64_t>(ring.size());
  const int64_t at = first % size;
  // With size 8, first 5 and count 7, this gives 3 frames from index 5, then 4 from index 0.
  const int64_t before_end = std::min(count, size - at);
  return {std::span(ring).subspan(static_cast<size_t>(at), static_cast<size_t>(before_end)),
          std::span(ring).first(static_cast<size_t>(count - before_end))};
}

}  // namespace

int64_t FrameRing::Write(std::span<const int16_t> samples) {
  const int64_t written = written_.load(std::memory_order_relaxed);
  // Acquire pairs with Drain's release: the reader has finished copying those frames out before
  // they are overwritten.
  const int64_t read = read_.load(std::memory_order_acquire);
  const int64_t taken =
      std::min<int64_t>(capacity_frames() - (written - read), static_cast<int64_t>(samples.size()));
  const auto [head, tail] = Pieces(frames_, written, taken);
  std::copy_n(samples.begin(), head.size(), head.begin());
  std::copy_n(samples.begin() + static_cast<ptrdiff_t>(head.size()), tail.size(), tail.begin());
  // Stored after the copies, so a reader that sees the new total also sees the samples.
  written_.store(written + taken, std::memory_order_release);
  return taken;
}

int64_t FrameRing::queued_frames() const {
  const int64_t written = written_.load(std::memory_order_relaxed);
  const int64_t from =
      std::max(read_.load(std::memory_order_acquire), dropped_to_.load(std::memory_order_relaxed));
  return std::max<int64_t>(written - from, 0);
}

int64_t FrameRing::room_frames() const {
  return capacity_frames() -
         (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

void FrameRing::Drop() {
  dropped_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

int64_t FrameRing::Drain(std::span<int16_t> out) {
  const int64_t read =
      std::max(read_.load(std::memory_order_relaxed), dropped_to_.load(std::memory_order_acquire));
  // Loaded after dropped_to_, so it is at least that drop's total; the other order could make
  // `moved` negative.
  const int64_t written = written_.load(std::memory_order_acquire);
  const int64_t moved = std::min<int64_t>(written - read, static_cast<int64_t>(out.size()));
  const auto [head, tail] = Pieces(frames_, read, moved);
  std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), out.begin()));
  // Even when nothing moved, this frees the room of dropped frames.
  read_.store(read + moved, std::memory_order_release);
  return moved;
}

}  // namespace pellow
