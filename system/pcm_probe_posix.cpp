#include "system/pcm_probe_posix.h"

#include <alsa/asoundlib.h>
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "sound/tone_feeder.h"
#include "system/alsa_messages_posix.h"
#include "system/signals_posix.h"

namespace pellow {
namespace {

using Clock = std::chrono::steady_clock;

// How often the probe looks at the device.
constexpr std::chrono::milliseconds kLookEvery{5};
// The silence first written: what a working device takes some of at once.
constexpr int kFirstSilenceMs = 100;

// Room beyond `left_after_write` is silence taken (some plugins take it at once); running dry
// (EPIPE) after taking it all is taking sound too. Until `deadline`; an error ends it.
int AwaitTaken(snd_pcm_t* pcm, snd_pcm_sframes_t left_after_write, Clock::time_point deadline,
               bool& took_sound) {
  while (Clock::now() < deadline) {
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail == -EPIPE || avail > left_after_write) {
      took_sound = true;
      return 0;
    }
    if (avail < 0) return static_cast<int>(avail);
    std::this_thread::sleep_for(kLookEvery);
  }
  return 0;
}

// Keeps the device's buffer full of silence for `measure_ms`, then reads its delay.
std::optional<int> MeasureDelay(snd_pcm_t* pcm, int measure_ms, int& error) {
  const std::vector<int16_t> silence(ToneFeeder::kRateHz / 100, 0);  // 10 ms
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(measure_ms);
  while (error >= 0 && Clock::now() < until) {
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0) {
      error = snd_pcm_recover(pcm, static_cast<int>(room), 1);
      continue;
    }
    const auto frames = std::min<snd_pcm_uframes_t>(room, silence.size());
    if (frames > 0) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm, silence.data(), frames);
      if (written < 0 && written != -EAGAIN)
        error = snd_pcm_recover(pcm, static_cast<int>(written), 1);
    }
    std::this_thread::sleep_for(kLookEvery);
  }
  snd_pcm_sframes_t delay = 0;
  if (error < 0 || snd_pcm_delay(pcm, &delay) < 0 || delay < 0) return std::nullopt;
  return static_cast<int>(delay * 1000 / ToneFeeder::kRateHz);
}

// The probe itself, on its own thread.
PcmProbe OpenFeedAndMeasure(const PcmProbeRequest& request) {
  PcmProbe found;
  found.finished = true;
  // The device's time to take silence runs from the start: an open that takes long uses it up.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.take_wait_ms);
  ClearAlsaMessage();
  snd_pcm_t* pcm = nullptr;
  found.error = request.open(&pcm, SND_PCM_NONBLOCK);
  found.message = LastAlsaMessage();
  if (found.error < 0) return found;
  snd_pcm_info_t* info = nullptr;
  snd_pcm_info_alloca(&info);
  if (snd_pcm_info(pcm, info) >= 0) found.card = snd_pcm_info_get_card(info);
  const std::vector<int16_t> silence(ToneFeeder::kRateHz * kFirstSilenceMs / 1000, 0);
  int error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                 ToneFeeder::kRateHz, 1, static_cast<unsigned>(request.latency_us));
  snd_pcm_sframes_t written =
      error < 0 ? error : snd_pcm_writei(pcm, silence.data(), silence.size());
  snd_pcm_uframes_t buffer_frames = 0;
  snd_pcm_uframes_t period_frames = 0;
  if (written >= 0 && snd_pcm_get_params(pcm, &buffer_frames, &period_frames) < 0) written = -EIO;
  error = written < 0 ? static_cast<int>(written) : 0;
  if (error >= 0) {
    snd_pcm_start(pcm);  // a short write may stay below the start threshold
    error = AwaitTaken(pcm, static_cast<snd_pcm_sframes_t>(buffer_frames) - written, deadline,
                       found.took_sound);
  }
  if (error >= 0 && found.took_sound && request.measure_ms > 0) {
    found.delay_ms = MeasureDelay(pcm, request.measure_ms, error);
  }
  found.error = error;
  snd_pcm_drop(pcm);
  snd_pcm_close(pcm);
  return found;
}

}  // namespace

PcmProbe ProbePcm(const PcmProbeRequest& request) {
  KeepAlsaMessagesOffTheScreen();
  // Shared by the thread and this wait: the thread may outlive it, and the last of the two frees
  // the promise.
  auto outcome = std::make_shared<std::promise<PcmProbe>>();
  std::future<PcmProbe> result = outcome->get_future();
  {
    const SignalsBlocked blocked;
    std::thread([outcome, request] { outcome->set_value(OpenFeedAndMeasure(request)); }).detach();
  }
  if (result.wait_for(std::chrono::milliseconds(request.bound_ms)) != std::future_status::ready) {
    return PcmProbe{};
  }
  return result.get();
}

}  // namespace pellow
