/*
 * Checks the choice of a sound route from its parts up: the reading of default-server out of text,
 * then the PipeWire rule on hand-set facts, then ChooseSoundRoute on a machine held in maps. The
 * last goes through RouteEnvironment, so no real variable, file or socket is consulted, and a
 * row's outcome follows from the row and the defaults of TableEnvironment.
 */
#include "sound/sound_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellow {
namespace {

// The rows pin that the key is compared whole after trimming, so "default-server-x" is ignored,
// and that the last setting wins even when empty: tcp:a followed by "default-server =" gives
// nullopt, not tcp:a.
TEST(SoundRouteRules, ReadsDefaultServerAsTheClientConfigurationSetsIt) {
  const struct {
    const char* text;
    std::optional<std::string> server;
  } cases[] = {
      {"", std::nullopt},
      {"; default-server = tcp:nowhere\n# default-server = tcp:nowhere\n", std::nullopt},
      {"default-server = tcp:127.0.0.1:4713\n", "tcp:127.0.0.1:4713"},
      {"  default-server=unix:/run/pellow/native \r\n", "unix:/run/pellow/native"},
      {"default-server = tcp:a\nautospawn = no\ndefault-server = tcp:b\n", "tcp:b"},
      {"default-server = tcp:a\ndefault-server =\n", std::nullopt},
      {"default-server-x = tcp:a\ndefault-sink = tcp:a\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultServerIn(c.text), c.server) << c.text;
}

TEST(SoundRouteRules, PipeWiresOwnStreamWhereALSAsDefaultIsItsOwnOrPipeWire) {
  // A baseline in which neither ALSA is asked for nor a server named, with a runtime folder
  // present, so kind and machines alone settle the result until a case changes another field.
  const auto facts = [](SoundDeviceKind kind, bool machines) {
    NativeStreamFacts facts;
    facts.default_kind = kind;
    facts.default_is_machines = machines;
    facts.runtime_dir = "/run/user/1000";
    return facts;
  };
  NativeStreamFacts alsa_asked = facts(SoundDeviceKind::kUnknown, true);
  alsa_asked.pellow_sound = "alsa";
  // The default here would lead to pipewire-0, but the flag is tested first and gives nullopt.
  // ChooseSoundRoute leaves it false, since it returns before this rule when a server is named, so
  // its own test cannot cover this row.
  NativeStreamFacts pulse_named = facts(SoundDeviceKind::kUnknown, true);
  pulse_named.pulse_server_named = true;
  NativeStreamFacts named = facts(SoundDeviceKind::kPipeWire, false);
  named.default_server = "/home/bbs/pw.sock";
  // Copied after named has its absolute path, so the row shows that path being replaced:
  // "pipewire-1" has no leading slash and is joined to the runtime folder.
  NativeStreamFacts remote = named;
  remote.pipewire_remote = "pipewire-1";
  // The name falls back to pipewire-0, which is relative, and without a runtime folder there is
  // nothing to join it to.
  NativeStreamFacts no_session = facts(SoundDeviceKind::kUnknown, true);
  no_session.runtime_dir.reset();
  const struct {
    const char* what;
    NativeStreamFacts facts;
    std::optional<std::string> socket;
  } cases[] = {
      {"no ALSA configuration of the user's", facts(SoundDeviceKind::kUnknown, true),
       "/run/user/1000/pipewire-0"},
      {"ALSA's own default reaches a card", facts(SoundDeviceKind::kHardware, true),
       "/run/user/1000/pipewire-0"},
      {"a default that leads to PipeWire", facts(SoundDeviceKind::kPipeWire, false),
       "/run/user/1000/pipewire-0"},
      {"a default that names PipeWire's socket", named, "/home/bbs/pw.sock"},
      {"PIPEWIRE_REMOTE over the configuration", remote, "/run/user/1000/pipewire-1"},
      {"the user's own card", facts(SoundDeviceKind::kHardware, false), std::nullopt},
      {"the user's file or null device", facts(SoundDeviceKind::kOther, false), std::nullopt},
      {"PulseAudio as the default", facts(SoundDeviceKind::kPulseServer, false), std::nullopt},
      {"a named PulseAudio server", pulse_named, std::nullopt},
      {"PELLOW_SOUND=alsa", alsa_asked, std::nullopt},
      {"no runtime folder to look in", no_session, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeStreamSocket(c.facts), c.socket) << c.what;
}

// A machine written as a table: its variables, its readable files, its sockets and where ALSA's
// "default" leads.
class TableEnvironment : public RouteEnvironment {
 public:
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> files;
  std::vector<std::string> sockets;
  SoundDeviceKind default_kind = SoundDeviceKind::kUnknown;
  // True lets a run with no named server reach PipeWire's socket; with false and kUnknown the rule
  // would give nullopt, and the stream row would end at ALSA's default.
  bool default_is_machines = true;

  std::optional<std::string> Variable(const char* name) const override {
    const auto found = variables.find(name);
    // Empty counts as unset, as RouteEnvironment promises; the row with an empty PULSE_SERVER
    // needs this to get past the variable to the file.
    if (found == variables.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }
  // No row sets HOME, so the fallback is what puts user_conf among the places searched.
  std::string HomeDirectory() const override { return Variable("HOME").value_or("/home/bbs"); }
  std::optional<std::string> FileText(const std::string& path) const override {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> ConfFilesIn(const std::string& folder) const override {
    std::vector<std::string> found;  // the map keeps them in the order of their names
    for (const auto& [path, text] : files) {
      if (path.starts_with(folder + "/") && path.ends_with(".conf")) found.push_back(path);
    }
    return found;
  }
  bool IsSocket(const std::string& path) const override {
    return std::find(sockets.begin(), sockets.end(), path) != sockets.end();
  }
  SoundProbe AlsaDefault() const override {
    SoundProbe probe;
    probe.kind = default_kind;
    probe.default_is_machines = default_is_machines;
    return probe;
  }
};

TEST(ChooseSoundRoute, OneReadingOfTheEnvironmentAndTheFilesGivesTheRoute) {
  using Kind = SoundRouteKind;
  const std::string user_conf = "/home/bbs/.config/pulse/client.conf";
  const std::string board_conf = user_conf + ".d/50-board.conf";
  const std::string pipewire = "/run/user/1000/pipewire-0";
  const struct {
    const char* what;
    std::map<std::string, std::string> variables;
    // A file with empty text still counts as found: in the XDG_CONFIG_HOME row the empty
    // client.conf is taken and sets no server. user_conf is not searched there, since
    // XDG_CONFIG_HOME replaces ~/.config.
    std::map<std::string, std::string> files;
    std::vector<std::string> sockets;
    Kind kind;
    std::string server;    // the named server, or the stream's socket
    std::string named_by;  // what named the server
    // The socket the PipeWire rule named that is not there, kept for the check to name.
    std::string unreached = {};
  } cases[] = {
      {"PULSE_SERVER first",
       {{"PULSE_SERVER", "tcp:127.0.0.1:4713"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {{user_conf, "default-server = tcp:desktop\n"}},
       {pipewire},
       Kind::kPulsePlugin,
       "tcp:127.0.0.1:4713",
       "PULSE_SERVER"},
      {"an empty PULSE_SERVER names none: the user's file",
       {{"PULSE_SERVER", ""}},
       {{user_conf, "default-server = unix:/run/user/1000/pulse/native\n"}},
       {},
       Kind::kPulsePlugin,
       "unix:/run/user/1000/pulse/native",
       user_conf},
      {"a file of the .d folder is read after its file and wins",
       {},
       {{user_conf, "default-server = tcp:a\n"}, {board_conf, "default-server = tcp:desktop\n"}},
       {},
       Kind::kPulsePlugin,
       "tcp:desktop",
       board_conf},
      {"XDG_CONFIG_HOME over ~/.config",
       {{"XDG_CONFIG_HOME", "/srv/conf"}},
       {{user_conf, "default-server = tcp:a\n"}, {"/srv/conf/pulse/client.conf", ""}},
       {},
       Kind::kAlsaDefault,
       "",
       ""},
      {"the machine's file where the user has none",
       {},
       {{"/etc/pulse/client.conf", "default-server = tcp:hall\n"}},
       {},
       Kind::kPulsePlugin,
       "tcp:hall",
       "/etc/pulse/client.conf"},
      {"PULSE_CLIENTCONFIG names the only file read",
       {{"PULSE_CLIENTCONFIG", "/srv/named.conf"}},
       {{user_conf, "default-server = tcp:a\n"}, {"/srv/named.conf", "autospawn = no\n"}},
       {},
       Kind::kAlsaDefault,
       "",
       ""},
      {"PipeWire's own stream where its socket is there",
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {},
       {pipewire},
       Kind::kPipeWireStream,
       pipewire,
       ""},
      {"no socket: ALSA's default",
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {},
       {},
       Kind::kAlsaDefault,
       "",
       "",
       pipewire},
      {"PELLOW_SOUND=alsa keeps ALSA",
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"PELLOW_SOUND", "alsa"}},
       {},
       {pipewire},
       Kind::kAlsaDefault,
       "",
       ""},
  };
  for (const auto& c : cases) {
    TableEnvironment environment;
    environment.variables = c.variables;
    environment.files = c.files;
    environment.sockets = c.sockets;
    const SoundRoute route = ChooseSoundRoute(environment);
    EXPECT_EQ(route.kind, c.kind) << c.what;
    // across_network() follows from a named server alone, so this also fails if a PipeWire or ALSA
    // route carries a server name.
    EXPECT_EQ(route.across_network(), c.kind == Kind::kPulsePlugin) << c.what;
    // A row that leaves the field out asserts that it stays empty, as with PELLOW_SOUND=alsa,
    // where the rule gives nullopt although the socket exists.
    EXPECT_EQ(route.unreached_stream_socket, c.unreached) << c.what;
    if (c.kind == Kind::kPipeWireStream) {
      EXPECT_EQ(route.stream_socket, c.server) << c.what;
      // fallback is optional, and an empty one equals no kind, so this also fails when none was
      // set.
      EXPECT_EQ(route.fallback, Kind::kAlsaDefault) << c.what << ": ALSA where no stream is made";
    } else {
      EXPECT_EQ(route.server.pulse_server, c.server) << c.what;
      EXPECT_EQ(route.server.named_by, c.named_by) << c.what;
    }
  }
}

}  // namespace
}  // namespace pellow
