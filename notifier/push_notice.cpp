#include "notifier/push_notice.h"

#include <cstdio>
#include <utility>

namespace pellow {
namespace {

constexpr std::string_view kLoggedOff = "The last caller has logged off.";

PushNotice Notice(PushEnding ending, PushPriority priority, std::string sentence,
                  std::string local_time, std::string host) {
  PushNotice notice;
  notice.ending = ending;
  notice.priority = priority;
  notice.sentence = std::move(sentence);
  notice.local_time = std::move(local_time);
  notice.host = std::move(host);
  return notice;
}

std::string_view PriorityName(PushPriority priority) {
  switch (priority) {
    case PushPriority::kLowest: return "lowest";
    case PushPriority::kDefault: return "default";
    case PushPriority::kHigh: return "high";
  }
  return "default";
}

}  // namespace

PushNotice EndingNotice(AlertChoice choice, std::string local_time, std::string host) {
  switch (choice) {
    case AlertChoice::FullAlert:
      return Notice(PushEnding::kFullAlert, PushPriority::kDefault, std::string(kLoggedOff),
                    std::move(local_time), std::move(host));
    case AlertChoice::ShortAlert:
      return Notice(PushEnding::kShortAlert, PushPriority::kDefault, std::string(kLoggedOff),
                    std::move(local_time), std::move(host));
    case AlertChoice::AudioDisabled: break;
  }
  return Notice(PushEnding::kAudioDisabled, PushPriority::kLowest,
                std::string(kLoggedOff) + " The chimes are off at this hour.",
                std::move(local_time), std::move(host));
}

PushNotice FailureNotice(std::string_view log_line, std::string local_time, std::string host) {
  return Notice(PushEnding::kFailure, PushPriority::kHigh,
                "The last caller has logged off, but nothing sounded: " + std::string(log_line),
                std::move(local_time), std::move(host));
}

PushNotice TestNotice(std::string local_time, std::string host) {
  std::string sentence = "A test notice from pellow --check on " + host + ": this address works.";
  return Notice(PushEnding::kTest, PushPriority::kDefault, std::move(sentence),
                std::move(local_time), std::move(host));
}

std::string NoticeText(const PushNotice& notice) {
  // "2026-12-22T21:30:00+01:00": the time of day is the five characters after the "T".
  const size_t t = notice.local_time.find('T');
  if (t == std::string::npos || notice.local_time.size() < t + 6) return notice.sentence;
  return notice.sentence + " (" + notice.local_time.substr(t + 1, 5) + ")";
}

std::string NoticeTitle(const PushNotice& notice) {
  return notice.ending == PushEnding::kTest ? "pellow (test)" : "pellow";
}

int NtfyPriority(PushPriority priority) {
  switch (priority) {
    case PushPriority::kLowest: return 1;
    case PushPriority::kDefault: return 3;
    case PushPriority::kHigh: return 4;
  }
  return 3;
}

std::string_view NtfyTags(const PushNotice& notice) {
  switch (notice.ending) {
    case PushEnding::kFullAlert:
    case PushEnding::kShortAlert: return "bell";
    case PushEnding::kAudioDisabled: return "no_bell";
    case PushEnding::kFailure: return "warning";
    case PushEnding::kTest: return "test_tube";
  }
  return "bell";
}

std::string_view EndingName(PushEnding ending) {
  switch (ending) {
    case PushEnding::kFullAlert: return "full";
    case PushEnding::kShortAlert: return "short";
    case PushEnding::kAudioDisabled: return "audio disabled";
    case PushEnding::kFailure: return "failure";
    case PushEnding::kTest: return "test";
  }
  return "full";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;  // UTF-8 passes as it is
    }
  }
  return out + "\"";
}

std::string MqttPayload(const PushNotice& notice) {
  return "{\"sentence\":" + JsonString(notice.sentence) +
         ",\"time\":" + JsonString(notice.local_time) +
         ",\"ending\":" + JsonString(EndingName(notice.ending)) +
         ",\"priority\":" + JsonString(PriorityName(notice.priority)) +
         ",\"host\":" + JsonString(notice.host) + "}";
}

}  // namespace pellow
