#include "sound/tone_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/tone_timing.h"
#include "testing/simulated_sound_device.h"

namespace pellow {
namespace {

constexpr int32_t kRateHz = ToneFeeder::kRateHz;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kTonePeriods = 330;
constexpr uint16_t kChimeDivisors[] = {1193, 1590, 2169};
using testing::DeviceScript;
using testing::FrameAtNs;
using testing::HeardJudgement;
using testing::SimulatedDevice;

// One alert of `tone_count` chime tones fed as the tone player's thread feeds it, on a virtual
// clock: the run's start, its tones appended as the tone service's waiting rule lets them in
// (two ahead at first, then each a period before the one ahead of it begins), the end learnt a
// tone ahead and the cut a millisecond after the last stage. `oversleep_at_ms`: the sound thread
// wakes `oversleep_ms` late once, after that time. `stop_at_ms`: the process is stopped for
// `stop_ms` once, after that time, as Ctrl-Z and fg stop it: the run's clock stands still
// meanwhile, and the device plays on in real time.
struct AlertOnDevice {
  int64_t now_ns = 0;     // the run's clock
  int64_t device_ns = 0;  // real time, the device's: the run's clock and the time stopped
  SimulatedDevice* device = nullptr;
  int64_t origin_ns = -1;
  int64_t end_tick = 0;

  void Play(const DeviceScript& script, int tone_count, int64_t oversleep_at_ms = -1,
            int64_t oversleep_ms = 0, int64_t stop_at_ms = -1, int64_t stop_ms = 0) {
    auto owned = std::make_unique<SimulatedDevice>(script, [this] { return device_ns; });
    device = owned.get();
    owned->finished_at_out = &finished_at_frame;
    ToneFeeder feeder(OpenedDevice{std::move(owned), std::nullopt, script.network_lag_frames > 0},
                      [this] { return now_ns; });
    auto start_tick = [](int tone) { return 1 + tone * kTonePeriods; };
    // The last request is let go a period before the tone ahead of it begins; the end follows
    // a blip later, the cut a millisecond after that request.
    end_tick = start_tick(tone_count - 2) + 2;
    FeedRequests start;
    start.start = true;
    start.run = 1;
    feeder.Take(start);
    int appended = 0;
    bool ended = false;
    bool overslept = false;
    bool cut = false;
    int64_t started_ns = 0;
    while (true) {
      ++wakes;
      if (feeder.waiting_run() != 0 && feeder.heard_origin_ns()) {
        origin_ns = *feeder.heard_origin_ns();
        feeder.SetOrigin(origin_ns);
        // The notifier appends the first tones once its Start has returned: the sound thread
        // may look at the device before they come.
        started_ns = now_ns + 1000;
      }
      // What the notifier's thread has asked for by now.
      FeedRequests due;
      int64_t next_request_ns = INT64_MAX;
      if (origin_ns >= 0) {
        while (appended < tone_count) {
          const int64_t at_ns =
              appended < 2 ? started_ns : TickTimeNs(origin_ns, start_tick(appended - 1) - 1);
          if (at_ns > now_ns) {
            next_request_ns = at_ns;
            break;
          }
          due.tones.push_back({start_tick(appended), kTonePeriods, kChimeDivisors[appended % 3]});
          ++appended;
          if (appended == tone_count - 1 && !ended) {
            due.end_tick = end_tick;
            ended = true;
          }
        }
        // The cut comes at the end, as the tone service puts it once the request is let go.
        const int64_t cut_ns = TickTimeNs(origin_ns, start_tick(tone_count - 2) - 1) + kMs;
        if (appended == tone_count && !cut) {
          if (now_ns >= cut_ns) {
            due.cut = true;
            due.cut_ns = std::max(now_ns, TickTimeNs(origin_ns, end_tick));
            // A device that confirms its end is given the player's quit with the cut, as the
            // run's orderly end gives it.
            due.quit = script.finish_hears_end;
            cut = true;
          } else {
            next_request_ns = cut_ns;
          }
        }
      }
      feeder.Take(due);
      const std::optional<int64_t> sleep_ns = feeder.Feed();
      int64_t wake_ns = std::min(next_request_ns, sleep_ns ? now_ns + *sleep_ns : INT64_MAX);
      if (oversleep_at_ms >= 0 && !overslept && now_ns >= oversleep_at_ms * kMs) {
        wake_ns += oversleep_ms * kMs;
        overslept = true;
      }
      if (wake_ns == INT64_MAX) break;  // the cut is made
      if (stop_at_ms >= 0 && stopped_ms == 0 && wake_ns >= stop_at_ms * kMs) stopped_ms = stop_ms;
      now_ns = std::max(now_ns, wake_ns);
      device_ns = now_ns + stopped_ms * kMs;
    }
    device_ns += 500 * kMs;  // what the device still holds is heard
    end_frame = FrameOfTick(end_tick, kRateHz);
    failure = feeder.TakeFailure();
    if (failure) return;  // the feeder has closed the device that failed
    heard = device->heard();
    heard_from_frame = device->heard_from_frame();
    most_ahead_frames = device->most_ahead_frames();
    device = nullptr;  // the feeder closes it
  }

