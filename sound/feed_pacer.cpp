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

int64_t FeedPacer::LeadFrames() const {
  // A device that plays in real time and is empty for a moment (it started, drained in a burst,
  // ran dry) wants frames at once; only sound a whole queue ahead of what is due waits for real
  // time to catch up.
  return plays_in_real_time_ ? target_frames_ : lead_frames_;
}

int64_t FeedPacer::DryAheadFrames(const DeviceQueue& queue, int64_t heard_frame) const {
  // A device that plays on while the run's clock stands still (a sound server holds the queue
  // while pellow is stopped by Ctrl-Z) has played what comes next ahead of its time. Once it has
  // run dry it is silent anyway: it stays so until that sound is due. Fed at once, the sound
  // would stay that far ahead of the stages for the rest of the run; fed only as the lead allows,
  // it would get a trickle and run dry again and again. It has run dry when it holds nothing, or
  // when it reports no delay for what it holds: PulseAudio's plugin does so just after pellow is
  // continued, before it learns that its server played the queue meanwhile.
  if (!plays_in_real_time_ || (queue.queued_frames > 0 && queue.delay_frames > 0)) return 0;
  return std::max<int64_t>(next_frame_ - heard_frame, 0);
}

int64_t FeedPacer::Plan(int64_t now_frame, const DeviceQueue& queue, int64_t end_frame) {
  if (!ReportsNoDelay(queue)) plays_in_real_time_ = true;
  // The frame of the timeline that will be sounding when a frame written now is heard.
  const int64_t heard_frame = now_frame + queue.delay_frames;
  if (!synced_) {
    // A new run: its start is kept whole unless the thread came later than the sound may lag,
    // so that a sound thread woken a few milliseconds late does not clip the first tone.
    next_frame_ = std::max(next_frame_, heard_frame - target_frames_);
    synced_ = true;
  }
  if (DryAheadFrames(queue, heard_frame) > 0) return 0;
  int64_t frames =
      std::min({target_frames_ - queue.queued_frames, end_frame - next_frame_, queue.room_frames});
  frames = std::min(frames, heard_frame + LeadFrames() - next_frame_);
  return std::max<int64_t>(frames, 0);
}

int64_t FeedPacer::FramesToWait(int64_t now_frame, const DeviceQueue& queue) const {
  // A device that plays in real time makes room as it goes; for one that takes everything at
  // once, real time has to catch up with what was written; one that ran dry ahead of its time
  // waits for it.
  const int64_t until_room = queue.queued_frames - (target_frames_ - wake_frames());
  const int64_t until_due = plays_in_real_time_
                                ? DryAheadFrames(queue, now_frame + queue.delay_frames)
                                : next_frame_ - now_frame - lead_frames_ + wake_frames();
  return std::clamp<int64_t>(std::max(until_room, until_due), 0, wake_frames());
}

}  // namespace pellow
