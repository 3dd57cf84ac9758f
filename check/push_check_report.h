// The part of `pellow --check`'s report about the pushes: each address as it may be shown, the
// route that serves it and whether it could be reached (or, with --push, whether the test notice
// went out), an address no route takes, the push file that could not be read or that others may
// read (with the chmod that fixes it), and what happens outside the hours. The system layer
// gathers the facts (notifier/push_check_facts.h); this file words them. Portable.
#pragma once

#include <string>
#include <vector>

#include "notifier/push_check_facts.h"

namespace pellow {

/// The report's lines about the pushes; none when no push is set up.
std::vector<std::string> PushCheckLines(const PushCheck& check);

}  // namespace pellow
