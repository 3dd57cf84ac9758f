#include "notifier/tone_service.h"

#include <algorithm>
#include <optional>

namespace pellow {

// How a run's timeline lies, tick by tick:
//
// - A run starts at tick 0 with its first tone queued and nothing sounding. Its ticks come one
//   period apart from there, so the first one after the start is tick 1.
// - At each tick a sounding tone has one period fewer left. A tone that begins at tick s with L
//   periods therefore has L - (t - s) left at tick t: L at s, 1 at s + L - 1, none at s + L.
// - At the tick where it runs out (or where nothing sounds, as at tick 1) the next queued tone
//   begins with all its periods left; with the queue empty the run stops there and the service
//   is idle from that tick on.
//
// So the tones of a run lie back to back from tick 1: each begins at the tick where the one before
// runs out, and the run ends at the tick where the last one runs out. Everything below reads the
// state at a moment off that timeline.

const ScheduledTone& ToneService::Queued(int index) const {
  return ring_[(head_ + index) % kToneQueueCapacity];
}

int ToneService::BegunBy(int64_t tick) const {
  int begun = 0;
  while (begun < count_ && Queued(begun).start_tick <= tick) ++begun;
  return begun;
}

bool ToneService::running(int64_t now_ns) const {
  return running_ && now_ns < RunEndNs();
}

int ToneService::waiting_count(int64_t now_ns) const {
  if (!running(now_ns)) return 0;
  return count_ - BegunBy(TickAt(now_ns));
}

int64_t ToneService::periods_left(int64_t now_ns) const {
  if (!running(now_ns)) return 0;
  const int64_t tick = TickAt(now_ns);
  const int begun = BegunBy(tick);
  if (begun == 0 && !has_sounding_) return 0;  // tick 0: the first tone has not begun yet
  // The latest tone to have begun is the one sounding: the run is on, so it has not run out.
  const ScheduledTone& tone = begun > 0 ? Queued(begun - 1) : sounding_;
  return tone.start_tick + tone.length_periods - tick;
}

bool ToneService::MustWait(int64_t now_ns) const {
  return running(now_ns) && (waiting_count(now_ns) >= 2 || periods_left(now_ns) >= 2);
}

int64_t ToneService::ReleaseTick(int64_t now_ns) const {
  // The rule lets go once at most one tone waits and the sounding one has at most one period left.
  // Until the last accepted tone begins, that is first true one tick before it begins: the tone
  // ahead of it then has one period left and it waits alone. (At tick 0 of a run with one tone,
  // that tick is now: the first tone waits alone with nothing sounding.) Once the last tone has
  // begun nothing waits, and the rule lets go when it has one period left.
  const int64_t tick = TickAt(now_ns);
  if (!MustWait(now_ns)) return tick;
  const int64_t release_tick =
      tick < last_start_tick_ ? last_start_tick_ - 1 : next_start_tick_ - 1;
  // The rule holds the requester back, so the release lies ahead; never sleep less than a period,
  // whatever the sums say.
  return std::max(release_tick, tick + 1);
}

void ToneService::WaitForTurn(BreakCheck& break_check) {
  // When the last sleep was to end. The rule let the requester go then, however late a loaded
  // machine runs its thread again: judged when the thread runs, a wake more than a period late
  // would miss the one period in which the rule lets go, hold the requester a whole tone more,
  // and leave the sound a moment's notice of the next tone, or none.
  std::optional<int64_t> due_ns;
  for (;;) {
    // A hold lets the queued tones play out, past the end the run was to have: look for one
    // before the break check takes it.
    if (end_tick_ != kNoEndTick) {
      clock_.Collect();
      if (break_check.flags().hold_requested.load()) TakeBackEnd();
    }
    const int holds_taken = break_check.holds_taken();
    break_check();
    const int64_t now_ns = clock_.NowNs();
    const bool held = break_check.holds_taken() != holds_taken;
    // A hold that came too late to be seen above, and outlasted the end: the run goes on as its
    // tones say. (A wait that merely woke late is no hold: the end stands.)
    if (end_tick_ != kNoEndTick && TickAt(now_ns) >= end_tick_ && held) TakeBackEnd();
    // After a hold the run is where the clock says: its tones may have played out meanwhile.
    const int64_t judged_ns = due_ns && !held ? std::min(now_ns, *due_ns) : now_ns;
    if (!MustWait(judged_ns)) return;
    due_ns = TickTimeNs(origin_ns_, ReleaseTick(judged_ns));
    clock_.WaitUntil(*due_ns);
  }
}

void ToneService::EndAtNextTurn() {
  const int64_t now_ns = clock_.NowNs();
  if (!running(now_ns)) return;
  end_release_tick_ = ReleaseTick(now_ns);
  // The request returns one period before the tone ahead of it begins; that tone sounds a blip.
  end_tick_ = end_release_tick_ + 1 + kEndBlipPeriods;
  sink_.EndAt(end_tick_);
}

void ToneService::TakeBackEnd() {
  end_tick_ = kNoEndTick;
  sink_.EndAt(kNoEndTick);
}

void ToneService::Retire(int64_t now_ns) {
  if (!running_) return;
  if (now_ns >= RunEndNs()) {
    // The last tone ran out with the queue empty: the run stopped at that tick.
    // Checked before any tick is counted, so that a long hold never puts a huge span into the sums.
    Stop();
    return;
  }
  const int begun = BegunBy(TickAt(now_ns));
  if (begun == 0) return;
  sounding_ = Queued(begun - 1);
  has_sounding_ = true;
  head_ = (head_ + begun) % kToneQueueCapacity;
  count_ -= begun;
}

void ToneService::Accept(uint16_t length_periods, uint16_t divisor_counts) {
  int64_t now_ns = clock_.NowNs();
  Retire(now_ns);
  // A full queue is no failure: the request waits, with no break check, until the first waiting
  // tone begins and leaves the queue.
  while (count_ == kToneQueueCapacity) {
    clock_.WaitUntil(TickTimeNs(origin_ns_, Queued(0).start_tick));
    now_ns = clock_.NowNs();
    Retire(now_ns);
  }
  if (!running_) {
    // Start: the run's ticks count from tick 0; the first tone begins at the next one, tick 1.
    // The sink learns of the run before its first tone, and says where tick 0 lies: now, or a
    // moment later while its device gets ready. Until then the run is at its tick 0, with its
    // first tone waiting.
    running_ = true;
    origin_ns_ = sink_.Start(now_ns);
    next_start_tick_ = 1;
    has_sounding_ = false;
  }
  const ScheduledTone tone{next_start_tick_, length_periods, divisor_counts};
  ring_[(head_ + count_) % kToneQueueCapacity] = tone;
  ++count_;
  last_start_tick_ = tone.start_tick;
  next_start_tick_ += length_periods;
  sink_.Append(tone);
}

void ToneService::Silence() {
  const int64_t now_ns = clock_.NowNs();
  // Once the request before the end has been let go, the end lies a blip ahead at most: the
  // sound stops there, as the sink was told, and not wherever in that blip this call comes.
  int64_t cut_ns = now_ns;
  if (running_ && end_tick_ != kNoEndTick && TickAt(now_ns) >= end_release_tick_) {
    cut_ns = std::max(now_ns, TickTimeNs(origin_ns_, end_tick_));
  }
  sink_.Silence(cut_ns);
  Stop();
}

void ToneService::Stop() {
  running_ = false;
  end_tick_ = kNoEndTick;
  has_sounding_ = false;
  head_ = 0;
  count_ = 0;
}

}  // namespace pellow
