// What `pellow --check` finds out about the pushes, gathered as a run would set them up
// (system/push_check_posix.h): the push file, each address's route and what reaching it (or, with
// --push, sending it a test notice) showed. Facts only; the check words them
// (check/push_check_report.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/push_route.h"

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

}  // namespace pellow
