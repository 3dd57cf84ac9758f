/*
 * Plays console calls through a ScreenConsole and its TerminalRenderer, feeds the recorded bytes
 * to an emulated ECMA-48 terminal and compares that terminal's grid with the model's cells. Most
 * checks therefore concern what a user would see, not which sequences produced it; a few pin exact
 * bytes where the bytes themselves matter. The emulator keeps its state between feeds, so a test
 * that flushes repeatedly clears the recorded bytes after feeding them, and a change the renderer
 * missed then stays visible as a stale cell. Two scripted sessions, one using many drawing rules
 * and one showing the alert's final screen, are shared by the tests.
 */
#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/colour_palette.h"
#include "console/screen_console.h"
#include "testing/fake_terminal.h"

namespace pellow {
namespace {

using testing::Ecma48Terminal;
using testing::RecordingOutput;
using testing::TermCell;
using testing::TermColour;

constexpr std::string_view kBanner = "PellowmarchCallChimer   (v 1.1)    08-21-93";

// pellow's colours 0-7 as ANSI colour indexes: pellow counts blue, green, red as bits 0, 1, 2 and
// ANSI counts them the other way round, so blue and red change places, as do cyan and brown.
constexpr std::array<int, 8> kColourToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the attribute's colour number, not by ANSI index, so the 24-bit branch of Look uses
// it without kColourToAnsi.
constexpr std::array<int, 16> kPaletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The run's 80x25 console drawn by a renderer on a terminal of `columns` by `rows`, with what the
// renderer sends recorded.
struct DrawnConsole {
  explicit DrawnConsole(TerminalDescription terminal = {Rendering::kColour16}, int columns = 80,
                        int rows = 25)
      : renderer(output, std::move(terminal), columns, rows),
        console({80, 25}, &renderer, nullptr, nullptr) {}
  // The order of these members matters: the renderer holds a reference to `output` and the console
  // a pointer to `renderer`. Destruction runs in reverse, so the console's destructor, which calls
  // Finish, still finds both alive.
  RecordingOutput output;
  TerminalRenderer renderer;
  ScreenConsole console;
};

const char* Name(Rendering rendering) {
  switch (rendering) {
    case Rendering::kColour16: return "16 colours";
    case Rendering::kColour8: return "8 colours";
    case Rendering::kTrueColour: return "24-bit";
    case Rendering::kMonochrome: return "monochrome";
    case Rendering::kPlainText: return "plain";
  }
  return "?";
}

// How a terminal cell must look for an attribute byte.
TermCell Look(uint8_t attribute, Rendering rendering) {
  // Bits 0 to 3 are the foreground, 4 to 6 the background and 7 the blink. For example 0x8E is
  // foreground 14 on background 0, blinking. The mask 0x07 keeps the blink bit out of the
  // background.
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  TermCell look;
  look.blink = (attribute & 0x80) != 0;
  if (rendering == Rendering::kColour16) {
    // The bright bit is kept apart from the mapping, which covers only 0 to 7: colour 12 is 4 with
    // the bright bit, 4 maps to ANSI 1, and adding 8 gives 9.
    look.foreground = {TermColour::Kind::kAnsi, kColourToAnsi[foreground & 7] + (foreground & 8)};
    look.background = {TermColour::Kind::kAnsi, kColourToAnsi[background]};
  } else if (rendering == Rendering::kColour8) {
    // With eight colours the bright half is shown by weight: colour 12 becomes ANSI 1 in bold.
    look.foreground = {TermColour::Kind::kAnsi, kColourToAnsi[foreground & 7]};
    look.background = {TermColour::Kind::kAnsi, kColourToAnsi[background]};
    look.bold = foreground >= 8;
  } else if (rendering == Rendering::kTrueColour) {
    look.foreground = {TermColour::Kind::kRgb, kPaletteRgb[foreground]};
    look.background = {TermColour::Kind::kRgb, kPaletteRgb[background]};
  } else {
    // Without colours, both colours stay at the terminal's defaults and only bold and blink
    // distinguish attributes.
    look.bold = foreground >= 8;
  }
  return look;
}

// Every cell the terminal can show must show the model's character in the model's colours: the
// screen's rows from `view_top` on, and among them the position's.
void ExpectTerminalShowsScreen(const Ecma48Terminal& terminal, const CellScreen& screen,
                               int terminal_columns, int terminal_rows, Rendering rendering,
                               const std::string& when, int view_top = 1) {
  // A fault is something the emulator could not accept, such as a character past its last column,
  // so the grid alone could look right while the bytes were wrong.
  EXPECT_EQ(terminal.faults, std::vector<std::string>{}) << when;
  // The view must contain the position, otherwise the user would not see where output goes next.
  EXPECT_GE(screen.row(), view_top) << when;
  EXPECT_LT(screen.row(), view_top + terminal_rows) << when;
  int wrong = 0;
  // The loop stops at whichever ends first, the terminal or the screen's rows below the view's
  // top. A 10-row terminal with the view at 6 compares min(10, 20) = 10 rows; a 30-row one with
  // the view at 1 compares 25.
  for (int row = 1; row <= std::min(terminal_rows, screen.rows() - view_top + 1); ++row) {
    for (int column = 1; column <= std::min(terminal_columns, screen.columns()); ++column) {
      // Terminal row 7 with the view at 6 is the model's row 12.
      const Cell& cell = screen.cell(row + view_top - 1, column);
      const TermCell& shown = terminal.cell(row, column);
      const TermCell look = Look(cell.attribute, rendering);
      // Compares the raw character, so it suits only printable text: the renderer sends '?' for
      // anything else, which would count as a mismatch here.
      const bool same = shown.character == static_cast<char>(cell.character) &&
                        shown.foreground == look.foreground &&
                        shown.background == look.background && shown.bold == look.bold &&
                        shown.blink == look.blink;
      // The counter rises at each mismatch but only the first three are reported, which keeps a
      // wholly wrong screen from flooding the log with up to 2000 failures.
      if (!same && ++wrong <= 3) {
        ADD_FAILURE() << when << ": row " << row << " column " << column << " shows '"
                      << shown.character << "', model '" << cell.character << "' attribute "
                      << int{cell.attribute};
      }
    }
  }
}

// A run that uses every drawing rule: clears in colour, writes in several colours (blinking
// too), a scroll, a clear of the scrolling area only, direct output over coloured cells.
std::vector<std::function<void(TextConsole&)>> BusySession() {
  // Returned as separate steps so that a test can flush between them, or run them in a row and
  // draw the accumulated result once. The order matters: later steps write over rows that the
  // scroll and the partial clear have already changed.
  return {
      [](TextConsole& c) { c.ClearScreen(); },
      [](TextConsole& c) {
        c.SetColour(15, 0);
        c.SetPosition(2, 20);
        c.WriteLine(kBanner);
      },
      [](TextConsole& c) {
        c.SetColour(12, 0);
        c.SetPosition(13, 30);
        c.WriteLine(" |====================|");
        c.SetColour(30, 6);  // blinking yellow on brown
        // From column 60 only 21 of the text's 69 characters fit on row 14; the other 48 continue
        // on the next row, still blinking.
        c.SetPosition(14, 60);
        c.WriteLine("a blinking text that is too long for the rest of its row, so it wraps");
      },
      [](TextConsole& c) {
        c.SetColour(3, 1);
        c.SetPosition(25, 75);
        c.WriteLine("bottom");  // into the last cell, then a scroll in cyan on blue
      },
      [](TextConsole& c) {
        c.SetColour(1, 7);
        c.ClearScreen(2);
        c.SetColour(9, 0);
        c.SetPosition(12, 1);
        c.WriteLine("blue on black");
        // Goes back over "blue on black", so that the direct text replaces cells that were already
        // coloured and drawn.
        c.SetPosition(12, 1);
        c.WriteDirect("*Break*\r\nHit any key to return to system\r\n");
      },
  };
}

TEST(TerminalRendererTest, TheTerminalShowsTheScreenAtEveryFlush) {
  struct Size {
    int columns, rows;
  };
  for (const Rendering rendering : {Rendering::kColour16, Rendering::kColour8,
                                    Rendering::kTrueColour, Rendering::kMonochrome}) {
    // An exact fit, a terminal smaller in both directions (columns cut off, rows seen through the
    // view) and one larger in both (the screen in its top-left corner).
    for (const Size size : {Size{80, 25}, Size{60, 20}, Size{100, 30}}) {
      const std::string name = std::string(Name(rendering)) + " on " +
                               std::to_string(size.columns) + "x" + std::to_string(size.rows);
      DrawnConsole drawn(rendering, size.columns, size.rows);
      Ecma48Terminal terminal(size.columns, size.rows);
      terminal.Fill('#');  // what the terminal showed before the run
      int step = 0;
      for (const auto& part : BusySession()) {
        part(drawn.console);
        drawn.console.Flush();
        // Only the bytes of this step are fed, on top of what earlier steps left. The comparison
        // thus also fails if the renderer skips a cell that did change.
        terminal.Feed(drawn.output.sent);
        drawn.output.sent.clear();
        ExpectTerminalShowsScreen(terminal, drawn.console.screen(), size.columns, size.rows,
                                  rendering, name + ", step " + std::to_string(++step),
                                  drawn.renderer.view_top());
        // The first Draw hides the cursor and it stays hidden between flushes; only Finish shows
        // it again.
        EXPECT_FALSE(terminal.cursor_visible()) << name;
      }
      if (size.rows > 25) {
        // The first clear cleared all of a larger terminal too, in its colour where the
        // terminal erases in the current background.
        const TermCell& outside = terminal.cell(size.rows, size.columns);
        EXPECT_EQ(outside.character, ' ') << name;
        EXPECT_TRUE(outside.background == Look(kInitialAttribute, rendering).background) << name;
      }
      drawn.console.Finish();
      terminal.Feed(drawn.output.sent);
      EXPECT_TRUE(terminal.cursor_visible()) << name;
      // Cursor addresses are relative to the terminal, so the model's row is shifted by the view's
      // top.
      EXPECT_EQ(terminal.row(), drawn.console.screen().row() - drawn.renderer.view_top() + 1)
          << name;
      // Comparable without a limit even at 60 columns, because the session ends with a line end
      // and so in column 1.
      EXPECT_EQ(terminal.column(), drawn.console.screen().column()) << name;
      // A default-constructed TermColour is the terminal's own default colour, which is what the
      // closing reset must leave in the pen.
      EXPECT_TRUE(terminal.pen().foreground == TermColour{} && !terminal.pen().bold &&
                  !terminal.pen().blink && terminal.pen().background == TermColour{})
          << name << ": the shell's prompt would be coloured";
      EXPECT_EQ(terminal.faults, std::vector<std::string>{}) << name;
    }
  }
}

// The final screen of the full alert, as the notifier draws it: each text in its colour, on
// black, at its row and column.
struct ScreenWrite {
  int colour;
  int row;
  int column;
  std::string_view text;
};
// Order matters to the view tests: the last write is on row 14, so its line end leaves the
// position at row 15, column 1. On row 12 the three texts adjoin: 14 characters from column 26 end
// at 39, "100% " fills 40 to 44 and "Complete." starts at 45.
constexpr ScreenWrite kAlertFinalScreen[] = {
    {15, 2, 20, kBanner},
    {15, 4, 20, "Pellow is a BBS log-off notifier for the sysop"},
    {10, 9, 26, "The last caller has logged off."},
    {7, 12, 26, "    Pellow is "},
    {14, 12, 40, "100% "},
    {7, 12, 45, "Complete."},
    {12, 13, 30, " |====================|"},
    {11, 14, 30, " 0                   100"},
};

void DrawAlertFinalScreen(TextConsole& c) {
  c.ClearScreen();
  for (const ScreenWrite& write : kAlertFinalScreen) {
    c.SetColour(write.colour, 0);
    c.SetPosition(write.row, write.column);
    c.WriteLine(write.text);
  }
}

TEST(TerminalRendererTest, ANarrowTerminalShowsItsColumnsAndNothingWraps) {
  for (const int columns : {41, 62, 79}) {
    const std::string name = std::to_string(columns) + " columns";
    DrawnConsole drawn(Rendering::kColour16, columns, 25);
    Ecma48Terminal terminal(columns, 25);
    terminal.Fill('#');
    DrawAlertFinalScreen(drawn.console);
    drawn.console.SetColour(15, 1);
    drawn.console.SetPosition(20, 1);
    // The 80 characters end exactly in the model's last column, and the line end then goes to row
    // 21, not 22. On the terminal the part past its own width must be left out: sent anyway, it
    // would spill onto row 21.
    drawn.console.WriteLine(std::string(80, 'x'));  // to the last column of the model's row
    drawn.console.Finish();
    terminal.Feed(drawn.output.sent);
    // The fake terminal records a character written past its last column as a fault.
    ExpectTerminalShowsScreen(terminal, drawn.console.screen(), columns, 25, Rendering::kColour16,
                              name);
    EXPECT_EQ(terminal.cell(21, 1).character, ' ') << name << ": the row wrapped";
    EXPECT_EQ(drawn.console.screen().cell(20, 80).character, 'x') << name << ": the model keeps it";
    EXPECT_EQ(terminal.row(), 21) << name;
    EXPECT_EQ(terminal.column(), 1) << name;
  }
}

TEST(TerminalRendererTest, AShortTerminalsViewFollowsThePosition) {
  // After each step: the screen's row the terminal's first row shows.
  struct Step {
    const char* what;
    std::function<void(TextConsole&)> draw;
    int view_top;
  };
  // The steps build on one another, since the view moves only as far as it must from where it was.
  // With 10 rows, the alert's position on row 15 gives 15 - 10 + 1 = 6. Row 8 lies within 6 to 15,
  // so nothing moves; row 2 lies above, so the view starts there. After the scroll the position
  // rests on row 24, giving 24 - 10 + 1 = 15.
  const std::vector<Step> steps = {
      {"the alert's final screen: the position below the bar",
       [](TextConsole& c) { DrawAlertFinalScreen(c); }, 6},
      {"the position within the view: the view stays", [](TextConsole& c) { c.SetPosition(8, 1); },
       6},
      {"back above the view: it moves up to the position",
       [](TextConsole& c) { c.SetPosition(2, 1); }, 2},
      {"a line end on the last row: the screen scrolls, the view goes to its bottom",
       [](TextConsole& c) {
         c.SetPosition(25, 1);
         c.WriteLine("last row");
       },
       15},
      {"a clear: back to the top", [](TextConsole& c) { c.ClearScreen(); }, 1},
  };
  for (const Rendering rendering : {Rendering::kColour16, Rendering::kMonochrome}) {
    DrawnConsole drawn(rendering, 80, 10);
    Ecma48Terminal terminal(80, 10);
    for (const Step& step : steps) {
      const std::string name = std::string(Name(rendering)) + ": " + step.what;
      step.draw(drawn.console);
      // The view follows the position only when something is drawn, so positions passed through
      // within a step, such as row 25 before the scroll, do not move it.
      drawn.console.Flush();
      terminal.Feed(drawn.output.sent);
      drawn.output.sent.clear();
      EXPECT_EQ(drawn.renderer.view_top(), step.view_top) << name;
      ExpectTerminalShowsScreen(terminal, drawn.console.screen(), 80, 10, rendering, name,
                                drawn.renderer.view_top());
    }
  }

  // At the end the cursor is the position's, within the view: on the alert's final screen the
  // bar's rows and the cursor's row below them are in view.
  DrawnConsole drawn(Rendering::kColour16, 80, 10);
  DrawAlertFinalScreen(drawn.console);
  // Finish draws before it closes the terminal, so no Flush is needed for the view to reach the
  // position.
  drawn.console.Finish();
  Ecma48Terminal terminal(80, 10);
  terminal.Feed(drawn.output.sent);
  // With the view at 6, row 12 is shown on terminal row 12 - 6 + 1 = 7; likewise row 14 on 9 and
  // the position's row 15 on 10.
  EXPECT_EQ(terminal.cell(7, 45).character, 'C');  // row 12's "Complete."
  EXPECT_EQ(terminal.cell(9, 31).character, '0');  // row 14's scale
  EXPECT_EQ(terminal.row(), 10);
  EXPECT_EQ(terminal.column(), 1);
  EXPECT_TRUE(terminal.cursor_visible());
}

TEST(TerminalRendererTest, AResizedTerminalIsPaintedWholeAtItsNewSize) {
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{60, 10}, Size{100, 30}, Size{80, 25}}) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    DrawnConsole drawn;
    DrawAlertFinalScreen(drawn.console);
    drawn.console.Flush();
    // Dropped without being fed: the emulator starts out as junk, so the repaint alone has to
    // produce the whole picture.
    drawn.output.sent.clear();
    // The terminal reflowed what it showed into junk at its new size.
    Ecma48Terminal terminal(size.columns, size.rows);
    terminal.Fill('#');
    drawn.console.TerminalResized(size.columns, size.rows);
    drawn.console.Flush();
    terminal.Feed(drawn.output.sent);
    ExpectTerminalShowsScreen(terminal, drawn.console.screen(), size.columns, size.rows,
                              Rendering::kColour16, name, drawn.renderer.view_top());
    // At 100x30 this corner lies outside the screen's cells, so only the erase can blank it. The
    // renderer sends that erase because it remembers the attribute of the earlier whole-screen
    // clear.
    EXPECT_EQ(terminal.cell(size.rows, size.columns).character, ' ') << name << ": junk left";
    // The repaint forgets that the cursor was hidden and sends the hide sequence again; this
    // emulator never received the first one.
    EXPECT_FALSE(terminal.cursor_visible()) << name;
  }
}

