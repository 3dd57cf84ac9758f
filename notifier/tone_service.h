// The tone service: the queue of accepted tones and the timeline they sound on.
//
// Nothing ticks: the service places each accepted tone on the timeline of its run
// (tone_timing.h), tells its ToneSink, and works out its state at any moment from the monotonic
// clock: which tone sounds, how many periods it has left, how many tones wait, and whether the run
// is over, as if it counted down one period at every tick. A requester held back by the waiting
// rule sleeps until the tick at which the rule lets it go, not period by period.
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

/// Tones the queue can hold. Under the waiting rule it never holds more than two; only a requester
/// that skipped the rule could fill it, and then it waits for room.
inline constexpr int kToneQueueCapacity = 38;

class ToneService {
 public:
  /// Idle, nothing queued. The queue's storage is taken here, once, before the run needs it.
  ToneService(EventWaiter& clock, ToneSink& sink) : clock_(clock), sink_(sink) {}

  /// The waiting rule: sleeps while two or more tones wait or the sounding tone has two or more
  /// periods left. Each pass first makes `break_check`, which may throw; the service is unchanged.
  void WaitForTurn(BreakCheck& break_check);
  /// Queues a tone (sleeping, with no break check, while the queue is full) and starts a run if
  /// the service is idle. The caller has waited its turn first; `length_periods` is at least 1.
  void Accept(uint16_t length_periods, uint16_t divisor_counts);
  /// Cuts off whatever sounds or waits, now, or at the end EndAtNextTurn set once its request has
  /// been let go; the service is idle afterwards.
  void Silence();
  /// The run ends soon after the next request is let go: the caller silences it then. The sink
  /// learns the end now, a tone ahead, as the tick kEndBlipPeriods after the one that request
  /// returns before. A hold taken before then takes the end back: the queued tones play out.
  void EndAtNextTurn();
  /// Periods of the next tone that sound after an EndAtNextTurn request is let go: a blip of it.
  static constexpr int64_t kEndBlipPeriods = 2;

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
  int64_t ReleaseTick(int64_t now_ns) const;
  void TakeBackEnd();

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
  // Set by EndAtNextTurn until the run stops: the tick its request is let go before, and the end.
  int64_t end_release_tick_ = 0;
  int64_t end_tick_ = kNoEndTick;
};

}  // namespace pellow
