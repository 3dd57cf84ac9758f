// The line the failure log records when a step fails: what the run was doing, the error's text and
// number, the failing part's fact in words and a hint, where they explain the failure. The error
// trap formats it in place, and `pellow --check` shows it as the log would have it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/system_services.h"

namespace pellow {

/// What the failure log names as the run's activity when a step fails, for the two steps a check
/// can also take: reading pellow.cfg and comparing its hours with the clock.
inline constexpr std::string_view kReadingConfigActivity = "pellow.cfg";
inline constexpr std::string_view kChoosingAlertActivity = "audio window";

/// Writes the failure log's line "<activity>: <error text> (<number>)", then "; <hint>" when
/// there is one, into `line` (cut to fit, NUL-terminated); returns its length. Allocates nothing:
/// the error trap formats with it.
size_t FormatFailureLine(std::span<char> line, std::string_view activity, ErrorNumber number,
                         std::string_view hint = {});

/// The fact `error` carries, in words for the sysop ("lp ended with exit status 3"), written into
/// `words` (cut to fit, NUL-terminated); its length, 0 when the error carries none. Allocates
/// nothing: the error trap words with it.
size_t FormatFailureFact(std::span<char> words, const NotifierError& error);

/// Why standard output took no more, in words for the sysop ("the reader of standard output has
/// gone", "standard output: No space left on device"), from the failed write's errno (ETIMEDOUT:
/// it took nothing within the bound): the one diagnosis a run's log line and --check use.
/// Written into `words` (cut to fit, NUL-terminated); its length. Allocates nothing.
size_t FormatStandardOutputFailure(std::span<char> words, int errno_value);

/// What a failed open met under the name, as a noun for the sysop ("a directory", "a symbolic
/// link to /dev/zero, a device", "a symbolic link to x, which does not exist"); "" where it met
/// nothing of the kind: the one wording of the failure log's hint and the check's File line.
std::string OpenedThingWords(const ConfigOpenFacts& facts);

/// What the failure log adds to a failed open of pellow.cfg, from what the open met: the folder
/// searched, a link to nothing, a file the user may not read, a directory or a FIFO; "" where it
/// met nothing the sysop can mend.
std::string OpenFailureHint(const ConfigOpenFacts& facts);

}  // namespace pellow
