/*
 * Checks the wording of the server's report lines and causes on facts written by hand, so no
 * server or network is needed. Tcp() and Unix() supply a reach with its address and time bounds
 * but no failure, and the helpers and lambdas add what a case is about. The table of failures runs
 * each case through ServerUnreachedCause for the exact sentence, then through ServerCheckLines for
 * the shape of the report.
 */
#include "check/server_reach_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace pellow {
namespace {

// The two bounds differ on purpose of the check: the "dropped" case must quote 1000 ms, the
// connect bound, and "never answers" must quote 3000 ms, the open bound. Equal values would hide a
// mix-up.
ServerReach Tcp() {
  ServerReach reach;
  reach.address = "tcp:192.168.1.20:4713";
  reach.named_by = "PULSE_SERVER";
  reach.where = {false, "", "192.168.1.20", "4713"};
  reach.connect_bound_ms = 1000;
  reach.open_bound_ms = 3000;
  return reach;
}

ServerReach Unix() {
  // Starts from Tcp() to keep named_by and the bounds, then replaces both forms of the address;
  // host and port are empty because a Unix target is named by its path alone.
  ServerReach reach = Tcp();
  reach.address = "unix:/home/bbs/desktop.sock";
  reach.where = {true, "/home/bbs/desktop.sock", "", ""};
  return reach;
}

TEST(ServerReachTest, TheChosenDeviceIsNamedAsTheLogGivesIt) {
  EXPECT_EQ(ChosenDeviceName({}), "default");
  EXPECT_EQ(ChosenDeviceName({"tcp:127.0.0.1:4713", "PULSE_SERVER"}),
            "pulse at tcp:127.0.0.1:4713");
}

TEST(ServerReachTest, NamesTheServerAndItsDelayWhenItAnswers) {
  ServerReach reach = Tcp();
  reach.named_by = "/home/bbs/.config/pulse/client.conf";
  reach.opened = true;
  reach.delay_ms = 62;
  // The expected text includes the label's padding to ten columns: five spaces follow "Sound" and
  // four follow "Server".
  EXPECT_EQ(ServerCheckLines(reach),
            (std::vector<std::string>{
                "Sound     /home/bbs/.config/pulse/client.conf names the sound server "
                "tcp:192.168.1.20:4713: the chimes go there through ALSA's pulse plugin, whatever "
                "ALSA's default PCM is",
                "Server    it answered and opened for playback; its stream reports a delay of 62 "
                "ms from writing to being heard (a moment of silence was played to learn it)"}));
}

// `reach` as it is when its connection fails with `connect_errno`.
ServerReach ConnectFails(ServerReach reach, int connect_errno) {
  reach.connect_errno = connect_errno;
  return reach;
}

// `reach` as it is when the open fails and the plugin's last message is `message`.
ServerReach OpenSays(ServerReach reach, std::string message) {
  reach.open_message = std::move(message);
  return reach;
}

TEST(ServerReachTest, SaysWhyTheServerDoesNotAnswer) {
  // Takes the reach by value, so `change` edits a copy and the result can stand directly in the
  // table. The `auto` parameter accepts a different lambda in each case.
  const auto with = [](ServerReach reach, auto change) {
    change(reach);
    return reach;
  };
  const struct {
    const char* name;
    ServerReach reach;
    // An empty cause means that nothing explains the failure; the loop below then expects no Cause
    // line.
    const char* cause;
  } cases[] = {
      {"refused", ConnectFails(Tcp(), ECONNREFUSED),
       "nothing listens on 192.168.1.20 port 4713 (connection refused)"},
      {"no route", ConnectFails(Tcp(), EHOSTUNREACH),
       "there is no route to 192.168.1.20 port 4713"},
      {"a name that does not resolve",
       with(Tcp(),
            [](ServerReach& r) {
              r.where.host = "desktop.lan";
              // Set together with `unresolved` to show that the lookup failure wins over the "no
              // route" sentence this errno gives by itself.
              r.connect_errno = EHOSTUNREACH;
              r.unresolved = "Name or service not known";
            }),
       "the host name desktop.lan does not resolve (Name or service not known): mend the name, "
       "or name the server by its address"},
      {"dropped", ConnectFails(Tcp(), ETIMEDOUT),
       "no answer from 192.168.1.20 port 4713 within 1000 ms (a firewall that drops it, or no "
       "such machine)"},
      {"no socket", ConnectFails(Unix(), ENOENT),
       "there is no socket at /home/bbs/desktop.sock: nothing is forwarded there (is the ssh "
       "tunnel up?)"},
      {"socket left behind", ConnectFails(Unix(), ECONNREFUSED),
       "nothing listens on /home/bbs/desktop.sock (connection refused): a tunnel that has ended "
       "can leave its socket behind"},
      {"nothing forwarded", with(Unix(), [](ServerReach& r) { r.closed_at_once = true; }),
       "/home/bbs/desktop.sock takes a connection and closes it at once: nothing is behind it "
       "(an ssh tunnel whose desktop end has no sound server)"},
      {"never answers", with(Tcp(), [](ServerReach& r) { r.open_timed_out = true; }),
       "the server took the connection but did not answer within 3000 ms (stopped, or not a "
       "sound server)"},
      {"authentication", OpenSays(Tcp(), "PulseAudio: Unable to connect: Access denied"),
       "the server refused this client's authentication: it wants the cookie of the desktop's "
       "user, or a listener that lets this machine in"},
      {"shared memory across a tunnel",
       OpenSays(Unix(), "PulseAudio: Unable to connect: Protocol error"),
       "the server broke off the connection: across a forwarded socket, turn shared memory off "
       "with enable-shm = no in the client configuration (~/.config/pulse/client.conf)"},
      {"shared memory across a tunnel, the hang-up seen first",
       OpenSays(Unix(), "PulseAudio: Unable to connect: Connection terminated"),
       "the server broke off the connection: across a forwarded socket, turn shared memory off "
       "with enable-shm = no in the client configuration (~/.config/pulse/client.conf)"},
      {"a hang-up over TCP",
       OpenSays(Tcp(), "PulseAudio: Unable to connect: Connection terminated"),
       "what answers at 192.168.1.20 port 4713 is not a sound server, or it hung up"},
      {"no plugin", with(Tcp(), [](ServerReach& r) { r.plugin_missing = true; }),
       "ALSA's pulse plugin is not installed here (Debian and Ubuntu: libasound2-plugins)"},
      {"unexplained", OpenSays(Tcp(), "PulseAudio: odd"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerUnreachedCause(c.reach), c.cause) << c.name;
    const std::vector<std::string> lines = ServerCheckLines(c.reach);
    // Two lines without a cause, three with one. ASSERT_EQ leaves the test on a mismatch, so
    // lines[1] below is not read from a shorter vector.
    ASSERT_EQ(lines.size(), c.cause[0] == '\0' ? 2u : 3u) << c.name;
    // Only the start is compared, because the line goes on with the plugin's message in cases that
    // set open_message, such as "authentication".
    EXPECT_TRUE(lines[1].starts_with("Server    it does not open for playback here")) << c.name;
  }
}

}  // namespace
}  // namespace pellow
