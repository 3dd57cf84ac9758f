// The pushes of one run, in the background: each address's route gets a thread of its own (started
// through the ThreadStarter main hands in, which keeps the run's signals off it), which sends the
// notice and, on a failure that may pass, tries again after a growing pause until the run's end.
// Once the run has ended, Finish gives the pushes still under way a grace of a few seconds and
// returns one failure-log line for each push that did not go out. A slow or dead endpoint never
// holds a stage: Start returns at once. Start and Finish are called on the notifier's thread;
// everything the push threads share with it sits in one state guarded by one mutex.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/push_route.h"

namespace pellow {

/// Starts `body` on a thread of its own and returns that thread.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

/// The bounds of a run's pushes.
struct PushTimings {
  /// One try's bound while the run lasts, so that a server that stopped answering is tried anew.
  std::chrono::milliseconds try_limit{10000};
  /// The pause after the first failure that may pass; each later pause doubles, up to the longest.
  std::chrono::milliseconds first_pause{500};
  std::chrono::milliseconds longest_pause{4000};
  /// How long the run's end waits for the pushes still under way.
  std::chrono::milliseconds grace{5000};
};

/// How the pushes of a run ended.
struct PushEnd {
  std::vector<std::string> lines;  // one failure-log line for each push that failed
  bool all_ended = true;           // false: a push is still under way, left to the process's end
};

class PushSender {
 public:
  explicit PushSender(ThreadStarter start_thread, PushTimings timings = {});
  /// Finishes, where Finish was not called; its lines are then lost.
  ~PushSender();
  PushSender(const PushSender&) = delete;
  PushSender& operator=(const PushSender&) = delete;

  /// Starts one push of `notice` on each of `routes`; returns at once. Once a run.
  void Start(std::vector<std::unique_ptr<PushRoute>> routes, const PushNotice& notice);

  /// The run has ended: waits for the pushes under way at most the grace, and returns one line
  /// for each push that failed, the shown address and the reason in it. A push still under way
  /// when the grace is over is left to the process's end, and with it what its route uses.
  PushEnd Finish();

 private:
  struct Shared;
  ThreadStarter start_thread_;
  PushTimings timings_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace pellow
