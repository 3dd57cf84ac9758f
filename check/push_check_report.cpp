/*
 * Words the facts of a push check as report lines: the push file first, then one line per address,
 * then the note about the time outside the hours.
 */
#include "check/push_check_report.h"

#include <cstdio>
#include <system_error>

#include "check/check_report.h"
#include "notifier/push_routes.h"

namespace pellow {
namespace {

std::string OutcomeText(const PushAddressCheck& address, bool tested) {
  // Covers an address that has a route but no recorded outcome; refused addresses are dealt with
  // before this is called.
  if (!address.outcome) return "no answer";
  const PushOutcome& outcome = *address.outcome;
  if (outcome.kind == PushOutcome::Kind::kDone) {
    return tested ? "test notice sent" : "reached (nothing sent)";
  }
  return (tested ? "test notice not sent: " : "not reached: ") + outcome.reason;
}

std::string FileText(const PushCheck& check) {
  // Comes first, so a file that could not be read gets no statement about who may read it.
  if (check.file_error_number != 0) {
    return check.file_path + ": " + std::generic_category().message(check.file_error_number) +
           "; its addresses are not pushed to";
  }
  if (!check.file_others_may_read) return check.file_path + ", read by its owner alone";
  char mode[8];
  // The mask drops the file type bits, so 0100644 prints as 0644; at most four octal digits and
  // the terminator fit in the buffer.
  std::snprintf(mode, sizeof mode, "%04o", check.file_mode & 07777);
  return check.file_path + ": others may read it (mode " + mode +
         "), and every token in it; chmod 600 " + check.file_path;
}

}  // namespace

std::vector<std::string> PushCheckLines(const PushCheck& check) {
  std::vector<std::string> lines;
  if (!check.file_path.empty()) lines.push_back(ReportLine("Push file", FileText(check)));
  for (const PushAddressCheck& address : check.addresses) {
    if (address.kind.empty()) {
      lines.push_back(ReportLine("Push", RefusedAddressText(address.shown)));
      continue;
    }
    lines.push_back(ReportLine(
        "Push", address.shown + " (" + address.kind + "): " + OutcomeText(address, check.tested)));
  }
  // Said once for all addresses, and left out when there are none.
  if (!check.addresses.empty() && !check.outside) {
    lines.push_back(ReportLine("Push", "outside the hours nothing is sent (PELLOW_PUSH_OUTSIDE)"));
  }
  return lines;
}

}  // namespace pellow
