// Reading pellow.cfg into the run's NotifierConfig: the file is opened, its three fields are read
// in order (two numbers, then the alert mode as text) and it is closed, each of these five steps
// beginning with the break check (base/step_check.h). Called once per run on the notifier's thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/step_check.h"
#include "base/system_services.h"
#include "config/notifier_config.h"

namespace pellow {

/// How far a read of pellow.cfg got, kept up as it goes, so that after a failure it still tells
/// which values were read and where the reader stopped; the bytes the file handed out are kept
/// too, for the hints that are found in them (config/config_traps.h).
struct ConfigReadProgress {
  /// At most this many bytes are kept in `bytes`: enough for any file that a sysop writes.
  size_t keep_bytes = 4096;

  bool opened = false;
  int values_begun = 0;  // 0 to 3: the fields whose scan began (the last one may have failed)
  int values_read = 0;   // 0 to 3: the fields read and converted, in order, into `values`
  NotifierConfig values;
  std::array<size_t, 3> value_offsets_bytes{};  // where the reader stood as each field's scan began
  size_t stopped_at_bytes = 0;  // where the reader stood when the read ended, either way
  std::string bytes;            // the first keep_bytes bytes the file handed out
};

/// Reads StartHour, EndHour and AlertMode from the file `opener` opens. A failure raises its
/// NotifierError (the file is closed as the error unwinds); a break check may throw UserBreak or
/// EndRequested. `progress`, where given, is kept up as the read goes, whichever way it ends.
NotifierConfig LoadNotifierConfig(ConfigFileOpener& opener, StepCheck& step_check,
                                  ConfigReadProgress* progress = nullptr);

}  // namespace pellow
