#include "notifier/push_sender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace pellow {
namespace {

using std::chrono::milliseconds;

// The push threads give up this much before the grace is over, so that each reports its own
// reason before Finish stops waiting: a transport notices its deadline within some 50 ms.
constexpr milliseconds kReportMargin{250};

std::string GraceText(milliseconds grace) {
  const auto grace_ms = grace.count();
  return grace_ms % 1000 == 0 ? std::to_string(grace_ms / 1000) + " s"
                              : std::to_string(grace_ms) + " ms";
}

}  // namespace

// What the push threads share with the notifier's thread, kept alive by whichever lets go last.
struct PushSender::Shared {
  struct Push {
    std::unique_ptr<PushRoute> route;
    bool reported = false;
    bool reported_by_thread = false;  // its thread is past its last use of the state
  };

  std::mutex mutex;
  std::condition_variable changed;
  // When the pushes give up, on PushClock; the far future while the run lasts. Read by the
  // transports without the lock, while a try is under way.
  std::atomic<PushClock::rep> give_up_ticks{
      PushClock::time_point::max().time_since_epoch().count()};
  std::vector<Push> pushes;        // fixed once started; a route is used by its own thread only
  size_t unreported = 0;           // guarded by mutex
  std::vector<std::string> lines;  // guarded by mutex

  PushClock::time_point GiveUpAt() const {
    return PushClock::time_point(PushClock::duration(give_up_ticks.load()));
  }

  // Push `index`'s thread: tries until the notice is out, fails for good, or the pushes give up.
  void Run(size_t index, const PushNotice& notice, const PushTimings& timings);

  // Records how push `index` ended: `line` is its failure's, "" when it went out.
  void Report(size_t index, std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (pushes[index].reported) return;
    pushes[index].reported = true;
    pushes[index].reported_by_thread = true;
    --unreported;
    if (!line.empty()) lines.push_back(std::move(line));
    changed.notify_all();
  }
};

namespace {

// One try's deadline: its own bound, or the pushes' giving up, whichever comes first.
class TryDeadline : public PushDeadline {
 public:
  TryDeadline(PushClock::time_point own, const std::atomic<PushClock::rep>& give_up)
      : own_(own), give_up_(give_up) {}
  PushClock::time_point At() const override {
    return std::min(own_, PushClock::time_point(PushClock::duration(give_up_.load())));
  }

 private:
  PushClock::time_point own_;
  const std::atomic<PushClock::rep>& give_up_;
};

}  // namespace

void PushSender::Shared::Run(size_t index, const PushNotice& notice, const PushTimings& timings) {
  PushRoute& route = *pushes[index].route;
  const std::string prefix = "push " + route.ShownAddress() + ": ";
  milliseconds pause = timings.first_pause;
  for (int tries = 1;; ++tries) {
    const TryDeadline deadline(PushClock::now() + timings.try_limit, give_up_ticks);
    const PushOutcome outcome = route.Send(notice, deadline);
    if (outcome.kind == PushOutcome::Kind::kDone) return Report(index, {});
    if (outcome.kind == PushOutcome::Kind::kFailed) return Report(index, prefix + outcome.reason);
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_until(lock, std::min(PushClock::now() + pause, GiveUpAt()),
                         [&] { return PushClock::now() >= GiveUpAt(); });
    }
    if (PushClock::now() >= GiveUpAt()) {
      return Report(index, prefix + outcome.reason + "; given up " + GraceText(timings.grace) +
                               " after the run's end, after " + std::to_string(tries) +
                               (tries == 1 ? " try" : " tries"));
    }
    pause = std::min(pause * 2, timings.longest_pause);
  }
}

PushSender::PushSender(ThreadStarter start_thread, PushTimings timings)
    : start_thread_(std::move(start_thread)),
      timings_(timings),
      shared_(std::make_shared<Shared>()) {}

PushSender::~PushSender() {
  if (!threads_.empty()) Finish();
}

void PushSender::Start(std::vector<std::unique_ptr<PushRoute>> routes, const PushNotice& notice) {
  if (!threads_.empty() || routes.empty()) return;
  for (std::unique_ptr<PushRoute>& route : routes) shared_->pushes.push_back({std::move(route)});
  shared_->unreported = shared_->pushes.size();
  for (size_t index = 0; index < shared_->pushes.size(); ++index) {
    try {
      threads_.push_back(start_thread_([shared = shared_, index, notice, timings = timings_] {
        shared->Run(index, notice, timings);
      }));
    } catch (const std::system_error& error) {
      // No thread left to this user: that push is lost, and says so; the others go on.
      threads_.emplace_back();
      shared_->Report(index, "push " + shared_->pushes[index].route->ShownAddress() +
                                 ": no thread to send it on (" + error.what() + ")");
    }
  }
}

PushEnd PushSender::Finish() {
  const PushClock::time_point end = PushClock::now() + timings_.grace;
  const PushClock::time_point give_up = end - std::min(kReportMargin, timings_.grace / 2);
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->give_up_ticks.store(give_up.time_since_epoch().count());
  shared_->changed.notify_all();
  shared_->changed.wait_until(lock, end, [&] { return shared_->unreported == 0; });
  // A push whose transport did not come back in time: reported here, its thread left running.
  for (Shared::Push& push : shared_->pushes) {
    if (push.reported) continue;
    push.reported = true;
    shared_->lines.push_back("push " + push.route->ShownAddress() + ": no answer; given up " +
                             GraceText(timings_.grace) + " after the run's end");
  }
  shared_->unreported = 0;
  PushEnd push_end;
  push_end.lines = std::move(shared_->lines);
  shared_->lines.clear();
  std::vector<bool> ended;
  for (const Shared::Push& push : shared_->pushes) ended.push_back(push.reported_by_thread);
  lock.unlock();
  for (size_t index = 0; index < threads_.size(); ++index) {
    if (!threads_[index].joinable()) continue;
    if (ended[index]) {
      threads_[index].join();
    } else {
      threads_[index].detach();
      push_end.all_ended = false;
    }
  }
  threads_.clear();
  return push_end;
}

}  // namespace pellow
