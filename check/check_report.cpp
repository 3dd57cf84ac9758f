/*
 * Turns the facts of a check into the lines of the report, the verdict and an exit status, without
 * touching the system. ComposeCheckReport drives it: the configuration's lines come first, then
 * those of the named server or of the local sound, then the callers', then the verdict. How far
 * the read got decides which configuration lines appear. The verdict's wording and the exit status
 * both rest on RunFails and on one `sound_opens` value, so they must be given the same one. Facts
 * that contradict each other are not detected here.
 */
#include "check/check_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "check/server_reach_words.h"
#include "check/sound_diagnosis.h"
#include "config/config_traps.h"
#include "config/field_scanner.h"
#include "notifier/failure_line.h"

namespace pellow {
namespace {

// Wide enough for the longest label, "Log line", and a space.
constexpr size_t kLabelColumns = 10;
// Indexed in reading order: ValuesText and ErrorHint both use a count of values as an index into
// it.
constexpr auto& kValueNames = kConfigValueNames;
constexpr std::string_view kExactName = "pellow.cfg";

std::string DirectoryText(const ConfigCheck& check) {
  return check.directory.empty() ? "the current directory" : check.directory;
}

// The first case that holds wins, from "no file" through failed opens and odd file types to a
// plain file. Only that last case gives the size and the remark on letter case.
std::string FileText(const ConfigCheck& check) {
  if (check.file_name.empty()) {
    return "none: no pellow.cfg in " + DirectoryText(check) + ", in any letter case";
  }
  if (check.open.cause == ConfigOpenCause::kNotReadable) {
    return check.file_name + ", which " + check.user_name + " may not read";
  }
  const std::string thing = OpenedThingWords(check.open);
  if (!thing.empty()) return check.file_name + ", " + thing;
  if (check.file_type == ConfigFileType::kDirectory) return check.file_name + ", a directory";
  if (check.file_type == ConfigFileType::kOther) {
    return check.file_name + ", not a regular file (a FIFO, a device or a socket)";
  }
  std::string text = check.file_name;
  if (check.size_bytes) text += ", " + std::to_string(*check.size_bytes) + " bytes";
  if (check.file_name != kExactName) {
    text += " (no file is named exactly pellow.cfg; this one differs only in letter case)";
  }
  return text;
}

// Lists just the values that were completed, in reading order, and says which are missing after
// one or two. With none read the answer is "none", without that remark.
std::string ValuesText(const ConfigReadProgress& read) {
  std::string text;
  for (int index = 0; index < read.values_read; ++index) {
    text += (index > 0 ? ", " : "") + std::string(kValueNames[index]) + " " +
            ConfigValueText(read, index);
  }
  if (read.values_read == 0) return "none";
  if (read.values_read == 1) text += "; the end hour and the mode were not read";
  if (read.values_read == 2) text += "; the mode was not read";
  return text;
}

// Times of the day in hundredths of a second since midnight.
constexpr int64_t kHundredthsPerHour = 360'000;
// 8,640,000 - 1 = 8,639,999 hundredths. Stopping one short of 24 hours keeps ClockText from
// printing 24:00:00.00.
constexpr int64_t kLastOfDay = 24 * kHundredthsPerHour - 1;  // 23:59:59.99

// Each field is divided out of the one count: 2,982,345 gives 8 hours, 497 % 60 = 17 minutes,
// 29,823 % 60 = 3 seconds and 45 hundredths, so "08:17:03.45".
std::string ClockText(int64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d",
                static_cast<int>(hundredths / kHundredthsPerHour),
                static_cast<int>(hundredths / 6000 % 60), static_cast<int>(hundredths / 100 % 60),
                static_cast<int>(hundredths % 100));
  return text;
}

// Goes through the same count as the hours' line, so both print times in one format.
std::string TimeText(const ClockReading& now) {
  return ClockText(now.hour * kHundredthsPerHour + now.minute * 6000 + now.second * 100 +
                   now.hundredths);
}

/// The times of the day, both ends included, at which the current hour h (0 <= h < 24) lies from
/// `lowest_hour` up to and including `highest_hour`; none when no time does.
std::optional<std::pair<int64_t, int64_t>> TimesBetween(int64_t lowest_hour, int64_t highest_hour) {
  // A lowest hour of 24 matches nothing because h stays below 24. After these tests the hours
  // multiplied below lie from 0 to 23, so even extreme values from the file cannot overflow the
  // product.
  if (lowest_hour >= 24 || highest_hour < 0 || lowest_hour > highest_hour) return std::nullopt;
  // The end is the whole hour itself, not the hour that follows: 8 to 22 gives 08:00:00.00 to
  // 22:00:00.00, so 22:00:00.01 is already outside.
  return std::pair{std::max<int64_t>(lowest_hour, 0) * kHundredthsPerHour,
                   highest_hour >= 24 ? kLastOfDay : highest_hour * kHundredthsPerHour};
}

// The span of hours as the audio window reads it, said as the clock times at which a run sounds:
// both whole hours inclusive, an end below the start raised by 24 and the hours before the start
// counted on the next day's. Hours outside 0 to 24 are not clock times: what the window makes of
// them is said, down to "never".
std::string HoursText(const ConfigCheck& check) {
  // Held in 64 bits so that adding or taking away 24 cannot overflow near the limits of a 32-bit
  // value.
  const int64_t start = check.read.values.StartHour;
  const int64_t end = check.read.values.EndHour;
  // An hour of the day h sounds when start <= h <= end; in a span past midnight also when
  // start <= h + 24 <= end + 24, that is up to the end hour itself.
  const auto same_day = TimesBetween(start, end < start ? end + 24 : end);
  const auto next_day = end < start ? TimesBetween(start - 24, end) : std::nullopt;
  // For 22 to 6, `same_day` covers 22 to 30, cut to 22:00:00.00 to 23:59:59.99, and `next_day`
  // covers -2 to 6, cut to midnight to 06:00:00.00. They are joined below as 22:00:00.00 to
  // 06:00:00.00 the next day.
  std::string text;
  if (same_day && next_day) {
    // Both exist only when the first runs to the end of the day and the second begins at
    // midnight: one span through midnight.
    text = "from " + ClockText(same_day->first) + " up to and including " +
           ClockText(next_day->second) + " the next day";
  } else if (const auto times = same_day ? same_day : next_day) {
    // Reached by 0 to 24, whose end is cut to the last hundredth of the day.
    if (times->first == 0 && times->second == kLastOfDay) {
      text = "all day";
    } else if (times->first == times->second) {
      // Equal hours such as 8 to 8 leave a single instant. So does 30 to 6: only the next day's
      // span exists, from 30 - 24 = 6 to 6.
      text = "only at " + ClockText(times->first) + " exactly";
    } else {
      text = "from " + ClockText(times->first) + " up to and including " + ClockText(times->second);
    }
  } else {
    // For example 26 to 1: the first span starts past 24, and the second would run from 2 to 1.
    text = "never: no time of day lies inside the span";
  }
  return text + ", local time (" + ZoneText(check.zone) + ")";
}

std::string ChoiceText(AlertChoice choice) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a choice is added; the empty text after the switch serves values outside the enumeration.
  switch (choice) {
    case AlertChoice::FullAlert: return "the full alert (about 16 s of chimes)";
    case AlertChoice::ShortAlert: return "the short alert (about 2.3 s of chimes)";
    case AlertChoice::AudioDisabled: return "the audio-disabled screen, and no sound";
  }
  return {};
}

