#include "notifier/push_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace pellow {
namespace {

using std::chrono::milliseconds;
using Kind = PushOutcome::Kind;

// Short bounds, so that a whole run's pushes take a fraction of a second; the margins below are
// wide enough for a loaded machine.
constexpr PushTimings kTimings{milliseconds(2000), milliseconds(10), milliseconds(40),
                               milliseconds(400)};

// A route that answers each try with the next outcome of its script (the last one again once the
// script is used up); `hang` makes every try wait for its deadline and answer "no answer".
class ScriptedRoute : public PushRoute {
 public:
  ScriptedRoute(std::string shown, std::vector<PushOutcome> script, bool hang = false)
      : shown_(std::move(shown)), script_(std::move(script)), hang_(hang) {}

  const std::string& ShownAddress() const override { return shown_; }
  std::string_view Kind() const override { return "scripted"; }
  PushOutcome Send(const PushNotice& notice, const PushDeadline& deadline) override {
    ++tries;
    sent_sentence = notice.sentence;
    PushClock::rep unset = 0;
    first_try_ticks.compare_exchange_strong(unset, PushClock::now().time_since_epoch().count());
    if (hang_) {
      while (PushClock::now() < deadline.At()) std::this_thread::sleep_for(milliseconds(5));
      return {Kind::kMayPass, "no answer"};
    }
    return script_[std::min<size_t>(tries - 1, script_.size() - 1)];
  }
  PushOutcome Reach(const PushDeadline&) override { return {}; }

  std::atomic<int> tries{0};
  std::string sent_sentence;  // read once the sender has finished
  std::atomic<PushClock::rep> first_try_ticks{0};

