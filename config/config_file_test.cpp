/*
 * Loads configuration files held in memory through LoadNotifierConfig and checks the record or
 * error number, the progress record and what a pending break does. The format table pairs bytes
 * with an expected Outcome, and the fixture's Load folds a raised error into the same type, so one
 * comparison serves good and bad files alike. The progress and break tests have tables of their
 * own, because they check offsets and counts that an Outcome does not carry. One-byte blocks from
 * the in-memory opener put block boundaries inside the values, and its count of open files shows
 * whether the file was closed.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "config/field_scanner.h"
#include "testing/config_load.h"
#include "testing/memory_config_file.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

using testing::MemoryConfigFileOpener;

// A record, or the error number the load failed with.
struct Outcome {
  NotifierConfig config;
  int error = 0;

  // Both fields are compared, so a failure matches only if its config is still at the defaults;
  // Fails sees to that on either side of the comparison.
  bool operator==(const Outcome&) const = default;
};

Outcome Record(int32_t start_hour, int32_t end_hour, std::string alert_mode) {
  return Outcome{NotifierConfig{start_hour, end_hour, std::move(alert_mode)}, 0};
}
Outcome Fails(ErrorNumber number) {
  return Outcome{{}, static_cast<int>(number)};
}

// Control bytes spelt out, long inputs cut short, so that a failing case can be read.
std::string Printable(const std::string& bytes) {
  std::string out;
  // Taken as unsigned, so that bytes from 80h up fail the upper bound below and print as two hex
  // digits, not as a sign-extended number.
  for (const unsigned char c : bytes.substr(0, 120)) {
    // The backslash is escaped as well, so that \x1A in a message stands for one byte and not for
    // four typed characters.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  // The full length follows the cut, which tells apart inputs that differ only far beyond the
  // first 120 bytes.
  if (bytes.size() > 120) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Outcome; without it a failed comparison would dump the object's raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* os) {
  if (outcome.error != 0) {
    *os << "error " << outcome.error;
  } else {
    *os << "{" << outcome.config.StartHour << ", " << outcome.config.EndHour << ", \""
        << Printable(outcome.config.AlertMode) << "\"}";
  }
}

struct LoadTest : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so a break requested in one test cannot reach
  // another.
  testing::RequestedBreak break_check;

  Outcome Load(ConfigFileOpener& opener) {
    NotifierConfig config;
    // An error number of 0 means that nothing was raised. When the load throws, the assignment to
    // config never happens, and Fails then builds an Outcome with an empty record.
    const int error =
        testing::ErrorNumberOf([&] { config = LoadNotifierConfig(opener, break_check); });
    return error != 0 ? Fails(static_cast<ErrorNumber>(error)) : Outcome{config, 0};
  }
};

struct Case {
  const char* rule;
  // A std::string and not a character pointer, because some inputs hold 00h bytes; the s suffix on
  // such a literal keeps the bytes after the first 00h.
  std::string bytes;
  Outcome expected;
};

std::string Repeat(size_t count, char byte) {
  return std::string(count, byte);
}

const std::vector<Case>& FormatCases() {
  using E = ErrorNumber;
  using namespace std::string_literals;
  // Built on the first call and shared by both passes, megabyte inputs included. Some expected
  // records follow from where a field ends: in "8 am" the space ends the 8, "am" becomes the end
  // hour and reads as 0, and 22 becomes the mode. Halves go to the even neighbour, so 8.5 gives 8
  // and 23.5 gives 24; 2147483647.5 therefore rounds out of range while -2147483648.5 stays in it.
  // Literals are split where an escape would swallow the next digit: "\0" directly followed by 2
  // would be a single byte.
  static const std::vector<Case> cases = {
      {"three lines", "8\r\n22\r\nS\r\n", Record(8, 22, "S")},
      {"commas", "8,22,S", Record(8, 22, "S")},
      {"spaces", "8 22 S", Record(8, 22, "S")},
      {"1Ah after the third value", "8,22,S\r\n\x1A", Record(8, 22, "S")},
      {"nothing after a 1Ah counts",
       "8,22,S\x1A"
       "XYZ",
       Record(8, 22, "S")},
      {"blanks around values", " 7.5 , 23 , s  ", Record(8, 23, "s")},
      {"blank line as a number", "8\r\n\r\n22\r\nS\r\n", Record(8, 0, "22")},
      {"blank line as the text", "8\r\n22\r\n\r\n", Record(8, 22, "")},
      {"line of spaces as the text", "8\r\n22\r\n   \r\nS", Record(8, 22, "")},
      {"empty file", "", Fails(E::kInputPastEndOfFile)},
      {"one value", "8\r\n", Fails(E::kInputPastEndOfFile)},
      {"two values", "8\r\n22\r\n", Fails(E::kInputPastEndOfFile)},
      {"only spaces after the second", "8\r\n22\r\n   ", Fails(E::kInputPastEndOfFile)},
      {"1Ah before the third value", "8\r\n22\r\n\x1AS\r\n", Fails(E::kInputPastEndOfFile)},
      {"a word after a space is a field", "8 am\r\n22\r\nS\r\n", Record(8, 0, "22")},
      {"a word after digits is ignored", "8am\r\n22\r\nS\r\n", Record(8, 22, "S")},
      {"LF does not end a number", "8\n22\nS\n", Fails(E::kInputPastEndOfFile)},
      {"LF lines make one number", "8\n22\nS\n,5,x", Record(822, 5, "x")},
      {"CR-only lines", "8\r22\rS\r", Record(8, 22, "S")},
      {"CR after LF is dropped", "1\n\r2,3,S\n\rT", Record(12, 3, "ST")},
      {"00h bytes",
       "\0 \0"
       "8\0\r\0\n2\0"
       "2\r\nS\0\r\n"s,
       Record(8, 22, "S")},
      {"number in quotes", "\"8\",22,S", Record(0, 22, "S")},
      {"quoted text keeps its spaces", "8,22,\" S \"", Record(8, 22, " S ")},
      {"quoted text holds a comma and a line end", "8,22,\"a, b\r\nc\"",
       Record(8, 22, "a, b\r\nc")},
      {"text ends at its closing quote", "8,22,\"S\"tail", Record(8, 22, "S")},
      {"unclosed quote ends with the data", "8,22,\"S,", Record(8, 22, "S,")},
      {"quote after a TAB", "8,22,\t\"S\" x", Record(8, 22, "S")},
      {"TAB inside a number", "1\t7,22,S", Record(17, 22, "S")},
      {"TAB after a text stays", "8,22,S\t", Record(8, 22, "S\t")},
      {"leading blanks of a text go", "8,22,   \t s   ", Record(8, 22, "s")},
      {"signs", "-3,+5,S", Record(-3, 5, "S")},
      {"half to even", "8.5,22.5,S", Record(8, 22, "S")},
      {"half to even, negative and zero", "-2.5,0.5,S", Record(-2, 0, "S")},
      {"half to even, odd neighbours", "23.5,-0.5,S", Record(24, 0, "S")},
      {"fractions round to nearest", "6.49,6.51,S", Record(6, 7, "S")},
      {"32-bit limits", "2147483647,-2147483648,S", Record(2147483647, -2147483648, "S")},
      {"past the top", "2147483648,0,S", Fails(E::kOverflow)},
      {"far past the top", "99999999999,0,S", Fails(E::kOverflow)},
      {"past the bottom", "0,-2147483649,S", Fails(E::kOverflow)},
      {"rounds past the top", "2147483647.5,0,S", Fails(E::kOverflow)},
      {"rounds to the bottom", "-2147483648.5,0,S", Record(-2147483648, 0, "S")},
      {"exponents E and D", "1E1,1d1,S", Record(10, 10, "S")},
      {"exponent letter alone, negative exponent", "7e,25E-1,S", Record(7, 2, "S")},
      {"beyond the double range", "1E400,0,S", Fails(E::kOverflow)},
      {"below the double range", "1E-400,0,S", Record(0, 0, "S")},
      {"no digits", "abc,-.,S", Record(0, 0, "S")},
      {"255 bytes examined", Repeat(254, '0') + "7," + Repeat(255, '0') + "7,S", Record(7, 0, "S")},
      {"hexadecimal", "&H10,&hFFFF,S", Record(16, -1, "S")},
      {"hexadecimal with &", "&HFFFF&,&H8000,S", Record(65535, -32768, "S")},
      {"32-bit hexadecimal", "&HFFFFFFFF,&H80000000,S", Record(-1, -2147483648, "S")},
      {"signed hexadecimal", "&H-10,&H+7FFFFFFF,S", Record(-16, 2147483647, "S")},
      {"octal", "&17,&o777,S", Record(15, 511, "S")},
      {"constants without digits or past 32 bits", "&H,&H100000000,S", Record(0, 0, "S")},
      {"type characters", "7%,-32768%,S", Record(7, -32768, "S")},
      {"type characters & ! #", "40000&,7.5!,S#", Record(40000, 8, "S#")},
      {"# after a number", "7#,&HFFFF%,S", Record(7, -1, "S")},
      {"% after a point", "7.5%,0,S", Fails(E::kTypeMismatch)},
      {"% past 16 bits", "40000%,0,S", Fails(E::kTypeMismatch)},
      {"& after an exponent", "1E1&,0,S", Fails(E::kTypeMismatch)},
      {"% after a long constant", "&H10000%,0,S", Fails(E::kTypeMismatch)},
      {"& after a constant past 31 bits", "&H80000000&,0,S", Fails(E::kTypeMismatch)},
      {"nothing after the third value is read", "8,22,S\r\n1E400,\"", Record(8, 22, "S")},
      {"megabytes of spaces first", Repeat(3 << 20, ' ') + "8,22,S", Record(8, 22, "S")},
      {"the longest text", "8,22," + Repeat(kLongestFieldBytes, 'x'),
       Record(8, 22, Repeat(kLongestFieldBytes, 'x'))},
      {"a text past the longest field", "8,22," + Repeat(kLongestFieldBytes + 1, 'x'),
       Fails(E::kOutOfStringSpace)},
      {"a number past the longest field", Repeat(kLongestFieldBytes + 1, '\n') + "8,22,S",
       Fails(E::kOutOfStringSpace)},
  };
  return cases;
}

// Each case is read whole and in one-byte blocks, so that every push-back, the 1Ah and every line
// end also meet a block boundary.
TEST_F(LoadTest, FormatRules) {
  // SIZE_MAX sets no limit of its own, but the reader still asks for at most 512 bytes at a time,
  // so the longer inputs cross block boundaries in this pass too.
  for (const size_t max_block : {SIZE_MAX, size_t{1}}) {
    for (const Case& c : FormatCases()) {
      MemoryConfigFileOpener opener(c.bytes, max_block);
      EXPECT_EQ(Load(opener), c.expected) << c.rule << ": \"" << Printable(c.bytes) << "\""
                                          << (max_block == 1 ? " in one-byte blocks" : "");
      // Checked after failed loads as well, where the file is closed by the unwinding error and
      // not by the closing step.
      EXPECT_EQ(opener.open_files(), 0) << c.rule << ": the file was left open";
    }
  }
}

// The progress record tells how far a read got whichever way it ended, whatever the blocks.
TEST_F(LoadTest, ProgressTellsWhereEachValueBeganAndWhereTheReaderStopped) {
  using E = ErrorNumber;
  // Offsets count the separators already consumed. In "8 am\r\n22\r\nS\r\n" the first scan takes
  // the 8 and the space, the second begins at 2 and takes "am" with its CR LF, the third begins at
  // 6 and stops at 10, before the S. The overflow stops at 12, eleven digits and the comma,
  // because the whole field is scanned before it is converted.
  const struct {
    const char* what;
    std::string bytes;
    int error;
    int values_begun;
    int values_read;
    // A field whose scan never began keeps 0, as the third one does in the LF case.
    std::array<size_t, 3> offsets;
    size_t stopped_at;
  } cases[] = {
      {"commas", "8,22,S", 0, 3, 3, {0, 2, 5}, 6},
      {"a word after a number", "8 am\r\n22\r\nS\r\n", 0, 3, 3, {0, 2, 6}, 10},
      {"LF line ends", "8\n22\nS\n", testing::NumberOf(E::kInputPastEndOfFile), 2, 1, {0, 7, 0}, 7},
      {"1Ah before the third value",
       "8\r\n22\r\n\x1AS",
       testing::NumberOf(E::kInputPastEndOfFile),
       3,
       2,
       {0, 3, 7},
       7},
      {"empty", "", testing::NumberOf(E::kInputPastEndOfFile), 1, 0, {0, 0, 0}, 0},
      {"an overflow", "99999999999,1,S", testing::NumberOf(E::kOverflow), 1, 0, {0, 0, 0}, 12},
  };
  for (const size_t max_block : {SIZE_MAX, size_t{1}}) {
    for (const auto& c : cases) {
      const auto [progress, error] = testing::ReadWithProgress(c.bytes, max_block);
      EXPECT_EQ(error, c.error) << c.what;
      EXPECT_TRUE(progress.opened) << c.what;
      EXPECT_EQ(progress.values_begun, c.values_begun) << c.what;
      EXPECT_EQ(progress.values_read, c.values_read) << c.what;
      EXPECT_EQ(progress.value_offsets_bytes, c.offsets) << c.what << " in blocks of " << max_block;
      EXPECT_EQ(progress.stopped_at_bytes, c.stopped_at) << c.what << " in blocks of " << max_block;
      // The bytes handed out: all of a short file in one read, at least up to the stop.
      if (max_block == SIZE_MAX) {
        EXPECT_EQ(progress.bytes, c.bytes) << c.what;
      }
      // Only the part before the stop is compared: a 1Ah has been handed out by the file although
      // the reader does not count it as delivered, so the kept bytes can run one past the stop.
      EXPECT_EQ(progress.bytes.substr(0, c.stopped_at), c.bytes.substr(0, c.stopped_at)) << c.what;
    }
  }
  // A file that fails to open has no progress; a long one keeps only its first bytes.
  MemoryConfigFileOpener missing = MemoryConfigFileOpener::Failing(ErrorNumber::kFileNotFound);
  ConfigReadProgress none;
  // The failure comes from the open itself, so the record must still be as it was constructed.
  testing::LoadWithProgress(missing, none);
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(none.values_begun, 0);
  MemoryConfigFileOpener spaces(std::string(10'000, ' ') + "8,22,S");
  ConfigReadProgress kept;
  // 600 is no multiple of the 512-byte block, so the limit has to cut the second block after 88
  // bytes.
  kept.keep_bytes = 600;
  LoadNotifierConfig(spaces, break_check, &kept);
  EXPECT_EQ(kept.bytes, std::string(600, ' '));
  // The position goes on counting after the kept bytes are full: 10,000 spaces and the six bytes
  // of "8,22,S".
  EXPECT_EQ(kept.stopped_at_bytes, 10'006u);
}

// A break is noticed only at the start of a step, so a field being scanned is finished first. With
// one-byte blocks the bytes read show which check took it: a request after byte 1 still lets
// "8\r\n" through, hence 3, and one after byte 10 finds the whole file read and only the close
// left.
TEST_F(LoadTest, BreakChecksBeforeOpenReadsAndClose) {
  const std::string bytes = "8\r\n22\r\nS\r\n";
  struct BreakCase {
    const char* when;
    size_t at_byte;  // 0: pending before the load begins
    int expected_opens;
    size_t expected_bytes_read;
  };
  const BreakCase cases[] = {
      {"before the open", 0, 0, 0},
      {"during the first read", 1, 1, 3},    // the check before the second read takes it
      {"during the third read", 10, 1, 10},  // the check before the close takes it
  };
  for (const BreakCase& c : cases) {
    MemoryConfigFileOpener files(bytes, 1);
    // A user break, as Ctrl-C raises it, once the file has handed out `at_byte` bytes.
    files.after_block = [&](size_t bytes_read) {
      if (bytes_read >= c.at_byte) break_check.break_requested = true;
    };
    // Set afresh for each case; only the first starts with a break already pending, which must
    // stop the load before the file is opened.
    break_check.break_requested = c.at_byte == 0;
    // Called directly and not through Load, so that the type of the exception is checked.
    EXPECT_THROW(LoadNotifierConfig(files, break_check), UserBreak) << c.when;
    EXPECT_EQ(files.opens(), c.expected_opens) << c.when;
    EXPECT_EQ(files.bytes_read(), c.expected_bytes_read) << c.when;
    EXPECT_EQ(files.open_files(), 0) << c.when << ": the file was left open";
  }
  MemoryConfigFileOpener files(bytes, 1);
  // Nothing here clears the flag after the last case, so this load succeeds only if the check that
  // threw the break also reset the request.
  EXPECT_EQ(Load(files), Record(8, 22, "S")) << "no break pending";
}

}  // namespace
}  // namespace pellow