// Needs either `choice_error` or `choice` to be set, since the choice is read without a test when
// there is no error.
std::string NowText(const ConfigCheck& check) {
  const std::string now = TimeText(check.now) + " " + ZoneText(check.zone);
  if (check.choice_error) return now + ": a run now fails in the audio window";
  return now + ": a run now shows " + ChoiceText(*check.choice);
}

// The other spellings of pellow.cfg beside the one a run reads, which it never reads; "" where
// there are none.
std::string PassedBySpellings(const ConfigCheck& check) {
  std::vector<std::string> others;
  for (const std::string& name : check.spellings) {
    if (name != check.file_name) others.push_back(name);
  }
  // With no file name there is no spelling that a run reads, so there is nothing to contrast the
  // others with.
  if (others.empty() || check.file_name.empty()) return {};
  std::string list;
  for (size_t i = 0; i < others.size(); ++i) {
    // Three names become "A, B and C" and two become "A and B": the last one gets "and", the ones
    // between get a comma.
    list += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
  }
  const std::string why = check.file_name == kExactName
                              ? "the exact name comes first"
                              : "the first in byte order of the names that differ only in "
                                "letter case";
  return list + (others.size() == 1 ? " is" : " are") + " pellow.cfg too, in other letters, and " +
         (others.size() == 1 ? "is" : "are") + " never read: a run reads " + check.file_name +
         " (" + why + "); remove or rename the one not meant";
}

