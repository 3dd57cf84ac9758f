/*
 * Turns the push settings, from the environment and the push file, into one route per address and
 * tries the routes side by side. The transports, notice and deadline are locals of CheckPushesHere
 * that its threads share by reference, so the result is returned only after each thread has been
 * joined.
 */
#include "system/push_check_posix.h"

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "notifier/http_push_address.h"
#include "notifier/push_notice.h"
#include "notifier/push_routes.h"
#include "notifier/push_settings.h"
#include "system/curl_http_transport.h"
#include "system/mqtt_push_transport_posix.h"
#include "system/push_facts_posix.h"

namespace pellow {
namespace {

// How long the check waits for each address, all of them at once: as long as a run's end waits.
constexpr std::chrono::seconds kCheckLimit{5};

// Holds a moment fixed before the threads start, so the addresses share one span of five seconds
// instead of getting one each.
class FixedDeadline : public PushDeadline {
 public:
  explicit FixedDeadline(PushClock::time_point at) : at_(at) {}
  PushClock::time_point At() const override { return at_; }

 private:
  PushClock::time_point at_;
};

}  // namespace

PushCheck CheckPushesHere(bool send_test) {
  PushCheck check;
  const PushFile file = ReadPushFile();
  check.file_path = file.path;
  check.file_error_number = file.error_number;
  check.file_others_may_read = file.others_may_read;
  check.file_mode = file.mode;
  const PushSettings settings =
      ReadPushSettings(getenv("PELLOW_PUSH"), file.content, getenv("PELLOW_PUSH_OUTSIDE"));
  check.outside = settings.outside;
  check.tested = send_test;
  if (settings.addresses.empty()) return check;

  CurlHttpTransport http;
  MosquittoPushTransport mqtt;
  const PushTransports transports{&http, &mqtt};
  std::vector<std::unique_ptr<PushRoute>> routes;
  for (const std::string& address : settings.addresses) {
    std::unique_ptr<PushRoute> route = ChoosePushRoute(address, transports);
    // An address without a route still gets an entry, with an empty kind and no outcome, and a
    // null route beside it: one index serves both vectors.
    check.addresses.push_back(
        route ? PushAddressCheck{route->ShownAddress(), std::string(route->Kind()), std::nullopt}
              : PushAddressCheck{ShownUnknownAddress(address), "", {}});
    routes.push_back(std::move(route));
  }
  const PushNotice notice = TestNotice(LocalTimeIso8601(), HostName());
  const FixedDeadline deadline(PushClock::now() + kCheckLimit);
  std::vector<std::thread> threads;
  for (size_t index = 0; index < routes.size(); ++index) {
    if (!routes[index]) continue;
    // `index` is copied because the loop goes on changing it. Each thread writes only its own
    // entry, and the vector no longer grows, so no lock is needed.
    threads.emplace_back([&, index] {
      PushRoute& route = *routes[index];
      check.addresses[index].outcome =
          send_test ? route.Send(notice, deadline) : route.Reach(deadline);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return check;
}

}  // namespace pellow
