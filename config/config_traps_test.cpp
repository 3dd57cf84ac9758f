/*
 * Runs literal file bytes through the real reader and checks which traps the resulting progress
 * record gives, and in what words. testing::ReadWithProgress loads a row's bytes and hands back
 * the record together with the error, so a read that failed can be examined like one that
 * succeeded. The first table passes that record to FindConfigTraps, the second to ReadFailureHint.
 * Expected messages are written out whole, so rewording one in config_traps.cpp means changing its
 * rows here too.
 */
#include "config/config_traps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/config_load.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

using Kind = ConfigTrapKind;

// Whether a read succeeded is not asserted here, only its traps. In "8\n22\nS\n" the start hour's
// scan takes the whole file and reads 822, the end hour then finds no data, and the LF trap is
// still found from the offsets recorded up to the failure.
TEST(ConfigTrapsTest, FoundFromTheBytes) {
  struct Case {
    const char* what;
    // A std::string, because some rows hold 00h bytes: those pass an explicit length (18 for the
    // first UTF-16 row), as building from a bare literal would stop at the first 00h. Literals are
    // split after some escapes because a hex escape takes in the hex digits that follow it: \xBF
    // and 8 written together would be one escape, not two bytes.
    std::string bytes;
    // Compared in the order FindConfigTraps tries its finders, not by position in the file: the
    // row with a byte-order mark and LF line ends lists the LF trap first, though the mark stands
    // at offset 0.
    std::vector<Kind> kinds;
    // Covers the first trap only; where a row names two kinds, the second is checked by kind and
    // its text is not.
    std::string first_line;  // checked when not empty
  };
  // Rows without kinds are mostly near misses of a trap. In "8,22,S\n" nothing follows the LF
  // within the mode, so no two lines ran together; "99999999999,\x1A" has digits before the mark
  // in the value that failed, so the mark is not what left it without a value. Offsets in the
  // messages count from 0: in "8\r\n22\r\n\x1AS" three and four bytes come before the mark, hence
  // offset 7.
  const Case cases[] = {
      {"CR LF", "8\r\n22\r\nS\r\n", {}, ""},
      {"CR alone", "8\r22\rS\r", {}, ""},
      {"LF alone",
       "8\n22\nS\n",
       {Kind::kLfLineEnds},
       "lines end with LF alone, which does not end a value: \"8\", \"22\" and \"S\" ran into one "
       "value, read as 822, and fewer than three values were found; save pellow.cfg with CR LF "
       "line ends (unix2dos pellow.cfg), or write the values on one line: 8,22,S"},
      {"LF alone after values on one line", "8,22,S\n", {}, ""},
      {"LF alone, then commas",
       "8\n22\nS\n,5,x",
       {Kind::kLfLineEnds},
       "lines end with LF alone, which does not end a value: \"8\", \"22\" and \"S\" ran into one "
       "value, read as 822; save pellow.cfg with CR LF line ends (unix2dos pellow.cfg), or write "
       "the three values on one line, separated by commas"},
      {"LF alone inside the mode",
       "8\r\n22\r\nS\nF\n",
       {Kind::kLfLineEnds, Kind::kLongMode},
       "lines end with LF alone, which does not end a value: \"S\" and \"F\" ran into one value, "
       "read as \"SF\"; save pellow.cfg with CR LF line ends (unix2dos pellow.cfg), or write the "
       "three values on one line, separated by commas"},
      {"LF alone after values on one line, then a line",
       "8,22,S\nF\n",
       {Kind::kLfLineEnds, Kind::kLongMode},
       "lines end with LF alone, which does not end a value: \"S\" and \"F\" ran into one value, "
       "read as \"SF\"; save pellow.cfg with CR LF line ends (unix2dos pellow.cfg), or end the "
       "file after the mode"},
      {"a blank line with LF alone before a value", "\n8,22,S", {}, ""},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "8\0,\0"
                   "2\0"
                   "2\0,\0S\0\r\0\n\0",
                   18),
       {Kind::kUtf16},
       "the file is saved as UTF-16 (an editor's \"Unicode\"), two bytes for each character and a "
       "byte-order mark before the first hour: the start hour reads as 0; save pellow.cfg as plain "
       "text (ANSI or ASCII)"},
      {"UTF-16, big-endian",
       std::string("\xFE\xFF\0"
                   "8\0,\0"
                   "9\0,\0S",
                   13),
       {Kind::kUtf16},
       ""},
      {"TABs between the values",
       "8\t22\tS\r\n",
       {Kind::kTabBetween},
       "a TAB does not separate values: inside a number it is passed over, so \"8<TAB>22<TAB>S\" "
       "reads as 822, and fewer than three values were found; separate the values with commas: "
       "8,22,S"},
      {"a TAB after a value's comma", "8,\t22,S\r\n", {}, ""},
      {"a blank line for the end hour",
       "8\r\n\r\n22\r\nS\r\n",
       {Kind::kBlankLine},
       "a blank line stands where the end hour was looked for: it reads as 0, and the values after "
       "it move one place on: the mode reads as \"22\"; remove the blank line"},
      {"a blank line for the start hour",
       "\r\n8\r\n22\r\nS\r\n",
       {Kind::kBlankLine},
       "a blank line stands where the start hour was looked for: it reads as 0, and the values "
       "after it move one place on: the end hour reads as 8, the mode reads as \"22\"; remove the "
       "blank line"},
      {"an empty value between commas", "8,,S\r\n", {}, ""},
      {"a blank line after the values", "8\r\n22\r\nS\r\n\r\n", {}, ""},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "8\r\n22\r\nS\r\n",
       {Kind::kByteOrderMark},
       "the file begins with a UTF-8 byte-order mark, which hides the first hour: it reads as 0, "
       "not 8; save the file as plain text, without the mark"},
      {"byte-order mark and LF alone",
       "\xEF\xBB\xBF"
       "8\n22\nS\n",
       {Kind::kLfLineEnds, Kind::kByteOrderMark},
       "lines end with LF alone, which does not end a value: \"8\", \"22\" and \"S\" ran into one "
       "value, read as 0, and fewer than three values were found; save pellow.cfg with CR LF line "
       "ends (unix2dos pellow.cfg), or write the values on one line: 8,22,S"},
      {"8 am",
       "8 am\r\n22\r\nS\r\n",
       {Kind::kWordAfterNumber},
       "a word follows the number 8 on its line (\"8 am\") and becomes the next value: the end "
       "hour reads as 0, from \"am\", and the mode as \"22\"; write 8 alone on its line (or 8am)"},
      {"8am", "8am\r\n22\r\nS\r\n", {}, ""},
      // pellow.cfg has no comments: a line meant as one is read as values.
      {"a comment line first",
       "# pellow hours\r\n8\r\n22\r\nS\r\n",
       {Kind::kCommentLine},
       "the line \"# pellow hours\" is no comment (pellow.cfg has none): it is read as values "
       "(start hour 0, end hour 0, mode \"hours\"), and the values written after it are never "
       "read; remove the line"},
      {"a comment mark alone",
       "#\r\n8\r\n22\r\nS\r\n",
       {Kind::kCommentLine},
       "the line \"#\" is no comment (pellow.cfg has none): it is read as values (start hour 0), "
       "and the values after it move on; remove the line"},
      {"a comment after the last value", "8\r\n22\r\nS\r\n# short alert\r\n", {}, ""},
      // The reader stops after the mode's line end and the byte it looks at past it; a mark
      // further on that line was never taken.
      {"a comment mark past where the read stopped",
       std::string("8\r\n22\r\nS\r\0 #x\r\n", 15),
       {},
       ""},
      {"8 ; start",
       "8 ; start\r\n22\r\nS\r\n",
       {Kind::kWordAfterNumber, Kind::kLongMode},
       "a mark follows the number 8 on its line (\"8 ;\") and becomes the next value: the end "
       "hour reads as 0, from \";\", and the mode as \"start\"; write 8 alone on its line "
       "(pellow.cfg has no comments: what follows a value on its line is read)"},
      {"22 pm",
       "8\r\n22 pm\r\nS\r\n",
       {Kind::kWordAfterNumber},
       "a word follows the number 22 on its line (\"22 pm\") and becomes the next value: the mode "
       "reads as \"pm\", and what follows it is never read; write 22 alone on its line (or 22pm)"},
      {"values on one line with spaces", "8 22 S", {}, ""},
      {"values on one line with spaces, and more lines", "8 22 S\r\nF\r\n", {}, ""},
      {"through the night with spaces", "22 6 F\r\n", {}, ""},
      {"SHORT",
       "8,22,SHORT\r\n",
       {Kind::kLongMode},
       "the mode \"SHORT\" is more than the one letter S, so a run gives the full alert; write S "
       "alone, with nothing after it on its line, for the short alert"},
      {"S and a TAB",
       "8\r\n22\r\ns\t\r\n",
       {Kind::kLongMode},
       "the mode \"s<TAB>\" is more than the one letter s, so a run gives the full alert; write s "
       "alone, with nothing after it on its line, for the short alert"},
      {"FULL", "8,22,FULL", {}, ""},
      {"1Ah before the third value",
       "8\r\n22\r\n\x1AS\r\n",
       {Kind::kEarlyEndMark},
       "a 1Ah byte (Ctrl-Z, an old end-of-file mark) at offset 7 ends the data before the third "
       "value: only 2 values come before it; remove it, or move it after the mode"},
      {"1Ah after the third value", "8,22,S\r\n\x1A", {}, ""},
      {"1Ah after a value that failed", "99999999999,\x1A", {}, ""},
      {"1Ah before the first value",
       "\x1A"
       "8,22,S",
       {Kind::kEarlyEndMark},
       "a 1Ah byte (Ctrl-Z, an old end-of-file mark) at offset 0 ends the data before the third "
       "value: no value comes before it; remove it, or move it after the mode"},
      {"too few values", "8\r\n22\r\n", {}, ""},
      {"empty", "", {}, ""},
  };
  // Whole and in one-byte blocks: which traps there are must not depend on the reads (what the
  // lines say of the bytes after the third value may: only the bytes read are looked at).
  for (const size_t max_block : {SIZE_MAX, size_t{1}}) {
    for (const Case& c : cases) {
      const std::vector<ConfigTrap> traps =
          FindConfigTraps(testing::ReadWithProgress(c.bytes, max_block).progress);
      // ConfigTrap defines no equality, so the kinds are copied out; comparing the vectors then
      // checks number and order as well, and an extra trap fails the row.
      std::vector<Kind> kinds;
      for (const ConfigTrap& trap : traps) kinds.push_back(trap.kind);
      // EXPECT and not ASSERT, so that one bad row does not hide the results of the rows after it.
      EXPECT_EQ(kinds, c.kinds) << c.what << " (blocks of " << max_block << ")";
      // Text is compared for whole reads only. With one-byte blocks, "8\r\n22 pm\r\nS\r\n" stops
      // before the S is handed out, so the message loses "and what follows it is never read". The
      // check for an empty list is needed because a failed EXPECT above does not stop the loop,
      // and front() on an empty vector is undefined.
      if (max_block == SIZE_MAX && !c.first_line.empty() && !traps.empty()) {
        EXPECT_EQ(traps.front().line, c.first_line) << c.what << " (blocks of " << max_block << ")";
      }
    }
  }
}

