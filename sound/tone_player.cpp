#include "sound/tone_player.h"

#include <algorithm>
#include <utility>

namespace pellow {
namespace {

// A wake on the steady clock, for a player given none: no signal cuts it short.
class SteadyWake : public ThreadWake {
 public:
  void Notify() override {
    MutexLock lock(mutex_);
    notified_ = true;
    wake_.notify_all();
  }
  Woken Wait(int64_t limit_ns) override {
    MutexLock lock(mutex_);
    const bool notified = wake_.wait_for(lock, std::chrono::nanoseconds(limit_ns),
                                         [this]() REQUIRES(mutex_) { return notified_; });
    notified_ = false;
    return notified ? Woken::kNotified : Woken::kTimedOut;
  }

 private:
  Mutex mutex_;
  std::condition_variable_any wake_;
  bool notified_ GUARDED_BY(mutex_) = false;
};

// The sound thread's sleep on the steady clock, for the time left to the deadline on the player's.
class SteadySleep : public SoundThreadSleep {
 public:
  explicit SteadySleep(std::function<int64_t()> now_ns) : now_ns_(std::move(now_ns)) {}
  void SleepUntil(Mutex& mutex, std::condition_variable_any& wake,
                  std::optional<int64_t> deadline_ns, const std::function<bool()>& woken) override
      REQUIRES(mutex) {
    if (deadline_ns) {
      wake.wait_for(mutex, std::chrono::nanoseconds(*deadline_ns - now_ns_()), woken);
    } else {
      wake.wait(mutex, woken);
    }
  }

