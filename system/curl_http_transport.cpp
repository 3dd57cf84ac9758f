/*
 * Sends a push over HTTP, or only tests the connection, and turns what curl reports into an
 * HttpReply. Post and Connect each prepare an easy handle of their own, add the shared options,
 * and hand it to Perform, which drives it in short polls until it ends or the deadline passes.
 * OutcomeOf then sorts curl's code into the reply's outcome. Only the CA paths, set in the
 * constructor and read afterwards, are shared between calls.
 */
#include "system/curl_http_transport.h"

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "system/push_facts_posix.h"

namespace pellow {
namespace {

// How often a try looks at its deadline while curl waits on the network.
constexpr int kPollMs = 20;
// How much of an answer's body is kept: its first line is all a log line shows of it.
constexpr size_t kKeptBodyBytes = 4096;
constexpr size_t kBodyLineChars = 200;

// A variable set to the empty string counts as unset.
const char* Variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Returns the full count even when it stores less, because curl treats a smaller one as a write
// error and aborts. With 4000 bytes kept and 1000 arriving, 96 are appended and 1000 returned. The
// inner min keeps the unsigned subtraction from wrapping.
size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  body->append(data, std::min(bytes, kKeptBodyBytes - std::min(kKeptBodyBytes, body->size())));
  return bytes;
}

// Control bytes are dropped and do not count towards the limit. A body that begins with a line
// break gives an empty line.
std::string FirstLine(const std::string& body) {
  std::string line;
  for (const char c : body) {
    if (c == '\n' || c == '\r' || line.size() >= kBodyLineChars) break;
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
  }
  return line;
}

// Perform also passes CURLE_OPERATION_TIMEDOUT for its own deadline, so that ends as kNoAnswer
// just like a timeout of curl's.
HttpReply::Outcome OutcomeOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return HttpReply::Outcome::kAnswered;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpReply::Outcome::kNotConnected;
    case CURLE_OPERATION_TIMEDOUT: return HttpReply::Outcome::kNoAnswer;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR: return HttpReply::Outcome::kBroken;
    default: return HttpReply::Outcome::kLasting;  // TLS verification, a malformed address ...
  }
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs the transfer `easy` until it ends or `deadline` passes.
HttpReply Perform(CURL* easy, const PushDeadline& deadline) {
  // Starts empty so that the end of the function can tell whether curl wrote a message; if not,
  // the general text for the code is used.
  char error[CURL_ERROR_SIZE] = "";
  std::string body;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  CURLM* multi = curl_multi_init();
  HttpReply reply;
  if (multi == nullptr) {
    reply.outcome = HttpReply::Outcome::kLasting;
    reply.error_text = "out of memory";
    return reply;
  }
  curl_multi_add_handle(multi, easy);
  std::optional<CURLcode> result;
  while (!result) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // If nothing is running and no finished message came, result stays empty and is later taken as
    // CURLE_GOT_NOTHING, hence kBroken.
    if (result || running == 0) break;
    // Read again on each round, since the deadline may have moved; a change is noticed after at
    // most about one poll step.
    const auto remaining = deadline.At() - PushClock::now();
    if (remaining <= PushClock::duration::zero()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Rounded up, because 0.4 ms cut down to 0 would make the poll return at once and the loop
    // spin. With 7.2 ms left the wait is 8 ms, with 500 ms left it is 20.
    const auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<int64_t>(kPollMs, remaining_ms)),
                    nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  const CURLcode code = result.value_or(CURLE_GOT_NOTHING);
  reply.outcome = OutcomeOf(code);
  // An HTTP error status such as 404 also lands here, as curl reports a completed transfer; the
  // caller must look at status.
  if (reply.outcome == HttpReply::Outcome::kAnswered) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    reply.first_body_line = FirstLine(body);
  } else {
    reply.error_text = *error != '\0' ? error : curl_easy_strerror(code);
  }
  return reply;
}

}  // namespace

CurlHttpTransport::CurlHttpTransport() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ca_file_ = PushCaFile();
  if (const char* dir = Variable("SSL_CERT_DIR")) ca_dir_ = dir;
}

HttpReply CurlHttpTransport::Post(const HttpRequest& request, const PushDeadline& deadline) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return HttpReply{HttpReply::Outcome::kLasting, 0, {}, "out of memory"};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // Appending returns the head of the list, so ownership is released and taken back each time.
    // curl copies the string, which is why the local line may go.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  // No "100 Continue" round trip before the body.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // curl keeps this pointer without copying, so the request must stay alive until Perform returns.
  // The explicit size below means no terminating null is needed.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(request.body.size()));
  SetCommonOptions(handle);
  return Perform(handle, deadline);
}

HttpReply CurlHttpTransport::Connect(const std::string& url, const PushDeadline& deadline) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return HttpReply{HttpReply::Outcome::kLasting, 0, {}, "out of memory"};
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  // Stops after the connection is set up, without sending a request.
  curl_easy_setopt(easy.get(), CURLOPT_CONNECT_ONLY, 1L);
  SetCommonOptions(easy.get());
  return Perform(easy.get(), deadline);
}

void CurlHttpTransport::SetCommonOptions(void* handle) const {
  CURL* easy = handle;
  // The push threads block the run's signals; curl must not use any of its own.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // An address with another scheme fails in curl and falls to kLasting.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "pellow");
  // Empty paths are not passed on, which leaves curl's defaults in force.
  if (!ca_file_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
  if (!ca_dir_.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, ca_dir_.c_str());
}

}  // namespace pellow
