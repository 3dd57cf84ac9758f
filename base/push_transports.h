// The transports the push routes send through, as interfaces: HTTP through libcurl
// (system/curl_http_transport.h) and MQTT through libmosquitto. A transport gathers facts (the
// status, the first line of the body, the library's own error text) and leaves their wording and
// what they mean for another try to the routes. Called on push threads, one call per thread at a
// time; an implementation serves any number of threads at once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/push_route.h"

namespace pellow {

/// One HTTP POST. Its URL holds no credentials: those go in a header.
struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;
};

/// What an HTTP exchange met.
struct HttpReply {
  enum class Outcome {
    kAnswered,      // the server answered with `status`
    kNotConnected,  // no connection (refused, unreachable, a name not found): may pass
    kBroken,        // connected, then closed or reset before an answer: may pass
    kNoAnswer,      // the deadline came first
    kLasting,       // what another try cannot mend: TLS verification, a malformed address
  };
  Outcome outcome = Outcome::kAnswered;
  int status = 0;               // the HTTP status, when answered
  std::string first_body_line;  // of the answer, cut to a line's length
  std::string error_text;       // the library's own text for a failure
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  /// Posts `request`, giving up at `deadline`.
  virtual HttpReply Post(const HttpRequest& request, const PushDeadline& deadline) = 0;
  /// Connects to the server of `url` (name lookup, connection, TLS handshake and verification)
  /// and sends nothing; kAnswered with status 0 when that worked.
  virtual HttpReply Connect(const std::string& url, const PushDeadline& deadline) = 0;
};

}  // namespace pellow