 private:
  std::function<int64_t()> now_ns_;
};

}  // namespace

TonePlayer::TonePlayer(SoundDeviceOpener open, std::function<int64_t()> now_ns,
                       std::chrono::milliseconds ready_limit, ThreadWake* wake,
                       SoundThreadSleep* sleep)
    : open_(std::move(open)),
      now_ns_(std::move(now_ns)),
      ready_limit_(ready_limit),
      own_wake_(wake == nullptr ? std::make_unique<SteadyWake>() : nullptr),
      wake_notifier_(wake == nullptr ? own_wake_.get() : wake),
      own_sleep_(sleep == nullptr ? std::make_unique<SteadySleep>(now_ns_) : nullptr),
      sleep_(sleep == nullptr ? own_sleep_.get() : sleep),
      thread_([this] { RunSoundThread(); }) {}

template <typename Done>
bool TonePlayer::AwaitNotified(std::chrono::milliseconds limit, Done done) {
  // Each wake-up that is not yet `done` (the other of the two waits' notice) waits anew: the
  // sound thread gives two at most.
  while (!done()) {
    mutex_.unlock();
    const ThreadWake::Woken woken = wake_notifier_->Wait(std::chrono::nanoseconds(limit).count());
    mutex_.lock();
    if (woken != ThreadWake::Woken::kNotified) return done();
  }
  return true;
}

TonePlayer::~TonePlayer() {
  if (thread_.joinable()) Shutdown(std::chrono::milliseconds::max());
}

bool TonePlayer::Shutdown(std::chrono::milliseconds limit) {
  MutexLock lock(mutex_);
  requests_.quit = true;
  wake_.notify_one();
  const auto finished = [this]() REQUIRES(mutex_) { return finished_; };
  if (limit == std::chrono::milliseconds::max()) {
    finished_wake_.wait(lock, finished);
  } else if (!AwaitNotified(limit, finished)) {
    return false;
  }
  lock.unlock();
  thread_.join();
  return true;
}

std::optional<SoundFailure> TonePlayer::TakeFailure() {
  MutexLock lock(mutex_);
  return std::exchange(failure_, std::nullopt);
}

int64_t TonePlayer::Start(int64_t now_ns) {
  MutexLock lock(mutex_);
  requests_.start = true;
  requests_.start_ns = now_ns;
  start_ns_ = now_ns;
  requests_.run = ++run_;
  requests_.tones.clear();  // of an earlier run, over by now
  requests_.end_tick.reset();
  run_open_ = true;
  origin_ns_.reset();
  wake_.notify_one();
  if (!AwaitNotified(ready_limit_, [this]() REQUIRES(mutex_) { return origin_ns_.has_value(); })) {
    // The device is not heard yet: the run goes on from here, and its sound joins it wherever
    // the timeline is once the device plays.
    origin_ns_ = now_ns_();
  }
  return *origin_ns_;
}

void TonePlayer::Append(const ScheduledTone& tone) {
  {
    MutexLock lock(mutex_);
    if (!run_open_) return;
    requests_.tones.push_back(tone);
  }
  wake_.notify_one();
}

void TonePlayer::EndAt(int64_t end_tick) {
  {
    MutexLock lock(mutex_);
    if (!run_open_) return;
    requests_.end_tick = end_tick;
  }
  wake_.notify_one();
}

void TonePlayer::Silence(int64_t now_ns) {
  {
    MutexLock lock(mutex_);
    requests_.cut = true;
    requests_.cut_ns = now_ns;
    requests_.start = false;
    requests_.tones.clear();
    requests_.end_tick.reset();
    run_open_ = false;
  }
  wake_.notify_one();
}

void TonePlayer::RunSoundThread() {
  FeedUntilQuit();
  MutexLock lock(mutex_);
  finished_ = true;
  finished_wake_.notify_all();
  wake_notifier_->Notify();
}

void TonePlayer::FeedUntilQuit() {
  // A Start that comes while the device opens waits for it, within the ready limit. Why a device
  // did not open is worked out here too, and not in a run's Start, whose tick 0 would wait for it.
  ToneFeeder feeder(open_(ToneFeeder::Request()), now_ns_);
  MutexLock lock(mutex_);
  while (true) {
    // What came before the quit is done first: the Silence that precedes it above all.
    const FeedRequests taken = std::exchange(requests_, FeedRequests{});
    requests_.quit = taken.quit;  // stays until the loop ends
    lock.unlock();
    feeder.Take(taken);
    const std::optional<int64_t> sleep_ns = feeder.Feed();
    std::optional<SoundFailure> failure = feeder.TakeFailure();
    lock.lock();
    if (failure) failure_ = std::move(failure);
    // The waiting run's tick 0: set by the Start that stopped waiting, or now by the device.
    if (feeder.waiting_run() != 0 && feeder.waiting_run() == run_) {
      if (!origin_ns_ && feeder.heard_origin_ns()) {
        // A device that says its next frame is heard further off than the run's start may wait
        // reports nonsense (a server's plugin whose timing ran wild on a loaded machine): the
        // run would wait for it in silence. Its tick 0 lies no later than the ready limit.
        const int64_t latest_ns =
            start_ns_ + std::chrono::duration_cast<std::chrono::nanoseconds>(ready_limit_).count();
        origin_ns_ = std::min(*feeder.heard_origin_ns(), latest_ns);
        wake_notifier_->Notify();
      }
      if (origin_ns_) feeder.SetOrigin(*origin_ns_);
    }
    // The loop ends once the quit has been taken, and with it the Silence that came before it: a
    // quit that came while the feeder was busy finds that Silence still waiting here, and ending
    // now would close the device on the run's last moments unheard. A cut that lies ahead is made
    // before the device is closed: the run's end is a blip away.
    if (taken.quit && !feeder.cut_pending()) break;
    // Quitting with a cut ahead, only the cut's time is waited for; but a device that plays its
    // end to the last frame is told of the quit at once, and closed as soon as it has the end.
    auto woken = [&]() REQUIRES(mutex_) {
      const bool quit_told = taken.quit || !feeder.device_plays_out_its_end();
      return requests_.pending() && !(requests_.quit && feeder.cut_pending() && quit_told);
    };
    const std::optional<int64_t> deadline_ns =
        sleep_ns ? std::optional<int64_t>(now_ns_() + *sleep_ns) : std::nullopt;
    sleep_->SleepUntil(mutex_, wake_, deadline_ns, woken);
  }
}

}  // namespace pellow
