/*
 * Runs ShowEnding against two kinds of console. RecordingConsole writes each operation to a log,
 * which shows order, colours and where a pending break stops the run; CellScreen keeps the
 * resulting cells, which shows what stays visible once later stages have drawn over earlier ones.
 * Expected screens are listed as coloured segments per row, and ExpectScreen passes both sides
 * through the same text form, so a mismatch prints characters and colours together. The fixture's
 * flags and log outlast a single run, so a loop that reuses them must reset them.
 */
#include "notifier/progress_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/alert_choice_printer.h"
#include "testing/screen_model.h"
#include "testing/step_error.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

constexpr AlertChoice kAlerts[] = {AlertChoice::FullAlert, AlertChoice::ShortAlert};

/// Logs every console operation; raises a break during the WriteLine numbered `break_at_line`.
class RecordingConsole : public TextConsole {
 public:
  RecordingConsole(std::vector<std::string>& log, RunFlags& flags) : log_(log), flags_(flags) {}
  void ClearScreen(std::optional<int>) override { log_.push_back("clear"); }
  void SetColour(int foreground, int background) override {
    log_.push_back("colour " + std::to_string(foreground) + "/" + std::to_string(background));
  }
  void SetPosition(int row, int column) override {
    log_.push_back("at " + std::to_string(row) + "," + std::to_string(column));
  }
  void WriteLine(std::string_view text) override {
    log_.push_back("line \"" + std::string(text) + "\"");
    // The line is logged before the flag goes up, so the write during which the break arrives
    // still counts as done. Counting starts at 1, so the default break_at_line of 0 never matches.
    if (++lines_ == break_at_line) flags_.break_requested = true;
  }
  void WriteDirect(std::string_view text) override {
    log_.push_back("direct \"" + std::string(text) + "\"");
  }

  int break_at_line = 0;

 private:
  std::vector<std::string>& log_;
  RunFlags& flags_;
  int lines_ = 0;
};

struct ProgressScreensTest : ::testing::Test {
  RunFlags flags;
  testing::VirtualWaiter waiter;
  BreakCheck check{flags, waiter};
  std::vector<std::string> log;
  // Stands in for the chime: its own break check, then an entry in the log.
  std::function<void()> chime = [this] {
    check();
    log.push_back("chime");
  };
};

/// The log as one letter per entry: C colour, P position, W line, c chime.
std::string Pattern(const std::vector<std::string>& log) {
  std::string pattern;
  for (const std::string& entry : log) {
    if (entry == "chime") {
      pattern += 'c';
    } else {
      // Whatever is neither a colour nor a position counts as W, so a stray clear or direct write
      // would turn up as an extra W and spoil the expected pattern.
      pattern += entry.starts_with("colour") ? 'C' : entry.starts_with("at") ? 'P' : 'W';
    }
  }
  return pattern;
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(ProgressScreensTest, AudioDisabledScreenLeavesTheColourOfItsBlankLineAsItIs) {
  RecordingConsole console(log, flags);
  // Four writes give four positions but only three colours: the blank line on row 13 sets none, so
  // the 11/0 of row 12 stays in force.
  ShowEnding(AlertChoice::AudioDisabled, console, check, chime);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "colour 10/0",
                     "at 9,26",
                     "line \"The last caller has logged off.\"",
                     "colour 11/0",
                     "at 12,21",
                     "line \"The audio feature of Pellow is disabled!\"",
                     "at 13,20",
                     "line \"" + std::string(41, ' ') + "\"",
                     "colour 12/0",
                     "at 14,25",
                     "line \"       Pellow is Exiting!      \"",
                 }));
}

TEST_F(ProgressScreensTest, AlertsDrawStagesOfFiveWritesWithChimesOnlyBetweenThem) {
  const std::string write = "CPW";
  const std::string stage = Repeat(write, 5);
  // One header write, then six stages with two chimes in each of the five gaps: 1 + 6 * 5 = 31
  // writes and 10 chimes. The short alert has three stages and two gaps: 1 + 3 * 5 = 16 writes and
  // 2 chimes.
  const std::string full = write + stage + Repeat("cc" + stage, 5);
  const std::string brief = write + stage + Repeat("c" + stage, 2);
  for (const auto& [choice, expected] :
       {std::pair{AlertChoice::FullAlert, full}, std::pair{AlertChoice::ShortAlert, brief}}) {
    log.clear();
    RecordingConsole console(log, flags);
    ShowEnding(choice, console, check, chime);
    EXPECT_EQ(Pattern(log), expected) << AlertChoiceName(choice);
  }
}

