// The sound device as PipeWire's own client stream: a playback stream of 16-bit mono at the rate
// asked, connected to the server at a given socket, that asks its graph for blocks of 2048 frames
// (or the block asked, if larger; another stream may hold the graph at less). The feeder writes
// into a ring of frames that the stream's real-time thread drains into each block the graph asks
// for (silence where the ring has run dry), so a block costs one wake of that thread and nothing
// more; the delay reported is what the ring holds plus the stream's own, from the time of the
// graph's last cycle.
//
// Threads: the device has one owner, the sound thread, as base/sound_device.h says. Behind it, the
// stream's events run on a loop thread of its own (under the loop's lock) and its blocks are filled
// on the server's real-time thread, which only drains the ring (sound/frame_ring.h): it never
// waits, locks or allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/sound_device.h"

namespace pellow {

/// What opening the stream showed: the device, or why there is none (the server's or the
/// library's text).
struct OpenedStream {
  std::unique_ptr<SoundDevice> device;
  std::string reason;
};

/// Connects to the PipeWire server at `socket_path` and makes the playback stream `request` asks
/// for; waits for the server to take the stream at most `limit_ms`.
OpenedStream OpenPipeWireSoundDevice(const DeviceRequest& request, const std::string& socket_path,
                                     int limit_ms);

}  // namespace pellow
