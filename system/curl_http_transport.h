// HTTP for the pushes, through libcurl: a POST or a bare connection (name lookup, connection, TLS
// handshake and verification against the system's certificates, or the CA that CURL_CA_BUNDLE or
// SSL_CERT_FILE names, and SSL_CERT_DIR's), driven by curl's multi interface in short polls so
// that a deadline moved nearer while a try is under way ends it at once. Proxies are taken from
// the environment as curl takes them. What a try met is returned as facts: the status, the first
// line of the body, curl's own error text. Constructed on the main thread before any push thread
// starts (it initialises libcurl); Post and Connect may then be called from any thread.
#pragma once

#include <string>

#include "base/push_transports.h"

namespace pellow {

class CurlHttpTransport : public HttpTransport {
 public:
  /// Initialises libcurl and reads the CA variables of the environment.
  CurlHttpTransport();
  CurlHttpTransport(const CurlHttpTransport&) = delete;
  CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

  HttpReply Post(const HttpRequest& request, const PushDeadline& deadline) override;
  HttpReply Connect(const std::string& url, const PushDeadline& deadline) override;

 private:
  /// What every transfer is given: no signals, HTTP alone, the CA of the environment.
  void SetCommonOptions(void* easy) const;

  std::string ca_file_;  // "" for curl's own bundle, the system's
  std::string ca_dir_;
};

}  // namespace pellow