// A break raised during any write is taken before the next write or chime: every write begins
// with its break check.
TEST_F(ProgressScreensTest, BreakIsTakenBeforeTheWriteAfterAnyWrite) {
  for (const auto& [choice, writes] :
       {std::pair{AlertChoice::FullAlert, 31}, std::pair{AlertChoice::ShortAlert, 16},
        std::pair{AlertChoice::AudioDisabled, 4}}) {
    // Stops one short of the last write: no break check follows that one inside ShowEnding, so a
    // break raised there would not throw.
    for (int line = 1; line < writes; ++line) {
      log.clear();
      RecordingConsole console(log, flags);
      console.break_at_line = line;
      EXPECT_THROW(ShowEnding(choice, console, check, chime), UserBreak)
          << AlertChoiceName(choice) << ", break during write " << line;
      const std::string pattern = Pattern(log);
      EXPECT_EQ(std::count(pattern.begin(), pattern.end(), 'W'), line)
          << AlertChoiceName(choice) << ", break during write " << line << ": " << pattern;
      // The break must also come before any colour or position of the next write, and before a
      // chime. Write 6 of an alert ends the 00% stage, so what follows it is the chime's own
      // check, and no c may be logged.
      EXPECT_EQ(pattern.back(), 'W') << AlertChoiceName(choice) << ", break during write " << line;
      // Lowered so that the next run cannot start with a break already pending.
      flags.break_requested = false;
    }
  }
}

// The expected screen is built from segments: a text in one colour from a column.
struct Segment {
  int column;
  std::string_view text;
  int colour;
};
using ScreenRows = std::map<int, std::vector<Segment>>;

/// A row as two lines, its characters and its foregrounds as hex digits (a background other than
/// black as "?"), trailing light-grey blanks left off.
std::string Describe(const std::vector<Cell>& row) {
  // Only cells equal to a default Cell are cut from the end. Blanks in another colour stay, so the
  // 41 light cyan blanks of the audio-disabled screen are compared and not lost.
  size_t length = row.size();
  while (length > 0 && row[length - 1] == Cell{}) --length;
  std::string characters, colours;
  for (size_t i = 0; i < length; ++i) {
    characters += static_cast<char>(row[i].character);
    colours += row[i].attribute < 16 ? "0123456789ABCDEF"[row[i].attribute] : '?';
  }
  return "\"" + characters + "\"\n \"" + colours + "\"";
}

std::vector<Cell> RowOf(const CellScreen& screen, int row) {
  std::vector<Cell> cells;
  for (int column = 1; column <= screen.columns(); ++column)
    cells.push_back(screen.cell(row, column));
  return cells;
}

std::vector<Cell> Expected(const std::vector<Segment>& segments, int columns) {
  std::vector<Cell> cells(static_cast<size_t>(columns));
  for (const Segment& segment : segments) {
    for (size_t i = 0; i < segment.text.size(); ++i) {
      // Columns count from 1 and cells from 0, so column 26 is cell 25. Where segments overlap the
      // later one wins, and at() throws if a text runs past the row's end instead of writing
      // outside it.
      cells.at(segment.column - 1 + i) =
          Cell{static_cast<uint8_t>(segment.text[i]), AttributeOf(segment.colour, 0)};
    }
  }
  return cells;
}

constexpr std::string_view kHeader = "The last caller has logged off.";
constexpr std::string_view kBlankLine = "                                         ";  // 41 blanks
constexpr std::string_view kPellowIs = "    Pellow is ";

/// Rows 12 to 14 after a stage.
ScreenRows Stage(std::string_view percentage, int complete_column, std::string_view bar,
                 std::string_view scale) {
  // The 14 characters of kPellowIs fill columns 26 to 39, right up to the percentage in column 40.
  // With "00%", column 43 belongs to no segment and is expected as a light grey blank.
  return {{12, {{26, kPellowIs, 7}, {40, percentage, 14}, {complete_column, "Complete.", 7}}},
          {13, {{30, bar, 12}}},
          {14, {{30, scale, 11}}}};
}

