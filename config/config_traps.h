// The traps of pellow.cfg: ways of writing the file that read differently from what its author
// meant, found from the bytes the reader was handed and from where each value began. Each trap
// is told in one line: what it did to the values, and how to write the file instead. The check
// prints them all; the failure log adds the one that explains a failed read.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config_file.h"

namespace pellow {

/// The three values of pellow.cfg by name, in the order they are read.
inline constexpr std::array<const char*, 3> kConfigValueNames = {"start hour", "end hour", "mode"};

enum class ConfigTrapKind {
  kLfLineEnds,       // lines ended by LF alone ran into one value
  kCommentLine,      // "# pellow hours": a line meant as a comment, read as values
  kUtf16,            // the file is UTF-16 (an editor's "Unicode"): a mark, and 00h after each byte
  kByteOrderMark,    // a UTF-8 byte-order mark before the first hour's digits
  kTabBetween,       // "8<TAB>22<TAB>S": a TAB separates no values, the digits run together
  kBlankLine,        // a blank line where an hour was looked for: it reads as 0, the rest shift
  kWordAfterNumber,  // "8 am", "8 ; start": the word or mark became the next value
  kLongMode,         // "SHORT", "S" and a TAB: more than the one letter S
  kEarlyEndMark,     // a 1Ah before the third value ended the data
};

struct ConfigTrap {
  ConfigTrapKind kind;
  std::string line;  // what it did to the values and how to write it instead
  std::string hint;  // what the failure log adds to a failed read it explains; "" for none
};

/// The traps of the read that `progress` records, in the order of the kinds above.
std::vector<ConfigTrap> FindConfigTraps(const ConfigReadProgress& progress);

/// The hint the failure log adds to a read that failed with `number`, "" when none applies: for
/// error 62, the hint of the first trap found that has one (lines ended by LF alone, a 1Ah
/// before the third value).
std::string ReadFailureHint(ErrorNumber number, const ConfigReadProgress& progress);

/// Value `index` (0 to 2) of a read as the report names it: an hour as a number, the mode in
/// quotes (PrintableBytes).
std::string ConfigValueText(const ConfigReadProgress& progress, int index);

/// Bytes as a sysop can read them on one line: a TAB as <TAB>, other control bytes and bytes
/// past 7Eh as <hex>.
std::string PrintableBytes(std::string_view bytes);

}  // namespace pellow