// A terminal's own sequences as terminfo would give them, each told apart from ECMA-48's by
// its form; `cursor_moves` counts the cursor addresses asked for.
TerminfoSequences OwnSequences(int colours, bool can_hide_cursor, int& cursor_moves) {
  // The address function keeps a reference to `cursor_moves`, so the counter must outlive the
  // returned sequences and whatever they are copied into.
  TerminfoSequences own;
  // Written without the 0 that ECMA-48's default rendition carries in this program, so that a
  // search for ESC [ 0 finds any sequence that did not come from here.
  own.reset_rendition = "\x1b[m";
  own.bold = "\x1b[1m";
  own.blink = "\x1b[5m";
  for (int i = 0; i < colours; ++i) {
    // Indexes 0 to 7 give 30 to 37 and 8 to 15 give 90 to 97; index 9 is 91.
    own.foreground.push_back("\x1b[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) + "m");
  }
  // Eight at most: the attribute has only three bits for the background.
  for (int i = 0; i < std::min(colours, 8); ++i) {
    own.background.push_back("\x1b[" + std::to_string(40 + i) + "m");
  }
  // Otherwise both stay empty, which is how the description says that the terminal cannot do it.
  if (can_hide_cursor) {
    own.hide_cursor = "\x1b[?25l";
    own.show_cursor = "\x1b[?25h";
  }
  own.clear_screen = "\x1b[H\x1b[2J";
  own.cursor_address = [&cursor_moves](int row, int column) {
    ++cursor_moves;
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  };
  return own;
}

TEST(TerminalRendererTest, ATerminalsOwnSequencesShowTheScreen) {
  struct Case {
    const char* name;
    Rendering rendering;
    int colours;
    bool can_hide_cursor;
  };
  for (const Case& c : std::vector<Case>{{"16 colours", Rendering::kColour16, 16, true},
                                         {"8 colours", Rendering::kColour8, 8, true},
                                         {"16 asked, 8 there", Rendering::kColour16, 8, true},
                                         {"no colours", Rendering::kMonochrome, 0, false}}) {
    int cursor_moves = 0;
    DrawnConsole drawn({c.rendering, OwnSequences(c.colours, c.can_hide_cursor, cursor_moves)});
    Ecma48Terminal terminal(80, 25);
    terminal.Fill('#');
    for (const auto& part : BusySession()) part(drawn.console);
    drawn.console.Finish();
    terminal.Feed(drawn.output.sent);
    // With eight foreground entries a bright colour has no entry of its own: colour 12 would need
    // index 1 + 8 = 9. The renderer then falls back to bold and the normal colour, so the result
    // looks like the 8-colour rendering even where 16 were asked for.
    const Rendering shown_as = c.colours == 8 ? Rendering::kColour8 : c.rendering;
    ExpectTerminalShowsScreen(terminal, drawn.console.screen(), 80, 25, shown_as, c.name);
    EXPECT_GT(cursor_moves, 0) << c.name << ": the terminal's own cursor address went unused";
    // A cursor address cannot match by accident, since rows count from 1 and so never begin with
    // 0.
    EXPECT_EQ(drawn.output.sent.find("\x1b[0"), std::string::npos) << c.name << ": ECMA-48's SGR";
    if (c.colours < 16) {
      for (int sgr = 90; sgr <= 97; ++sgr) {
        EXPECT_EQ(drawn.output.sent.find("\x1b[" + std::to_string(sgr) + "m"), std::string::npos)
            << c.name << ": bright colour " << sgr;
      }
    }
    // The condition on `colours` is part of the loop, so these searches run only for the terminal
    // without colours: 30 to 37 are foregrounds and 40 to 47 backgrounds.
    for (int sgr = 30; c.colours == 0 && sgr <= 47; ++sgr) {
      EXPECT_EQ(drawn.output.sent.find("\x1b[" + std::to_string(sgr) + "m"), std::string::npos)
          << c.name << ": colour " << sgr;
    }
    if (!c.can_hide_cursor) {
      EXPECT_EQ(drawn.output.sent.find("?25"), std::string::npos) << c.name;
    }
    const TerminalDescription description(c.rendering,
                                          OwnSequences(c.colours, c.can_hide_cursor, cursor_moves));
    // Without a show sequence the result is the reset alone, because the empty string adds
    // nothing.
    EXPECT_EQ(description.GiveBackSequence(), c.can_hide_cursor ? "\x1b[m\x1b[?25h" : "\x1b[m")
        << c.name;
  }
  EXPECT_EQ(TerminalDescription(Rendering::kColour16).GiveBackSequence(), "\x1b[0m\x1b[?25h");
  EXPECT_EQ(TerminalDescription(Rendering::kColour16).TakeOverSequence(), "\x1b[?25l");
  EXPECT_EQ(TerminalDescription(Rendering::kPlainText).GiveBackSequence(), "");
}

TEST(TerminalRendererTest, SelectsEachAttributeWithExactBytes) {
  struct Case {
    Rendering rendering;
    uint8_t attribute;
    std::string sgr;
  };
  // Each sequence starts from a reset, so it does not depend on the rendition before it; then come
  // blink, bold, foreground and background. For 0x61 the foreground 1 maps to ANSI 4, giving 34,
  // and the background 6 to ANSI 3, giving 43. For 0x9F the top bit is blink, so the background is
  // 1, not 9.
  const std::vector<Case> cases = {
      {Rendering::kColour16, 0x0F, "\x1b[0;97;40m"},                       // white
      {Rendering::kColour16, 0x07, "\x1b[0;37;40m"},                       // light grey
      {Rendering::kColour16, 0x01, "\x1b[0;34;40m"},                       // blue
      {Rendering::kColour16, 0x04, "\x1b[0;31;40m"},                       // red
      {Rendering::kColour16, 0x0B, "\x1b[0;96;40m"},                       // light cyan
      {Rendering::kColour16, 0x0C, "\x1b[0;91;40m"},                       // light red
      {Rendering::kColour16, 0x08, "\x1b[0;90;40m"},                       // dark grey
      {Rendering::kColour16, 0x8E, "\x1b[0;5;93;40m"},                     // blinking yellow
      {Rendering::kColour16, 0x61, "\x1b[0;34;43m"},                       // blue on brown
      {Rendering::kColour8, 0x0E, "\x1b[0;1;33;40m"},                      // yellow: bold brown
      {Rendering::kColour8, 0x8C, "\x1b[0;5;1;31;40m"},                    // blinking light red
      {Rendering::kColour8, 0x17, "\x1b[0;37;44m"},                        // light grey on blue
      {Rendering::kTrueColour, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown
      {Rendering::kTrueColour, 0x9F, "\x1b[0;5;38;2;255;255;255;48;2;0;0;170m"},
      {Rendering::kMonochrome, 0x0F, "\x1b[0;1m"},
      {Rendering::kMonochrome, 0x07, "\x1b[0m"},
      {Rendering::kMonochrome, 0x8A, "\x1b[0;5;1m"},
      {Rendering::kPlainText, 0x0F, ""},
  };
  for (const Case& c : cases) {
    std::string sgr;
    AppendAttributeSgr(sgr, c.attribute, c.rendering);
    EXPECT_EQ(sgr, c.sgr) << Name(c.rendering) << " attribute " << int{c.attribute};
  }
}

TEST(TerminalRendererTest, DrawsOnlyWhatChangedAndSendsOnlyAtFlush) {
  DrawnConsole drawn(Rendering::kTrueColour);
  for (const auto& part : BusySession()) part(drawn.console);
  EXPECT_EQ(drawn.output.flushes, 0);
  // Not even queued: on a terminal that can place cells, the session changes only the model, and
  // the renderer turns it into bytes when Flush calls Draw.
  EXPECT_EQ(drawn.output.writes, 0);
  drawn.console.Flush();
  EXPECT_EQ(drawn.output.flushes, 1);
  drawn.output.sent.clear();

  drawn.console.SetColour(14, 0);
  drawn.console.SetPosition(12, 40);
  drawn.console.WriteLine("100% ");
  drawn.console.Flush();
  EXPECT_EQ(drawn.output.sent.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(drawn.output.sent.find("100% "), std::string::npos);
  // Five cells need one cursor address (8 bytes), one 24-bit rendition (31) and the text (5), 44
  // in all. Sending the 80-column row again would already exceed the limit.
  EXPECT_LT(drawn.output.sent.size(), 60u) << drawn.output.sent;
}

TEST(TerminalRendererTest, PlainTextTerminalGetsOnlyTheWrittenText) {
  DrawnConsole drawn(Rendering::kPlainText);
  for (const auto& part : BusySession()) part(drawn.console);
  drawn.console.Finish();
  // Clears, colours and positions leave no trace, and the long line is sent unbroken, since
  // wrapping belongs to the model. Finish adds nothing either: the cursor was never hidden, so
  // there is nothing to restore.
  EXPECT_EQ(drawn.output.sent,
            std::string(kBanner) +
                "\r\n |====================|\r\n"
                "a blinking text that is too long for the rest of its row, so it wraps\r\n"
                "bottom\r\nblue on black\r\n*Break*\r\nHit any key to return to system\r\n");
}

TEST(TerminalRendererTest, BeforeAnythingIsDrawnDirectOutputGoesToTheTerminalsCursor) {
  // A break taken before the first clear: the terminal still shows what the shell left, and
  // the position is not the terminal's cursor.
  DrawnConsole drawn;
  drawn.console.WriteDirect("*Break*");
  drawn.console.WriteDirect("\r\nHit any key to return to system\r\n");
  drawn.console.Finish();
  // No reset or cursor sequence follows, because Finish sends them only if a Draw has hidden the
  // cursor.
  EXPECT_EQ(drawn.output.sent, "*Break*\r\nHit any key to return to system\r\n");

  // Drawing that starts later does not draw those characters a second time, at the position.
  RecordingOutput later;
  TerminalRenderer renderer_later(later, Rendering::kColour16, 80, 25);
  ScreenConsole console_later({80, 25}, &renderer_later, nullptr, nullptr);
  console_later.WriteDirect("*Break*");
  console_later.SetPosition(3, 1);
  console_later.WriteLine("x");
  console_later.Finish();
  // The first and last match coincide, so the text was not sent twice. DirectWritten ensures this
  // by taking the model's pending changes when it sends the text itself; left pending, they would
  // be drawn with the "x".
  EXPECT_EQ(later.sent.find("*Break*"), later.sent.rfind("*Break*")) << later.sent;

  RecordingOutput untouched;
  TerminalRenderer quiet(untouched, Rendering::kColour16, 80, 25);
  ScreenConsole nothing({80, 25}, &quiet, nullptr, nullptr);
  // A run that never draws must leave the terminal untouched, even at its end.
  nothing.Finish();
  EXPECT_EQ(untouched.sent, "");
}

TEST(TerminalRendererTest, RepaintStatesEveryCellAndColourAgain) {
  for (const Rendering rendering : {Rendering::kColour16, Rendering::kTrueColour}) {
    DrawnConsole drawn(rendering);
    for (const auto& part : BusySession()) part(drawn.console);
    drawn.console.Flush();
    Ecma48Terminal terminal(80, 25);
    terminal.Feed(drawn.output.sent);
    // Meanwhile the run was stopped; the shell reset the rendition and printed over the screen.
    terminal.Feed("\x1b[0m\x1b[?25h\x1b[24;1H$ fg");
    drawn.output.sent.clear();
    drawn.console.Repaint();
    // No cell has changed since the last Flush, so whatever is sent now comes from the repaint. It
    // must also forget the rendition last sent: the shell reset the pen, and cells in the
    // remembered attribute would otherwise be painted without their colours.
    drawn.console.Flush();
    terminal.Feed(drawn.output.sent);
    ExpectTerminalShowsScreen(terminal, drawn.console.screen(), 80, 25, rendering, Name(rendering));
    EXPECT_FALSE(terminal.cursor_visible()) << Name(rendering);
  }
}

TEST(TerminalRendererTest, FinishActsOnce) {
  RecordingOutput output;
  // Declared outside the block so that the renderer and output outlive the console, and the bytes
  // can be checked after its destructor has called Finish a third time.
  TerminalRenderer renderer(output, Rendering::kColour16, 80, 25);
  {
    ScreenConsole console({80, 25}, &renderer, nullptr, nullptr);
    console.ClearScreen();
    console.Finish();
    const std::string sent = output.sent;
    EXPECT_NE(sent.find("\x1b[?25h"), std::string::npos);
    console.Finish();
    // Still changes the cells, but the console's Flush returns at once after Finish, so none of it
    // reaches the terminal.
    console.WriteLine("after the end");
    console.Flush();
    EXPECT_EQ(output.sent, sent);
  }  // and the destructor adds nothing either
  EXPECT_EQ(output.sent.find("after the end"), std::string::npos);
  EXPECT_EQ(output.sent.rfind("\x1b[?25h"), output.sent.find("\x1b[?25h"));
}

TEST(TerminalRendererTest, AFailedTerminalIsLeftAloneAndTheRunGoesOn) {
  RecordingOutput output;
  // The first Flush succeeds, so the terminal is lost in the middle of a run that has already
  // drawn on it.
  output.fail_from_flush = 2;
  TerminalRenderer renderer(output, Rendering::kColour16, 80, 25);
  ScreenConsole console({80, 25}, &renderer, nullptr, nullptr);
  console.ClearScreen();
  console.Flush();
  console.SetPosition(9, 26);
  console.WriteLine("The last caller has logged off.");
  console.Flush();  // fails: the terminal hung up
  EXPECT_TRUE(renderer.gone());
  const int writes = output.writes;
  console.SetPosition(12, 26);
  console.WriteLine("    Pellow is ");
  console.Flush();
  console.Finish();
  // Neither drawn nor flushed: once the renderer is gone, Draw still takes the model's changes but
  // writes nothing, and Flush no longer calls the output. The flush count therefore stays at the
  // failing second one.
  EXPECT_EQ(output.writes, writes);
  EXPECT_EQ(output.flushes, 2);
  // Four spaces from column 26 put the 'P' in column 30. The model carries on as if the terminal
  // were there, and the line end takes it to row 13.
  EXPECT_EQ(console.screen().cell(12, 30).character, 'P');
  EXPECT_EQ(console.screen().row(), 13);
}

TEST(TerminalRendererTest, CharactersThatWouldMoveTheTerminalsCursorAreShownAsQuestionMarks) {
  DrawnConsole drawn;
  drawn.console.ClearScreen();
  // Ten bytes, each taking one cell: a line feed, an escape and the two bytes of one UTF-8
  // character are among them.
  drawn.console.WriteLine(std::string("a\nb\x1b[2Jc\xc3\xa9", 10));
  drawn.console.Flush();
  Ecma48Terminal terminal(80, 25);
  terminal.Feed(drawn.output.sent);
  EXPECT_EQ(terminal.faults, std::vector<std::string>{});
  std::string row;
  for (int column = 1; column <= 10; ++column) row += terminal.cell(1, column).character;
  // Replacing the escape alone disarms the erase sequence: "[2J" is then plain text. The two UTF-8
  // bytes give two question marks, so terminal columns still match the model's cells.
  EXPECT_EQ(row, "a?b?[2Jc??");
}

}  // namespace
}  // namespace pellow
