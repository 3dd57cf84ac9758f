#include "system/mqtt_client_posix.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

constexpr int64_t kNsPerMs = 1000000;
// The keep-alive the broker is told: far longer than any talk of pellow's, which never leaves
// the connection idle for long.
constexpr int kKeepAliveSeconds = 60;
// How long the loop looks at the socket at once, so that a deadline is met to the millisecond.
constexpr int kLoopSliceMs = 10;

int64_t MsUntil(int64_t deadline_ns) {
  const int64_t left_ns = deadline_ns - MonotonicNowNs();
  return left_ns <= 0 ? 0 : (left_ns + kNsPerMs - 1) / kNsPerMs;
}

int64_t BoundMs(int64_t started_ns, int64_t deadline_ns) {
  return std::max<int64_t>(0, (deadline_ns - started_ns + kNsPerMs / 2) / kNsPerMs);
}

bool IsNumericHost(const std::string& host) {
  unsigned char address[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

/// What a look-up of the broker's host found: the address families of its addresses, in the
/// resolver's order, or the fault. A numeric host needs no look-up, and no family is named.
struct HostLookup {
  std::vector<int> families;
  std::optional<MqttFault> fault;
};

/// The distinct families of `addresses`, in their order.
std::vector<int> FamiliesOf(const struct addrinfo* addresses) {
  std::vector<int> families;
  for (const struct addrinfo* entry = addresses; entry != nullptr; entry = entry->ai_next) {
    const bool usable = entry->ai_family == AF_INET || entry->ai_family == AF_INET6;
    if (usable && std::find(families.begin(), families.end(), entry->ai_family) == families.end()) {
      families.push_back(entry->ai_family);
    }
  }
  return families;
}

/// Looks `host` up by `deadline_ns` through the resolver's own thread, so that a name server
/// that does not answer cannot hold the caller past it; libmosquitto's own look-up that follows
/// then finds the answer at once. A request still running at the deadline is left to finish on
/// its own (its memory with it).
HostLookup ResolveBy(const std::string& host, int64_t deadline_ns) {
  if (IsNumericHost(host)) return {};
  const int64_t started_ns = MonotonicNowNs();
  struct Request {
    std::string name;
    struct addrinfo hints {};
    struct gaicb request {};
  };
  auto* lookup = new Request{host, {}, {}};
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  struct gaicb* list[] = {&lookup->request};
  if (const int error = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); error != 0) {
    delete lookup;
    return {{}, MqttFault{MqttStep::kResolve, gai_strerror(error), -1}};
  }
  for (;;) {
    const int64_t left_ms = MsUntil(deadline_ns);
    const struct timespec wait = {static_cast<time_t>(left_ms / 1000),
                                  static_cast<long>(left_ms % 1000 * kNsPerMs)};
    const int suspended = gai_suspend(list, 1, &wait);
    const int state = gai_error(&lookup->request);
    if (state == EAI_INPROGRESS) {
      if (suspended == EAI_AGAIN && MsUntil(deadline_ns) == 0) {
        if (gai_cancel(&lookup->request) == EAI_CANCELED) delete lookup;
        return {{}, MqttFault{MqttStep::kResolve, "", BoundMs(started_ns, deadline_ns)}};
      }
      continue;  // a signal, or time still left
    }
    HostLookup found;
    if (state == 0) {
      found.families = FamiliesOf(lookup->request.ar_result);
    } else {
      found.fault = MqttFault{MqttStep::kResolve, gai_strerror(state), -1};
    }
    if (lookup->request.ar_result != nullptr) freeaddrinfo(lookup->request.ar_result);
    delete lookup;
    return found;
  }
}

/// Why the connection of a socket that is still connecting has ended, "" while it has not. A
/// refused connection shows in its error, or, once libmosquitto's TLS handshake has written to
/// it and so taken the error without a word, as a hang-up; either way libmosquitto's loop would
/// wait on it to the deadline.
std::string ConnectionEnded(int fd) {
  if (fd < 0) return "";
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
    return std::strerror(error);
  }
  struct pollfd entry = {fd, POLLOUT, 0};
  if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0) return "the connection failed";
  return "";
}