// Where the bytes explain nothing, the failure itself may still say what to look at.
std::string ErrorHint(const ConfigCheck& check, ErrorNumber number) {
  // `values_begun` also counts the value at which the reader stopped, so one less is that value's
  // index. With none begun the index is -1 and the text falls back to "a value".
  const int index = check.read.values_begun - 1;
  const std::string value = index >= 0 ? "the " + std::string(kValueNames[index]) : "a value";
  switch (number) {
    case ErrorNumber::kFileNotFound:
      // A link that leads nowhere or round in a loop also ends as "file not found", though its
      // name is in the folder; advice to change folder would mislead there.
      if (check.open.cause == ConfigOpenCause::kDanglingLink ||
          check.open.cause == ConfigOpenCause::kLinkLoop) {
        return std::string(check.open.cause == ConfigOpenCause::kLinkLoop
                               ? "the links lead round in a loop"
                               : "the link leads nowhere") +
               ": point it at the file (ln -sf /path/to/pellow.cfg pellow.cfg), or put the file "
               "in its place";
      }
      return "a run from this folder finds no pellow.cfg; the board's wrapper must change to the "
             "folder that holds it";
    case ErrorNumber::kPathFileAccessError:
      if (check.open.cause == ConfigOpenCause::kNotReadable) {
        const std::string& name = check.file_name;
        return check.user_name + " may not read " + name + ": allow it to (chmod a+r " + name +
               "), or run pellow as a user who may";
      }
      return "a run reads pellow.cfg only when it is a regular file";
    case ErrorNumber::kPermissionDenied:
      return check.user_name + " may not read " +
             (check.file_name.empty() ? std::string(kExactName) : check.file_name) +
             " or this folder; allow it to (chmod a+r)";
    case ErrorNumber::kInputPastEndOfFile:
      return "only " + std::to_string(check.read.values_read) +
             " of the three values (start hour, end hour, mode) come before the end of the "
             "data; write all three, for instance 8,22,S";
    case ErrorNumber::kOverflow: return value + " lies outside -2147483648 to 2147483647";
    case ErrorNumber::kTypeMismatch:
      return value +
             " ends with a type character that does not fit it (% takes a whole number "
             "from -32768 to 32767, & a whole number)";
    case ErrorNumber::kOutOfStringSpace:
      return value + " runs on past " + std::to_string(kLongestFieldBytes) + " bytes";
    // An empty text makes ConfigCheckLines leave out the Hint line.
    default: return {};
  }
}

// Adds two lines: the error in words with its number, then the line as the log has it. `hint` goes
// only into the log line; the report's own Hint line is left to the caller.
void AddFailure(std::vector<std::string>& lines, const ConfigCheck& check,
                std::string_view activity, ErrorNumber number, std::string_view hint) {
  std::string error =
      std::string(ErrorText(number)) + " (" + std::to_string(static_cast<int>(number)) + ")";
  // The offset is given only for a failed read of an opened file. A failure in choosing the alert
  // comes from the values, so a place in the file would explain nothing.
  if (activity == kReadingConfigActivity && check.read.opened) {
    error += "; the reader stopped at byte offset " + std::to_string(check.read.stopped_at_bytes);
  }
  lines.push_back(ReportLine("Error", error));
  std::array<char, 512> log_line;
  lines.push_back(ReportLine(
      "Log line",
      std::string_view(log_line.data(), FormatFailureLine(log_line, activity, number, hint))));
}

// Where this is false, CheckVerdictLine reads `choice` without a test, so facts with neither error
// must hold a choice.
bool RunFails(const ConfigCheck& check) {
  return check.read_error || check.choice_error;
}

// A zone's name (Europe/Berlin, UTC) rather than a rule written out (CET-1CEST,M3.5.0,...),
// which says no more than the abbreviation.
bool IsZoneName(std::string_view name) {
  // A slash alone does not prove a name, as a written-out rule may give its change times after one
  // (CET-1CEST,M3.5.0/2,M10.5.0/3); the comma tells them apart. Without a slash, a digit or sign
  // is enough to refuse it, so EST5EDT is shown by its abbreviation.
  if (name.find('/') != std::string_view::npos) return name.find(',') == std::string_view::npos;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return !name.empty();
}

}  // namespace

