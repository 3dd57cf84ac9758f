#include "system/server_probe_posix.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/server_address.h"
#include "system/alsa_messages_posix.h"
#include "system/pulse_plugin_route_posix.h"

namespace pellow {
namespace {

constexpr int kClosedAtOnceWaitMs = 300;
constexpr int kRateHz = 48000;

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
  if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) {
    reach.connect_errno = EHOSTUNREACH;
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

// What the open, on a thread of its own, hands back. Shared by that thread and the check, which
// may stop waiting for it: the thread may outlive the wait, and the last of the two frees it.
struct OpenOutcome {
  std::mutex mutex;
  std::string message;  // ALSA's last message on the open's thread
  int error = 0;
  std::optional<int> delay_ms;
};

// Opens the stream, plays silence for a moment with its buffer kept full (blocking writes) and
// reads the delay the stream then reports: its queue and the server's own latency.
void OpenAndMeasure(const SoundDeviceChoice& choice, const std::shared_ptr<OpenOutcome>& outcome) {
  ClearAlsaMessage();
  snd_pcm_t* pcm = nullptr;
  int error = OpenPulsePluginPcm(&pcm, choice.pulse_server, 0);
  if (error >= 0) {
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRateHz,
                               1, 50'000);
  }
  std::optional<int> delay_ms;
  if (error >= 0) {
    const std::vector<int16_t> silence(kRateHz / 100, 0);  // 10 ms
    for (int block = 0; block < 30 && error >= 0; ++block) {
      const snd_pcm_sframes_t written = snd_pcm_writei(pcm, silence.data(), silence.size());
      if (written < 0) error = snd_pcm_recover(pcm, static_cast<int>(written), 1);
    }
    snd_pcm_sframes_t delay = 0;
    if (error >= 0 && snd_pcm_delay(pcm, &delay) >= 0 && delay >= 0) {
      delay_ms = static_cast<int>(delay * 1000 / kRateHz);
    }
    snd_pcm_drop(pcm);
  }
  if (pcm != nullptr) snd_pcm_close(pcm);
  std::lock_guard lock(outcome->mutex);
  outcome->message = LastAlsaMessage();
  outcome->error = error;
  outcome->delay_ms = delay_ms;
}

}  // namespace

ServerReach ConnectToServer(const SoundDeviceChoice& choice, int bound_ms) {
  return Reach(choice, bound_ms);
}

ServerReach ProbeChosenServer(const SoundDeviceChoice& choice) {
  ServerReach reach = Reach(choice, kServerConnectBoundMs);
  if (reach.connect_errno != 0 || reach.closed_at_once) return reach;
  KeepAlsaMessagesOffTheScreen();
  auto outcome = std::make_shared<OpenOutcome>();
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // A server that never answers holds the plugin's open: the check waits for it only so long,
  // and leaves the thread to the process's end.
  std::thread([choice, outcome, done = std::move(done)]() mutable {
    OpenAndMeasure(choice, outcome);
    done.set_value();
  }).detach();
  reach.open_bound_ms = kServerOpenBoundMs;
  if (finished.wait_for(std::chrono::milliseconds(kServerOpenBoundMs)) !=
      std::future_status::ready) {
    reach.open_timed_out = true;
    return reach;
  }
  std::lock_guard lock(outcome->mutex);
  reach.opened = outcome->error >= 0;
  if (!reach.opened) {
    reach.open_reason = snd_strerror(outcome->error);
    reach.open_message = outcome->message;
    reach.plugin_missing = outcome->message.find("libasound_module_pcm_pulse") != std::string::npos;
  }
  reach.delay_ms = outcome->delay_ms;
  return reach;
}

}  // namespace pellow
