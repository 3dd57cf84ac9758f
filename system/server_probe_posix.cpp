#include "system/server_probe_posix.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sound/server_address.h"
#include "system/pcm_probe_posix.h"
#include "system/pulse_plugin_route_posix.h"

namespace pellow {
namespace {

constexpr int kClosedAtOnceWaitMs = 300;
// The stream's buffer while it is measured, and how long it is kept fed before its delay is read:
// long enough for a server's own latency to show in what it reports.
constexpr int kServerLatencyUs = 50'000;
constexpr int kServerMeasureMs = 300;

// Waits up to `bound_ms` for `events` on `fd`; the events seen, 0 on the bound.
short AwaitEvents(int fd, short events, int bound_ms) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = poll(&entry, 1, bound_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? entry.revents : 0;
}

// Connects `fd` to `address` without blocking past `bound_ms`; 0 or the errno.
int ConnectBounded(int fd, const sockaddr* address, socklen_t length, int bound_ms) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, address, length) == 0) return 0;
  if (errno != EINPROGRESS && errno != EAGAIN) return errno;
  if (AwaitEvents(fd, POLLOUT, bound_ms) == 0) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error;
}

// A connected socket's far end that closes with nothing said: a forward with nothing behind it.
bool ClosedAtOnce(int fd) {
  if ((AwaitEvents(fd, POLLIN, kClosedAtOnceWaitMs) & (POLLIN | POLLHUP)) == 0) return false;
  char byte;
  const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

void Connect(const ServerAddress& address, int bound_ms, ServerReach& reach) {
  reach.connect_bound_ms = bound_ms;
  if (address.is_unix) {
    sockaddr_un target{};
    target.sun_family = AF_UNIX;
    if (address.path.size() >= sizeof target.sun_path) {
      reach.connect_errno = ENAMETOOLONG;
      return;
    }
    std::memcpy(target.sun_path, address.path.c_str(), address.path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    reach.connect_errno =
        ConnectBounded(fd, reinterpret_cast<sockaddr*>(&target), sizeof target, bound_ms);
    reach.closed_at_once = reach.connect_errno == 0 && ClosedAtOnce(fd);
    close(fd);
    return;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
      error != 0) {
    reach.connect_errno = EHOSTUNREACH;
    reach.unresolved = error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error);
    return;
  }
  reach.connect_errno = EHOSTUNREACH;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (fd < 0) continue;
    reach.connect_errno = ConnectBounded(fd, entry->ai_addr, entry->ai_addrlen, bound_ms);
    reach.closed_at_once = reach.connect_errno == 0 && ClosedAtOnce(fd);
    close(fd);
    if (reach.connect_errno == 0) break;
  }
  freeaddrinfo(found);
}

ServerReach Reach(const SoundDeviceChoice& choice, int bound_ms) {
  ServerReach reach;
  reach.address = choice.pulse_server;
  reach.named_by = choice.named_by;
  reach.where = ParseServerAddress(choice.pulse_server);
  Connect(reach.where, bound_ms, reach);
  return reach;
}

}  // namespace

ServerReach ConnectToServer(const SoundDeviceChoice& choice, int bound_ms) {
  return Reach(choice, bound_ms);
}

ServerReach ProbeChosenServer(const SoundDeviceChoice& choice) {
  ServerReach reach = Reach(choice, kServerConnectBoundMs);
  if (reach.connect_errno != 0 || reach.closed_at_once) return reach;
  // A server that never answers holds the plugin's open, and one that answers and then plays
  // nothing takes no silence: the check waits for either only so long.
  PcmProbeRequest request;
  request.open = [server = choice.pulse_server](snd_pcm_t** pcm, int mode) {
    return OpenPulsePluginPcm(pcm, server, mode);
  };
  request.latency_us = kServerLatencyUs;
  request.take_wait_ms = kServerOpenBoundMs - kServerMeasureMs;
  request.measure_ms = kServerMeasureMs;
  request.bound_ms = kServerOpenBoundMs;
  const PcmProbe probe = ProbePcm(request);
  reach.open_bound_ms = kServerOpenBoundMs;
  if (!probe.finished || (probe.error >= 0 && !probe.took_sound)) {
    reach.open_timed_out = true;
    return reach;
  }
  reach.opened = probe.error >= 0;
  if (!reach.opened) {
    reach.open_reason = snd_strerror(probe.error);
    reach.open_message = probe.message;
    reach.plugin_missing = probe.message.find("libasound_module_pcm_pulse") != std::string::npos;
  }
  reach.delay_ms = probe.delay_ms;
  return reach;
}

}  // namespace pellow
