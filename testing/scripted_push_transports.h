// The push transports as a route meets them: each request is kept, and each is answered with the
// next reply of a script (the last one again once the script is used up), so that a test can
// have a server fail twice and then take the notice. Safe to call from the push threads.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/push_transports.h"
#include "notifier/mqtt_push_transport.h"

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

/// Keeps each publication and answers every call with `fault`.
class ScriptedMqttTransport : public MqttTransport {
 public:
  explicit ScriptedMqttTransport(std::optional<MqttFault> fault = std::nullopt) : fault_(fault) {}

  std::optional<MqttFault> Publish(const MqttAddress& address,
                                   const std::vector<MqttPublication>& publications,
                                   const PushDeadline&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    hosts_.push_back(address.host);
    publications_.insert(publications_.end(), publications.begin(), publications.end());
    return fault_;
  }

  std::vector<std::string> hosts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hosts_;
  }
  std::vector<MqttPublication> publications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return publications_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<MqttFault> fault_;
  std::vector<std::string> hosts_;
  std::vector<MqttPublication> publications_;
};

}  // namespace pellow::testing
