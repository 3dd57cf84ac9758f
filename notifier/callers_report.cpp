#include "notifier/callers_report.h"

#include <cstring>

#include "notifier/check_report.h"

namespace pellow {
namespace {

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Seconds(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  const int64_t tenths = ms % 1000 / 100;
  if (tenths != 0) text += "." + std::to_string(tenths);
  return text + " s";
}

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

/// Where a look found its callers: "2 on port 23, 1 on port 22"; "node 2 in use, node 5
/// logging out".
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
  if (!outcome.lock.usable)
    text += "; no lock for one alert at a time (" + outcome.lock.fault + ")";
  return text;
}

std::string HolderText(const AlertLockState& lock) {
  return lock.holder_pid ? " (pid " + std::to_string(*lock.holder_pid) + ")" : "";
}

}  // namespace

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
                                          : Seconds(outcome.since_end_ms)) +
             " ago; no alert";
    case GateVerdict::kCallersOn: {
      int callers = 0;
      std::string where;
      for (const SourceLook& look : outcome.looks) {
        if (look.reading.callers == 0) continue;
        callers += look.reading.callers;
        where += (where.empty() ? "" : ", ") + look.word;
      }
      return Plural(callers, "caller", "callers") + " still on (" + where + "); no alert" +
             troubles;
    }
    case GateVerdict::kAlert: break;
  }
  if (troubles.empty()) return {};
  return "the alert goes ahead" + troubles;
}

std::vector<std::string> CallersCheckLines(const CallersSetting& setting,
                                           const std::vector<SourceLook>& looks,
                                           const CallersWait& wait) {
  std::vector<std::string> lines;
  if (!setting.Named()) {
    lines.push_back(ReportLine("Callers",
                               "none named (PELLOW_CALLERS): a run alerts at once, "
                               "whoever is still on"));
    return lines;
  }
  int callers = 0;
  int unread = 0;
  for (const SourceLook& look : looks) {
    std::string text = look.word + ": ";
    if (look.reading.fault) {
      ++unread;
      text += "cannot be read: " + SourceFaultText(*look.reading.fault);
    } else if (look.reading.callers == 0) {
      text += "no caller on now";
    } else {
      callers += look.reading.callers;
      text += Plural(look.reading.callers, "caller", "callers") +
              " on now: " + PlacesText(look.reading);
    }
    lines.push_back(ReportLine("Callers", text));
  }
  for (const CallerWordError& error : setting.errors) {
    lines.push_back(
        ReportLine("Callers", "\"" + error.word + "\" is no source: expected " + error.expected));
  }
  const std::string wait_text = "up to " + Seconds(wait.wait_ms);
  if (!wait.expected.empty()) {
    lines.push_back(ReportLine("Wait", "PELLOW_CALLERS_WAIT is not used: expected " +
                                           wait.expected + "; a run waits " + wait_text));
  }
  std::string board;
  if (looks.empty()) {
    board = "no source to read: a run alerts at once";
  } else if (callers == 0) {
    board = "empty now";
    if (unread > 0) board += " as far as it can be read";
    board += ": a run alerts at once";
  } else {
    board = Plural(callers, "caller", "callers") + " on now: a run waits " + wait_text +
            " for the board to empty, and gives no alert if it does not";
  }
  lines.push_back(ReportLine("Board", board));
  return lines;
}

}  // namespace pellow
