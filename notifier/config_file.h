// Reading pellow.cfg into the run's NotifierConfig: the file is opened, its three fields are read
// in order (two numbers, then the alert mode as text) and it is closed, each of these five steps
// beginning with the break check. Called once per run on the notifier's thread.
#pragma once

#include "base/error.h"
#include "base/system_services.h"
#include "notifier/break_check.h"
#include "notifier/notifier.h"

namespace pellow {

/// Reads StartHour, EndHour and AlertMode from the file `opener` opens. A failure raises its
/// NotifierError (the file is closed as the error unwinds); a break check may throw UserBreak or
/// EndRequested.
NotifierConfig LoadNotifierConfig(ConfigFileOpener& opener, BreakCheck& break_check);

}  // namespace pellow
