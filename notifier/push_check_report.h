// The part of `pellow --check`'s report about the pushes: each address as it may be shown, the
// route that serves it and whether it could be reached (or, with --push, whether the test notice
// went out), an address no route takes, the push file that could not be read or that others may
// read (with the chmod that fixes it), and what happens outside the hours. The system layer
// gathers the facts (system/push_check_posix.h); this file words them. Portable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/push_route.h"
#include "notifier/check_report.h"

namespace pellow {

/// What the check found of one address.
struct PushAddressCheck {
  std::string shown;                   // secrets hidden
  std::string kind;                    // the route's; "" when no route takes the address
  std::optional<PushOutcome> outcome;  // of the reach or the test notice
};

/// What the check found of the pushes.
struct PushCheck {
  std::string file_path;      // PELLOW_PUSH_FILE's, "" when unset
  int file_error_number = 0;  // errno of reading it
  bool file_others_may_read = false;
  unsigned file_mode = 0;
  bool outside = true;  // PELLOW_PUSH_OUTSIDE lets the audio-disabled ending push
  bool tested = false;  // --push: a test notice was sent to each address
  std::vector<PushAddressCheck> addresses;
};

/// The report's lines about the pushes; none when no push is set up.
std::vector<std::string> PushCheckLines(const PushCheck& check);

/// Puts `lines` into `report` before its closing verdict line.
void AddReportLines(CheckReport& report, const std::vector<std::string>& lines);

}  // namespace pellow
