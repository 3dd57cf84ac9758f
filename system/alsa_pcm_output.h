// One ALSA playback stream on the "default" PCM, so that the user's ALSA configuration (and a
// sound server behind it) chooses where the sound goes: 16-bit mono at a fixed rate, resampled
// by ALSA where the device wants another, written without ever blocking.
//
// An underrun or a suspend is recovered here; any other failure is reported to the caller, who
// closes the stream and goes on in silence. ALSA's own messages are kept off the terminal.
// Threads: one owner (the sound thread); opening may take a while (a sound server to reach).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sound/feed_pacer.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

class AlsaPcmOutput {
 public:
  /// Opens and sets up "default" for `rate_hz` frames a second, to keep about `latency_us`
  /// queued; nullptr when there is no usable device, with ALSA's negative error code in `error`.
  static std::unique_ptr<AlsaPcmOutput> Open(int32_t rate_hz, int32_t latency_us, int& error);
  /// The system log's line for a device that did not open (with its likely cause, where the
  /// environment shows one) or, `while_playing`, that failed with ALSA's error code `error`.
  static std::string FailureLine(int error, bool while_playing);
  /// Drops whatever is still queued and closes the device.
  ~AlsaPcmOutput();
  AlsaPcmOutput(const AlsaPcmOutput&) = delete;
  AlsaPcmOutput& operator=(const AlsaPcmOutput&) = delete;

  /// The queue depth to keep: the latency asked for, or the whole buffer if that is smaller.
  int64_t target_frames() const { return target_frames_; }
  /// ALSA's period of the device (the block in which it takes samples), at most half the
  /// target: playback starts once this much is queued.
  int64_t device_period_frames() const { return device_period_frames_; }

  /// The device's queue now (after recovering from an underrun); nullopt when it has failed.
  std::optional<DeviceQueue> Query();
  /// Writes what the device takes now of `samples`; returns how many frames it took (0 when it
  /// is full), or nullopt when it has failed.
  std::optional<int64_t> Write(std::span<const int16_t> samples);
  /// Whether the device is playing (not waiting to be started, nor stopped).
  bool Running() const;
  /// Starts playback of a queue shorter than a device period; false when the device has failed.
  bool StartQueued();
  /// Drops whatever is queued, at once, and makes the device ready for more; false when the
  /// device has failed.
  bool Cut();
  /// ALSA's error code of the last failure reported (0 when none was).
  int last_error() const { return last_error_; }

 private:
  AlsaPcmOutput(snd_pcm_t* pcm, int64_t buffer_frames, int64_t target_frames,
                int64_t device_period_frames)
      : pcm_(pcm),
        buffer_frames_(buffer_frames),
        target_frames_(target_frames),
        device_period_frames_(device_period_frames) {}
  bool Recover(int error);
  bool Failed(int error);  // keeps `error` as the last failure; false

  snd_pcm_t* pcm_;
  int64_t buffer_frames_;
  int64_t target_frames_;
  int64_t device_period_frames_;
  int last_error_ = 0;
};

}  // namespace pellow
