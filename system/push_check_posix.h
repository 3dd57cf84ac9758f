// The pushes as `pellow --check` sees them: the settings read as a run reads them, each address
// given its route and reached through the real transports without sending anything (with
// --push, sent a test notice), all at once and each within a few seconds. Called on the main
// thread by the check, which installs no signal handlers.
#pragma once

#include "notifier/push_check_facts.h"

namespace pellow {

/// Gathers the push facts of the check; `send_test`: send each address a test notice.
PushCheck CheckPushesHere(bool send_test);

}  // namespace pellow
