// A sound device as the feeder (sound/tone_feeder.h) drives it: a queue of 16-bit mono frames at
// a fixed rate that the device takes a block at a time and plays in real time, or, for a device
// that records or discards (ALSA's file and null plugins), takes as fast as they come. The feeder
// asks it what it holds and how long until a frame written now is heard, writes, and drops what
// it holds at a cut. Each route the sound takes (sound/sound_route.h) opens one in the system layer
// (system/sound_routes_posix.h); the tests drive the feeder with a simulated device on a virtual
// clock. A device that fails hands back the facts of its failure; whoever takes them words them.
//
// Threads: a device has one owner, the sound thread; opening it may take a while (a sound server
// to reach).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pellow {

/// The ways the sound reaches the sysop: each is one file of the system layer and one row of its
/// table (system/sound_routes_posix.h).
enum class SoundRouteKind {
  kPipeWireStream,  // PipeWire's own client stream, to the user's PipeWire server
  kAlsaDefault,     // ALSA's "default" device, where the user's ALSA configuration leads
  kPulsePlugin,     // a PulseAudio-protocol server named for the run, through ALSA's pulse plugin
};

/// What a device was doing when it failed.
enum class DeviceStep { kOpen, kPlay };

/// A device's failure as facts, unworded.
struct DeviceFailure {
  SoundRouteKind route = SoundRouteKind::kAlsaDefault;
  DeviceStep step = DeviceStep::kOpen;
  std::string server;  // the server named (an address, or PipeWire's socket); "" for "default"
  std::string reason;  // the library's text for the failure
  int error = 0;       // the library's error code where it gives one (ALSA's negative errno)
};

/// What a device reports at one moment, in frames.
struct DeviceQueue {
  int64_t delay_frames;   // until a frame written now is heard (0: it reports no delay)
  int64_t queued_frames;  // written and not yet taken by the device
  int64_t room_frames;    // how many it takes now without waiting
};

class SoundDevice {
 public:
  /// Drops whatever is still queued and closes the device.
  virtual ~SoundDevice() = default;

  /// The block in which the device takes frames; playback starts once this much is queued.
  virtual int64_t block_frames() const = 0;
  /// The most the device holds queued.
  virtual int64_t buffer_frames() const = 0;

  /// The device's queue now (after recovering from an underrun); nullopt when it has failed.
  virtual std::optional<DeviceQueue> Query() = 0;
  /// Writes what the device takes now of `samples`, never waiting; how many frames it took (0
  /// when it is full), or nullopt when it has failed.
  virtual std::optional<int64_t> Write(std::span<const int16_t> samples) = 0;
  /// Whether the device is playing (not waiting for its first block, nor stopped).
  virtual bool Running() const = 0;
  /// Starts playback of a queue shorter than a block; false when the device has failed.
  virtual bool StartQueued() = 0;
  /// Drops whatever is queued, at once, and makes the device ready for more; false when it has
  /// failed. What the device has already handed on (a sound server's block in flight) is heard.
  virtual bool Drop() = 0;
  /// The facts of the failure the device last reported.
  virtual DeviceFailure Failure() const = 0;
};

/// What the feeder asks of a device it opens.
struct DeviceRequest {
  int32_t rate_hz;
  int64_t block_frames;   // the block to take frames in (a sound server's quantum)
  int64_t buffer_frames;  // at least what the feeder keeps queued
  // The same for a sound server named for the run, which may lie across a network whose lag is
  // unknown: the feeder keeps more queued there.
  int64_t network_buffer_frames;
};

}  // namespace pellow
