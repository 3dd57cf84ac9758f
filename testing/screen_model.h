// The screen the notifier's tests draw on: the console's own cell model, so that a test of the
// screens asserts the very cells, characters and attributes a terminal would be sent, with a
// row's text as the tests compare it. Tests of the notifier reach the console only through this
// file, never from notifier/ itself.
#pragma once

#include <string>

#include "console/cell_screen.h"

namespace pellow::testing {

/// The characters of row `row` without its trailing blanks.
inline std::string RowText(const CellScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace pellow::testing
