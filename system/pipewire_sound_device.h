// The sound device as PipeWire's own client stream: a playback stream of 16-bit mono at the rate
// asked, its graph's block the block asked (node.latency), connected to the server at a given
// socket. The feeder writes into a ring of frames that the stream's real-time thread drains into
// each block the graph asks for (silence where the ring has run dry), so a block costs one wake
// of that thread and nothing more; the delay reported is what the ring holds plus the stream's
// own, from the time of the graph's last cycle.
//
// Threads: the device has one owner, the sound thread, as base/sound_device.h says. Behind it, the
// stream's events run on a loop thread of its own (under the loop's lock) and its blocks are filled
// on the server's real-time thread, which only drains the ring: it never waits, locks or
// allocates. FrameRing is what the two share.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/sound_device.h"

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

/// What opening the stream showed: the device, or why there is none (the server's or the
/// library's text).
struct OpenedStream {
  std::unique_ptr<SoundDevice> device;
  std::string reason;
};

/// Connects to the PipeWire server at `socket_path` and makes the playback stream `request` asks
/// for; waits for the server to take the stream at most `limit_ms`.
OpenedStream OpenPipeWireSoundDevice(const DeviceRequest& request, const std::string& socket_path,
                                     int limit_ms);

}  // namespace pellow
