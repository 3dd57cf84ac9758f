/*
 * Checks TonePlayer under several ALSA configurations, each test running its player through
 * RunWithAlsaDefault with a default PCM made for the case. The callback reports back through its
 * exit code and, where it measures something, a facts file that the test reads afterwards. One
 * test compares captured samples with a ToneSynth rendering of the same tones; the other two time
 * calls on devices that cannot open or do not answer. The origin that Start returns ties clock
 * times to frames.
 */
#include "system/alsa_sound_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/tone_timing.h"
#include "sound/tone_player.h"
#include "sound/tone_synth.h"
#include "system/monotonic_clock_posix.h"
#include "system/sound_routes_posix.h"
#include "testing/alsa_test_config.h"

namespace pellow {
namespace {

using testing::ChildOutcome;
using testing::ScratchFolder;

constexpr int32_t kRateHz = 48000;  // the capture's rate
constexpr int64_t kMs = 1'000'000;

int64_t NowNs() {
  return MonotonicNowNs();
}

OpenedDevice OpenAlsaDefault(const DeviceRequest& request) {
  return OpenSoundRoute(SoundRoute{}, request);
}

void SleepUntilNs(int64_t deadline_ns) {
  const struct timespec deadline = {static_cast<time_t>(deadline_ns / kNsPerSecond),
                                    static_cast<long>(deadline_ns % kNsPerSecond)};
  // A signal can end the sleep early with a nonzero result. The deadline is absolute, so sleeping
  // again does not lengthen the wait, and a deadline already past returns at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
}

std::vector<int16_t> ReadSamples(const std::string& path) {
  const std::string bytes = testing::ReadWholeFile(path);
  // Two bytes make a sample and an odd last byte is dropped: 5 bytes give 2 samples, and 4 bytes
  // are copied.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);  // little-endian, as this host
  return samples;
}

// The index of the first sample from `from` on that is not silence.
size_t FirstSound(const std::vector<int16_t>& samples, size_t from) {
  // A start past the end is clamped to it; the result is samples.size() when only silence is left.
  return std::find_if(samples.begin() + std::min(from, samples.size()), samples.end(),
                      [](int16_t sample) { return sample != 0; }) -
         samples.begin();
}

// The number of samples of `captured` from `offset` on that differ from `expected`, and the first.
std::string Differences(const std::vector<int16_t>& captured, size_t offset,
                        const std::vector<int16_t>& expected) {
  // Checked first so that the loop stays inside the capture. With 100 samples captured, offset 90
  // and 20 expected, 10 frames are missing.
  if (offset + expected.size() > captured.size()) {
    return "the capture ends " + std::to_string(offset + expected.size() - captured.size()) +
           " frames early";
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (captured[offset + i] != expected[i] && count++ == 0) first = i;
  }
  return count == 0
             ? ""
             : std::to_string(count) + " frames differ, the first at " + std::to_string(first);
}

// Each tone starts where the one before it ends, as 1 + 100 = 101, so the last ends at tick 301,
// which the capture test waits for.
const ScheduledTone kShortChime[] = {{1, 100, 1193}, {101, 100, 1590}, {201, 100, 2169}};
const ScheduledTone kChime[] = {{1, 330, 1193}, {331, 330, 1590}, {661, 330, 2169}};

// The sound of `tones` from the first tone's start on, `frames` long.
std::vector<int16_t> Expected(std::span<const ScheduledTone> tones, int64_t frames) {
  ToneSynth synth(kRateHz);
  for (const ScheduledTone& tone : tones) synth.Add(tone);
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  // Rendering begins at the first tone's frame, so for both chimes index 0 is the start of tick 1,
  // not of tick 0.
  synth.Render(FrameOfTick(tones[0].start_tick, kRateHz), samples);
  return samples;
}

TEST(AlsaSoundDevice, PlaysTheTimelineAndStopsAtOnceWhenSilenced) {
  ScratchFolder scratch;
  const std::string capture = scratch.Path("capture.raw");
  const std::string facts = scratch.Path("facts.txt");
  const ChildOutcome outcome =
      testing::RunWithAlsaDefault(scratch, testing::CapturingPcm(capture), [&] {
        TonePlayer player(OpenAlsaDefault, MonotonicNowNs);
        SleepUntilNs(NowNs() + 300 * kMs);  // the device opens in the background meanwhile
        // A run that ends on its own: three short tones.
        const int64_t first_origin_ns = player.Start(NowNs());
        for (const ScheduledTone& tone : kShortChime) player.Append(tone);
        // Tick 301 is the end of the last short tone; the extra 150 ms lets the run play out
        // before the next Start.
        SleepUntilNs(TickTimeNs(first_origin_ns, 301) + 150 * kMs);
        // A run cut in its second tone.
        const int64_t origin_ns = player.Start(NowNs());
        for (const ScheduledTone& tone : kChime) player.Append(tone);
        SleepUntilNs(origin_ns + 700 * kMs);
        const int64_t silence_ns = NowNs();
        player.Silence(silence_ns);
        SleepUntilNs(silence_ns + 100 * kMs);
        std::ofstream(facts) << FrameAtTime(origin_ns, silence_ns, kRateHz);
        return 0;
      });
  ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.error_output;
  EXPECT_EQ(outcome.error_output, "");

  const std::vector<int16_t> captured = ReadSamples(capture);
  const int64_t short_run_frames = FrameOfTick(301, kRateHz) - FrameOfTick(1, kRateHz);
  const std::vector<int16_t> short_run = Expected(kShortChime, short_run_frames);
  // A tone's first samples may themselves be zero, so the first nonzero sample of the capture is
  // matched with that of the rendering. If they are at 14402 and 2, the run begins at 14400.
  const size_t short_run_at = FirstSound(captured, 0) - FirstSound(short_run, 0);
  EXPECT_EQ(Differences(captured, short_run_at, short_run), "")
      << "the run that ends on its own: its tones in order, their lengths, no gap";

  // The search starts after the short run, so its sound is not found again. The 100-frame
  // rendering serves only to find how many zero samples open the chime.
  const size_t cut_run_at =
      FirstSound(captured, short_run_at + short_run.size()) - FirstSound(Expected(kChime, 100), 0);
  ASSERT_LT(cut_run_at, captured.size());
  const int64_t cut_run_frames = static_cast<int64_t>(captured.size() - cut_run_at);
  EXPECT_EQ(Differences(captured, cut_run_at, Expected(kChime, cut_run_frames)), "")
      << "the run that is cut";
  int64_t silence_frame = 0;
  std::ifstream(facts) >> silence_frame;
  // Both positions are counted from the run's tick 0, hence the frames before tick 1 are added. An
  // excess of 480 frames is 480 * 1000 / 48000 = 10 ms; a negative result means the capture ended
  // before the cut.
  const double blip_ms =
      (FrameOfTick(1, kRateHz) + cut_run_frames - silence_frame) * 1000.0 / kRateHz;
  std::printf("sound captured past the Silence: %.1f ms\n", blip_ms);
  EXPECT_LT(blip_ms, 25.0);
  EXPECT_GT(blip_ms, -25.0);
}

// Construction, Start, each Append, Silence and destruction are timed one by one, and only the
// longest counts. Exit code 3 means that some call took 200 ms or more, while a crash shows as a
// child that did not exit.
TEST(AlsaSoundDevice, WithoutAWorkingDeviceIsSilentAndNeverHoldsTheCallerBack) {
  ScratchFolder scratch;
  const std::string unwritable = scratch.Path("no-such-folder/capture.raw");
  const std::string defaults[] = {
      "{ type hw card 99 }",
      "{ type plug slave.pcm \"no_such_pcm\" }",
      "{ type file slave.pcm { type null } file \"" + unwritable + "\" format raw }",
  };
  for (const std::string& default_pcm : defaults) {
    const ChildOutcome outcome = testing::RunWithAlsaDefault(scratch, default_pcm, [] {
      int64_t longest_call_ns = 0;
      auto timed = [&](auto call) {
        const int64_t before_ns = NowNs();
        call();
        longest_call_ns = std::max(longest_call_ns, NowNs() - before_ns);
      };
      {
        // Held by pointer so that construction and destruction can be timed like the other calls.
        std::unique_ptr<TonePlayer> player;
        timed([&] { player = std::make_unique<TonePlayer>(OpenAlsaDefault, MonotonicNowNs); });
        const int64_t origin_ns = NowNs();
        timed([&] { player->Start(origin_ns); });
        for (const ScheduledTone& tone : kShortChime) timed([&] { player->Append(tone); });
        SleepUntilNs(origin_ns + 100 * kMs);
        timed([&] { player->Silence(NowNs()); });
        timed([&] { player.reset(); });
      }
      return longest_call_ns < 200 * kMs ? 0 : 3;
    });
    EXPECT_TRUE(outcome.exited) << default_pcm;
    EXPECT_EQ(outcome.exit_code, 0) << "a call waited for the device: " << default_pcm;
    EXPECT_EQ(outcome.error_output, "") << default_pcm;
  }
}

TEST(AlsaSoundDevice, AStartWaitsForADeviceThatDoesNotAnswerOnlySoLong) {
  // The file plugin opens its FIFO when the device opens, and with no reader that open waits:
  // a device that never gets going.
  ScratchFolder scratch;
  const std::string fifo = scratch.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string facts = scratch.Path("facts.txt");
  const ChildOutcome outcome = testing::RunWithAlsaDefault(
      scratch, "{ type file slave.pcm { type null } file \"" + fifo + "\" format raw }", [&] {
        TonePlayer player(OpenAlsaDefault, MonotonicNowNs);
        const int64_t start_ns = NowNs();
        const int64_t origin_ns = player.Start(start_ns);
        const int64_t returned_ns = NowNs();
        // Whole milliseconds, rounded down: with a limit of 1000 ms, say, a wait of 1000.9 ms is
        // written as 1000 and still meets it.
        std::ofstream(facts) << (returned_ns - start_ns) / kMs << ' '
                             << (origin_ns - start_ns) / kMs;
        for (const ScheduledTone& tone : kShortChime) player.Append(tone);
        // Let the device open at last, so that the player can close it.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        player.Silence(NowNs());
        // The result is false if the player has not closed within 5 seconds, which becomes exit
        // code 3. The reader stays open until then, because writing to a FIFO that has no reader
        // raises SIGPIPE.
        const bool closed = player.Shutdown(std::chrono::milliseconds(5000));
        close(reader);
        return closed ? 0 : 3;
      });
  ASSERT_TRUE(outcome.exited) << outcome.error_output;
  EXPECT_EQ(outcome.exit_code, 0) << "the player did not close";
  int64_t waited_ms = -1;
  int64_t origin_after_ms = -1;
  std::ifstream(facts) >> waited_ms >> origin_after_ms;
  const int64_t limit_ms = TonePlayer::kReadyLimit.count();
  EXPECT_GE(waited_ms, limit_ms);
  EXPECT_LT(waited_ms, limit_ms + 1000) << "the wait is bounded";
  // The run goes on from where the wait ended.
  EXPECT_GE(origin_after_ms, limit_ms);
  // The origin must be taken after the wait gave up and before Start returned, so it lies between
  // the limit and the measured return.
  EXPECT_LE(origin_after_ms, waited_ms);
}

}  // namespace
}  // namespace pellow
