#include "sound/feed_pacer.h"

#include <algorithm>

namespace pellow {
namespace {

// ALSA's null and file plugins take everything at once and never report a queue or a delay; a
// device that plays in real time reports a delay while it holds anything.
bool ReportsNoDelay(const DeviceQueue& queue) {
  return queue.delay_frames == 0 && queue.queued_frames == 0;
}

}  // namespace

int64_t FeedPacer::LeadFrames(const DeviceQueue& queue) {
  if (!ReportsNoDelay(queue)) plays_in_real_time_ = true;
  // A device that plays in real time and is empty for a moment (it started, drained in a burst,
  // ran dry) wants frames at once; only sound a whole queue ahead of what is due (what it played
  // while the run was stopped) waits for real time to catch up.
  return plays_in_real_time_ ? target_frames_ : lead_frames_;
}

int64_t FeedPacer::Plan(int64_t now_frame, const DeviceQueue& queue, int64_t end_frame) {
  // The frame of the timeline that will be sounding when a frame written now is heard.
  const int64_t heard_frame = now_frame + queue.delay_frames;
  if (!synced_) {
    // A new run: its start is kept whole unless the thread came later than the sound may lag,
    // so that a sound thread woken a few milliseconds late does not clip the first tone.
    next_frame_ = std::max(next_frame_, heard_frame - target_frames_);
    synced_ = true;
  }
  int64_t frames =
      std::min({target_frames_ - queue.queued_frames, end_frame - next_frame_, queue.room_frames});
  frames = std::min(frames, heard_frame + LeadFrames(queue) - next_frame_);
  return std::max<int64_t>(frames, 0);
}

int64_t FeedPacer::FramesToWait(int64_t now_frame, const DeviceQueue& queue) const {
  // A device that plays in real time makes room as it goes; for one that takes everything at
  // once, real time has to catch up with what was written.
  const int64_t until_room = queue.queued_frames - (target_frames_ - wake_frames());
  const int64_t until_due =
      plays_in_real_time_ ? 0 : next_frame_ - now_frame - lead_frames_ + wake_frames();
  return std::clamp<int64_t>(std::max(until_room, until_due), 0, wake_frames());
}

}  // namespace pellow
