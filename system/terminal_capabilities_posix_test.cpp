#include "system/terminal_capabilities_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/terminal_environment.h"

namespace pellow {
namespace {

// The entries read here are those of the terminfo database every Debian system has
// (ncurses-base): vt100, linux, xterm-256color and dumb.
TEST(DescribeTerminalTest, TheEnvironmentFirstThenTheTerminfoEntry) {
  struct Case {
    testing::TerminalEnvironment environment;
    Rendering rendering;
    bool from_terminfo;
  };
  const std::vector<Case> cases = {
      {{nullptr, nullptr, "vt100"}, Rendering::kMonochrome, true},  // no colours at all
      {{nullptr, nullptr, "linux"}, Rendering::kColour8, true},
      {{nullptr, nullptr, "xterm-256color"}, Rendering::kColour16, true},
      {{nullptr, nullptr, "dumb"}, Rendering::kPlainText, false},
      {{nullptr, nullptr, nullptr}, Rendering::kColour16, false},  // unset: ECMA-48
      {{nullptr, nullptr, ""}, Rendering::kColour16, false},
      {{nullptr, nullptr, "no-such-terminal"}, Rendering::kColour16, false},
      {{nullptr, "1", "xterm-256color"}, Rendering::kMonochrome, true},
      {{nullptr, "1", "no-such-terminal"}, Rendering::kMonochrome, false},
      // 24-bit colour where the entry has colour at all; none on one that has none.
      {{"truecolor", nullptr, "vt100"}, Rendering::kMonochrome, true},
      {{"24bit", nullptr, "linux"}, Rendering::kTrueColour, false},
      {{"truecolor", nullptr, "no-such-terminal"}, Rendering::kTrueColour, false},
      {{"truecolor", "1", "linux"}, Rendering::kMonochrome, true},
  };
  for (const Case& c : cases) {
    const auto& [colorterm, no_color, term] = c.environment;
    const TerminalDescription description = DescribeTerminal(colorterm, no_color, term);
    EXPECT_EQ(description.rendering, c.rendering) << c.environment;
    EXPECT_EQ(description.terminfo.has_value(), c.from_terminfo) << c.environment;
  }
}

TEST(DescribeTerminalTest, TheEntrysSequencesReadyToSend) {
  const TerminalDescription vt100 = DescribeTerminal(nullptr, nullptr, "vt100");
  ASSERT_TRUE(vt100.terminfo);
  // Its entry has delays ("$<2>") after these; they are not sent.
  EXPECT_EQ(vt100.terminfo->bold, "\x1b[1m");
  EXPECT_EQ(vt100.terminfo->cursor_address(12, 30), "\x1b[12;30H");
  EXPECT_EQ(vt100.terminfo->hide_cursor, "");  // a VT100 cannot hide its cursor
  EXPECT_TRUE(vt100.terminfo->foreground.empty());

  const TerminalDescription linux_console = DescribeTerminal(nullptr, nullptr, "linux");
  ASSERT_TRUE(linux_console.terminfo);
  ASSERT_EQ(linux_console.terminfo->foreground.size(), 8u);
  EXPECT_EQ(linux_console.terminfo->foreground[3], "\x1b[33m");
  EXPECT_EQ(linux_console.terminfo->background[4], "\x1b[44m");
  std::string yellow;
  linux_console.AppendRendition(yellow, 0x0E);  // yellow (14): bold brown on an 8-colour terminal
  EXPECT_EQ(yellow, linux_console.terminfo->reset_rendition + "\x1b[1m\x1b[33m\x1b[40m");

  const TerminalDescription xterm = DescribeTerminal(nullptr, nullptr, "xterm-256color");
  ASSERT_TRUE(xterm.terminfo);
  ASSERT_EQ(xterm.terminfo->foreground.size(), 16u);
  EXPECT_EQ(xterm.terminfo->foreground[9], "\x1b[91m");
  EXPECT_EQ(xterm.terminfo->hide_cursor, "\x1b[?25l");
  EXPECT_EQ(xterm.GiveBackSequence(), xterm.terminfo->reset_rendition + "\x1b[?12l\x1b[?25h");
}

}  // namespace
}  // namespace pellow
