// What `pellow --check` finds out about pellow.cfg of the current directory and the clock,
// gathered as a run would (system/config_check_posix.h): the same opener, the same reader, the
// same decision. Facts only; the check words them (check/check_report.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/local_zone.h"
#include "base/system_services.h"
#include "config/config_file.h"
#include "notifier/alert_choice.h"

namespace pellow {

/// What a file of the configuration's name is, when it is no regular file.
enum class ConfigFileType { kRegular, kDirectory, kOther };

/// Everything the check found out about the configuration and the clock.
struct ConfigCheck {
  std::string directory;               // the current directory, "" where it has no path
  std::string user_name;               // the user the check runs as
  std::string file_name;               // the name as found ("PELLOW.CFG"), "" when none
  std::optional<uint64_t> size_bytes;  // of the file found
  ConfigFileType file_type = ConfigFileType::kRegular;
  ConfigOpenFacts open;                // what a failed open met
  std::vector<std::string> spellings;  // every name here that is pellow.cfg in some letter case

  ConfigReadProgress read;                // how far the run's own read got
  std::optional<ErrorNumber> read_error;  // the read's failure

  ClockReading now;                         // the time of day when the decision was made
  LocalZone zone;                           // the zone the clock reads in
  std::optional<AlertChoice> choice;        // what a run would show now, after a good read
  std::optional<ErrorNumber> choice_error;  // the decision's failure
};

}  // namespace pellow
