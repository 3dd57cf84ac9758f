/*
 * Drives a CellScreen through its public calls and compares cells, position, colour, start flag
 * and reported changes with values worked out by hand. A test places the position or sets a
 * colour, runs its step, then reads the grid back through cell() or RowText, whose expected
 * strings carry no trailing blanks. Changes pile up until TakeChanges, so the tests that read the
 * change report call it once beforehand to drop what their setup left.
 */
#include "console/cell_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "testing/screen_model.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

using testing::RowText;

// Labels every row ("r1" ... "r25") so that moved rows can be told apart.
void LabelRows(CellScreen& screen) {
  // WriteDirect makes no line end, so labelling row 25 scrolls nothing, where WriteLine would push
  // r1 off the top. The position ends up behind the last label, so callers set their own
  // afterwards.
  for (int row = 1; row <= screen.rows(); ++row) {
    screen.SetPosition(row, 1);
    screen.WriteDirect("r" + std::to_string(row));
  }
}

struct Snapshot {
  std::vector<Cell> cells;
  int row;
  int column;
  uint8_t attribute;
  bool drawing_started;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CellScreen& screen) {
  return {screen.cells(), screen.row(), screen.column(), screen.attribute(),
          screen.drawing_started()};
}

void ExpectError5(const std::function<void()>& step, const std::string& name) {
  EXPECT_EQ(testing::ErrorNumberOf(step), testing::NumberOf(ErrorNumber::kIllegalFunctionCall))
      << name;
}

constexpr ScreenSize k80{80, 25};
constexpr ScreenSize k40{40, 25};

TEST(CellScreenTest, WriteLineWrapsEndsLinesAndScrolls) {
  // Fifty characters, longer than a 40-column row: a wrap leaves forty on one row and ten (o to x)
  // on the next.
  const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
  struct Case {
    const char* name;
    ScreenSize size;
    int row, column;
    std::string text;
    int end_row, end_column;
    std::vector<std::pair<int, std::string>> rows;  // rows as they must read afterwards
  };
  // Text that fits in the rest of the row is written in place, then one line end follows. Text
  // that doesn't fit gets a line end first, unless it starts in column 1, and then wraps. From row
  // 25, column 70, 11 cells are left for 20 characters: the first line end scrolls and goes to row
  // 24, the text is written there, and the second scrolls it to row 23, so row 1 reads r3.
  const std::vector<Case> cases = {
      {"ends in the last column: one line end",
       k80,
       5,
       71,
       "0123456789",
       6,
       1,
       {{5, "r5" + std::string(68, ' ') + "0123456789"}, {6, "r6"}, {7, "r7"}}},
      {"ends before the last column",
       k80,
       5,
       71,
       "012345678",
       6,
       1,
       {{5, "r5" + std::string(68, ' ') + "012345678"}, {6, "r6"}}},
      {"row 25 stays, rows 1 to 24 scroll",
       k80,
       25,
       10,
       "last",
       24,
       1,
       {{1, "r2"}, {23, "r24"}, {24, ""}, {25, "r25      last"}}},
      {"row 24 scrolls up with its text",
       k80,
       24,
       5,
       "abc",
       24,
       1,
       {{1, "r2"}, {23, "r24 abc"}, {24, ""}, {25, "r25"}}},
      {"empty text is a line end", k80, 3, 40, "", 4, 1, {{3, "r3"}, {4, "r4"}}},
      {"too long for the rest of row 25: line end first",
       k80,
       25,
       70,
       "twenty characters...",
       24,
       1,
       {{1, "r3"}, {22, "r24"}, {23, "twenty characters..."}, {24, ""}, {25, "r25"}}},
      {"40 columns: fits exactly from column 10",
       k40,
       5,
       10,
       fifty.substr(0, 31),
       6,
       1,
       {{5, "r5       " + fifty.substr(0, 31)}, {6, "r6"}}},
      {"40 columns: moves to the next row",
       k40,
       5,
       30,
       "ABCDEFGHIJKLMNO",
       7,
       1,
       {{5, "r5"}, {6, "ABCDEFGHIJKLMNO"}, {7, "r7"}}},
      {"40 columns: wraps from column 1",
       k40,
       5,
       1,
       fifty,
       7,
       1,
       {{5, fifty.substr(0, 40)}, {6, fifty.substr(40)}, {7, "r7"}}},
      {"40 columns: next row, then wraps",
       k40,
       5,
       10,
       fifty,
       8,
       1,
       {{5, "r5"}, {6, fifty.substr(0, 40)}, {7, fifty.substr(40)}, {8, "r8"}}},
  };
  for (const Case& c : cases) {
    CellScreen screen(c.size);
    LabelRows(screen);
    screen.SetPosition(c.row, c.column);
    // Copied after SetPosition but before the write, so both screens start from the same cells and
    // position and one set of expected end values serves both.
    CellScreen skipped = screen;
    screen.WriteLine(c.text);
    EXPECT_EQ(screen.row(), c.end_row) << c.name;
    EXPECT_EQ(screen.column(), c.end_column) << c.name;
    for (const auto& [row, text] : c.rows) EXPECT_EQ(RowText(screen, row), text) << c.name;

    // A line sent to a redirected output moves the position the same way and no cell.
    const std::vector<Cell> cells_before = skipped.cells();
    skipped.SkipLine(c.text);
    EXPECT_EQ(skipped.row(), c.end_row) << c.name << " (skipped)";
    EXPECT_EQ(skipped.column(), c.end_column) << c.name << " (skipped)";
    EXPECT_EQ(skipped.cells(), cells_before) << c.name << " (skipped)";
  }
}

