// The tone service: the queue of accepted tones and the timeline they sound on.
//
// On the PC a timer interrupt played the queue one tone-timer period at a time. Here nothing
// ticks: the service places each accepted tone on the timeline of its run (tone_timing.h), tells
// its ToneSink, and works out its state at any moment from the monotonic clock: which tone sounds,
// how many periods it has left, how many tones wait, and whether the run is over. That is the
// state the interrupt handler would have reached by then, period by period. A requester held back
// by the waiting rule sleeps until the tick at which the rule lets it go, not period by period.
//
// Threads: the notifier's thread only, for every member. The sink may hand the timeline to a
// thread of its own; the service never looks at what the sink does with it.
#pragma once

#include <array>
#include <cstdint>

#include "base/tone_sink.h"
#include "base/tone_timing.h"
#include "notifier/break_check.h"

namespace pellow {

/// Tones the queue can hold. Under the waiting rule it never holds more than two; the size is the
/// one the queue has always had, and only a requester that skipped the rule could fill it.
inline constexpr int kToneQueueCapacity = 38;

class ToneService {
 public:
  /// Idle, nothing queued. The queue's storage is taken here, once, as start-up reserves it.
  ToneService(EventWaiter& clock, ToneSink& sink) : clock_(clock), sink_(sink) {}

  /// The waiting rule: sleeps while two or more tones wait or the sounding tone has two or more
  /// periods left. Each pass first makes `break_check`, which may throw; the service is unchanged.
  void WaitForTurn(BreakCheck& break_check);
  /// Queues a tone (sleeping, with no break check, while the queue is full) and starts a run if
  /// the service is idle. The caller has waited its turn first; `length_periods` is at least 1.
  void Accept(uint16_t length_periods, uint16_t divisor_counts);
  /// Cuts off whatever sounds or waits, now; the service is idle afterwards.
  void Silence();

  /// Whether a run is on at `now_ns`: from its start until its last tone's periods run out.
  bool running(int64_t now_ns) const;
  /// Tones accepted but not yet begun at `now_ns`.
  int waiting_count(int64_t now_ns) const;
  /// Periods left of the tone sounding at `now_ns`; 0 when none sounds.
  int64_t periods_left(int64_t now_ns) const;
  /// Whether the waiting rule holds a requester back at `now_ns`.
  bool MustWait(int64_t now_ns) const;
  /// Tick 0 of the current or last run.
  int64_t origin_ns() const { return origin_ns_; }

 private:
  int64_t TickAt(int64_t now_ns) const { return TicksElapsed(origin_ns_, now_ns); }
  int64_t RunEndNs() const { return TickTimeNs(origin_ns_, next_start_tick_); }
  const ScheduledTone& Queued(int index) const;
  int BegunBy(int64_t tick) const;
  void Retire(int64_t now_ns);
  void Stop();
  int64_t ReleaseNs(int64_t now_ns) const;

  EventWaiter& clock_;
  ToneSink& sink_;

  bool running_ = false;
  int64_t origin_ns_ = 0;
  // The tick at which the last accepted tone's periods run out: where the next tone would begin,
  // and where the run stops if none is accepted before then.
  int64_t next_start_tick_ = 0;
  int64_t last_start_tick_ = 0;  // where the last accepted tone begins
  // The tone most recently taken from the queue; it sounds until the next one begins.
  ScheduledTone sounding_{};
  bool has_sounding_ = false;
  // Tones not yet taken from the queue by the last Retire, in order; some may have begun since.
  std::array<ScheduledTone, kToneQueueCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace pellow
