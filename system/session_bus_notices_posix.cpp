#include "system/session_bus_notices_posix.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace pellow {
namespace {

int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// A path as a bus address spells it: bytes outside its safe set as %xx.
std::string EscapedForAddress(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const unsigned char c : path) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        std::strchr("-_/.\\*", c) != nullptr) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xf];
    }
  }
  return escaped;
}

// The notification daemon's grades: 0 low, 1 normal, 2 critical.
uint8_t UrgencyByte(NoticeUrgency urgency) {
  switch (urgency) {
    case NoticeUrgency::kLow: return 0;
    case NoticeUrgency::kNormal: return 1;
    case NoticeUrgency::kCritical: return 2;
  }
  return 1;
}

// Queues the Notify call on `bus`, with no answer asked for; a negative errno on failure.
int QueueNotify(sd_bus* bus, const DesktopNotice& notice) {
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                         "/org/freedesktop/Notifications",
                                         "org.freedesktop.Notifications", "Notify");
  if (r >= 0) {
    // Application, id to replace (none), icon, summary, body, actions (none), hints, and the
    // daemon's own choice of how long it shows the notice (-1).
    r = sd_bus_message_append(call, "susssasa{sv}i", "pellow", 0u, "", notice.summary.c_str(),
                              notice.body.c_str(), 0, 2, "urgency", "y",
                              UrgencyByte(notice.urgency), "suppress-sound", "b",
                              notice.silent ? 1 : 0, -1);
  }
  if (r >= 0) r = sd_bus_message_set_expect_reply(call, 0);
  if (r >= 0) r = sd_bus_send(bus, call, nullptr);
  sd_bus_message_unref(call);
  return r;
}

// Drives `bus` until the call queued on it is written out, or `deadline_us` passes. Signed on
// (the bus daemon's answer to the sign-on received) and nothing left to write: the call is out.
int WriteOut(sd_bus* bus, int64_t deadline_us) {
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return r;
    if (r > 0) continue;
    r = sd_bus_is_ready(bus);
    if (r < 0) return r;
    const int events = sd_bus_get_events(bus);
    if (events < 0) return events;
    if (r > 0 && (events & POLLOUT) == 0) return 0;
    const int64_t left_us = deadline_us - NowUs();
    if (left_us <= 0) return -ETIMEDOUT;
    r = sd_bus_wait(bus, static_cast<uint64_t>(left_us));
    if (r < 0) return r;
  }
}

}  // namespace

std::optional<std::string> SessionBusAddress(const char* bus_address, const char* runtime_dir,
                                             uid_t uid) {
  if (bus_address != nullptr && *bus_address != '\0') {
    // "disabled:" is how a session says that it has no bus.
    if (std::strncmp(bus_address, "disabled:", 9) == 0) return std::nullopt;
    return std::string(bus_address);
  }
  if (runtime_dir == nullptr || *runtime_dir == '\0') return std::nullopt;
  const std::string path = std::string(runtime_dir) + "/bus";
  struct stat status {};
  // lstat: a link could lead to another user's bus.
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISSOCK(status.st_mode) || status.st_uid != uid) return std::nullopt;
  return "unix:path=" + EscapedForAddress(path);
}

NoticeDelivery SessionBusNotices::Send(const DesktopNotice& notice) noexcept {
  NoticeDelivery delivery;
  delivery.bound_ms = bound_ms_;
  try {
    const std::optional<std::string> address =
        SessionBusAddress(getenv("DBUS_SESSION_BUS_ADDRESS"), getenv("XDG_RUNTIME_DIR"), geteuid());
    if (!address) return delivery;
    delivery.bus_address = *address;
    const int64_t deadline_us = NowUs() + static_cast<int64_t>(bound_ms_) * 1000;
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address->c_str());
    // A client of the bus daemon: it signs on before it may call a name on the bus.
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    if (r >= 0) r = QueueNotify(bus, notice);
    if (r >= 0) r = WriteOut(bus, deadline_us);
    if (bus != nullptr) {
      // Closed without the flush sd_bus_flush_close_unref would wait for without a bound.
      sd_bus_close(bus);
      sd_bus_unref(bus);
    }
    delivery.outcome = r >= 0 ? NoticeDelivery::Outcome::kSent : NoticeDelivery::Outcome::kFailed;
    delivery.error_number = r >= 0 ? 0 : -r;
  } catch (const std::bad_alloc&) {
    delivery.outcome = NoticeDelivery::Outcome::kFailed;
    delivery.error_number = ENOMEM;
  }
  return delivery;
}

}  // namespace pellow
