// The report of `pellow --check` on the configuration: which file was read, the values as read,
// the span of hours in words, what a run would do now, the traps found in the file and, on a
// failure, the error as the system log has it and where the reader stopped. The facts are
// gathered by the system layer (the file, the clock, the zone: notifier/config_check_facts.h; the
// sound: sound/); this file only words them, puts the report together and says what the check's
// exit status is. Portable; tested on facts written by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/local_zone.h"
#include "notifier/config_check_facts.h"
#include "sound/server_reach.h"
#include "sound/sound_probe.h"

namespace pellow {

/// The zone as the report names it: "Europe/Berlin, CET"; the abbreviation alone where the name
/// is a rule written out (it says no more) or is the abbreviation; "UTC" where nothing is known.
std::string ZoneText(const LocalZone& zone);

/// The report's lines about the file, the values, the hours, the decision, the traps and a
/// failure, each a label and its text.
std::vector<std::string> ConfigCheckLines(const ConfigCheck& check);

/// The report's lines about the sound: where ALSA's default PCM leads, the runtime folder a run
/// adopts where XDG_RUNTIME_DIR was not set (`runtime_dir_adopted`), whether the device opens,
/// and the likely cause when it does not.
std::vector<std::string> SoundCheckLines(const SoundProbe& probe, bool runtime_dir_adopted);

/// The closing line: what a run would do now, the sound taken into account, and the exit status.
std::string CheckVerdictLine(const ConfigCheck& check, bool sound_opens);

/// The check's exit status: 0 when a run now would sound or say that its audio is disabled, 1
/// when it would fail, or would alert with no device to sound on.
int CheckExitStatus(const ConfigCheck& check, bool sound_opens);

/// The whole report and the check's exit status.
struct CheckReport {
  std::string text;  // every line, each ended by "\n"
  int exit_status = 0;
};

/// The report of `check` and of the sound a run would play on: ALSA's default device (`probe`,
/// `runtime_dir_adopted`), or the server named for this user where `server` holds what reaching
/// it showed; the verdict last.
/// `callers` are the lines about the board's callers (notifier/callers_report.h), before the
/// verdict.
CheckReport ComposeCheckReport(const ConfigCheck& check, const SoundProbe& probe,
                               bool runtime_dir_adopted, const std::optional<ServerReach>& server,
                               const std::vector<std::string>& callers = {});

/// A line of the report: `label` in a column of its own, then `text`.
std::string ReportLine(std::string_view label, std::string_view text);

}  // namespace pellow
