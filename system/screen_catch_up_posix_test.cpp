#include "system/screen_catch_up_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "system/signals_posix.h"
#include "testing/fake_terminal.h"
#include "testing/pseudo_terminal.h"

namespace pellow {
namespace {

using testing::Ecma48Terminal;
using testing::RecordingOutput;

TEST(CatchUpWithTerminalTest, AResizePaintsTheWholeScreenAtTheTerminalsNewSize) {
  testing::PseudoTerminal tty(80, 25);
  ASSERT_FALSE(tty.path().empty());
  const int slave = tty.slave_fd();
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
  ASSERT_TRUE(tty.Resize(60, 10));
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
}

}  // namespace
}  // namespace pellow
