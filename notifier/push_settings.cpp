/*
 * Merges the variable's addresses and the file's into one list, the variable's first, and works
 * out the outside flag. Nothing is checked or dropped as a duplicate here, so an address given
 * twice is listed twice.
 */
#include "notifier/push_settings.h"

#include <system_error>

#include "notifier/off_setting.h"

namespace pellow {

std::vector<std::string> SplitPushAddresses(std::string_view value) {
  std::vector<std::string> addresses;
  constexpr std::string_view kSeparators = " \t\r\n";
  for (size_t start = value.find_first_not_of(kSeparators); start != std::string_view::npos;) {
    const size_t end = value.find_first_of(kSeparators, start);
    // After the last address end is npos: substr takes the rest, and the search from npos then
    // ends the loop.
    addresses.emplace_back(value.substr(start, end - start));
    start = value.find_first_not_of(kSeparators, end);
  }
  return addresses;
}

std::vector<std::string> PushFileAddresses(std::string_view content) {
  std::vector<std::string> addresses;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // With no final line end, end + 1 would wrap to 0 and the same line would be read forever.
    content = end == std::string_view::npos ? "" : content.substr(end + 1);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // For "  a b \r" first is 2 and the last kept index 4, so 3 characters stay, the inner space
    // included.
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    addresses.emplace_back(line);
  }
  return addresses;
}

PushSettings ReadPushSettings(const char* push, std::string_view file_content,
                              const char* outside) {
  PushSettings settings;
  if (push != nullptr) settings.addresses = SplitPushAddresses(push);
  for (std::string& address : PushFileAddresses(file_content)) {
    settings.addresses.push_back(std::move(address));
  }
  settings.outside = outside == nullptr || !IsOffSetting(outside);
  return settings;
}

std::string PushFileFailureLine(std::string_view path, int error_number) {
  return "push file " + std::string(path) + ": " + std::generic_category().message(error_number);
}

}  // namespace pellow
