// How tests print an AlertChoice: by name, in failure messages and wherever GoogleTest shows one.
#pragma once

#include <ostream>

#include "notifier/alert_choice.h"

namespace pellow {

inline const char* AlertChoiceName(AlertChoice choice) {
  switch (choice) {
    case AlertChoice::AudioDisabled: return "audio disabled";
    case AlertChoice::ShortAlert: return "short alert";
    case AlertChoice::FullAlert: return "full alert";
  }
  return "?";
}

/// Found by GoogleTest through argument-dependent lookup.
inline void PrintTo(AlertChoice choice, std::ostream* os) {
  *os << AlertChoiceName(choice);
}

}  // namespace pellow