const ScreenRows kFinalAlertScreen = [] {
  ScreenRows rows = Stage("100% ", 45, " |====================|", " 0                   100");
  rows[9] = {{26, kHeader, 10}};
  return rows;
}();

std::vector<Segment> SegmentsOf(const ScreenRows& rows, int row) {
  const auto named = rows.find(row);
  return named == rows.end() ? std::vector<Segment>{} : named->second;
}

/// Compares every cell of `screen` with `rows`; rows not named are blank light grey.
void ExpectScreen(const CellScreen& screen, const ScreenRows& rows, const std::string& what) {
  for (int row = 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(Describe(RowOf(screen, row)),
              Describe(Expected(SegmentsOf(rows, row), screen.columns())))
        << what << ", row " << row;
  }
}

std::string Rows12To14(const CellScreen& screen) {
  return Describe(RowOf(screen, 12)) + "\n" + Describe(RowOf(screen, 13)) + "\n" +
         Describe(RowOf(screen, 14));
}
std::string Rows12To14(const ScreenRows& rows) {
  return Describe(Expected(SegmentsOf(rows, 12), 80)) + "\n" +
         Describe(Expected(SegmentsOf(rows, 13), 80)) + "\n" +
         Describe(Expected(SegmentsOf(rows, 14), 80));
}

// The screen at every chime, so each stage but the last is seen as the gap after it begins; the
// stages write over each other, and no trace of an earlier one may remain.
TEST_F(ProgressScreensTest, EachGapShowsTheStageBeforeIt) {
  constexpr std::string_view kScale = " 0                  100";
  const std::vector<ScreenRows> full_stages = {
      Stage("00%", 44, " |                   |", kScale),
      Stage("20%", 44, " |====               |", kScale),
      Stage("40%", 44, " |========           |", kScale),
      Stage("60%", 44, " |============       |", kScale),
      Stage("80%", 44, " |================   |", kScale),
  };
  // The trailing blank in "50% " is part of the yellow text, so column 43 must be a yellow blank
  // here, while after "20%" it is light grey.
  const std::vector<ScreenRows> short_stages = {
      Stage("00%", 44, " |                   |", kScale),
      Stage("50% ", 44, " |==========         |", kScale),
  };
  struct Case {
    AlertChoice choice;
    const std::vector<ScreenRows>& stages;
    int chimes_per_gap;
  };
  for (const Case& c : {Case{AlertChoice::FullAlert, full_stages, 2},
                        Case{AlertChoice::ShortAlert, short_stages, 1}}) {
    CellScreen screen;
    std::vector<std::string> seen;
    // The callback runs after a stage's fifth write and before the next stage's first, so each
    // snapshot holds one finished stage. The full alert gives 5 * 2 = 10 snapshots, the short one
    // 2 * 1 = 2.
    ShowEnding(c.choice, screen, check, [&] { seen.push_back(Rows12To14(screen)); });
    std::vector<std::string> expected;
    for (const ScreenRows& stage : c.stages) {
      for (int chime = 0; chime < c.chimes_per_gap; ++chime) expected.push_back(Rows12To14(stage));
    }
    ASSERT_EQ(seen.size(), expected.size()) << AlertChoiceName(c.choice);
    for (size_t chime = 0; chime < seen.size(); ++chime) {
      EXPECT_EQ(seen[chime], expected[chime])
          << AlertChoiceName(c.choice) << ", chime " << chime + 1;
    }
  }
}

TEST_F(ProgressScreensTest, BothAlertsEndOnTheSameFinalScreenAtRow15) {
  CellScreen full_screen;
  ShowEnding(AlertChoice::FullAlert, full_screen, check, [] {});
  ExpectScreen(full_screen, kFinalAlertScreen, "full alert");
  // The last line written is the scale on row 14, and WriteLine moves on to the start of the next
  // row.
  EXPECT_EQ(full_screen.row(), 15);
  EXPECT_EQ(full_screen.column(), 1);

  CellScreen short_screen;
  ShowEnding(AlertChoice::ShortAlert, short_screen, check, [] {});
  // Equal in every cell, colours included, though the stages before differ. The yellow blank that
  // 50% leaves in column 43 is covered by "100% ", which spans columns 40 to 44.
  EXPECT_TRUE(short_screen.cells() == full_screen.cells());
  EXPECT_EQ(short_screen.row(), 15);
  EXPECT_EQ(short_screen.column(), 1);
}

