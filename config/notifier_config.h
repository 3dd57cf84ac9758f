// The three values read from pellow.cfg, as the configuration layer hands them to the run. The
// failures every layer shares are in base/error.h.
#pragma once

#include <cstdint>
#include <string>

namespace pellow {

/// The three values read from pellow.cfg. Hours are stored as read; only the audio window gives
/// them meaning.
struct NotifierConfig {
  int32_t StartHour = 0;
  int32_t EndHour = 0;
  std::string AlertMode;  // any bytes, letter case of the file

  bool operator==(const NotifierConfig&) const = default;
};

}  // namespace pellow