TEST(CellScreenTest, ScrollingBlanksRow24InTheCurrentColourAndKeepsColoursOfMovedCells) {
  CellScreen screen(k80);
  // Row 24 is the bottom of the scrolling area, so the line end scrolls at once: the text goes up
  // to row 23 and a blank row takes its place in the colour set here (14 | 1 << 4 = 0x1E). Row 25
  // lies outside the area.
  screen.SetPosition(24, 1);
  screen.SetColour(14, 1);
  screen.WriteLine("text");
  const uint8_t yellow_on_blue = AttributeOf(14, 1);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(screen.cell(24, column), (Cell{' ', yellow_on_blue})) << column;
    EXPECT_EQ(screen.cell(25, column).attribute, kInitialAttribute) << column;
  }
  EXPECT_EQ(screen.cell(23, 1), (Cell{'t', yellow_on_blue}));
  EXPECT_EQ(screen.cell(23, 5).attribute, kInitialAttribute);
}

TEST(CellScreenTest, ValuesOutOfRangeRaiseError5AndChangeNothing) {
  struct Case {
    const char* name;
    ScreenSize size;
    std::function<void(CellScreen&)> step;
  };
  const std::vector<Case> cases = {
      {"row 0", k80, [](CellScreen& s) { s.SetPosition(0, 1); }},
      {"row 26", k80, [](CellScreen& s) { s.SetPosition(26, 1); }},
      {"negative row", k80, [](CellScreen& s) { s.SetPosition(-1, 5); }},
      {"column 0", k80, [](CellScreen& s) { s.SetPosition(1, 0); }},
      {"column 81", k80, [](CellScreen& s) { s.SetPosition(1, 81); }},
      {"column 41 in 40 columns", k40, [](CellScreen& s) { s.SetPosition(1, 41); }},
      {"row 44 in 43 rows", {80, 43}, [](CellScreen& s) { s.SetPosition(44, 1); }},
      {"foreground 32", k80, [](CellScreen& s) { s.SetColour(32, 0); }},
      {"foreground -1", k80, [](CellScreen& s) { s.SetColour(-1, 0); }},
      {"background 16", k80, [](CellScreen& s) { s.SetColour(7, 16); }},
      {"background -1", k80, [](CellScreen& s) { s.SetColour(7, -1); }},
      {"selector 3", k80, [](CellScreen& s) { s.ClearScreen(3); }},
      {"selector -1", k80, [](CellScreen& s) { s.ClearScreen(-1); }},
  };
  for (const Case& c : cases) {
    CellScreen screen(c.size);
    screen.WriteDirect("before");  // drawing not yet started: a failed step must not start it
    // A colour unlike the first one, with blink and a masked background (28 on 9 gives 0x9C), so
    // that a refused call which still altered or reset it would show.
    screen.SetColour(28, 9);
    const Snapshot before = Take(screen);
    ExpectError5([&] { c.step(screen); }, c.name);
    EXPECT_TRUE(Take(screen) == before) << c.name;
  }
  // The edges themselves are accepted.
  CellScreen screen(k40);
  screen.SetPosition(25, 40);
  screen.SetColour(31, 15);
  // Foreground 31 gives 0x0F and blink 0x80; background 15 keeps three bits, 0x70; together 0xFF.
  EXPECT_EQ(screen.attribute(), 0xFF);
}

