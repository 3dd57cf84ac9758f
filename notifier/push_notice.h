// What a push says: the notice of a run's ending, of the failure that kept a run from one, or of
// the check's test, and the pieces the routes word it in (the text a person reads, ntfy's
// priority and tags, the JSON an MQTT subscriber reads). Portable; called on the notifier's
// thread to make the notice and on the push threads to word it.
#pragma once

#include <string>
#include <string_view>

#include "base/push_route.h"
#include "notifier/alert_choice.h"

namespace pellow {

/// The notice of `choice` at `local_time` (ISO 8601) on `host`: the default priority inside the
/// hours, the lowest on the audio-disabled ending.
PushNotice EndingNotice(AlertChoice choice, std::string local_time, std::string host);

/// The notice of a run that ended before an ending was chosen, carrying the log line's text; high
/// priority, since the sysop heard nothing.
PushNotice FailureNotice(std::string_view log_line, std::string local_time, std::string host);

/// The check's test notice, marked as a test.
PushNotice TestNotice(std::string local_time, std::string host);

/// The text a person reads: the sentence and the time of day, "... logged off. (21:30)".
std::string NoticeText(const PushNotice& notice);

/// The title: "pellow", or "pellow (test)".
std::string NoticeTitle(const PushNotice& notice);

/// ntfy's priority: 1 (lowest, shown without a sound), 3 (default) or 4 (high).
int NtfyPriority(PushPriority priority);

/// ntfy's tags, which it shows as an emoji: bell, no_bell, warning or test_tube.
std::string_view NtfyTags(const PushNotice& notice);

/// The ending as an MQTT payload names it: "full", "short", "audio disabled", "failure", "test".
std::string_view EndingName(PushEnding ending);

/// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

/// The MQTT payload: {"sentence", "time", "ending", "priority", "host"} as one JSON object.
std::string MqttPayload(const PushNotice& notice);

}  // namespace pellow
