/*
 * Checks the diagnosis word for word on probes written by hand, so it needs no sound card, server
 * or session. The probes start from BobsFailedServer, whose folder and socket are in order, and a
 * case changes the facts that its sentence depends on. One table covers the likely cause, one the
 * description of the device, and one the log line, which takes finished SoundFailure values
 * instead of changes to a probe. Many cases also fix the order of the checks, by leaving in place
 * a fact that would give a different sentence if it were looked at first.
 */
#include "check/sound_diagnosis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace pellow {
namespace {

// A user "bob" (uid 1001) whose session's pulse server did not open.
SoundProbe BobsFailedServer() {
  // The card's fields keep their defaults. The cases without a card rely on sound_devices_exist
  // being false until a case sets it.
  SoundProbe probe;
  probe.kind = SoundDeviceKind::kPulseServer;
  probe.route = {"pulse"};
  // ECONNREFUSED negated, as Linux numbers it. ServerCause does not read it, so it has no part in
  // the server sentences.
  probe.open_error = -111;
  probe.alsa_reason = "Connection refused";
  probe.uid = 1001;
  probe.user_name = "bob";
  probe.runtime_dir = "/run/user/1001";
  probe.runtime_dir_exists = true;
  probe.runtime_dir_owner_uid = 1001;
  probe.runtime_dir_owner_name = "bob";
  probe.runtime_dir_enterable = true;
  // The path, whether it exists, and its owner's uid and name. It exists, lies in bob's folder and
  // is his, so every earlier check in ServerCause passes and the unchanged probe ends at "does not
  // answer".
  probe.socket = ServerSocket{"/run/user/1001/pulse/native", true, 1001, "bob"};
  return probe;
}

TEST(LikelySoundCause, NamesWhatTheEnvironmentLacks) {
  struct Case {
    const char* what;
    // std::function gives the lambdas, each of its own type, one common type for the array.
    std::function<void(SoundProbe&)> change;
    std::string expected;
  };
  // Begins with "; " because the note is appended to a cause; two cases below share it.
  const std::string alice =
      "; a server runs for alice (/run/user/1000/pulse/native): run pellow "
      "as that user, in its session";
  const Case cases[] = {
      {"it opened", [](SoundProbe& p) { p.opened = true; }, ""},
      {"no session",
       [](SoundProbe& p) {
         p.runtime_dir.reset();
         // Clearing the folder alone is not enough: with bob's socket still set, ServerCause would
         // go on to "does not answer" and never reach the sentence about XDG_RUNTIME_DIR.
         p.socket.reset();
       },
       "XDG_RUNTIME_DIR is not set: this is no user session, so the user's sound server cannot "
       "be found"},
      {"no session, another user's server",
       [](SoundProbe& p) {
         p.runtime_dir.reset();
         p.socket.reset();
         p.other_users_sockets = {ServerSocket{"/run/user/1000/pulse/native", true, 1000, "alice"}};
       },
       "XDG_RUNTIME_DIR is not set: this is no user session, so the user's sound server cannot "
       "be found" +
           alice},
      {"runtime folder gone",
       [](SoundProbe& p) {
         p.runtime_dir_exists = false;
         // The socket goes with its folder, yet the folder must be named as the cause, not the
         // missing socket.
         p.socket->exists = false;
       },
       "XDG_RUNTIME_DIR (/run/user/1001) does not exist: bob has no session"},
      {"no server in the session",
       [](SoundProbe& p) {
         // The folder stays in order, so RuntimeDirCause returns "" and the missing socket itself
         // is reported, with alice's server as a hint.
         p.socket->exists = false;
         p.other_users_sockets = {ServerSocket{"/run/user/1000/pulse/native", true, 1000, "alice"}};
       },
       "no sound server runs for bob: /run/user/1001/pulse/native does not exist" + alice},
      // The socket cannot even be looked at: the folder is another user's, mode 0700.
      {"another user's runtime folder",
       [](SoundProbe& p) {
         p.runtime_dir = "/run/user/1000";
         p.runtime_dir_owner_uid = 1000;
         p.runtime_dir_owner_name = "alice";
         p.runtime_dir_enterable = false;
         p.socket = ServerSocket{"/run/user/1000/pulse/native", false, 0, ""};
       },
       "XDG_RUNTIME_DIR (/run/user/1000) is alice's folder, and bob may not enter it: run pellow "
       "as alice, in its session"},
      {"another user's socket",
       [](SoundProbe& p) {
         // The runtime folder is still /run/user/1001, so this path lies outside it and the folder
         // is not examined. The socket exists, and uid 1000 against bob's 1001 then gives the
         // sentence about its owner.
         p.socket = ServerSocket{"/run/user/1000/pulse/native", true, 1000, "alice"};
       },
       "the sound server at /run/user/1000/pulse/native belongs to alice, not to bob: run pellow "
       "as alice"},
      {"a named socket that is missing",
       [](SoundProbe& p) {
         // Naming the server takes the socket out of the session's care: the sentence gives only
         // the path, with no word of bob or of other users' servers.
         p.server = "unix:/srv/sound/native";
         p.socket = ServerSocket{"/srv/sound/native", false, 0, ""};
       },
       "no sound server listens at /srv/sound/native"},
      {"a server over the network",
       [](SoundProbe& p) {
         p.server = "tcp:mixer.example";
         // With the socket gone, the address in `server` is all that is left to name.
         p.socket.reset();
       },
       "the sound server at tcp:mixer.example does not answer"},
      {"a server that does not answer", [](SoundProbe&) {},
       "the sound server at /run/user/1001/pulse/native does not answer"},
      {"no card",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         // ENOENT negated. By itself it would give "there is no such card", but the missing
         // /dev/snd is checked first.
         p.open_error = -2;
       },
       "there is no sound card here: /dev/snd does not exist"},
      {"not in the audio group",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         p.sound_devices_exist = true;
         // EACCES negated. The sentence does not come from this number but from
         // sound_devices_accessible and in_audio_group, both left false.
         p.open_error = -13;
       },
       "bob may not use the card: not in the audio group (usermod -aG audio bob, then log in "
       "again)"},
      {"a busy card",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         // With all three flags true, permissions cannot be the cause and only the error, EBUSY
         // negated, is left to explain the failure.
         p.sound_devices_exist = p.sound_devices_accessible = p.in_audio_group = true;
         p.open_error = -16;
       },
       "the card is busy: another program holds it (a sound server, most often)"},
      // PipeWire's own stream is tried first: its socket in another user's folder is the cause,
      // not the card that ALSA's own default then lacks.
      {"PipeWire's own stream in another user's runtime folder",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kUnknown;
         p.runtime_dir = "/run/user/1000";
         p.runtime_dir_owner_uid = 1000;
         p.runtime_dir_owner_name = "alice";
         p.runtime_dir_enterable = false;
         p.native_stream =
             NativeStreamProbe{"/run/user/1000/pipewire-0", false, "Permission denied"};
       },
       "XDG_RUNTIME_DIR (/run/user/1000) is alice's folder, and bob may not enter it: run pellow "
       "as alice, in its session"},
      {"PipeWire's own stream at a socket named elsewhere",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kUnknown;
         // /srv/pipewire-1 does not begin with /run/user/1001, so the stream gives no cause and
         // the answer is the one for an unknown device.
         p.native_stream = NativeStreamProbe{"/srv/pipewire-1", false, "No such file or directory"};
       },
       "there is no sound card here (/dev/snd does not exist), and ALSA's configuration names no "
       "sound server"},
      {"nothing resolves, no card", [](SoundProbe& p) { p.kind = SoundDeviceKind::kUnknown; },
       "there is no sound card here (/dev/snd does not exist), and ALSA's configuration names no "
       "sound server"},
      {"a plugin that needs nothing", [](SoundProbe& p) { p.kind = SoundDeviceKind::kOther; }, ""},
  };
  for (const Case& c : cases) {
    // A fresh probe for each case, so that one case's changes do not reach the next.
    SoundProbe probe = BobsFailedServer();
    c.change(probe);
    EXPECT_EQ(LikelySoundCause(probe), c.expected) << c.what;
  }
}