std::string ZoneText(const LocalZone& zone) {
  if (!IsZoneName(zone.name) || zone.name == zone.abbreviation) {
    return zone.abbreviation.empty() ? "UTC" : zone.abbreviation;
  }
  if (zone.abbreviation.empty()) return zone.name;
  return zone.name + ", " + zone.abbreviation;
}

std::string ReportLine(std::string_view label, std::string_view text) {
  std::string line(label);
  // Short labels are padded to 10 columns. A label of 10 or more characters gets its own length
  // plus one, so a space still parts it from the text.
  line.resize(std::max(kLabelColumns, line.size() + 1), ' ');
  return line + std::string(text);
}

std::vector<std::string> ConfigCheckLines(const ConfigCheck& check) {
  std::vector<std::string> lines;
  lines.push_back("pellow --check in " + DirectoryText(check) + ", as " + check.user_name);
  lines.push_back(ReportLine("File", FileText(check)));
  // Being opened is not enough: on POSIX systems a directory can be opened for reading too, and it
  // holds no values to list or search for traps.
  const bool read_a_file = check.read.opened && check.file_type == ConfigFileType::kRegular;
  if (read_a_file) lines.push_back(ReportLine("Values", ValuesText(check.read)));
  // The hours and the decision need the start hour, the end hour and the mode, so a partial read
  // leaves both lines out.
  if (check.read.values_read == 3) {
    lines.push_back(ReportLine("Hours", HoursText(check)));
    lines.push_back(ReportLine("Now", NowText(check)));
  }
  if (read_a_file) {
    const std::vector<ConfigTrap> traps = FindConfigTraps(check.read);
    for (const ConfigTrap& trap : traps) lines.push_back(ReportLine("Trap", trap.line));
    const std::string passed_by = PassedBySpellings(check);
    if (!passed_by.empty()) lines.push_back(ReportLine("Trap", passed_by));
    // Said only when both searches came back empty: the traps in the bytes and the other spellings
    // in the folder.
    if (traps.empty() && passed_by.empty()) lines.push_back(ReportLine("Traps", "none found"));
  }
  if (check.read_error) {
    // The same hint the run's failure log gives: the open's, or the bytes'.
    const std::string hint = check.read.opened ? ReadFailureHint(*check.read_error, check.read)
                                               : OpenFailureHint(check.open);
    AddFailure(lines, check, kReadingConfigActivity, *check.read_error, hint);
    // A failed open gets its explanation even when the log line carries a hint, as the report has
    // room for the remedy. A failed read gets one only when its bytes gave no hint.
    if (hint.empty() || !check.read.opened) {
      const std::string explanation = ErrorHint(check, *check.read_error);
      if (!explanation.empty()) lines.push_back(ReportLine("Hint", explanation));
    }
  } else if (check.choice_error) {
    AddFailure(lines, check, kChoosingAlertActivity, *check.choice_error, {});
    lines.push_back(ReportLine("Hint", "the end hour " + std::to_string(check.read.values.EndHour) +
                                           " lies below the start hour and cannot be moved "
                                           "past midnight"));
  }
  return lines;
}

