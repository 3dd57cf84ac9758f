#include "system/screen_catch_up_posix.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "system/signals_posix.h"
#include "testing/fake_terminal.h"

namespace pellow {
namespace {

using testing::Ecma48Terminal;
using testing::RecordingOutput;

TEST(CatchUpWithTerminalTest, AResizePaintsTheWholeScreenAtTheTerminalsNewSize) {
  int master = -1;
  int slave = -1;
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  RunFlags flags;
  SignalHandlers handlers(flags);
  RecordingOutput output;
  TerminalRenderer renderer(output, Rendering::kColour16, 80, 25);
  ScreenConsole console({80, 25}, &renderer, nullptr, nullptr);
  console.ClearScreen();
  console.SetPosition(14, 30);
  console.WriteLine("the bar's last row");
  CatchUpWithTerminal(console, slave);
  console.Flush();
  output.sent.clear();

  CatchUpWithTerminal(console, slave);  // nothing happened since: nothing to paint
  console.Flush();
  EXPECT_EQ(output.sent, "");

  // The pane shrank; the pseudo-terminal is nobody's controlling terminal, so the signal the
  // kernel would send its foreground is sent here by hand.
  size.ws_row = 10;
  size.ws_col = 60;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  raise(SIGWINCH);
  CatchUpWithTerminal(console, slave);
  console.Flush();
  Ecma48Terminal terminal(60, 10);
  terminal.Fill('#');  // what the terminal reflowed
  terminal.Feed(output.sent);
  EXPECT_EQ(terminal.faults, std::vector<std::string>{});
  EXPECT_EQ(renderer.view_top(), 6);  // the position, row 15, on the last row
  EXPECT_EQ(terminal.cell(9, 30).character, 't');
  EXPECT_EQ(terminal.cell(1, 1).character, ' ');
  EXPECT_EQ(terminal.cell(10, 60).character, ' ');
  close(slave);
  close(master);
}

}  // namespace
}  // namespace pellow