TEST(CellScreenTest, AColumnPastThe40ColumnScreenNamesTheNarrowTerminal) {
  CellScreen screen(k40);
  EXPECT_EQ(testing::RaisedBy([&] { screen.SetPosition(12, 44); }),
            (testing::RaisedError{testing::NumberOf(ErrorNumber::kIllegalFunctionCall),
                                  FailureFact::kColumnPastNarrowScreen, 44, ""}));
}

TEST(CellScreenTest, ClearScreenSelectors) {
  struct Case {
    std::optional<int> selector;
    int last_blank_row;  // 0: nothing cleared
    bool full_clear;
  };
  const uint8_t green_on_red = AttributeOf(10, 4);
  for (const Case& c :
       {Case{std::nullopt, 25, true}, Case{0, 25, true}, Case{2, 24, false}, Case{1, 0, false}}) {
    const std::string name = c.selector ? std::to_string(*c.selector) : "none";
    CellScreen screen(k80);
    LabelRows(screen);
    // Set after labelling, so the labels stand in the first colour and cells found in green on red
    // can come from the clear alone.
    screen.SetColour(10, 4);
    screen.SetPosition(9, 9);
    screen.TakeChanges();
    screen.ClearScreen(c.selector);
    for (int row = 1; row <= 25; ++row) {
      if (row <= c.last_blank_row) {
        for (int column = 1; column <= 80; ++column) {
          EXPECT_EQ(screen.cell(row, column), (Cell{' ', green_on_red})) << name << " " << row;
        }
      } else {
        EXPECT_EQ(RowText(screen, row), "r" + std::to_string(row)) << name;
      }
    }
    const bool moves = c.last_blank_row != 0;
    EXPECT_EQ(screen.row(), moves ? 1 : 9) << name;
    EXPECT_EQ(screen.column(), moves ? 1 : 9) << name;
    // Selector 2 moves the position as a full clear does, but row 25 keeps its text, so it must
    // not be reported as one: full_clear tells a renderer that row 25 is blank too.
    const ScreenChanges changes = screen.TakeChanges();
    EXPECT_EQ(changes.full_clear, c.full_clear) << name;
    if (c.full_clear) {
      EXPECT_EQ(changes.full_clear_attribute, green_on_red) << name;
    }
  }
}

TEST(CellScreenTest, ColourPairsBecomeAttributes) {
  struct Case {
    int foreground, background;
    uint8_t attribute;
  };
  // For 26 on 3, 26 & 15 = 0x0A, 3 << 4 = 0x30, and 26 is at least 16, so blink adds 0x80: 0xBA.
  // In 12 on 9 the background loses its top bit and becomes 1, giving 0x1C.
  for (const Case& c : {Case{7, 0, 0x07}, Case{15, 0, 0x0F}, Case{16, 0, 0x80}, Case{31, 15, 0xFF},
                        Case{12, 9, 0x1C}, Case{26, 3, 0xBA}, Case{0, 7, 0x70}}) {
    CellScreen screen(k80);
    screen.SetColour(c.foreground, c.background);
    screen.WriteLine("x");
    EXPECT_EQ(screen.cell(1, 1).attribute, c.attribute) << c.foreground << " on " << c.background;
  }
}

