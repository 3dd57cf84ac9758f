#include "system/alsa_sound_device.h"

#include <alsa/asoundlib.h>
#include <errno.h>

#include <algorithm>
#include <string>

namespace pellow {
namespace {

// 16-bit mono at the rate asked (ALSA resamples where the device wants another rate), the block
// and the buffer near what is asked. 0, or ALSA's negative error code.
int SetHardwareParams(snd_pcm_t* pcm, const DeviceRequest& request) {
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  unsigned rate = static_cast<unsigned>(request.rate_hz);
  snd_pcm_uframes_t buffer_frames = static_cast<snd_pcm_uframes_t>(request.buffer_frames);
  snd_pcm_uframes_t period_frames = static_cast<snd_pcm_uframes_t>(request.block_frames);
  int error = snd_pcm_hw_params_any(pcm, params);
  if (error >= 0) error = snd_pcm_hw_params_set_rate_resample(pcm, params, 1);
  if (error >= 0) error = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (error >= 0) error = snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16);
  if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm, params, 1);
  if (error >= 0) error = snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr);
  if (error >= 0 && rate != static_cast<unsigned>(request.rate_hz)) error = -EINVAL;
  if (error >= 0) {
    error = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer_frames);
  }
  if (error >= 0) {
    error = snd_pcm_hw_params_set_period_size_near(pcm, params, &period_frames, nullptr);
  }
  if (error >= 0) error = snd_pcm_hw_params(pcm, params);
  return error;
}

// 0, or ALSA's negative error code.
int SetStartAndSilence(snd_pcm_t* pcm, snd_pcm_uframes_t start_frames) {
  snd_pcm_sw_params_t* params = nullptr;
  snd_pcm_sw_params_alloca(&params);
  // Left as the simple setup leaves it, playback would start only with the whole buffer full.
  int error = snd_pcm_sw_params_current(pcm, params);
  if (error >= 0) error = snd_pcm_sw_params_set_start_threshold(pcm, params, start_frames);
  if (error >= 0) error = snd_pcm_sw_params(pcm, params);
  if (error < 0) return error;
  // A device that runs dry at the end of a run could play the stale rest of its buffer; filling
  // what has been played with silence makes running dry quiet. A plugin that refuses this plays
  // all the same.
  snd_pcm_uframes_t boundary = 0;
  if (snd_pcm_sw_params_get_boundary(params, &boundary) >= 0 &&
      snd_pcm_sw_params_set_silence_threshold(pcm, params, 0) >= 0 &&
      snd_pcm_sw_params_set_silence_size(pcm, params, boundary) >= 0) {
    snd_pcm_sw_params(pcm, params);
  }
  return 0;
}

// The device, with the failure it last reported.
class AlsaSoundDevice : public SoundDevice {
 public:
  AlsaSoundDevice(snd_pcm_t* pcm, int64_t buffer_frames, int64_t block_frames,
                  const DeviceFailure& route)
      : pcm_(pcm), buffer_frames_(buffer_frames), block_frames_(block_frames), route_(route) {}
  ~AlsaSoundDevice() override {
    snd_pcm_drop(pcm_);  // never drain: what is still queued is not heard
    snd_pcm_close(pcm_);
  }
  AlsaSoundDevice(const AlsaSoundDevice&) = delete;
  AlsaSoundDevice& operator=(const AlsaSoundDevice&) = delete;

  int64_t block_frames() const override { return block_frames_; }
  int64_t buffer_frames() const override { return buffer_frames_; }
  std::optional<DeviceQueue> Query() override;
  std::optional<int64_t> Write(std::span<const int16_t> samples) override;
  bool Running() const override { return snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING; }
  bool StartQueued() override;
  bool Drop() override;
  DeviceFailure Failure() const override {
    return AlsaFailure(route_, DeviceStep::kPlay, last_error_);
  }

 private:
  bool Recover(int error) { return snd_pcm_recover(pcm_, error, 1) >= 0; }
  bool Failed(int error) {  // keeps `error` as the last failure; false
    last_error_ = error;
    return false;
  }