// Says first where the sound goes, then whether it can be played there. A native stream that
// opened settles both; one that failed is reported as such and the lines go on to ALSA's device.
// Each outcome returns as soon as its Playback line, and a Cause where one is known, has been
// added.
std::vector<std::string> SoundCheckLines(const SoundProbe& probe, bool runtime_dir_adopted) {
  std::vector<std::string> lines;
  const std::optional<NativeStreamProbe>& stream = probe.native_stream;
  if (stream && stream->opened) {
    lines.push_back(ReportLine("Sound", "PipeWire's own stream, on the server at " +
                                            stream->socket +
                                            " (with PELLOW_SOUND=alsa: ALSA's default PCM)"));
  } else {
    if (stream) {
      lines.push_back(ReportLine("Stream", "PipeWire's own stream cannot be made at " +
                                               stream->socket + ": " + stream->reason +
                                               "; a run uses ALSA instead"));
    }
    lines.push_back(
        ReportLine("Sound", "ALSA's default PCM leads to " + DescribeSoundDevice(probe)));
  }
  if (runtime_dir_adopted) {
    lines.push_back(ReportLine("Session", "XDG_RUNTIME_DIR was not set; a run uses " +
                                              probe.runtime_dir.value_or("") +
                                              ", as this check did"));
  }
  // Returns before the ALSA results are looked at, since a failure there would not concern a run
  // that uses the native stream.
  if (stream && stream->opened) {
    lines.push_back(
        ReportLine("Playback", "the server takes the stream here (nothing was played)"));
    return lines;
  }
  // Must come before the plain success below: the null device opens as well, and would otherwise
  // be reported as working.
  if (probe.opened && PlaysNowhere(probe)) {
    lines.push_back(ReportLine("Playback",
                               "it opens for playback here and takes sound, but plays it "
                               "nowhere: the null plugin drops every sample, and nothing is "
                               "heard"));
    lines.push_back(
        ReportLine("Cause",
                   "ALSA's configuration makes its null device the default (pcm.!default "
                   "{ type null }): name a sound card or a sound server there instead"));
    return lines;
  }
  if (probe.opened) {
    lines.push_back(ReportLine("Playback",
                               "it opens for playback here and takes sound (only silence was "
                               "played)"));
    return lines;
  }
  std::string reason = "it does not open for playback here: " + probe.alsa_reason;
  // Replaces the reason for a failed open: here the finding is that silence was offered and none
  // of it was played in the time stated.
  if (probe.took_no_sound_ms > 0) {
    reason = "it takes no sound here: nothing of a moment of silence was played within " +
             std::to_string(probe.took_no_sound_ms) + " ms";
  }
  if (!probe.alsa_message.empty()) reason += " (ALSA: " + probe.alsa_message + ")";
  lines.push_back(ReportLine("Playback", reason));
  const std::string cause = LikelySoundCause(probe);
  if (!cause.empty()) lines.push_back(ReportLine("Cause", cause));
  return lines;
}

// Takes the status from CheckExitStatus rather than working it out again, so the number in the
// text matches the one returned for the same arguments.
std::string CheckVerdictLine(const ConfigCheck& check, bool sound_opens) {
  const std::string status =
      " (exit status " + std::to_string(CheckExitStatus(check, sound_opens)) + ")";
  if (RunFails(check)) {
    return ReportLine("Result",
                      "a run here fails: it draws only the banner, and nothing sounds" + status);
  }
  if (*check.choice == AlertChoice::AudioDisabled) {
    return ReportLine("Result", "a run now says that its audio is disabled" + status);
  }
  // Failure and disabled audio were dealt with above, so whatever is not the full alert is worded
  // as the short one.
  const std::string alert = check.choice == AlertChoice::FullAlert ? "full" : "short";
  if (!sound_opens) {
    return ReportLine("Result", "a run now draws the " + alert +
                                    " alert, but its chimes cannot reach a device" + status);
  }
  return ReportLine("Result", "a run now sounds the " + alert + " alert" + status);
}

int CheckExitStatus(const ConfigCheck& check, bool sound_opens) {
  if (RunFails(check)) return 1;
  // Disabled audio needs no device, so it gives 0 even when the sound does not open.
  if (check.choice != AlertChoice::AudioDisabled && !sound_opens) return 1;
  return 0;
}

CheckReport ComposeCheckReport(const ConfigCheck& check, const SoundProbe& probe,
                               bool runtime_dir_adopted, const std::optional<ServerReach>& server,
                               const std::vector<std::string>& callers) {
  std::vector<std::string> lines = ConfigCheckLines(check);
  // A server named for this user takes the chimes, wherever ALSA's default PCM leads.
  const std::vector<std::string> sound_lines =
      server ? ServerCheckLines(*server) : SoundCheckLines(probe, runtime_dir_adopted);
  lines.insert(lines.end(), sound_lines.begin(), sound_lines.end());
  lines.insert(lines.end(), callers.begin(), callers.end());
  // A default device that plays nowhere is no device to sound on.
  const bool sound_opens = server ? server->opened
                                  : (probe.opened && !PlaysNowhere(probe)) ||
                                        (probe.native_stream && probe.native_stream->opened);
  // `sound_opens` follows the same cases as the sound lines, so a new way to sound must be added
  // in both places, or the verdict would contradict the lines above it.
  lines.push_back(CheckVerdictLine(check, sound_opens));
  CheckReport report;
  for (const std::string& line : lines) report.text += line + "\n";
  report.exit_status = CheckExitStatus(check, sound_opens);
  return report;
}

}  // namespace pellow
