#include "system/alsa_pcm_output.h"

#include <alsa/asoundlib.h>
#include <errno.h>

#include <algorithm>
#include <mutex>

namespace pellow {
namespace {

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports its failures on standard error, which is the screen the notifier draws on. A
// failing sound device is only silence here, so its messages go nowhere.
void SilenceAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaMessage); });
}

bool SetStartAndSilence(snd_pcm_t* pcm, snd_pcm_uframes_t start_frames) {
  snd_pcm_sw_params_t* params = nullptr;
  snd_pcm_sw_params_alloca(&params);
  // Left as the simple setup leaves it, playback would start only with the whole buffer full.
  if (snd_pcm_sw_params_current(pcm, params) < 0 ||
      snd_pcm_sw_params_set_start_threshold(pcm, params, start_frames) < 0 ||
      snd_pcm_sw_params(pcm, params) < 0) {
    return false;
  }
  // A device that runs dry at the end of a run could play the stale rest of its buffer; filling
  // what has been played with silence makes running dry quiet. A plugin that refuses this plays
  // all the same.
  snd_pcm_uframes_t boundary = 0;
  if (snd_pcm_sw_params_get_boundary(params, &boundary) >= 0 &&
      snd_pcm_sw_params_set_silence_threshold(pcm, params, 0) >= 0 &&
      snd_pcm_sw_params_set_silence_size(pcm, params, boundary) >= 0) {
    snd_pcm_sw_params(pcm, params);
  }
  return true;
}

}  // namespace

std::unique_ptr<AlsaPcmOutput> AlsaPcmOutput::Open(int32_t rate_hz, int32_t latency_us) {
  SilenceAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  snd_pcm_uframes_t buffer_frames = 0;
  snd_pcm_uframes_t device_period_frames = 0;
  const bool set_up = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                         static_cast<unsigned>(rate_hz), 1,
                                         static_cast<unsigned>(latency_us)) >= 0 &&
                      snd_pcm_get_params(pcm, &buffer_frames, &device_period_frames) >= 0 &&
                      buffer_frames >= 2;
  // Sound servers may hand out a far larger buffer than asked for; only the part asked for is
  // kept filled, so that what is written stays close to what is heard.
  const int64_t asked_frames = static_cast<int64_t>(latency_us) * rate_hz / 1'000'000;
  const int64_t target_frames =
      std::min<int64_t>(static_cast<int64_t>(buffer_frames), asked_frames);
  const int64_t start_frames = std::clamp<int64_t>(static_cast<int64_t>(device_period_frames), 1,
                                                   std::max<int64_t>(1, target_frames / 2));
  if (!set_up || !SetStartAndSilence(pcm, static_cast<snd_pcm_uframes_t>(start_frames))) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::unique_ptr<AlsaPcmOutput>(
      new AlsaPcmOutput(pcm, static_cast<int64_t>(buffer_frames), target_frames, start_frames));
}

AlsaPcmOutput::~AlsaPcmOutput() {
  snd_pcm_drop(pcm_);  // never drain: what is still queued is not heard
  snd_pcm_close(pcm_);
}

std::optional<DeviceQueue> AlsaPcmOutput::Query() {
  snd_pcm_sframes_t room = 0;
  snd_pcm_sframes_t delay = 0;
  int error = snd_pcm_avail_delay(pcm_, &room, &delay);
  if (error < 0 && Recover(error)) error = snd_pcm_avail_delay(pcm_, &room, &delay);
  if (error < 0) return std::nullopt;
  room = std::clamp<snd_pcm_sframes_t>(room, 0, buffer_frames_);
  return DeviceQueue{std::max<int64_t>(delay, 0), buffer_frames_ - room, room};
}

std::optional<int64_t> AlsaPcmOutput::Write(std::span<const int16_t> samples) {
  snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data(), samples.size());
  if (written == -EPIPE || written == -ESTRPIPE || written == -EINTR) {
    // An underrun (or a suspend): make the device ready again and write the same block.
    if (!Recover(static_cast<int>(written))) return std::nullopt;
    written = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (written == -EPIPE) return 0;
  }
  if (written == -EAGAIN) return 0;
  if (written < 0) return std::nullopt;
  return written;
}

bool AlsaPcmOutput::Running() const {
  return snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING;
}

bool AlsaPcmOutput::StartQueued() {
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) return true;
  const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
  if (room < 0) return Recover(static_cast<int>(room));
  return room >= buffer_frames_ || snd_pcm_start(pcm_) >= 0;
}

bool AlsaPcmOutput::Cut() {
  return snd_pcm_drop(pcm_) >= 0 && snd_pcm_prepare(pcm_) >= 0;
}

bool AlsaPcmOutput::Recover(int error) {
  return snd_pcm_recover(pcm_, error, 1) >= 0;
}

}  // namespace pellow
