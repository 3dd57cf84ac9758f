/*
 * Runs CheckConfigHere against real files and compares both the facts it returns and the report
 * lines made from them. A table row describes one state of the current directory; the loop builds
 * it in a scratch folder, gathers the facts and renders them with ConfigCheckLines. The row then
 * pins the File line, the error number, the traps in the bytes read, the hint, and whether a
 * decision was made.
 */
#include "system/config_check_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "check/check_report.h"
#include "config/config_traps.h"
#include "testing/scratch_folder.h"

namespace pellow {
namespace {

using Kind = ConfigTrapKind;
using testing::WriteWholeFile;

// The check over real files: the opener's name and size, the run's error numbers, the traps.
TEST(ConfigCheckPosixTest, HintsOverRealFiles) {
  const struct {
    const char* what;
    const char* name;  // written with these bytes; a directory where bytes is null
    // The byte-order mark row splits its literal because a hex escape would take the 8 that
    // follows as a further digit.
    const char* bytes;
    const char* file_line;
    int error;
    std::vector<Kind> traps;
    const char* hint;  // the Hint line's text, "" for none
  } cases[] = {
      {"CR LF", "pellow.cfg", "8\r\n22\r\nS\r\n", "pellow.cfg, 10 bytes", 0, {}, ""},
      {"LF alone", "pellow.cfg", "8\n22\nS\n", "pellow.cfg, 7 bytes", 62, {Kind::kLfLineEnds}, ""},
      {"CR alone", "pellow.cfg", "8\r22\rS\r", "pellow.cfg, 7 bytes", 0, {}, ""},
      {"byte-order mark",
       "pellow.cfg",
       "\xEF\xBB\xBF"
       "8\r\n22\r\nS\r\n",
       "pellow.cfg, 13 bytes",
       0,
       {Kind::kByteOrderMark},
       ""},
      {"8 am",
       "pellow.cfg",
       "8 am\r\n22\r\nS\r\n",
       "pellow.cfg, 13 bytes",
       0,
       {Kind::kWordAfterNumber},
       ""},
      {"SHORT",
       "pellow.cfg",
       "8\r\n22\r\nSHORT\r\n",
       "pellow.cfg, 14 bytes",
       0,
       {Kind::kLongMode},
       ""},
      {"1Ah early",
       "pellow.cfg",
       "8\r\n22\r\n\x1AS\r\n",
       "pellow.cfg, 11 bytes",
       62,
       {Kind::kEarlyEndMark},
       ""},
      {"too few values",
       "pellow.cfg",
       "8\r\n22\r\n",
       "pellow.cfg, 7 bytes",
       62,
       {},
       "only 2 of the three values (start hour, end hour, mode) come before the end of the data; "
       "write all three, for instance 8,22,S"},
      {"another spelling",
       "PELLOW.CFG",
       "0,24,F\r\n",
       "PELLOW.CFG, 8 bytes (no file is named exactly pellow.cfg; this one differs only in letter "
       "case)",
       0,
       {},
       ""},
      {"a directory",
       "pellow.cfg",
       nullptr,
       "pellow.cfg, a directory",
       75,
       {},
       "a run reads pellow.cfg only when it is a regular file"},
      {"nothing",
       nullptr,
       nullptr,
       "none: no pellow.cfg in ",
       53,
       {},
       "a run from this folder finds no pellow.cfg; the board's wrapper must change to the folder "
       "that holds it"},
  };
  for (const auto& c : cases) {
    // Made anew for each row: the opener tries the exact name first, so a pellow.cfg left by an
    // earlier row would hide the PELLOW.CFG one.
    const testing::CurrentScratchFolder scratch;
    if (c.name != nullptr && c.bytes != nullptr) WriteWholeFile(c.name, c.bytes);
    if (c.name != nullptr && c.bytes == nullptr) {
      ASSERT_EQ(mkdir(c.name, 0700), 0);
    }
    const ConfigCheck check = CheckConfigHere();
    const std::vector<std::string> lines = ConfigCheckLines(check);
    ASSERT_GE(lines.size(), 2u) << c.what;
    // Only a prefix is compared, the 10 columns of the label plus the row's text, so the row
    // without a file can stop before the folder's path, which the table cannot know.
    EXPECT_EQ(lines[1].substr(0, 10 + std::string(c.file_line).size()),
              "File      " + std::string(c.file_line))
        << c.what;
    EXPECT_EQ(check.read_error ? static_cast<int>(*check.read_error) : 0, c.error) << c.what;
    std::vector<Kind> kinds;
    for (const ConfigTrap& trap : FindConfigTraps(check.read)) kinds.push_back(trap.kind);
    EXPECT_EQ(kinds, c.traps) << c.what;
    std::string hint;
    for (const std::string& line : lines) {
      if (line.starts_with("Hint ")) hint = line.substr(10);
    }
    EXPECT_EQ(hint, c.hint) << c.what;
    // A decision must exist exactly when there is no error, so a choice missing after a good read
    // fails here too.
    EXPECT_EQ(check.choice.has_value(), c.error == 0) << c.what << ": a decision after a failure";
  }
}

}  // namespace
}  // namespace pellow
