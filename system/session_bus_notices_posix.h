// Desktop notices through the session bus of the run's user, with sd-bus: one Notify call to the
// notification daemon, sent without waiting for its answer, the whole exchange (connecting,
// signing on to the bus, writing the call) bounded, so a bus or a daemon that stops answering
// never holds the run. The bus is the one DBUS_SESSION_BUS_ADDRESS names, else the socket `bus` in
// XDG_RUNTIME_DIR (which main derives from /run/user/<uid> for a bare environment), and only when
// that socket belongs to the run's own user. The notifier's thread only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/desktop_notices.h"

namespace pellow {

/// The bound on one notice's whole exchange with the bus.
inline constexpr int kNoticeBoundMs = 300;

/// The session bus of `uid`, from the values of DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR (null
/// when unset): the address when one is set (but not "disabled:"), else "unix:path=<dir>/bus" when
/// that is a socket owned by `uid`; nullopt when there is no bus to reach.
std::optional<std::string> SessionBusAddress(const char* bus_address, const char* runtime_dir,
                                             uid_t uid);

class SessionBusNotices : public DesktopNotices {
 public:
  explicit SessionBusNotices(int bound_ms = kNoticeBoundMs) : bound_ms_(bound_ms) {}
  NoticeDelivery Send(const DesktopNotice& notice) noexcept override;

 private:
  int bound_ms_;
};

}  // namespace pellow
