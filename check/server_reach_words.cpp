/*
 * Turns the facts of one attempt to reach a named sound server into sentences for the check report
 * and the failure log. ServerCheckLines writes the report and asks ServerUnreachedCause for the
 * reason, which passes a connect error on to ConnectCause. The facts must be gathered beforehand:
 * nothing is probed here and no state is kept. Causes are tried in a fixed order and the first
 * that fits is given, so moving a test can change the answer.
 */
#include "check/server_reach_words.h"

#include <cerrno>

#include "check/check_report.h"

namespace pellow {
namespace {

// Where the connection went, as a sysop names it: the socket's path, or "host port N".
std::string Target(const ServerReach& reach) {
  const ServerAddress& where = reach.where;
  return where.is_unix ? where.path : where.host + " port " + where.port;
}

bool Mentions(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string ConnectCause(const ServerReach& reach) {
  // A failed lookup is told before the errno that comes with it: for desktop.lan with
  // EHOSTUNREACH, the switch below would say there is no route, when the name is at fault.
  if (!reach.unresolved.empty()) {
    return "the host name " + reach.where.host + " does not resolve (" + reach.unresolved +
           "): mend the name, or name the server by its address";
  }
  switch (reach.connect_errno) {
    case ENOENT:
      return "there is no socket at " + Target(reach) +
             ": nothing is forwarded there (is the ssh tunnel up?)";
    case ECONNREFUSED:
      // A refusal on a socket path means that the file is still there, unlike ENOENT, so the text
      // points to a leftover socket.
      if (reach.where.is_unix) {
        return "nothing listens on " + Target(reach) +
               " (connection refused): a tunnel that has ended can leave its socket behind";
      }
      return "nothing listens on " + Target(reach) + " (connection refused)";
    case EHOSTUNREACH:
    case ENETUNREACH: return "there is no route to " + Target(reach);
    case ETIMEDOUT:
      return "no answer from " + Target(reach) + " within " +
             std::to_string(reach.connect_bound_ms) +
             " ms (a firewall that drops it, or no such machine)";
    case EACCES:
    case EPERM: return "this user may not connect to " + Target(reach);
    default: return {};
  }
}

}  // namespace

std::string ChosenDeviceName(const SoundDeviceChoice& choice) {
  return choice.pulse_server.empty() ? "default" : "pulse at " + choice.pulse_server;
}

std::string ServerUnreachedCause(const ServerReach& reach) {
  if (reach.opened) return {};
  if (reach.plugin_missing) {
    return "ALSA's pulse plugin is not installed here (Debian and Ubuntu: libasound2-plugins)";
  }
  // A failed lookup must set connect_errno too: `unresolved` is read only past this test.
  if (reach.connect_errno != 0) return ConnectCause(reach);
  if (reach.closed_at_once) {
    return Target(reach) +
           " takes a connection and closes it at once: nothing is behind it (an ssh tunnel "
           "whose desktop end has no sound server)";
  }
  if (reach.open_timed_out) {
    return "the server took the connection but did not answer within " +
           std::to_string(reach.open_bound_ms) + " ms (stopped, or not a sound server)";
  }
  // From here on the cause is read from the plugin's message, by case-sensitive search for its
  // English wording.
  if (Mentions(reach.open_message, "Access denied")) {
    return "the server refused this client's authentication: it wants the cookie of the "
           "desktop's user, or a listener that lets this machine in";
  }
  // Must stay ahead of the next test, which looks for the same two messages without asking for a
  // Unix socket.
  if (reach.where.is_unix && (Mentions(reach.open_message, "Protocol error") ||
                              Mentions(reach.open_message, "Connection terminated"))) {
    // Client and server each take the socket for one of their own machine and share memory,
    // which a forwarded socket cannot carry. The client sees the server's error, or, as often
    // on a busy machine, the hang-up that follows it first.
    return "the server broke off the connection: across a forwarded socket, turn shared memory "
           "off with enable-shm = no in the client configuration (~/.config/pulse/client.conf)";
  }
  if (Mentions(reach.open_message, "Protocol error") ||
      Mentions(reach.open_message, "Connection terminated")) {
    return "what answers at " + Target(reach) + " is not a sound server, or it hung up";
  }
  return {};
}

std::vector<std::string> ServerCheckLines(const ServerReach& reach) {
  std::vector<std::string> lines;
  lines.push_back(ReportLine("Sound", reach.named_by + " names the sound server " + reach.address +
                                          ": the chimes go there through ALSA's pulse plugin, "
                                          "whatever ALSA's default PCM is"));
  if (reach.opened) {
    std::string text = "it answered and opened for playback";
    // Tests whether a delay is present, not its size, so a delay of 0 ms is still reported.
    if (reach.delay_ms) {
      text += "; its stream reports a delay of " + std::to_string(*reach.delay_ms) +
              " ms from writing to being heard (a moment of silence was played to learn it)";
    }
    lines.push_back(ReportLine("Server", text));
    return lines;
  }
  std::string text = "it does not open for playback here";
  if (!reach.open_reason.empty()) text += ": " + reach.open_reason;
  if (!reach.open_message.empty()) text += " (ALSA: " + reach.open_message + ")";
  lines.push_back(ReportLine("Server", text));
  const std::string cause = ServerUnreachedCause(reach);
  // An unexplained failure ends after two lines; a known cause adds a third.
  if (!cause.empty()) lines.push_back(ReportLine("Cause", cause));
  return lines;
}

}  // namespace pellow