bool SocketReadable(int fd) {
  struct pollfd entry = {fd, POLLIN, 0};
  return fd >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

std::string LibraryText(int result) {
  // An errno-based failure is best said by the errno it left.
  if (result == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(result);
}

}  // namespace

MqttClient::MqttClient(struct mosquitto* handle) : handle_(handle) {}

MqttClient::~MqttClient() {
  if (!disconnect_) mosquitto_disconnect(handle_);
  mosquitto_destroy(handle_);
}

MqttConnection MqttClient::Connect(const MqttAddress& address, const std::string& ca_file,
                                   int64_t deadline_ns) {
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    mosquitto_lib_init();
    // A broker that closes the connection while TLS writes to it must make a failed write, not
    // end the process: the run ignores SIGPIPE anyway, but a client may be made before the run's
    // handlers are in place (the start's gate, the check).
    signal(SIGPIPE, SIG_IGN);
  });
  const int64_t started_ns = MonotonicNowNs();
  HostLookup lookup = ResolveBy(address.host, deadline_ns);
  if (lookup.fault) return {nullptr, std::move(lookup.fault)};
  // A name with addresses of both families (localhost is 127.0.0.1 and ::1) is tried family by
  // family, as the resolver orders them: a broker that listens on one of them alone is still
  // reached. libmosquitto connects to the first address it finds, so the family is chosen by
  // the local address its socket is bound to (any address of that family). Each try but the
  // last may take half the time left, so that one that never answers leaves the next its turn.
  if (lookup.families.empty())
    return ConnectOnce(address, ca_file, nullptr, started_ns, deadline_ns);
  MqttConnection connection;
  for (size_t index = 0; index < lookup.families.size(); ++index) {
    const bool last = index + 1 == lookup.families.size();
    const int64_t now_ns = MonotonicNowNs();
    const int64_t try_deadline_ns = last ? deadline_ns : now_ns + (deadline_ns - now_ns) / 2;
    const char* any_local = lookup.families[index] == AF_INET6 ? "::" : "0.0.0.0";
    connection = ConnectOnce(address, ca_file, any_local, started_ns, try_deadline_ns);
    // A broker that answered, whatever it said (a refused login, a certificate), is the answer.
    if (connection.client || connection.fault->step != MqttStep::kConnect ||
        connection.fault->detail.find("certificate") != std::string::npos) {
      break;
    }
  }
  return connection;
}