  std::vector<int32_t> heard;
  int64_t finished_at_frame = -1;  // when the feeder asked the device to play out its end
  int64_t end_frame = 0;           // the timeline's end, on the run's frames
  std::optional<SoundFailure> failure;
  int64_t stopped_ms = 0;
  int64_t heard_from_frame = 0;
  int64_t most_ahead_frames = 0;
  int wakes = 0;  // of the sound thread
};

// The timeline's sound from the first tone's first frame up to the end: what must be heard.
std::vector<int32_t> Expected(int tone_count, int64_t end_tick) {
  ToneSynth synth(kRateHz);
  for (int i = 0; i < tone_count; ++i) {
    synth.Add({1 + i * kTonePeriods, kTonePeriods, kChimeDivisors[i % 3]});
  }
  synth.EndAt(FrameOfTick(end_tick, kRateHz));
  const int64_t first = FrameOfTick(1, kRateHz);
  std::vector<int16_t> samples(static_cast<size_t>(synth.end_frame() - first));
  synth.Render(first, samples);
  return std::vector<int32_t>(samples.begin(), samples.end());
}

// How the feeder meets a device and a sound thread, and what must still be heard.
struct FeedCase {
  const char* name;
  DeviceScript script = {};
  int64_t oversleep_at_ms = -1;  // the sound thread wakes oversleep_ms late once, after this
  int64_t oversleep_ms = 0;
  int64_t stop_at_ms = -1;  // the process is stopped for stop_ms once, after this
  int64_t stop_ms = 0;
  int gaps = 0;                  // silences the device itself makes, each counted once
  int64_t off_step_frames = 48;  // how far the first tone may be heard from its time
  int64_t first_tone_ms = 90;    // how soon after the start, besides the device's own delay
  bool ends_in_step = true;      // the last tone too is heard when the timeline has it
};

TEST(ToneFeeder, EveryToneIsHeardWholeInOrderAndTheAlertEndsWithItsBlip) {
  const FeedCase cases[] = {
      {.name = "a device that plays in real time"},
      {.name = "a device that reports no delay", .script = {.reports_no_delay = true}},
      {.name = "a sound server with 40 ms of latency of its own",
       .script = {.latency_frames = 1920}},
      {.name = "a device that starts slowly", .script = {.slow_start_frames = 7200}},
      {.name = "a device that reports its delay in blocks",
       .script = {.delay_in_blocks = true},
       .off_step_frames = 1024},
      {.name = "a sound thread that wakes 60 ms late", .oversleep_at_ms = 2000, .oversleep_ms = 60},
      // The stages and the cut come early by the shortfall; the end is heard all the same.
      {.name = "a device that reports its delay 64 ms short",
       .script = {.delay_short_frames = 3 * 1024},
       .off_step_frames = 3 * 1024 + 48},
      // The queue runs dry: one silence, and then the sound goes on where it stopped.
      {.name = "a sound thread that wakes 300 ms late",
       .oversleep_at_ms = 2000,
       .oversleep_ms = 300,
       .gaps = 1,
       .ends_in_step = false},
      // The device's own silence, and no second one after its burst.
      {.name = "a device that stalls and then drains in a burst",
       .script = {.stall_at_ms = 2500, .stall_ms = 200},
       .gaps = 1,
       .ends_in_step = false},
      // It plays its queue and runs dry: one silence, until what comes next is due.
      {.name = "a sound server that plays on while the run is stopped for 1.5 s",
       .script = {.latency_frames = 1920},
       .stop_at_ms = 2300,
       .stop_ms = 1500,
       .gaps = 1,
       .off_step_frames = 1024},
      // The deeper queue keeps the server fed; the first tone comes after a longer silence.
      {.name = "a sound server across a network, 50 ms each way",
       .script = {.network_lag_frames = 2400},
       .first_tone_ms = 400},
      {.name = "a sound server across a network whose sound thread wakes 85 ms late",
       .script = {.network_lag_frames = 2400},
       .oversleep_at_ms = 2000,
       .oversleep_ms = 85,
       .first_tone_ms = 400},
  };
  constexpr int kTones = 9;
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    AlertOnDevice alert;
    alert.Play(c.script, kTones, c.oversleep_at_ms, c.oversleep_ms, c.stop_at_ms, c.stop_ms);
    const HeardJudgement heard = testing::JudgeHeard(alert.heard, Expected(kTones, alert.end_tick));
    ASSERT_LT(heard.first, alert.heard.size()) << "nothing heard";
    // What sounds, with the device's own silences taken out, is the timeline: no frame skipped,
    // none repeated, the first tone whole and the last one ending as its blip.
    EXPECT_EQ(heard.sounded_frames, heard.expected_frames);
    EXPECT_TRUE(heard.whole) << "a jump or a cut inside the sound, from frame "
                             << heard.same_frames;
    // Silences after the last sound do not count: the device has run out by then.
    EXPECT_EQ(heard.gaps, c.gaps);
    // The thread sleeps until half its queue has drained, or polls briefly while a run waits to
    // be heard: a few hundred wakes for these 5 s, where polling every millisecond makes 5000.
    EXPECT_LT(alert.wakes, 1000);
    if (!c.script.reports_no_delay) {
      // In step: the first sounding frame is heard when the timeline has it.
      const int64_t heard_at = alert.heard_from_frame + static_cast<int64_t>(heard.first);
      const int64_t due_at = FrameAtNs(alert.origin_ns) + FrameOfTick(1, kRateHz) +
                             static_cast<int64_t>(heard.leading);
      EXPECT_NEAR(heard_at, due_at, c.off_step_frames);
      // And the last one, later by the time the run was stopped.
      if (c.ends_in_step) {
        EXPECT_NEAR(
            alert.heard_from_frame + static_cast<int64_t>(heard.last),
            due_at + static_cast<int64_t>(heard.expected_frames) + FrameAtNs(c.stop_ms * kMs),
            c.off_step_frames);
      }
      // The first tone soon after the start: the start-up queue and the device's own start.
      const int64_t own_delay_frames = c.script.slow_start_frames + c.script.latency_frames;
      EXPECT_LT(alert.origin_ns, c.first_tone_ms * kMs + own_delay_frames * kNsPerSecond / kRateHz);
    } else {
      EXPECT_LE(alert.most_ahead_frames, 2 * SimulatedDevice::kBlockFrames);
    }
  }
}

// The orderly end of a device that plays its end to the last frame (a sound server's drain) asks
// for it once the end is written, not after the delay the device reports; one that cannot
// confirm it (a server that stopped answering at the end) is the run's one failure.
TEST(ToneFeeder, AnOrderlyEndLeavesTheEndToADeviceThatConfirmsItAndReportsOneThatCannot) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "not confirmed");
    AlertOnDevice alert;
    alert.Play({.latency_frames = 1920, .finish_hears_end = true, .end_confirmed = confirmed}, 5);
    ASSERT_GE(alert.finished_at_frame, 0) << "the device was never asked to play its end";
    // Asked before the end is heard: the end lies a block and the latency behind what is due.
    EXPECT_LT(alert.finished_at_frame,
              FrameAtNs(alert.origin_ns) + alert.end_frame + SimulatedDevice::kBlockFrames);
    EXPECT_EQ(alert.failure.has_value(), !confirmed);
  }
}

}  // namespace
}  // namespace pellow