TEST(CellScreenTest, DirectOutputKeepsTheCellsColoursAndMovesOnCrAndLf) {
  CellScreen screen(k80);
  screen.SetColour(14, 0);
  screen.SetPosition(15, 1);
  screen.WriteLine("abcdef");
  screen.SetColour(12, 0);
  screen.SetPosition(15, 1);
  // Seven characters over six: the first six cells keep yellow, the seventh keeps the first
  // colour, and the current colour 12 appears in none of them.
  screen.WriteDirect("*Break*");
  EXPECT_EQ(RowText(screen, 15), "*Break*");
  for (int column = 1; column <= 6; ++column) EXPECT_EQ(screen.cell(15, column).attribute, 0x0E);
  EXPECT_EQ(screen.cell(15, 7).attribute, kInitialAttribute);
  EXPECT_EQ(std::pair(screen.row(), screen.column()), std::pair(15, 8));

  screen.WriteDirect("\r\nHit");
  EXPECT_EQ(RowText(screen, 16), "Hit");
  EXPECT_EQ(std::pair(screen.row(), screen.column()), std::pair(16, 4));

  // The last column written, the position goes on to the next row at once.
  screen.SetPosition(3, 79);
  screen.WriteDirect("xyz");
  EXPECT_EQ(RowText(screen, 3), std::string(78, ' ') + "xy");
  EXPECT_EQ(RowText(screen, 4), "z");
  EXPECT_EQ(std::pair(screen.row(), screen.column()), std::pair(4, 2));

  // A line feed on row 25 scrolls as a line end does; the column stays.
  screen.SetPosition(25, 5);
  screen.WriteDirect("\n");
  // Without a carriage return column 5 stays. Rows 2 to 24 move up one, which is why the text of
  // row 15 is read at row 14 below.
  EXPECT_EQ(std::pair(screen.row(), screen.column()), std::pair(24, 5));
  EXPECT_EQ(RowText(screen, 14), "*Break*");
}

TEST(CellScreenTest, OnlyTheProgramsOwnStepsStartTheDrawing) {
  CellScreen screen(k80);
  screen.SetColour(15, 0);
  screen.WriteDirect("*Break*");
  EXPECT_FALSE(screen.drawing_started());
  for (const auto& start : std::vector<std::function<void(CellScreen&)>>{
           [](CellScreen& s) { s.ClearScreen(); }, [](CellScreen& s) { s.SetPosition(2, 2); },
           [](CellScreen& s) { s.WriteLine("x"); }}) {
    // A new screen for each step: the flag stays set once raised, so on a shared screen the first
    // step would hide whether the other two raise it.
    CellScreen started(k80);
    start(started);
    EXPECT_TRUE(started.drawing_started());
  }
}

TEST(CellScreenTest, ReportsTheCellsThatChanged) {
  CellScreen screen(k80);
  screen.ClearScreen();
  screen.TakeChanges();
  screen.SetPosition(3, 10);
  screen.WriteLine("abc");
  screen.SetPosition(3, 20);
  screen.WriteLine("d");
  const ScreenChanges changes = screen.TakeChanges();
  EXPECT_FALSE(changes.full_clear);
  for (int row = 1; row <= 25; ++row) {
    const DirtySpan span = changes.rows[static_cast<size_t>(row - 1)];
    if (row == 3) {
      // The first write covers columns 10 to 12, [9, 12) counted from 0, and the second column 20,
      // [19, 20). A row has one span, so they merge into [9, 20), the untouched columns 13 to 19
      // included.
      EXPECT_EQ(std::pair(span.first, span.last), std::pair(9, 20));
    } else {
      EXPECT_EQ(span.first, span.last) << row;
    }
  }
  EXPECT_EQ(screen.TakeChanges().rows[2].last, 0);
}

TEST(CellScreenTest, ModeSizeFollowsTheTerminalsRows) {
  // 25 rows is also the floor: a terminal of 24 rows still gets 25, one more than it can show. 42
  // and 49 are each one short of the next mode and stay on the lower one.
  for (const auto& [terminal_rows, mode_rows] : std::vector<std::pair<int, int>>{
           {24, 25}, {25, 25}, {42, 25}, {43, 43}, {49, 43}, {50, 50}, {200, 50}}) {
    const ScreenSize size = ModeSizeFor(80, terminal_rows);
    EXPECT_EQ(size.rows, mode_rows) << terminal_rows;
    EXPECT_EQ(size.columns, 80) << terminal_rows;
  }
}

TEST(CellScreenTest, ModeSizeFollowsTheTerminalsColumns) {
  // 40 is the last width that gets the narrow mode. From 41 to 79 the mode is wider than the
  // terminal, as it is at 20.
  for (const auto& [terminal_columns, mode_columns] : std::vector<std::pair<int, int>>{
           {20, 40}, {40, 40}, {41, 80}, {62, 80}, {79, 80}, {80, 80}, {132, 80}}) {
    EXPECT_EQ(ModeSizeFor(terminal_columns, 25).columns, mode_columns) << terminal_columns;
  }
}

}  // namespace
}  // namespace pellow
