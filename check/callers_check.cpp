/*
 * Words the gathered facts as labelled lines in a fixed order: a line per source, a line per
 * refused word, a Wait line if its setting was refused, and the Board line last. The pass over the
 * sources also totals the callers and counts the unread sources, and the Board line is decided
 * from those totals. When the setting names nothing, one line is the whole answer.
 */
#include "check/callers_check.h"

#include "check/check_report.h"

namespace pellow {

std::vector<std::string> CallersCheckLines(const CallersFacts& facts) {
  const CallersSetting& setting = facts.setting;
  const std::vector<SourceLook>& looks = facts.looks;
  const CallersWait& wait = facts.wait;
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
      // A failed source adds nothing to `callers`, so the total is only what could be read;
      // `unread` remembers that for the empty-board wording.
      ++unread;
      text += "cannot be read: " + SourceFaultText(*look.reading.fault);
    } else if (look.reading.callers == 0) {
      text += "no caller on now";
    } else {
      callers += look.reading.callers;
      text += CallersText(look.reading.callers) + " on now: " + PlacesText(look.reading);
    }
    lines.push_back(ReportLine("Callers", text));
  }
  for (const CallerWordError& error : setting.errors) {
    lines.push_back(
        ReportLine("Callers", "\"" + error.word + "\" is no source: expected " + error.expected));
  }
  const std::string wait_text = "up to " + SecondsText(wait.wait_ms);
  if (!wait.expected.empty()) {
    lines.push_back(ReportLine("Wait", "PELLOW_CALLERS_WAIT is not used: expected " +
                                           wait.expected + "; a run waits " + wait_text));
  }
  std::string board;
  // `looks` can be empty although something was named, as when each word was refused above.
  if (looks.empty()) {
    board = "no source to read: a run alerts at once";
  } else if (callers == 0) {
    board = "empty now";
    if (unread > 0) board += " as far as it can be read";
    board += ": a run alerts at once";
  } else {
    board = CallersText(callers) + " on now: a run waits " + wait_text +
            " for the board to empty, and gives no alert if it does not";
  }
  lines.push_back(ReportLine("Board", board));
  return lines;
}

}  // namespace pellow
