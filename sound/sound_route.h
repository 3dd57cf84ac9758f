// The route the run's sound takes, chosen once per run (and once per `pellow --check`) from one
// reading of the environment, the client configuration and ALSA's "default", and handed to all
// that need it: the player's ready limit, the opener, the diagnosis, the check.
//
// The rules, in order: a PulseAudio-protocol server named for this user (PULSE_SERVER, or
// default-server in the client configuration that libpulse reads) gets the sound through ALSA's
// pulse plugin, whatever "default" leads to. Else PipeWire's own stream, where the user has a
// PipeWire server and ALSA's "default" is ALSA's own or leads to PipeWire anyway (ALSA's default
// device when the stream cannot be made). Else ALSA's "default": a default of the user's choosing
// (a card, a file, PulseAudio), or PELLOW_SOUND=alsa. Portable: the choice reads the machine
// through RouteEnvironment (system/route_environment_posix.h on Linux), and its tests through a
// table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sound_device.h"
#include "sound/sound_probe.h"

namespace pellow {

/// The value of default-server in the text of a client configuration file; nullopt when it sets
/// none (a later line replaces an earlier one).
std::optional<std::string> DefaultServerIn(std::string_view text);

/// What decides whether a run plays through PipeWire's own stream.
struct NativeStreamFacts {
  std::optional<std::string> pellow_sound;                   // PELLOW_SOUND: "alsa" keeps ALSA
  bool pulse_server_named = false;                           // a server is named for the run
  SoundDeviceKind default_kind = SoundDeviceKind::kUnknown;  // where ALSA's "default" leads
  bool default_is_machines = false;  // "default" is ALSA's own, redefined by no configuration
  std::string default_server;        // the server ALSA's pipewire device names, or ""
  std::optional<std::string> pipewire_remote;  // PIPEWIRE_REMOTE
  std::optional<std::string> runtime_dir;      // XDG_RUNTIME_DIR
};

/// The socket of the PipeWire server whose own stream the run would use: PIPEWIRE_REMOTE, else
/// the server ALSA's pipewire device names, else pipewire-0, in the runtime folder unless a
/// path; nullopt when the run keeps ALSA.
std::optional<std::string> NativeStreamSocket(const NativeStreamFacts& facts);

/// A PulseAudio-protocol server named for the run.
struct SoundDeviceChoice {
  std::string pulse_server;  // a server address ("tcp:host:port", "unix:/path"); "": none
  std::string named_by;      // "PULSE_SERVER", or the client configuration file that names it
};

/// What the route's choice reads of the machine. Const: reading changes nothing.
class RouteEnvironment {
 public:
  virtual ~RouteEnvironment() = default;
  /// The variable's value; nullopt when it is unset or empty.
  virtual std::optional<std::string> Variable(const char* name) const = 0;
  /// The user's home folder: HOME, else the user database's; "" when neither has one.
  virtual std::string HomeDirectory() const = 0;
  /// The text of the file at `path`; nullopt when this user may not read it.
  virtual std::optional<std::string> FileText(const std::string& path) const = 0;
  /// The *.conf files of `folder` (its path and their names), in the order of their names.
  virtual std::vector<std::string> ConfFilesIn(const std::string& folder) const = 0;
  /// Whether a socket is at `path`.
  virtual bool IsSocket(const std::string& path) const = 0;
  /// Where ALSA's configuration leads "default": the kind, default_is_machines and server of a
  /// SoundProbe, nothing else.
  virtual SoundProbe AlsaDefault() const = 0;
};

/// The route of a run.
struct SoundRoute {
  SoundRouteKind kind = SoundRouteKind::kAlsaDefault;
  std::optional<SoundRouteKind> fallback;  // opened when this route's device cannot be made
  std::string stream_socket;               // kPipeWireStream: the server's socket
  // The socket the PipeWire rule named where there is no socket to be seen there (another
  // user's folder, a PIPEWIRE_REMOTE that leads nowhere): ALSA's "default" is taken instead.
  std::string unreached_stream_socket;
  SoundDeviceChoice server;                // kPulsePlugin: the server and what named it
  // A server named for the run, which may lie across a network: it is given longer to start,
  // and the feeder keeps more queued for it.
  bool across_network() const { return !server.pulse_server.empty(); }
};

/// The server named for this user: PULSE_SERVER when set and not empty, else the client
/// configuration (PULSE_CLIENTCONFIG, else the user's pulse/client.conf in XDG_CONFIG_HOME or
/// ~/.config, or ~/.pulse/client.conf, else /etc/pulse/client.conf, each with its .d folder of
/// *.conf files read after it); none otherwise.
SoundDeviceChoice NamedServer(const RouteEnvironment& environment);

/// The run's route, from one reading of `environment`.
SoundRoute ChooseSoundRoute(const RouteEnvironment& environment);

}  // namespace pellow
