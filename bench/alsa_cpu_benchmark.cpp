// What the sound costs through ALSA: plays a whole full alert (30 tones back to back, about 17 s)
// into ALSA's null device, in a child process of its own, and prints the CPU time it took, the
// device's opening included. A benchmark, not a test: it prints figures and judges nothing. Built
// with the tests, as build/testing/alsa_cpu_benchmark.
#include <time.h>

#include <cstdio>

#include "base/tone_timing.h"
#include "sound/tone_player.h"
#include "system/monotonic_clock_posix.h"
#include "system/sound_routes_posix.h"
#include "testing/alsa_test_config.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

// The three tones of a chime, in the divisors of the tone clock.
constexpr uint16_t kChimeDivisors[] = {1193, 1590, 2169};
constexpr uint32_t kTonePeriods = 330;
constexpr int kTones = 30;

double ProcessCpuMs() {
  struct timespec used;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

void SleepUntilNs(int64_t deadline_ns) {
  while (MonotonicNowNs() < deadline_ns) {
    const int64_t left_ns = deadline_ns - MonotonicNowNs();
    const struct timespec pause = {static_cast<time_t>(left_ns / kNsPerSecond),
                                   static_cast<long>(left_ns % kNsPerSecond)};
    nanosleep(&pause, nullptr);
  }
}

int PlayFullAlert() {
  const double before_ms = ProcessCpuMs();
  int64_t origin_ns = 0;
  {
    TonePlayer player(
        [](const DeviceRequest& request) { return OpenSoundRoute(SoundRoute{}, request); },
        MonotonicNowNs);
    origin_ns = player.Start(MonotonicNowNs());
    for (int i = 0; i < kTones; ++i) {
      player.Append({1 + kTonePeriods * i, kTonePeriods, kChimeDivisors[i % 3]});
    }
    SleepUntilNs(TickTimeNs(origin_ns, 1 + kTonePeriods * kTones) + 50'000'000);
    player.Silence(MonotonicNowNs());
  }
  const double cpu_ms = ProcessCpuMs() - before_ms;
  const double sound_s = static_cast<double>(MonotonicNowNs() - origin_ns) / 1e9;
  std::printf("CPU time: %.1f ms for %.1f s of sound, %.2f ms per second\n", cpu_ms, sound_s,
              cpu_ms / sound_s);
  return 0;
}

}  // namespace
}  // namespace pellow

int main() {
  pellow::testing::ScratchFolder scratch;
  const pellow::testing::ChildOutcome outcome =
      pellow::testing::RunWithAlsaDefault(scratch, "{ type null }", pellow::PlayFullAlert, 60'000);
  if (!outcome.error_output.empty()) std::fputs(outcome.error_output.c_str(), stderr);
  return outcome.exited ? outcome.exit_code : 1;
}
