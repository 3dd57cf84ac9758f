#include "notifier/callers_report.h"

#include <cstring>

namespace pellow {
namespace {

/// A node's status with a caller on (notifier/board_nodes.h), in words.
const char* StatusText(int status) {
  switch (status) {
    case 1: return "at the logon prompt";
    case 2: return "a new user applying";
    case 3: return "in use";
    case 4: return "in use, quiet";
    case 10: return "logging out";
  }
  return "in use";
}

/// What failed besides the verdict: the sources that could not be read, the words that name no
/// source, a lock that could not be had; each "; "-separated.
std::string Troubles(const GateOutcome& outcome) {
  std::string text;
  for (const SourceLook& look : outcome.looks) {
    if (look.reading.fault) {
      text +=
          "; " + look.word + " could not be read (" + SourceFaultText(*look.reading.fault) + ")";
    }
  }
  for (const CallerWordError& error : outcome.errors) {
    text +=
        "; PELLOW_CALLERS: \"" + error.word + "\" is no source (expected " + error.expected + ")";
  }
  if (!outcome.wait_expected.empty()) {
    text += "; PELLOW_CALLERS_WAIT is not used (expected " + outcome.wait_expected + ")";
  }
  if (!outcome.lock.usable) {
    text += "; no lock for one alert at a time (" + outcome.lock.fault + ")";
  }
  return text;
}

std::string HolderText(const AlertLockState& lock) {
  return lock.holder_pid ? " (pid " + std::to_string(*lock.holder_pid) + ")" : "";
}

}  // namespace

std::string CallersText(int callers) {
  return std::to_string(callers) + (callers == 1 ? " caller" : " callers");
}

std::string SecondsText(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  const int64_t tenths = ms % 1000 / 100;
  if (tenths != 0) text += "." + std::to_string(tenths);
  return text + " s";
}

std::string PlacesText(const CallerReading& reading) {
  std::string text;
  for (const CallersAt& at : reading.at) {
    if (!text.empty()) text += ", ";
    if (reading.places == CallerPlaces::kPorts) {
      text += std::to_string(at.value) + " on port " + std::to_string(at.place);
    } else {
      text += "node " + std::to_string(at.place) + " " + StatusText(at.value);
    }
  }
  return text;
}

std::string SourceFaultText(const SourceFault& fault) {
  std::string text = fault.object;
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ": ";
    text += part;
  };
  if (fault.errno_value != 0) add(std::strerror(fault.errno_value));
  add(fault.detail);
  return text;
}

bool GateHoldsBack(const GateOutcome& outcome) {
  return outcome.verdict != GateVerdict::kAlert;
}

std::string GateLogLine(const GateOutcome& outcome) {
  const std::string troubles = Troubles(outcome);
  switch (outcome.verdict) {
    case GateVerdict::kAlertUnderWay:
      return "another run's alert is under way" + HolderText(outcome.lock) + "; no alert";
    case GateVerdict::kAlertJustEnded:
      return "another run's alert" + HolderText(outcome.lock) + " ended " +
             (outcome.since_end_ms < 1000 ? std::to_string(outcome.since_end_ms) + " ms"
                                          : SecondsText(outcome.since_end_ms)) +
             " ago; no alert";
    case GateVerdict::kCallersOn: {
      int callers = 0;
      std::string where;
      for (const SourceLook& look : outcome.looks) {
        if (look.reading.callers == 0) continue;
        callers += look.reading.callers;
        where += (where.empty() ? "" : ", ") + look.word;
      }
      return CallersText(callers) + " still on (" + where + "); no alert" + troubles;
    }
    case GateVerdict::kAlert: break;
  }
  if (troubles.empty()) return {};
  return "the alert goes ahead" + troubles;
}

}  // namespace pellow
