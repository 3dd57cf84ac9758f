#include "system/config_check_posix.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "config/config_file.h"
#include "notifier/audio_window.h"
#include "notifier/break_check.h"
#include "system/config_file_posix.h"
#include "system/monotonic_clock_posix.h"
#include "system/time_zone_posix.h"
#include "system/wall_clock_posix.h"

namespace pellow {
namespace {

// The check takes no keys and installs no handlers: no request is ever raised, so no break check
// ever waits.
class NoEventsWaiter : public EventWaiter {
 public:
  int64_t NowNs() override { return MonotonicNowNs(); }
  void Collect() override {}
  void WaitUntil(int64_t) override {}
};

// The check reads as much of the file as a sysop ever writes, so that the traps are found in all
// of what the reader took.
constexpr size_t kCheckedBytes = 1 << 20;

std::string CurrentDirectory() {
  std::string path(4096, '\0');
  if (getcwd(path.data(), path.size()) == nullptr) return {};
  path.resize(path.find('\0'));
  return path;
}

ConfigFileType TypeOf(const FoundConfigFile& found) {
  if (found.regular) return ConfigFileType::kRegular;
  return found.directory ? ConfigFileType::kDirectory : ConfigFileType::kOther;
}

}  // namespace

ConfigCheck CheckConfigHere() {
  ConfigCheck check;
  check.directory = CurrentDirectory();
  RunFlags flags;
  NoEventsWaiter waiter;
  BreakCheck break_check(flags, waiter);
  PosixConfigFileOpener opener;
  check.read.keep_bytes = kCheckedBytes;
  try {
    LoadNotifierConfig(opener, break_check, &check.read);
  } catch (const NotifierError& error) {
    check.read_error = error.number();
  }
  const FoundConfigFile& found = opener.found();
  check.file_name = found.name;
  check.open = opener.OpenFacts();
  check.spellings = ConfigFileSpellingsHere();
  if (found.examined) {
    check.file_type = TypeOf(found);
    if (found.regular) check.size_bytes = found.size_bytes;
  }
  check.zone = LocalZoneNow();
  if (check.read_error) return check;
  PosixWallClock clock;
  check.now = clock.TimeOfDay();
  try {
    check.choice = ChooseAlert(check.read.values, clock, break_check);
  } catch (const NotifierError& error) {
    check.choice_error = error.number();
  }
  return check;
}

}  // namespace pellow
