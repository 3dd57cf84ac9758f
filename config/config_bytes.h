// The byte classes of pellow.cfg, defined once for the scanner, the conversions and the traps:
// the bytes that separate and end fields, the blanks that are passed over, and the mark that ends
// the data early.
#pragma once

#include <string_view>

namespace pellow::config_bytes {

inline constexpr char kSpace = ' ';
inline constexpr char kTab = '\t';
inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kComma = ',';
inline constexpr char kQuote = '"';
/// Dropped by the scanner wherever it stands, as if it were not in the file.
inline constexpr char kNul = '\0';
/// Ends the data (Ctrl-Z): some editors still end a text file with it; nothing after it counts.
inline constexpr char kEndOfFileMark = '\x1A';

/// The blanks a conversion passes over before a value and inside a decimal number. The scanner
/// never leaves a CR in an unquoted field; it stands here so that a conversion of any bytes
/// passes over the same set.
inline constexpr std::string_view kBlanks = " \t\r\n";

/// The bytes that end an unquoted number field: a space, a comma, or a CR (the end of a line).
inline constexpr std::string_view kNumberFieldEnds = " ,\r";

/// Whether `byte` is one of kBlanks.
constexpr bool IsBlank(char byte) {
  return kBlanks.find(byte) != std::string_view::npos;
}

/// Whether `byte` never makes a value by itself: a blank, or a 00h that the scanner drops.
constexpr bool IsBlankOrNul(char byte) {
  return byte == kNul || IsBlank(byte);
}

}  // namespace pellow::config_bytes