TEST(DescribeSoundDevice, NamesThePluginWhereItLeadsAndTheCard) {
  const struct {
    const char* what;
    std::function<void(SoundProbe&)> change;
    std::string expected;
  } cases[] = {
      {"the session's server", [](SoundProbe&) {},
       "ALSA's pulse plugin, a sound server (PulseAudio, or PipeWire's pulse service), at "
       "/run/user/1001/pulse/native"},
      {"PipeWire",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kPipeWire;
         p.socket->path = "/run/user/1001/pipewire-0";
       },
       "ALSA's pipewire plugin, the PipeWire sound server, at /run/user/1001/pipewire-0"},
      {"a card under plug",
       [](SoundProbe& p) {
         p.kind = SoundDeviceKind::kHardware;
         // Two plugins make the route worth printing; the one-entry route of the unchanged probe
         // is left out of its text.
         p.route = {"plug", "hw"};
         // Otherwise bob's socket would be printed as ", at /run/user/1001/pulse/native" before
         // the card.
         p.socket.reset();
         p.card = 1;
         p.card_name = "HDA Intel PCH";
       },
       "ALSA's hw plugin, a sound card directly, card 1 (HDA Intel PCH); route plug -> hw"},
      {"unresolved",
       [](SoundProbe& p) {
         // Bob's socket is still set, but the expected text has no address: an unknown device is
         // described by its resolve reason alone.
         p.kind = SoundDeviceKind::kUnknown;
         p.resolve_reason = "No such file or directory";
       },
       "none: ALSA cannot resolve \"default\" (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SoundProbe probe = BobsFailedServer();
    c.change(probe);
    EXPECT_EQ(DescribeSoundDevice(probe), c.expected) << c.what;
  }
}

