#include "config/field_scanner.h"

#include "base/error.h"
#include "config/config_bytes.h"

namespace pellow {
namespace {

constexpr int kEnd = ConfigReader::kEndOfData;
constexpr int kSpace = config_bytes::kSpace;
constexpr int kComma = config_bytes::kComma;
constexpr int kQuote = config_bytes::kQuote;
constexpr int kCr = config_bytes::kCr;
constexpr int kLf = config_bytes::kLf;
constexpr int kNul = config_bytes::kNul;

// 00h bytes are ignored wherever they stand, as if they were not in the file.
int NextByte(ConfigReader& reader) {
  int byte;
  do {
    byte = reader.NextByte();
  } while (byte == kNul);
  return byte;
}

void Append(std::string& field, int byte) {
  if (field.size() >= kLongestFieldBytes) RaiseError(ErrorNumber::kOutOfStringSpace);
  field.push_back(static_cast<char>(byte));
}

// After a CR that ended a field: an LF directly after it belongs to the same line end.
void ConsumeLineFeed(ConfigReader& reader) {
  const int byte = NextByte(reader);
  if (byte != kLf && byte != kEnd) reader.PushBack();
}

// After a field that ended on a space (number fields), a closing quote or the end of data: the
// blanks and the one separator up to the next field.
void SkipToNextField(ConfigReader& reader) {
  int byte = NextByte(reader);
  while (byte == kSpace) byte = NextByte(reader);
  if (byte == kComma || byte == kEnd) return;
  if (byte == kCr) return ConsumeLineFeed(reader);
  reader.PushBack();  // it begins the next field
}

// A text field that opens with a double quote: everything up to the closing quote, line ends and
// commas included. The opening quote stays in the field; the text conversion looks for it.
std::string CollectQuoted(ConfigReader& reader) {
  std::string field(1, static_cast<char>(kQuote));
  for (int byte = NextByte(reader); byte != kQuote && byte != kEnd; byte = NextByte(reader)) {
    Append(field, byte);
  }
  SkipToNextField(reader);
  return field;
}

std::string CollectUnquoted(ConfigReader& reader, FieldKind kind, int byte) {
  std::string field;
  // An LF does not end a line here; a CR directly after one or more LFs is taken as part of that
  // odd line end and dropped, where any other CR ends the field.
  bool after_lf = false;
  for (;; byte = NextByte(reader)) {
    if (byte == kEnd || byte == kComma) return field;
    if (byte == kCr && !after_lf) {
      ConsumeLineFeed(reader);
      return field;
    }
    if (byte == kSpace && kind == FieldKind::kNumber) {
      SkipToNextField(reader);
      return field;
    }
    after_lf = byte == kLf;
    if (byte == kCr) continue;
    // A number field keeps its LFs (the conversion passes over them); a text field drops them.
    if (byte != kLf || kind == FieldKind::kNumber) Append(field, byte);
  }
}

}  // namespace

std::string ScanField(ConfigReader& reader, FieldKind kind) {
  int byte = NextByte(reader);
  while (byte == kSpace) byte = NextByte(reader);
  if (byte == kEnd) RaiseError(ErrorNumber::kInputPastEndOfFile);
  if (kind == FieldKind::kText && byte == kQuote) return CollectQuoted(reader);
  return CollectUnquoted(reader, kind, byte);
}

}  // namespace pellow
