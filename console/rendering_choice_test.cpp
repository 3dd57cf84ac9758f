/*
 * Checks the two steps that settle how cells are shown, as tables of inputs and expected
 * renderings: first the choice from three environment values, then its lowering to what a terminfo
 * entry offers. Both functions work from their arguments alone, so the tests set no variable and
 * read no real entry.
 */
#include "console/rendering_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/terminal_environment.h"

namespace pellow {
namespace {

TEST(PickRenderingTest, FromTheEnvironmentsValues) {
  struct Case {
    testing::TerminalEnvironment environment;
    Rendering rendering;
  };
  // The order of the checks decides where values compete: TERM=dumb beats NO_COLOR, which beats
  // COLORTERM. Values are compared whole and with case, so TrueColor and dumber count as unknown
  // and give the 16 colours, as an unset TERM does.
  const std::vector<Case> cases = {
      {{nullptr, nullptr, "xterm-256color"}, Rendering::kColour16},
      {{nullptr, nullptr, nullptr}, Rendering::kColour16},
      {{"truecolor", nullptr, "xterm-256color"}, Rendering::kTrueColour},
      {{"24bit", nullptr, "tmux-256color"}, Rendering::kTrueColour},
      {{"TrueColor", nullptr, "xterm"}, Rendering::kColour16},
      {{"yes", nullptr, "xterm"}, Rendering::kColour16},
      {{"truecolor", "1", "xterm"}, Rendering::kMonochrome},
      {{nullptr, "", "xterm"}, Rendering::kColour16},  // an empty NO_COLOR asks for nothing
      {{"truecolor", "", "xterm"}, Rendering::kTrueColour},
      {{"truecolor", "1", "dumb"}, Rendering::kPlainText},
      {{nullptr, nullptr, "dumb"}, Rendering::kPlainText},
      {{nullptr, nullptr, "dumber"}, Rendering::kColour16},
  };
  for (const Case& c : cases) {
    // The three parameters have the same type, so the order of the names matters: a swap would
    // still compile.
    const auto& [colorterm, no_color, term] = c.environment;
    EXPECT_EQ(PickRendering(colorterm, no_color, term), c.rendering) << c.environment;
  }
}

TEST(FitRenderingToEntryTest, TheEntryLowersTheColoursToWhatItHas) {
  struct Case {
    Rendering chosen;
    TerminfoOffer offer;
    Rendering rendering;
  };
  // The cursor is tested first, so even monochrome falls to plain text without it. An entry of 8
  // colours cuts the 16 to 8 but leaves 24-bit colour as chosen.
  const Case cases[] = {
      {Rendering::kColour16, {true, 256, true}, Rendering::kColour16},
      {Rendering::kColour16, {true, 16, true}, Rendering::kColour16},
      {Rendering::kColour16, {true, 8, true}, Rendering::kColour8},
      {Rendering::kColour16, {true, 8, false}, Rendering::kMonochrome},   // colours, no sequences
      {Rendering::kColour16, {true, -1, false}, Rendering::kMonochrome},  // no colors number
      {Rendering::kColour16, {false, 256, true}, Rendering::kPlainText},  // cannot place the cursor
      // COLORTERM=truecolor: 24-bit colour wherever the entry has colour, none where it has none.
      {Rendering::kTrueColour, {true, 8, true}, Rendering::kTrueColour},
      {Rendering::kTrueColour, {true, -1, false}, Rendering::kMonochrome},  // vt100
      {Rendering::kTrueColour, {false, 256, true}, Rendering::kPlainText},
      {Rendering::kMonochrome, {true, 256, true}, Rendering::kMonochrome},
      {Rendering::kMonochrome, {false, 256, true}, Rendering::kPlainText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitRenderingToEntry(c.chosen, c.offer), c.rendering)
        << static_cast<int>(c.chosen) << " with cup " << c.offer.places_cursor << ", "
        << c.offer.colours << " colours, sequences " << c.offer.has_colour_sequences;
  }
}

}  // namespace
}  // namespace pellow
