#include "sound/feed_pacer.h"

#include <algorithm>

namespace pellow {

int64_t FeedPacer::Plan(int64_t now_frame, const DeviceQueue& queue, int64_t end_frame) {
  // The frame of the timeline that will be sounding when a frame written now is heard.
  const int64_t heard_frame = now_frame + queue.delay_frames;
  if (!synced_) {
    // A new run: its start is kept whole unless the thread came later than the sound may lag,
    // so that a sound thread woken a few milliseconds late does not clip the first tone.
    next_frame_ = std::max(next_frame_, heard_frame - target_frames_);
    synced_ = true;
  } else if (next_frame_ < heard_frame - target_frames_) {
    next_frame_ = heard_frame;
  }
  const int64_t frames =
      std::min({target_frames_ - queue.queued_frames, heard_frame + lead_frames_ - next_frame_,
                end_frame - next_frame_, queue.room_frames});
  return std::max<int64_t>(frames, 0);
}

int64_t FeedPacer::FramesToWait(int64_t now_frame, const DeviceQueue& queue) const {
  // A device that plays in real time makes room as it goes; for one that takes everything at
  // once, real time has to catch up with what was written.
  const int64_t until_room = queue.queued_frames - (target_frames_ - wake_frames_);
  const int64_t until_due =
      next_frame_ - (now_frame + queue.delay_frames) - lead_frames_ + wake_frames_;
  return std::clamp<int64_t>(std::max(until_room, until_due), 0, wake_frames_);
}

}  // namespace pellow