 private:
  std::string shown_;
  std::vector<PushOutcome> script_;
  bool hang_;
};

std::thread PlainThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

PushNotice Notice() {
  PushNotice notice;
  notice.sentence = "The last caller has logged off.";
  return notice;
}

// Starts one push per route; the routes stay readable by the test, owned by the sender.
std::vector<ScriptedRoute*> Start(PushSender& sender,
                                  std::vector<std::unique_ptr<ScriptedRoute>> routes) {
  std::vector<ScriptedRoute*> seen;
  std::vector<std::unique_ptr<PushRoute>> given;
  for (auto& route : routes) {
    seen.push_back(route.get());
    given.push_back(std::move(route));
  }
  sender.Start(std::move(given), Notice());
  return seen;
}

std::unique_ptr<ScriptedRoute> Route(std::string shown, std::vector<PushOutcome> script,
                                     bool hang = false) {
  return std::make_unique<ScriptedRoute>(std::move(shown), std::move(script), hang);
}

template <typename... Routes>
std::vector<std::unique_ptr<ScriptedRoute>> RoutesOf(Routes... routes) {
  std::vector<std::unique_ptr<ScriptedRoute>> list;
  (list.push_back(std::move(routes)), ...);
  return list;
}

TEST(PushSender, AFailureThatMayPassIsTriedAgainUntilTheNoticeIsOut) {
  PushSender sender(PlainThread, kTimings);
  auto routes = Start(sender, RoutesOf(Route("http://h/a", {{Kind::kMayPass, "HTTP 500"},
                                                            {Kind::kMayPass, "HTTP 500"},
                                                            {Kind::kDone, ""}})));
  // The run lasts long enough for the tries of 0, 10 and 30 ms.
  std::this_thread::sleep_for(milliseconds(300));
  const PushEnd end = sender.Finish();
  EXPECT_TRUE(end.all_ended);
  EXPECT_EQ(end.lines, std::vector<std::string>{});
  EXPECT_EQ(routes[0]->tries, 3);
  EXPECT_EQ(routes[0]->sent_sentence, "The last caller has logged off.");
}

TEST(PushSender, EachFailedPushLeavesOneLineWithItsLastReason) {
  PushSender sender(PlainThread, kTimings);
  auto routes =
      Start(sender, RoutesOf(Route("http://h/lasting", {{Kind::kFailed, "HTTP 403"}}),
                             Route("http://h/down", {{Kind::kMayPass, "Connection refused"}})));
  // A run that ends at once: the push that may pass keeps trying through the grace.
  const auto finished_at = PushClock::now();
  const PushEnd end = sender.Finish();
  const auto waited = PushClock::now() - finished_at;
  EXPECT_TRUE(end.all_ended);
  ASSERT_EQ(end.lines.size(), 2u);
  EXPECT_EQ(end.lines[0], "push http://h/lasting: HTTP 403");
  EXPECT_TRUE(
      end.lines[1].starts_with("push http://h/down: Connection refused; given up 400 ms "
                               "after the run's end, after "))
      << end.lines[1];
  EXPECT_EQ(routes[0]->tries, 1) << "a lasting failure is not tried again";
  EXPECT_GT(routes[1]->tries, 3);
  EXPECT_GE(waited, milliseconds(150));
  EXPECT_LE(waited, milliseconds(400 + 200));
}

TEST(PushSender, AHangingEndpointCostsAtMostTheGraceAndHoldsNoOther) {
  PushSender sender(PlainThread, kTimings);
  const auto started_at = PushClock::now();
  auto seen = Start(sender, RoutesOf(Route("http://h/dead", {}, true),
                                     Route("http://h/live", {{Kind::kDone, ""}})));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(seen[1]->tries, 1) << "the live address is served while the dead one hangs";
  const PushClock::time_point first_try(PushClock::duration(seen[1]->first_try_ticks.load()));
  EXPECT_LT(first_try - started_at, milliseconds(100));
  const auto finished_at = PushClock::now();
  const PushEnd end = sender.Finish();
  EXPECT_LE(PushClock::now() - finished_at, milliseconds(400 + 200));
  EXPECT_EQ(end.lines, std::vector<std::string>{"push http://h/dead: no answer; given up 400 ms "
                                                "after the run's end, after 1 try"});
}

TEST(PushSender, APushWithoutAThreadSaysSoAndTheOthersGoOut) {
  int started = 0;
  PushSender sender(
      [&started](std::function<void()> body) {
        if (started++ == 0)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
      },
      kTimings);
  auto routes = Start(sender, RoutesOf(Route("http://h/first", {{Kind::kDone, ""}}),
                                       Route("http://h/second", {{Kind::kDone, ""}})));
  const auto finished_at = PushClock::now();
  const PushEnd end = sender.Finish();
  EXPECT_LT(PushClock::now() - finished_at, milliseconds(300)) << "a lost push was waited for";
  ASSERT_EQ(end.lines.size(), 1u);
  EXPECT_TRUE(end.lines[0].starts_with("push http://h/first: no thread to send it on ("))
      << end.lines[0];
  EXPECT_EQ(routes[1]->tries, 1);
}

// A route whose try never looks at its deadline, as a library call that blocks would: it returns
// once `release` is set, and then sets `returned`.
class StuckRoute : public PushRoute {
 public:
  StuckRoute(std::shared_ptr<std::atomic<bool>> release,
             std::shared_ptr<std::atomic<bool>> returned)
      : release_(std::move(release)), returned_(std::move(returned)) {}
  const std::string& ShownAddress() const override { return shown_; }
  std::string_view Kind() const override { return "stuck"; }
  PushOutcome Send(const PushNotice&, const PushDeadline&) override {
    while (!*release_) std::this_thread::sleep_for(milliseconds(5));
    *returned_ = true;
    return {};
  }
  PushOutcome Reach(const PushDeadline&) override { return {}; }

 private:
  std::shared_ptr<std::atomic<bool>> release_;
  std::shared_ptr<std::atomic<bool>> returned_;
  std::string shown_ = "mqtt://h/stuck";
};

TEST(PushSender, ATransportThatIgnoresItsDeadlineIsLeftRunning) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto returned = std::make_shared<std::atomic<bool>>(false);
  {
    PushSender sender(PlainThread, kTimings);
    std::vector<std::unique_ptr<PushRoute>> routes;
    routes.push_back(std::make_unique<StuckRoute>(release, returned));
    sender.Start(std::move(routes), Notice());
    const PushEnd end = sender.Finish();
    EXPECT_FALSE(end.all_ended);
    EXPECT_EQ(end.lines, std::vector<std::string>{"push mqtt://h/stuck: no answer; given up 400 "
                                                  "ms after the run's end"});
  }
  // The thread left running owns what it uses: letting it go on after the sender is gone is safe.
  *release = true;
  while (!*returned) std::this_thread::sleep_for(milliseconds(5));
}

}  // namespace
}  // namespace pellow
