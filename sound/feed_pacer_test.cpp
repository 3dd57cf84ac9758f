#include "sound/feed_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace pellow {
namespace {

constexpr int64_t kTargetFrames = 1200;  // 25 ms at 48 kHz
constexpr int64_t kLeadFrames = 300;
constexpr int64_t kWakeFrames = 600;
constexpr int64_t kEndFrame = 40000;   // where the timeline's content ends
constexpr int64_t kRunFrames = 48000;  // one second of real time

// A sound device on a virtual clock that counts frames of real time. It reports its delay as
// ALSA devices do and notes, for every frame written, how far from its timeline frame it is heard.
class SimulatedDevice {
 public:
  SimulatedDevice(bool instant, int64_t server_latency_frames)
      : instant_(instant), server_latency_frames_(server_latency_frames) {}

  DeviceQueue Report() const {
    if (instant_) return {0, 0, kBufferFrames};  // takes everything at once, as the null plugin
    const int64_t delay = queued_ + (started_ ? server_latency_frames_ : 0);
    return {delay, queued_, kBufferFrames - queued_};
  }
  void Write(int64_t first_frame, int64_t frames, int64_t now_frame, int64_t settled_from) {
    for (int64_t i = 0; i < frames; ++i) {
      const int64_t heard_at = instant_ ? now_frame : now_frame + Report().delay_frames;
      if (heard_at >= settled_from || first_frame + i >= settled_from) {
        worst_error_ = std::max(worst_error_, std::abs(heard_at - (first_frame + i)));
      }
      first_written_ = std::min(first_written_, first_frame + i);
      last_written_ = std::max(last_written_, first_frame + i);
      if (!instant_) ++queued_;
    }
    started_ = true;
  }
  void Play(int64_t frames) {
    if (instant_ || !started_) return;
    if (queued_ < frames && last_written_ < kEndFrame - 1) ++underruns_;  // not the end
    queued_ = std::max<int64_t>(0, queued_ - frames);
  }

  int64_t worst_error() const { return worst_error_; }
  int64_t first_written() const { return first_written_; }
  int64_t last_written() const { return last_written_; }
  int underruns() const { return underruns_; }

 private:
  static constexpr int64_t kBufferFrames = 4096;
  bool instant_;
  int64_t server_latency_frames_;
  int64_t queued_ = 0;
  bool started_ = false;
  int64_t worst_error_ = 0;
  int64_t first_written_ = INT64_MAX;
  int64_t last_written_ = INT64_MIN;
  int underruns_ = 0;
};

TEST(FeedPacer, WhatIsHeardKeepsPaceWithTheTimeline) {
  const struct {
    const char* name;
    bool instant;
    int64_t server_latency_frames;
    int64_t opened_at_frame;   // when the device is first fed, on the run's clock
    int64_t oversleep_frames;  // one wake this late, half-way through
    int expected_underruns;
  } cases[] = {
      {"a device that plays in real time", false, 0, 0, 0, 0},
      {"a device that takes samples at once", true, 0, 0, 0, 0},
      {"a sound server with 40 ms of latency of its own", false, 1920, 0, 0, 0},
      {"a device opened 100 ms into the run", false, 0, 4800, 0, 0},
      {"a sound thread that wakes 60 ms late", false, 0, 0, 2880, 1},
  };
  for (const auto& c : cases) {
    SimulatedDevice device(c.instant, c.server_latency_frames);
    FeedPacer pacer(kTargetFrames, kLeadFrames, kWakeFrames);
    const int64_t settled_from = c.opened_at_frame + 4800;  // the first 100 ms may be off
    bool overslept = false;
    for (int64_t now = c.opened_at_frame; now < kRunFrames;) {
      while (const int64_t frames = pacer.Plan(now, device.Report(), kEndFrame)) {
        device.Write(pacer.next_frame(), frames, now, settled_from);
        pacer.Advance(frames);
      }
      int64_t wait = std::max<int64_t>(pacer.FramesToWait(now, device.Report()), 48);
      if (c.oversleep_frames > 0 && !overslept && now >= kRunFrames / 2) {
        wait += c.oversleep_frames;
        overslept = true;
      }
      device.Play(wait);
      now += wait;
    }
    // Late at the start, the sound may lag by up to the target; otherwise by the lead at most.
    EXPECT_LE(device.worst_error(), c.opened_at_frame > 0 ? kTargetFrames : kLeadFrames) << c.name;
    EXPECT_GE(device.first_written(), c.opened_at_frame - kTargetFrames) << c.name;
    EXPECT_EQ(device.last_written(), kEndFrame - 1) << c.name;
    EXPECT_EQ(device.underruns(), c.expected_underruns) << c.name;
  }
}

}  // namespace
}  // namespace pellow