  snd_pcm_t* pcm_;
  int64_t buffer_frames_;
  int64_t block_frames_;
  DeviceFailure route_;
  int last_error_ = 0;
};

std::optional<DeviceQueue> AlsaSoundDevice::Query() {
  snd_pcm_sframes_t room = 0;
  snd_pcm_sframes_t delay = 0;
  int error = snd_pcm_avail_delay(pcm_, &room, &delay);
  if (error < 0 && Recover(error)) error = snd_pcm_avail_delay(pcm_, &room, &delay);
  if (error < 0) {
    // PulseAudio's plugin fails the delay until its stream has timing to report, as it has not
    // at first: the queue alone is the delay then.
    room = snd_pcm_avail(pcm_);
    if (room < 0) {
      last_error_ = error;
      return std::nullopt;
    }
    delay = buffer_frames_ - std::clamp<snd_pcm_sframes_t>(room, 0, buffer_frames_);
  }
  room = std::clamp<snd_pcm_sframes_t>(room, 0, buffer_frames_);
  return DeviceQueue{std::max<int64_t>(delay, 0), buffer_frames_ - room, room};
}

std::optional<int64_t> AlsaSoundDevice::Write(std::span<const int16_t> samples) {
  snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples.data(), samples.size());
  if (written == -EPIPE || written == -ESTRPIPE || written == -EINTR) {
    // An underrun (or a suspend): make the device ready again and write the same block.
    if (!Recover(static_cast<int>(written))) {
      last_error_ = static_cast<int>(written);
      return std::nullopt;
    }
    written = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (written == -EPIPE) return 0;
  }
  if (written == -EAGAIN) return 0;
  if (written < 0) {
    last_error_ = static_cast<int>(written);
    return std::nullopt;
  }
  return written;
}

bool AlsaSoundDevice::StartQueued() {
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) return true;
  const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
  if (room < 0) return Recover(static_cast<int>(room)) || Failed(static_cast<int>(room));
  if (room >= buffer_frames_) return true;
  const int error = snd_pcm_start(pcm_);
  return error >= 0 || Failed(error);
}

bool AlsaSoundDevice::Drop() {
  int error = snd_pcm_drop(pcm_);
  if (error >= 0) error = snd_pcm_prepare(pcm_);
  return error >= 0 || Failed(error);
}

}  // namespace

DeviceFailure AlsaFailure(const DeviceFailure& route, DeviceStep step, int error) {
  DeviceFailure failure = route;
  failure.step = step;
  failure.error = error;
  failure.reason = snd_strerror(error);
  return failure;
}

AlsaSetUp SetUpAlsaDevice(snd_pcm_t* pcm, const DeviceRequest& request, bool across_network,
                          const DeviceFailure& route) {
  snd_pcm_uframes_t buffer_frames = 0;
  snd_pcm_uframes_t period_frames = 0;
  // A server named for the run may lie across a network: its buffer is the deeper one.
  DeviceRequest asked = request;
  if (across_network) asked.buffer_frames = request.network_buffer_frames;
  int error = SetHardwareParams(pcm, asked);
  if (error >= 0) error = snd_pcm_get_params(pcm, &buffer_frames, &period_frames);
  if (error >= 0 && buffer_frames < 2) error = -EINVAL;
  // Playback starts with a block queued, or half the buffer where the block is larger.
  const int64_t block_frames =
      std::clamp<int64_t>(static_cast<int64_t>(period_frames), 1,
                          std::max<int64_t>(1, static_cast<int64_t>(buffer_frames) / 2));
  if (error >= 0) error = SetStartAndSilence(pcm, static_cast<snd_pcm_uframes_t>(block_frames));
  if (error < 0) {
    snd_pcm_close(pcm);
    return AlsaSetUp{nullptr, error};
  }
  return AlsaSetUp{std::make_unique<AlsaSoundDevice>(pcm, static_cast<int64_t>(buffer_frames),
                                                     block_frames, route),
                   0};
}

}  // namespace pellow
