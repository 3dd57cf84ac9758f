// Test doubles for the console's terminal: an output that records what was sent (and can be made
// to fail), and a small ECMA-48 terminal that interprets the sequences the renderer may use (CUP,
// ED, SGR, DECTCEM) into a grid of cells. Anything else it meets (a line feed, a carriage return,
// an unknown sequence, a character written past the last column) would put a real terminal out of
// step with the screen, and is recorded as a fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/terminal_output.h"

namespace pellow::testing {

/// Records the bytes sent by each Flush; fails every Flush from the `fail_from_flush`-th on.
class RecordingOutput : public TerminalOutput {
 public:
  void Write(std::string_view bytes) override {
    ++writes;
    queued_.append(bytes);
  }
  bool Flush() override {
    ++flushes;
    if (flushes >= fail_from_flush) {
      queued_.clear();
      return false;
    }
    sent += queued_;
    queued_.clear();
    return true;
  }
  int failure_errno() const override { return flushes >= fail_from_flush ? fail_errno : 0; }

  std::string sent;  // everything flushed so far
  int writes = 0;
  int flushes = 0;
  int fail_from_flush = INT32_MAX;
  int fail_errno = 5;  // EIO, as a terminal that hung up fails

 private:
  std::string queued_;
};

/// A colour as a terminal cell holds it: the terminal's default, an ANSI index 0-15, or 24-bit.
struct TermColour {
  enum class Kind { kDefault, kAnsi, kRgb } kind = Kind::kDefault;
  int value = 0;  // the ANSI index, or 0xRRGGBB
  bool operator==(const TermColour&) const = default;
};

struct TermCell {
  char character = ' ';
  TermColour foreground;
  TermColour background;
  bool bold = false;
  bool blink = false;
};

class Ecma48Terminal {
 public:
  Ecma48Terminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

  /// Interprets `bytes` (the whole stream so far or the next part of it).
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char byte = bytes[i];
      if (byte == '\x1b') {
        i = Sequence(bytes, i);
      } else if (byte >= 0x20 && byte < 0x7F) {
        Print(byte);
      } else {
        faults.push_back("control byte " + std::to_string(static_cast<uint8_t>(byte)));
      }
    }
  }

  /// Fills every cell with `character` in default colours (what was there before the run).
  void Fill(char character) {
    for (TermCell& cell : cells_) {
      cell = TermCell{};
      cell.character = character;
    }
  }

  const TermCell& cell(int row, int column) const {
    return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  /// The rendition in effect: what a shell would print its prompt in.
  const TermCell& pen() const { return pen_; }

  std::vector<std::string> faults;

 private:
  size_t Sequence(std::string_view bytes, size_t start) {
    if (start + 1 >= bytes.size() || bytes[start + 1] != '[') {
      faults.push_back("escape not followed by [");
      return start;
    }
    size_t i = start + 2;
    const bool is_private = i < bytes.size() && bytes[i] == '?';
    if (is_private) ++i;
    std::vector<int> params{0};
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9') {
        params.back() = params.back() * 10 + (c - '0');
      } else if (c == ';') {
        params.push_back(0);
      } else {
        Control(c, is_private, params);
        return i;
      }
    }
    faults.push_back("unterminated sequence");
    return i;
  }

  void Control(char final, bool is_private, const std::vector<int>& params) {
    if (is_private && params == std::vector<int>{25} && (final == 'h' || final == 'l')) {
      cursor_visible_ = final == 'h';
    } else if (!is_private && final == 'H') {
      row_ = std::clamp(params[0] == 0 ? 1 : params[0], 1, rows_);
      column_ = std::clamp(params.size() > 1 && params[1] != 0 ? params[1] : 1, 1, columns_);
      pending_wrap_ = false;
    } else if (!is_private && final == 'J' && params == std::vector<int>{2}) {
      // Erasing takes the current background, as xterm, VTE, tmux and the Linux console do.
      for (TermCell& cell : cells_) {
        cell = TermCell{};
        cell.background = pen_.background;
      }
    } else if (!is_private && final == 'm') {
      Rendition(params);
    } else {
      faults.push_back(std::string("unknown sequence ending in ") + final);
    }
  }

  void Rendition(const std::vector<int>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
      const int p = params[i];
      if (p == 0) {
        pen_ = TermCell{};
      } else if (p == 1) {
        pen_.bold = true;
      } else if (p == 5) {
        pen_.blink = true;
      } else if (p >= 30 && p <= 37) {
        pen_.foreground = {TermColour::Kind::kAnsi, p - 30};
      } else if (p >= 90 && p <= 97) {
        pen_.foreground = {TermColour::Kind::kAnsi, p - 90 + 8};
      } else if (p >= 40 && p <= 47) {
        pen_.background = {TermColour::Kind::kAnsi, p - 40};
      } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
        const TermColour rgb{TermColour::Kind::kRgb,
                             (params[i + 2] << 16) | (params[i + 3] << 8) | params[i + 4]};
        (p == 38 ? pen_.foreground : pen_.background) = rgb;
        i += 4;
      } else {
        faults.push_back("unknown SGR " + std::to_string(p));
      }
    }
  }

  void Print(char character) {
    if (pending_wrap_) {
      faults.push_back("character past the last column of row " + std::to_string(row_));
      return;
    }
    TermCell& cell = cells_[static_cast<size_t>((row_ - 1) * columns_ + (column_ - 1))];
    cell = pen_;
    cell.character = character;
    if (column_ == columns_) {
      pending_wrap_ = true;
    } else {
      ++column_;
    }
  }

  int columns_;
  int rows_;
  std::vector<TermCell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  bool cursor_visible_ = true;
  TermCell pen_;
};

}  // namespace pellow::testing
