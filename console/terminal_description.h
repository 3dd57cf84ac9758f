// What the renderer knows of the terminal it draws on: how cells are shown (the rendering), and
// the terminal's own sequences where its terminfo entry gave them. A terminal without an entry
// (TERM unset or unknown) is sent ECMA-48's sequences, as a terminal emulator of today takes them.
// Whoever builds the console fills this in (on Linux, system/terminal_capabilities_posix.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/colour_palette.h"

namespace pellow {

/// A terminal's sequences as its terminfo entry has them, ready to send (padding removed). Any of
/// them is empty where the terminal has no such sequence.
struct TerminfoSequences {
  std::string reset_rendition;          // sgr0: normal characters in the default colours
  std::string bold;                     // bold
  std::string blink;                    // blink
  std::vector<std::string> foreground;  // setaf 0 to 7, or to 15: by ANSI colour index
  std::vector<std::string> background;  // setab 0 to 7
  std::string hide_cursor;              // civis
  std::string show_cursor;              // cnorm
  std::string clear_screen;             // clear: home, then erase the whole display
  /// cup: the sequence that moves the cursor to `row`, `column` (from 1).
  std::function<std::string(int row, int column)> cursor_address;
};

/// `sequence` as sent: without the delays a terminfo string may hold ("$<5>", "$<2*/>"), which
/// no terminal of today needs (nor a serial line with flow control) and which would show as text.
std::string WithoutTerminfoPadding(std::string_view sequence);

struct TerminalDescription {
  /// An ECMA-48 terminal shown in `rendering`. Implicit, so that a rendering alone stands for
  /// the terminal of today that has no terminfo entry.
  // NOLINTNEXTLINE(google-explicit-constructor)
  TerminalDescription(Rendering rendering = Rendering::kColour16) : rendering(rendering) {}
  TerminalDescription(Rendering rendering, TerminfoSequences sequences)
      : rendering(rendering), terminfo(std::move(sequences)) {}

  /// Appends what shows `attribute` from here on (see console/colour_palette.h).
  void AppendRendition(std::string& out, uint8_t attribute) const;
  /// Appends what moves the cursor to `row`, `column` (from 1).
  void AppendCursorAddress(std::string& out, int row, int column) const;
  /// The default rendition, so that what follows (the shell's prompt) is not coloured.
  std::string ResetRendition() const;
  /// Home, then erase the whole display in the current background.
  std::string ClearScreen() const;
  /// Empty where the terminal cannot hide or show its cursor.
  std::string HideCursor() const;
  std::string ShowCursor() const;
  /// What a stop or a crash writes to give the terminal back: the default rendition and the
  /// cursor shown; nothing for a plain-text terminal.
  std::string GiveBackSequence() const;
  /// What a continued run writes to take the terminal again: the cursor hidden.
  std::string TakeOverSequence() const;

  Rendering rendering;
  std::optional<TerminfoSequences> terminfo;  // none: ECMA-48's sequences
};

}  // namespace pellow
