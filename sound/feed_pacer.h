// How far ahead a sound device is fed, so that what is heard keeps pace with the timeline.
//
// A frame written now is heard after the delay the device reports, so the frame to write now is
// the one the timeline has due at now + delay. The pacer keeps the device's queue at a target
// depth, deep enough to ride out a sound thread that wakes late on a loaded machine. A device
// that never reports a delay takes samples faster than real time (ALSA's null and file plugins
// record or discard them): it is fed at real-time pace, never more than a short lead past what is
// due. One that plays in real time is never held back by that lead, only when what comes next
// lies a whole queue ahead of what is due; and one that has run dry while what comes next lies
// ahead of what is due (it played its queue while the run's clock stood still, stopped by Ctrl-Z)
// is left silent until that is due, and then fed its whole queue at once. A sound thread that
// falls behind (it woke late, the device stalled and then drained in a burst) writes what comes
// next at once, as much as the device takes: it never skips what has not been heard, so the sound
// is late by a stall at most and never jumps. Only a new run whose device was heard late
// (a run that did not wait for it) starts where its timeline is by then. Between two writes the
// feeder sleeps until half the target has drained, so it wakes rarely.
//
// Frames count from the run's tick 0 (see sound/tone_synth.h). Portable; one owner (the sound
// thread).
#pragma once

#include <cstdint>

#include "base/sound_device.h"

namespace pellow {

class FeedPacer {
 public:
  /// Starts over at `first_frame` (a new run, a device emptied by a cut, a run's tick 0 set),
  /// keeping `target_frames` queued from now on and writing at most `lead_frames` past what is
  /// due to a device that reports no delay: the next Plan writes from there, or skips ahead if
  /// that already lies further behind than the target.
  void Resync(int64_t first_frame, int64_t target_frames, int64_t lead_frames) {
    next_frame_ = first_frame;
    target_frames_ = target_frames;
    lead_frames_ = lead_frames;
    synced_ = false;
  }

  /// How many frames to write now, from next_frame(), given the timeline's frame due at this
  /// moment and the device's report; never past `end_frame`, the end of what the timeline holds.
  /// Right after a Resync it may first move next_frame() forward, skipping what has passed.
  int64_t Plan(int64_t now_frame, const DeviceQueue& queue, int64_t end_frame);
  /// Records that `frames` were written from next_frame().
  void Advance(int64_t frames) { next_frame_ += frames; }

  /// The timeline frame that the next write begins with.
  int64_t next_frame() const { return next_frame_; }
  /// Frames of real time to sleep before the next look at the device (0 when it wants frames
  /// now): until half the target has drained, or is due to a device that reports no delay.
  int64_t FramesToWait(int64_t now_frame, const DeviceQueue& queue) const;

 private:
  int64_t wake_frames() const { return target_frames_ / 2 > 0 ? target_frames_ / 2 : 1; }
  /// How far past what is due this device may be written.
  int64_t LeadFrames() const;
  /// How far ahead of what is due (`heard_frame`, see Plan) comes next on a device that has run
  /// dry: it waits that long; 0 for any other.
  int64_t DryAheadFrames(const DeviceQueue& queue, int64_t heard_frame) const;

  int64_t lead_frames_ = 1;
  int64_t target_frames_ = 1;
  int64_t next_frame_ = 0;
  bool synced_ = false;
  bool plays_in_real_time_ = false;  // it has reported a queue or a delay
};

}  // namespace pellow