TEST_F(ProgressScreensTest, TheLastStageCoversTheOneBeforeWithOneColumnMore) {
  CellScreen screen;
  std::vector<Cell> before;  // the screen of the last gap, at 80%
  // Each chime overwrites the copy, so the one left at the end is from the tenth chime, after the
  // 80% stage.
  ShowEnding(AlertChoice::FullAlert, screen, check, [&] { before = screen.cells(); });
  struct Change {
    int row;
    int column;
    char before;
    char after;
  };
  // One more character in the percentage pushes "Complete." from columns 44-52 to 45-53. The
  // closing bar moves from 51 to 52 and the scale's 100 from 50-52 to 51-53, so the old character
  // in each vacated column must be overwritten.
  const Change changes[] = {
      {12, 43, ' ', '%'}, {12, 44, 'C', ' '},  // still one blank before "Complete."
      {12, 45, 'o', 'C'}, {12, 53, ' ', '.'}, {13, 51, '|', '='},
      {13, 52, ' ', '|'}, {14, 50, '1', ' '}, {14, 53, ' ', '0'},
  };
  for (const Change& c : changes) {
    const size_t index = static_cast<size_t>((c.row - 1) * 80 + c.column - 1);
    EXPECT_EQ(before[index].character, c.before) << "80%, row " << c.row << ", column " << c.column;
    EXPECT_EQ(screen.cell(c.row, c.column).character, c.after)
        << "100%, row " << c.row << ", column " << c.column;
  }
}

TEST_F(ProgressScreensTest, AudioDisabledFinalScreen) {
  CellScreen screen;
  ShowEnding(AlertChoice::AudioDisabled, screen, check, [&] { FAIL() << "a chime"; });
  ExpectScreen(screen,
               {{9, {{26, kHeader, 10}}},
                {12, {{21, "The audio feature of Pellow is disabled!", 11}}},
                {13, {{20, kBlankLine, 11}}},
                {14, {{25, "       Pellow is Exiting!      ", 12}}}},
               "audio disabled");
  EXPECT_EQ(screen.row(), 15);
  EXPECT_EQ(screen.column(), 1);
}

// On 40 columns the header and the percentage no longer fit their rows and start on the next
// ones; the first "Complete." asks for column 44 and is refused.
TEST_F(ProgressScreensTest, FortyColumnsRefuseEitherAlertAtItsFirstCompleteBeforeAnyChime) {
  for (const AlertChoice choice : kAlerts) {
    CellScreen screen({40, 25});
    int chimes = 0;
    EXPECT_EQ(testing::ErrorNumberOf([&] { ShowEnding(choice, screen, check, [&] { ++chimes; }); }),
              5)
        << AlertChoiceName(choice);
    EXPECT_EQ(chimes, 0) << AlertChoiceName(choice);
    // What was drawn before the refusal stays. The 31-character header at column 26 would end in
    // column 56 and "00%" at column 40 in column 42, so each starts on the next row; kPellowIs
    // ends in column 39 and fits.
    ExpectScreen(screen,
                 {{10, {{1, kHeader, 10}}}, {12, {{26, kPellowIs, 7}}}, {13, {{1, "00%", 14}}}},
                 AlertChoiceName(choice));
  }
}

TEST_F(ProgressScreensTest, FortyColumnsMoveTheAudioDisabledTextsDownAndWrapThem) {
  CellScreen screen({40, 25});
  // All columns asked for lie within 40, so nothing is refused. The 40-character message just
  // fills row 13 after moving down from row 12.
  ShowEnding(AlertChoice::AudioDisabled, screen, check, [] {});
  // The 41 blanks fill row 14 and wrap their last one onto row 15, where the exit message,
  // itself moved down a row, covers it.
  ExpectScreen(screen,
               {{10, {{1, kHeader, 10}}},
                {13, {{1, "The audio feature of Pellow is disabled!", 11}}},
                {14, {{1, kBlankLine.substr(0, 40), 11}}},
                {15, {{1, "       Pellow is Exiting!      ", 12}}}},
               "audio disabled");
  EXPECT_EQ(screen.row(), 16);
  EXPECT_EQ(screen.column(), 1);
}

}  // namespace
}  // namespace pellow
