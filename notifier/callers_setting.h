// PELLOW_CALLERS and PELLOW_CALLERS_WAIT as a run reads them: the sources that say whether
// callers are still on the board, and how long a run waits for it to empty. Words are separated
// by spaces or tabs; each is `tcp:PORT[,PORT...]`, `sbbs:CTRL_FOLDER` or an `mqtt://` or
// `mqtts://` address of the broker a board publishes its node statuses to. Portable; tested on
// settings written by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/mqtt_address.h"

namespace pellow {

/// The kinds of source, one file each in system/.
enum class CallerSourceKind { kTcp, kSbbs, kMqtt };

/// One source as named.
struct NamedCallerSource {
  CallerSourceKind kind = CallerSourceKind::kTcp;
  std::string word;             // as written, for an mqtt address with its password hidden
  std::vector<uint16_t> ports;  // tcp: the board's listening ports, each once, as written
  std::string folder;           // sbbs: the control folder that holds node.dab
  MqttAddress broker;           // mqtt: the broker and the board's topic root
};

/// A word that names no source, and what was expected of it.
struct CallerWordError {
  std::string word;      // as written (an mqtt address with its password hidden)
  std::string expected;  // e.g. "a port from 1 to 65535 after tcp:"
};

/// Everything PELLOW_CALLERS names.
struct CallersSetting {
  std::vector<NamedCallerSource> sources;
  std::vector<CallerWordError> errors;
  /// Whether the variable names anything at all: unset or blank is a run as without it.
  bool Named() const { return !sources.empty() || !errors.empty(); }
};

/// Parses PELLOW_CALLERS (`text` null when unset).
CallersSetting ParseCallersSetting(const char* text);

/// How long a run waits for the board to empty when PELLOW_CALLERS_WAIT does not say.
inline constexpr int64_t kDefaultCallersWaitMs = 3000;
/// The longest wait PELLOW_CALLERS_WAIT may ask for: a hook must not hang the board for long.
inline constexpr int64_t kLongestCallersWaitMs = 600'000;

/// The wait PELLOW_CALLERS_WAIT asks for, or why it is not used.
struct CallersWait {
  int64_t wait_ms = kDefaultCallersWaitMs;
  std::string expected;  // non-empty: the value was not used, and this was expected
};

/// Parses PELLOW_CALLERS_WAIT (`text` null when unset): seconds, a decimal fraction allowed
/// (`1.5`), from 0 to 600.
CallersWait ParseCallersWait(const char* text);

}  // namespace pellow