MqttConnection MqttClient::ConnectOnce(const MqttAddress& address, const std::string& ca_file,
                                       const char* local_address, int64_t started_ns,
                                       int64_t deadline_ns) {
  // A client id of the library's choosing and a clean session: nothing stays on the broker.
  struct mosquitto* handle = mosquitto_new(nullptr, true, nullptr);
  if (handle == nullptr) return {nullptr, MqttFault{MqttStep::kConnect, std::strerror(errno), -1}};
  std::unique_ptr<MqttClient> client(new MqttClient(handle));
  mosquitto_user_data_set(handle, client.get());
  mosquitto_connect_callback_set(handle, OnConnect);
  mosquitto_disconnect_callback_set(handle, OnDisconnect);
  mosquitto_subscribe_callback_set(handle, OnSubscribe);
  mosquitto_publish_callback_set(handle, OnPublish);
  mosquitto_message_callback_set(handle, OnMessage);
  mosquitto_log_callback_set(handle, OnLog);
  const auto failed = [](int result) {
    return MqttConnection{nullptr, MqttFault{MqttStep::kConnect, LibraryText(result), -1}};
  };
  if (address.user) {
    const char* password = address.password ? address.password->c_str() : nullptr;
    if (const int result = mosquitto_username_pw_set(handle, address.user->c_str(), password)) {
      return failed(result);
    }
  }
  if (address.tls) {
    const int result = ca_file.empty() ? mosquitto_int_option(handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                       : mosquitto_tls_set(handle, ca_file.c_str(), nullptr,
                                                           nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) return failed(result);
  }
  const int result = mosquitto_connect_bind_async(handle, address.host.c_str(), address.port,
                                                  kKeepAliveSeconds, local_address);
  if (result != MOSQ_ERR_SUCCESS) {
    MqttConnection connection = failed(result);
    if (!client->last_error_.empty() && result != MOSQ_ERR_ERRNO) {
      connection.fault->detail = client->last_error_;
    }
    return connection;
  }
  MqttClient* self = client.get();
  if (std::optional<MqttFault> fault =
          self->LoopUntil(MqttStep::kConnect, started_ns, deadline_ns,
                          [self] { return self->connack_.has_value(); })) {
    return {nullptr, std::move(fault)};
  }
  if (*self->connack_ != 0) {
    return {nullptr, MqttFault{MqttStep::kLogin, mosquitto_connack_string(*self->connack_), -1}};
  }
  return {std::move(client), std::nullopt};
}

std::optional<MqttFault> MqttClient::Subscribe(const std::vector<std::string>& filters,
                                               int64_t deadline_ns) {
  const int64_t started_ns = MonotonicNowNs();
  for (const std::string& filter : filters) {
    int mid = 0;
    if (const int result = mosquitto_subscribe(handle_, &mid, filter.c_str(), 0)) {
      return MqttFault{MqttStep::kSubscribe, LibraryText(result), -1};
    }
    subscribing_[mid] = filter;
  }
  if (std::optional<MqttFault> fault =
          LoopUntil(MqttStep::kSubscribe, started_ns, deadline_ns,
                    [this] { return subscribing_.empty() || refused_.has_value(); })) {
    return fault;
  }
  if (refused_) return MqttFault{MqttStep::kSubscribe, "the broker refused " + *refused_, -1};
  return std::nullopt;
}

std::optional<MqttFault> MqttClient::Receive(int64_t until_ns) {
  for (;;) {
    const int64_t left_ms = std::min<int64_t>(MsUntil(until_ns), kLoopSliceMs);
    const int result = mosquitto_loop(handle_, static_cast<int>(left_ms), 1);
    if (result != MOSQ_ERR_SUCCESS || disconnect_) {
      const int reason = result != MOSQ_ERR_SUCCESS ? result : *disconnect_;
      disconnect_ = reason;
      return MqttFault{MqttStep::kReceive, last_error_.empty() ? LibraryText(reason) : last_error_,
                       -1};
    }
    // The loop reads one packet at a time: what has come already is all taken before returning.
    if (MsUntil(until_ns) == 0 && !SocketReadable(mosquitto_socket(handle_))) return std::nullopt;
  }
}

std::vector<MqttMessage> MqttClient::TakeMessages() {
  return std::exchange(messages_, {});
}

std::optional<MqttFault> MqttClient::Publish(const std::string& topic, std::string_view payload,
                                             bool retain, int64_t deadline_ns) {
  const int64_t started_ns = MonotonicNowNs();
  int mid = 0;
  if (const int result =
          mosquitto_publish(handle_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                            payload.data(), 1, retain)) {
    return MqttFault{MqttStep::kPublish, LibraryText(result), -1};
  }
  publishing_.push_back(mid);
  return LoopUntil(MqttStep::kPublish, started_ns, deadline_ns, [this, mid] {
    return std::find(publishing_.begin(), publishing_.end(), mid) == publishing_.end();
  });
}

std::optional<MqttFault> MqttClient::LoopUntil(MqttStep step, int64_t started_ns,
                                               int64_t deadline_ns,
                                               const std::function<bool()>& done) {
  while (!done()) {
    if (disconnect_) {
      // A login the broker refused ends the connection too: its answer says more.
      if (connack_ && *connack_ != 0) return std::nullopt;
      std::string detail = last_error_.empty() ? LibraryText(*disconnect_) : last_error_;
      return MqttFault{step, std::move(detail), -1};
    }
    if (step == MqttStep::kConnect) {
      if (std::string ended = ConnectionEnded(mosquitto_socket(handle_)); !ended.empty()) {
        disconnect_ = MOSQ_ERR_NO_CONN;
        return MqttFault{step, std::move(ended), -1};
      }
    }
    const int64_t left_ms = MsUntil(deadline_ns);
    if (left_ms == 0) return MqttFault{step, "", BoundMs(started_ns, deadline_ns)};
    const int result =
        mosquitto_loop(handle_, static_cast<int>(std::min<int64_t>(left_ms, kLoopSliceMs)), 1);
    if (result != MOSQ_ERR_SUCCESS && !disconnect_) {
      const std::string detail = last_error_.empty() ? LibraryText(result) : last_error_;
      disconnect_ = result;
      return MqttFault{step, detail, -1};
    }
  }
  return std::nullopt;
}

void MqttClient::OnConnect(struct mosquitto*, void* self, int reason) {
  static_cast<MqttClient*>(self)->connack_ = reason;
}

void MqttClient::OnDisconnect(struct mosquitto*, void* self, int reason) {
  static_cast<MqttClient*>(self)->disconnect_ = reason;
}

void MqttClient::OnSubscribe(struct mosquitto*, void* self, int mid, int count,
                             const int* granted) {
  auto* client = static_cast<MqttClient*>(self);
  const auto filter = client->subscribing_.find(mid);
  if (filter == client->subscribing_.end()) return;
  // 0x80 and above: the broker refused the filter (SUBACK's failure codes).
  for (int i = 0; i < count; ++i) {
    if (granted[i] >= 0x80) client->refused_ = filter->second;
  }
  client->subscribing_.erase(filter);
}

void MqttClient::OnPublish(struct mosquitto*, void* self, int mid) {
  std::erase(static_cast<MqttClient*>(self)->publishing_, mid);
}

void MqttClient::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
  const char* payload = static_cast<const char*>(message->payload);
  static_cast<MqttClient*>(self)->messages_.push_back(
      {message->topic, std::string(payload, payload + message->payloadlen), message->retain});
}

void MqttClient::OnLog(struct mosquitto*, void* self, int level, const char* text) {
  // The library's error lines carry what its codes do not: OpenSSL's reason for a TLS failure.
  if (level == MOSQ_LOG_ERR) static_cast<MqttClient*>(self)->last_error_ = text;
}

}  // namespace pellow
