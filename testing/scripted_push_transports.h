// The push transports as a route meets them: each request is kept, and each is answered with the
// next reply of a script (the last one again once the script is used up), so that a test can
// have a server fail twice and then take the notice. Safe to call from the push threads.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/push_transports.h"

namespace pellow::testing {

class ScriptedHttpTransport : public HttpTransport {
 public:
  explicit ScriptedHttpTransport(std::vector<HttpReply> replies = {HttpReply{
                                     HttpReply::Outcome::kAnswered, 200, {}, {}}})
      : replies_(std::move(replies)) {}

  HttpReply Post(const HttpRequest& request, const PushDeadline&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    return NextReply();
  }
  HttpReply Connect(const std::string& url, const PushDeadline&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_.push_back(url);
    return NextReply();
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::string> connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
  }

 private:
  HttpReply NextReply() {
    const HttpReply reply = replies_[std::min(next_, replies_.size() - 1)];
    ++next_;
    return reply;
  }

  mutable std::mutex mutex_;
  std::vector<HttpReply> replies_;
  size_t next_ = 0;
  std::vector<HttpRequest> requests_;
  std::vector<std::string> connected_;
};

}  // namespace pellow::testing
