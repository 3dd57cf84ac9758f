/*
 * Puts a sound probe's facts into words: the device, the likely cause of its failure, and the log
 * line of a failed run. LikelySoundCause settles the causes common to several kinds of device,
 * then leaves the rest to ServerCause or CardCause. RuntimeDirCause serves both ServerCause and
 * the check of PipeWire's own stream. SoundFailureLine joins the device's own reason to a cause
 * found here or by ServerUnreachedCause. An empty string means "no cause known" throughout, and
 * callers rely on it to try the next cause or leave the clause out.
 */
#include "check/sound_diagnosis.h"

#include <algorithm>
#include <cerrno>

namespace pellow {
namespace {

// The user's own server: a run as another user, or outside a session, cannot reach it.
std::string OtherUsersNote(const SoundProbe& probe) {
  // Empty when there is no such socket, so callers can append the note untested; otherwise it
  // brings its own leading "; ".
  if (probe.other_users_sockets.empty()) return {};
  std::string note = "; a server runs for ";
  for (size_t i = 0; i < probe.other_users_sockets.size(); ++i) {
    const ServerSocket& socket = probe.other_users_sockets[i];
    note += (i == 0 ? "" : ", ") + socket.owner_name + " (" + socket.path + ")";
  }
  return note + ": run pellow as that user, in its session";
}

// Why a server's socket at `path` in the runtime folder cannot be seen: the folder is missing or
// another user's; "" where the folder is not to blame.
std::string RuntimeDirCause(const SoundProbe& probe, const std::string& path) {
  if (!probe.runtime_dir || !path.starts_with(*probe.runtime_dir)) return {};
  // Comes before the test of entry, whose sentence names the folder's owner: a missing folder has
  // none.
  if (!probe.runtime_dir_exists) {
    return "XDG_RUNTIME_DIR (" + *probe.runtime_dir + ") does not exist: " + probe.user_name +
           " has no session" + OtherUsersNote(probe);
  }
  if (!probe.runtime_dir_enterable) {
    // The socket cannot be seen at all: it is not that there is none.
    const std::string& owner = probe.runtime_dir_owner_name;
    return "XDG_RUNTIME_DIR (" + *probe.runtime_dir + ") is " + owner + "'s folder, and " +
           probe.user_name + " may not enter it: run pellow as " + owner + ", in its session";
  }
  return {};
}

std::string ServerCause(const SoundProbe& probe) {
  // Without a socket there are two cases: a server named by another kind of address, such as
  // tcp:mixer.example, or no runtime folder in which to look for one.
  if (!probe.socket) {
    if (!probe.server.empty()) return "the sound server at " + probe.server + " does not answer";
    return "XDG_RUNTIME_DIR is not set: this is no user session, so the user's sound server "
           "cannot be found" +
           OtherUsersNote(probe);
  }
  const ServerSocket& socket = *probe.socket;
  // A server named explicitly is not counted as the session's own, even if its socket lies in the
  // runtime folder, so neither the folder nor a missing session is blamed for it.
  const bool in_runtime_dir =
      probe.server.empty() && probe.runtime_dir && socket.path.starts_with(*probe.runtime_dir);
  if (in_runtime_dir) {
    // Must precede the test of `exists`: a socket in a folder that bob may not enter also looks
    // missing, and he would be told that no server runs for him.
    if (std::string cause = RuntimeDirCause(probe, socket.path); !cause.empty()) return cause;
  }
  if (!socket.exists) {
    if (!in_runtime_dir) return "no sound server listens at " + socket.path;
    return "no sound server runs for " + probe.user_name + ": " + socket.path + " does not exist" +
           OtherUsersNote(probe);
  }
  // The owner is compared only once the socket is known to exist; a missing one has no owner to
  // compare.
  if (socket.owner_uid != probe.uid) {
    return "the sound server at " + socket.path + " belongs to " + socket.owner_name + ", not to " +
           probe.user_name + ": run pellow as " + socket.owner_name;
  }
  return "the sound server at " + socket.path + " does not answer";
}

std::string CardCause(const SoundProbe& probe) {
  if (!probe.sound_devices_exist) return "there is no sound card here: /dev/snd does not exist";
  // open_error holds a negated errno, hence the minus sign here and at ENOENT below.
  if (probe.open_error == -EBUSY) {
    return "the card is busy: another program holds it (a sound server, most often)";
  }
  if (!probe.sound_devices_accessible) {
    if (!probe.in_audio_group) {
      return probe.user_name + " may not use the card: not in the audio group (usermod -aG audio " +
             probe.user_name + ", then log in again)";
    }
    return probe.user_name + " may not open the card's devices in /dev/snd";
  }
  // Reached only when /dev/snd exists and its devices are accessible, so the error concerns the
  // card that was asked for.
  if (probe.open_error == -ENOENT) return "there is no such card";
  return {};
}

}  // namespace

std::string LikelySoundCause(const SoundProbe& probe) {
  if (probe.opened) return {};
  // PipeWire's own stream, the run's first choice, could not reach its server for the runtime
  // folder: that is the cause, whatever ALSA's device then met.
  if (probe.native_stream && !probe.native_stream->opened) {
    // An empty answer falls through to ALSA's device: a stream socket at /srv/pipewire-1 lies
    // outside the runtime folder, which then explains nothing.
    if (std::string cause = RuntimeDirCause(probe, probe.native_stream->socket); !cause.empty()) {
      return cause;
    }
  }
  // Goes before the causes by kind, since ServerCause would say that the server does not answer
  // although it took the connection.
  if (probe.took_no_sound_ms > 0) {
    if (probe.kind == SoundDeviceKind::kPulseServer || probe.kind == SoundDeviceKind::kPipeWire) {
      return "the sound server takes the connection but no sound: it has stopped or hangs "
             "(restart it, or log in again)";
    }
    return "the device takes no sound: it has stopped or hangs";
  }
  switch (probe.kind) {
    case SoundDeviceKind::kPulseServer:
    case SoundDeviceKind::kPipeWire: return ServerCause(probe);
    case SoundDeviceKind::kHardware: return CardCause(probe);
    case SoundDeviceKind::kUnknown:
      if (!probe.sound_devices_exist) {
        return "there is no sound card here (/dev/snd does not exist), and ALSA's configuration "
               "names no sound server";
      }
      return "ALSA's configuration has no usable \"default\" device";
    case SoundDeviceKind::kOther: return {};
  }
  return {};
}

bool PlaysNowhere(const SoundProbe& probe) {
  const std::vector<std::string>& route = probe.route;
  // The route {"plug", "null"} gives true; {"file", "null"} gives false, because the file plugin
  // writes the sound out on the way. The empty test guards back().
  return !route.empty() && route.back() == "null" &&
         std::find(route.begin(), route.end(), "file") == route.end();
}

std::string DescribeSoundDevice(const SoundProbe& probe) {
  std::string text;
  switch (probe.kind) {
    case SoundDeviceKind::kPulseServer:
      text = "ALSA's pulse plugin, a sound server (PulseAudio, or PipeWire's pulse service)";
      break;
    case SoundDeviceKind::kPipeWire:
      text = "ALSA's pipewire plugin, the PipeWire sound server";
      break;
    case SoundDeviceKind::kHardware: text = "ALSA's hw plugin, a sound card directly"; break;
    case SoundDeviceKind::kOther:
      text = "ALSA's " + (probe.route.empty() ? std::string("unnamed") : probe.route.back()) +
             " plugin";
      break;
    case SoundDeviceKind::kUnknown:
      // Returns at once, so no server, card or route is added to a device that did not resolve.
      return "none: ALSA cannot resolve \"default\" (" + probe.resolve_reason + ")";
  }
  if (!probe.server.empty()) {
    text += ", at " + probe.server;
  } else if (probe.socket) {
    text += ", at " + probe.socket->path;
  }
  // Card 0 is a real card; a negative number means none.
  if (probe.card >= 0) {
    text += ", card " + std::to_string(probe.card);
    if (!probe.card_name.empty()) text += " (" + probe.card_name + ")";
  }
  // A route of one plugin adds nothing to the text above; {"plug", "hw"} gives "; route plug ->
  // hw".
  if (probe.route.size() > 1) {
    text += "; route ";
    for (size_t i = 0; i < probe.route.size(); ++i) text += (i == 0 ? "" : " -> ") + probe.route[i];
  }
  return text;
}

std::string SoundFailureLine(const SoundFailure& failure) {
  const DeviceFailure& device = failure.device;
  const char* step = device.step == DeviceStep::kPlay ? " failed while playing: " : ": ";
  if (device.route == SoundRouteKind::kPipeWireStream) {
    // A PipeWire stream's line ends with its own reason; `server` and `probe` are not consulted.
    return "sound: PipeWire stream at " + device.server + step + device.reason;
  }
  std::string line =
      "sound: ALSA device " + ChosenDeviceName({device.server, ""}) + step + device.reason;
  std::string cause;
  if (failure.server) cause = ServerUnreachedCause(*failure.server);
  // If both facts are given, the probe's answer replaces the server's.
  if (failure.probe) cause = LikelySoundCause(*failure.probe);
  if (!cause.empty()) line += "; " + cause;
  return line;
}

}  // namespace pellow