// The log line of a failed device: the device, its reason, and the cause the facts gathered
// after a failed open show (none while playing).
TEST(SoundFailureLine, TheDeviceItsReasonAndTheLikelyCause) {
  SoundProbe no_session = BobsFailedServer();
  no_session.runtime_dir.reset();
  no_session.socket.reset();
  ServerReach refused;
  refused.where = {true, "/home/bbs/chime.sock", "", ""};
  // Refused on a Unix path, so the expected cause speaks of a socket left behind. No time bound is
  // set, because this sentence quotes none.
  refused.connect_errno = ECONNREFUSED;
  constexpr SoundRouteKind kAlsa = SoundRouteKind::kAlsaDefault;
  constexpr DeviceStep kOpen = DeviceStep::kOpen;
  constexpr DeviceStep kPlay = DeviceStep::kPlay;
  const struct {
    const char* what;
    // Holds the failed device (route, step, server, reason), then the server's reach, then the
    // probe. The cases give one of the last two for a failed open and neither for a failure while
    // playing, where the line must end with the device's own reason.
    SoundFailure failure;
    std::string line;
  } cases[] = {
      {"default, no session",
       {{kAlsa, kOpen, "", "Host is down"}, std::nullopt, no_session},
       "sound: ALSA device default: Host is down; XDG_RUNTIME_DIR is not set: this is no user "
       "session, so the user's sound server cannot be found"},
      {"default, nothing explains it",
       {{kAlsa, kOpen, "", "Connection refused"}, std::nullopt, BobsFailedServer()},
       "sound: ALSA device default: Connection refused; the sound server at "
       "/run/user/1001/pulse/native does not answer"},
      {"a named server that refuses",
       {{SoundRouteKind::kPulsePlugin, kOpen, "unix:/home/bbs/chime.sock", "Connection refused"},
        refused,
        std::nullopt},
       "sound: ALSA device pulse at unix:/home/bbs/chime.sock: Connection refused; nothing "
       "listens on /home/bbs/chime.sock (connection refused): a tunnel that has ended can leave "
       "its socket behind"},
      {"failed while playing",
       {{kAlsa, kPlay, "", "Input/output error"}, std::nullopt, std::nullopt},
       "sound: ALSA device default failed while playing: Input/output error"},
      {"PipeWire's own stream, lost while playing",
       {{SoundRouteKind::kPipeWireStream, kPlay, "/run/user/1000/pipewire-0",
         "the server went away"},
        std::nullopt,
        std::nullopt},
       "sound: PipeWire stream at /run/user/1000/pipewire-0 failed while playing: the server went "
       "away"},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundFailureLine(c.failure), c.line) << c.what;
}

}  // namespace
}  // namespace pellow
