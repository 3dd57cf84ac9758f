#include "notifier/logoff_notice.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "notifier/off_setting.h"

namespace pellow {
namespace {

constexpr std::string_view kLoggedOff = "The last caller has logged off.";

}  // namespace

bool LogoffNoticeWanted(bool screen_is_terminal, const char* notify_setting) {
  if (screen_is_terminal) return false;
  return notify_setting == nullptr || !IsOffSetting(notify_setting);
}

DesktopNotice LogoffNotice(AlertChoice choice, const ClockReading& time) {
  char stamp[16];
  // The remainders hold each number to two digits, so " (21:30)" and its NUL fit the 16 bytes
  // whatever the clock reads.
  std::snprintf(stamp, sizeof stamp, " (%02d:%02d)", time.hour % 100, time.minute % 100);
  DesktopNotice notice;
  notice.summary = "pellow";
  notice.body = std::string(kLoggedOff) + stamp;
  if (choice == AlertChoice::AudioDisabled) notice.body += "\nThe chimes are off at this hour.";
  notice.urgency = NoticeUrgency::kLow;
  // The chimes are the alert's sound; the desktop's own would only sound over them.
  notice.silent = true;
  return notice;
}

std::string NoticeFailureLine(const NoticeDelivery& delivery) {
  if (delivery.outcome != NoticeDelivery::Outcome::kFailed) return {};
  std::string line = "desktop notice: session bus " + delivery.bus_address + ": ";
  if (delivery.error_number == ETIMEDOUT) {
    line += "no answer within " + std::to_string(delivery.bound_ms) + " ms";
  } else {
    line += std::generic_category().message(delivery.error_number);
  }
  return line;
}

void LogoffAnnouncer::Announce(AlertChoice choice) noexcept {
  try {
    const NoticeDelivery delivery = notices_.Send(LogoffNotice(choice, clock_.TimeOfDay()));
    const std::string line = NoticeFailureLine(delivery);
    if (!line.empty()) log_.Record(line);
  } catch (const std::bad_alloc&) {
    // No memory for the notice: the run goes on without it, as it would without a bus.
  }
}

}  // namespace pellow
