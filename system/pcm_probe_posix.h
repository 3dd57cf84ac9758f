// The one probe of an ALSA PCM that `pellow --check` makes, for ALSA's default device and for a
// named server's stream alike: it opens the PCM without blocking, feeds it silence, looks whether
// the device takes any of it, and, where asked, keeps it fed for a while and reads the delay it
// then reports (its queue and a server's own latency). Nothing is heard. The probe runs on a
// thread of its own, started with the handled signals blocked, and the caller waits for it only
// within a bound: an open that never returns (a server that has stopped answering) is left to its
// thread until the process ends, and what the thread reports then goes nowhere. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

/// What the probe asks.
struct PcmProbeRequest {
  /// Opens the PCM for playback with `mode`: ALSA's negative error code, or 0.
  std::function<int(snd_pcm_t** pcm, int mode)> open;
  int latency_us = 0;    // the buffer asked for
  int take_wait_ms = 0;  // how long the device has to take some of the silence
  int measure_ms = 0;    // then kept fed this long before its delay is read; 0: not read
  int bound_ms = 0;      // the most the caller waits for the thread
};

/// What the probe found.
struct PcmProbe {
  bool finished = false;    // the thread returned within the bound; nothing below is set else
  int error = 0;            // the open's, the set-up's or the feed's negative errno, else 0
  bool took_sound = false;  // it opened and took some of the silence within take_wait_ms
  int card = -1;            // the card the PCM plays on, -1 where none
  std::string message;      // ALSA's last message on the probe's thread, trimmed
  std::optional<int> delay_ms;
};

/// Opens, feeds and measures as `request` asks, on a thread of its own, within its bound.
PcmProbe ProbePcm(const PcmProbeRequest& request);

}  // namespace pellow
