// The words that turn a setting of the environment off (PELLOW_NOTIFY, PELLOW_PUSH_OUTSIDE).
// Portable.
#pragma once

#include <string_view>

namespace pellow {

/// Whether `setting` is 0, no, off or false, in any letter case.
bool IsOffSetting(std::string_view setting);

}  // namespace pellow
