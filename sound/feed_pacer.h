// How far ahead a sound device is fed, so that what is heard keeps pace with the timeline.
//
// A frame written now is heard after the delay the device reports, so the frame to write now is
// the one the timeline has due at now + delay. The pacer keeps the device's queue near a target
// depth and never writes more than a short lead past that point: a device that takes samples
// faster than real time (ALSA's null and file plugins report no delay at all) is fed at
// real-time pace and holds at most the lead of what is still to come. When the sound has fallen
// behind the timeline by more than the target (a device that opened late, a thread that
// overslept, a sound server whose own latency exceeds ours) the part that has passed is skipped.
// Between two writes the feeder sleeps for about half the target, so it wakes rarely.
//
// Frames count from the run's tick 0 (see sound/tone_synth.h). Portable; one owner (the sound
// thread).
#pragma once

#include <cstdint>

#include "base/sound_device.h"

namespace pellow {

class FeedPacer {
 public:
  /// Keeps `target_frames` queued (also the most the sound may lag the timeline), writes at most
  /// `lead_frames` past what is due, and looks at the device every `wake_frames` or sooner.
  FeedPacer(int64_t target_frames, int64_t lead_frames, int64_t wake_frames)
      : target_frames_(target_frames), lead_frames_(lead_frames), wake_frames_(wake_frames) {}

  /// Starts over at `first_frame` (a new run, a device emptied by a cut): the next Plan writes
  /// from there, or skips ahead if that already lies further behind than the target.
  void Resync(int64_t first_frame = 0) {
    next_frame_ = first_frame;
    synced_ = false;
  }

  /// How many frames to write now, from next_frame(), given the timeline's frame due at this
  /// moment and the device's report; never past `end_frame`, the end of what the timeline holds.
  /// May first move next_frame() forward, skipping what has passed.
  int64_t Plan(int64_t now_frame, const DeviceQueue& queue, int64_t end_frame);
  /// Records that `frames` were written from next_frame().
  void Advance(int64_t frames) { next_frame_ += frames; }

  /// The timeline frame that the next write begins with.
  int64_t next_frame() const { return next_frame_; }
  /// Frames of real time to sleep before the next look at the device: until `wake_frames` are
  /// due to be written (0 when they are due now).
  int64_t FramesToWait(int64_t now_frame, const DeviceQueue& queue) const;

 private:
  int64_t target_frames_;
  int64_t lead_frames_;
  int64_t wake_frames_;
  int64_t next_frame_ = 0;
  bool synced_ = false;
};

}  // namespace pellow