// Two conditions decide a hint: the error must be kInputPastEndOfFile, and some trap found must
// carry a hint. "8\r\n22\r\n" meets the first but has no trap; "99999999999\n1\n" has the LF trap,
// but its error is an overflow, which the LF hint would not explain.
TEST(ConfigTrapsTest, FailureHintOnlyWhereTheBytesExplainTheFailure) {
  using E = ErrorNumber;
  const struct {
    const char* what;
    std::string bytes;
    // Used twice: as the error the read must end with, and as the number given to ReadFailureHint.
    ErrorNumber error;
    // The trap's short hint, not its longer line: for TABs it leaves out the rewritten values
    // "8,22,S" that the line would show.
    std::string hint;
  } cases[] = {
      {"LF alone", "8\n22\nS\n", E::kInputPastEndOfFile,
       "lines end with LF alone: save pellow.cfg with CR LF line ends (unix2dos pellow.cfg)"},
      {"1Ah before the second value",
       "8\r\n\x1A"
       "22\r\nS",
       E::kInputPastEndOfFile,
       "a 1Ah byte (Ctrl-Z, an old end-of-file mark) at offset 3 ends the data before the third "
       "value: only 1 value comes before it"},
      {"TABs between the values", "8\t22\tS\r\n", E::kInputPastEndOfFile,
       "a TAB does not separate values: separate them with commas"},
      {"two values with CR LF", "8\r\n22\r\n", E::kInputPastEndOfFile, ""},
      {"LF alone, but an overflow", "99999999999\n1\n", E::kOverflow, ""},
  };
  for (const auto& c : cases) {
    const testing::ConfigRead read = testing::ReadWithProgress(c.bytes);
    // ReadFailureHint below is given the row's error and not the one the read raised, so this
    // check is what ties the two together. ASSERT ends the test here, since a hint for a different
    // failure would prove nothing.
    ASSERT_EQ(read.error, testing::NumberOf(c.error)) << c.what;
    EXPECT_EQ(ReadFailureHint(c.error, read.progress), c.hint) << c.what;
  }
}

}  // namespace
}  // namespace pellow
