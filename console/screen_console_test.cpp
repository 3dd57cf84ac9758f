/*
 * Drives a ScreenConsole with recording fakes for the terminal, standard output and printer, and
 * checks where a write ends up. Given a standard output, lines go there and the cells take only
 * the cursor's movement; without one they go into the cells and, while the echo is on, to the
 * printer as well. A failing standard output or printer must surface as error 57, whereas a direct
 * write must not fail the run.
 */
#include "console/screen_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "testing/fake_terminal.h"
#include "testing/step_error.h"

namespace pellow {
namespace {

using testing::Ecma48Terminal;
using testing::RecordingOutput;

constexpr std::string_view kBanner = "PellowmarchCallChimer   (v 1.1)    08-21-93";
constexpr std::string_view kCredit = "pellow for Linux, by the pellow project";

void DrawBannerAndCredit(TextConsole& console) {
  console.ClearScreen();
  console.SetColour(15, 0);
  console.SetPosition(2, 20);
  console.WriteLine(kBanner);
  console.SetColour(15, 0);
  console.SetPosition(4, 22);
  console.WriteLine(kCredit);
}

int ErrorOf(const std::function<void()>& step) {
  return testing::ErrorNumberOf(step);
}

class RecordingEcho : public LineEcho {
 public:
  void EchoLine(std::string_view text) override {
    // Raised before the line is stored, so `lines` holds only what was echoed successfully.
    if (fail) RaiseError(ErrorNumber::kDeviceIoError);
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;
  bool fail = false;
};

TEST(ScreenConsoleTest, RedirectedOutputTakesTheLinesAndTheScreenTheRest) {
  RecordingOutput tty;
  RecordingOutput standard_output;
  TerminalRenderer renderer(tty, Rendering::kColour16, 80, 25);
  ScreenConsole console({80, 25}, &renderer, &standard_output, nullptr);
  DrawBannerAndCredit(console);
  EXPECT_EQ(standard_output.sent, std::string(kBanner) + "\r\n" + std::string(kCredit) + "\r\n");
  console.WriteDirect("*Break*");
  // The last nine bytes are the credit's line end (2) and "*Break*" (7): direct text follows the
  // line with no line end of its own.
  EXPECT_EQ(standard_output.sent.substr(standard_output.sent.size() - 9), "\r\n*Break*");
  console.Finish();

  // The terminal was cleared and shows none of the text; the cursor is where it would be had the
  // lines been drawn.
  Ecma48Terminal terminal(80, 25);
  // Filled beforehand, so that a blank cell can only come from the clear that was sent.
  terminal.Fill('#');
  terminal.Feed(tty.sent);
  EXPECT_EQ(terminal.faults, std::vector<std::string>{});
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(terminal.cell(row, column).character, ' ') << row << "," << column;
    }
  }
  // The credit's line end moves the position from row 4 to row 5, column 1; the seven characters
  // of "*Break*" then take it to column 8.
  EXPECT_EQ(std::pair(terminal.row(), terminal.column()), std::pair(5, 8));
  EXPECT_TRUE(terminal.cursor_visible());
}

TEST(ScreenConsoleTest, AFailingStandardOutputFailsTheLineWithError57) {
  RecordingOutput standard_output;
  // Each WriteLine flushes once: the banner's flush succeeds and the credit's, the second, fails.
  standard_output.fail_from_flush = 2;
  ScreenConsole console({80, 25}, nullptr, &standard_output, nullptr);
  console.SetPosition(2, 20);
  console.WriteLine(kBanner);
  console.SetPosition(4, 22);
  EXPECT_EQ(ErrorOf([&] { console.WriteLine(kCredit); }),
            testing::NumberOf(ErrorNumber::kDeviceIoError));
  // RaiseError leaves WriteLine before SkipLine runs, so the position is still where SetPosition
  // put it.
  EXPECT_EQ(std::pair(console.screen().row(), console.screen().column()), std::pair(4, 22));
  console.WriteDirect("*Break*");  // direct output never fails the run
  EXPECT_EQ(standard_output.sent, std::string(kBanner) + "\r\n");
}

TEST(ScreenConsoleTest, PrinterEchoCopiesTheLinesWhileItIsOn) {
  RecordingOutput tty;
  TerminalRenderer renderer(tty, Rendering::kColour16, 80, 25);
  RecordingEcho printer;
  ScreenConsole console({80, 25}, &renderer, nullptr, &printer);
  console.WriteLine("not echoed");
  console.SetPrinterEcho(true);
  console.WriteLine("echoed");
  console.WriteDirect("*Break*");  // only written lines are echoed
  console.SetPrinterEcho(false);
  console.WriteLine("not echoed either");
  EXPECT_EQ(printer.lines, std::vector<std::string>{"echoed"});

  console.SetPrinterEcho(true);
  printer.fail = true;
  // The echo comes last in WriteLine, so the error is raised after the cells have taken the line.
  EXPECT_EQ(ErrorOf([&] { console.WriteLine("to a broken printer"); }),
            testing::NumberOf(ErrorNumber::kDeviceIoError));
}

TEST(ScreenConsoleTest, WithoutATerminalTheScreenIsKeptAlone) {
  ScreenConsole console({80, 25}, nullptr, nullptr, nullptr);
  DrawBannerAndCredit(console);
  console.Flush();
  console.WriteDirect("*Break*");
  console.Finish();
  EXPECT_EQ(console.screen().cell(2, 20).character, 'P');
  // Row 5, column 1 is where the credit's line end on row 4 left the position.
  EXPECT_EQ(console.screen().cell(5, 1).character, '*');
  EXPECT_EQ(ErrorOf([&] { console.SetPosition(26, 1); }),
            testing::NumberOf(ErrorNumber::kIllegalFunctionCall));
}

}  // namespace
}  // namespace pellow
