// The session's runtime directory for a run started with a bare environment. A desktop user's
// sound server listens in $XDG_RUNTIME_DIR, which a login session sets; a board's hook (cron, a
// service, `env -i`) often starts the program without it, and ALSA's plugin for the server then
// finds no socket. systemd-logind gives each logged-in user /run/user/<uid>, a directory of mode
// 0700 owned by that user: when that is there for the run's own user, it is the directory the
// session would have named.
// Changes the environment: call before any thread of the program starts.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace pellow {

/// The folder under which logind keeps each logged-in user's runtime directory, one per uid.
inline constexpr char kSessionRuntimeRoot[] = "/run/user";

/// The runtime directory of `uid` under `parent` (`/run/user` on a real system): the path when it
/// is a directory itself (not a link), owned by `uid`, of mode 0700; nullopt otherwise.
std::optional<std::string> SessionRuntimeDirUnder(const std::string& parent, uid_t uid);

/// Sets XDG_RUNTIME_DIR to /run/user/<uid> of the run's user when it is unset or empty and that
/// directory passes SessionRuntimeDirUnder's checks; never names another user's directory.
/// True when it set the variable.
bool AdoptSessionRuntimeDir();

}  // namespace pellow
