/*
 * Turns the bytes ScanField collected for a text field into its value, trimmed or taken from
 * between quotes.
 */
#include "config/text_field.h"

#include "config/config_bytes.h"
#include "config/field_scanner.h"

namespace pellow {

std::string ConvertTextField(std::string_view field) {
  const size_t first = field.find_first_not_of(config_bytes::kBlanks);
  if (first == std::string_view::npos) return {};
  std::string_view rest = field.substr(first);
  if (rest[0] == config_bytes::kQuote) {
    rest.remove_prefix(1);
    // ScanField drops the closing quote, so find then gives npos and substr keeps the whole rest.
    return std::string(rest.substr(0, rest.find(config_bytes::kQuote)));
  }
  // Trailing TABs are part of the value; only spaces are padding.
  return std::string(rest.substr(0, rest.find_last_not_of(config_bytes::kSpace) + 1));
}

std::string ReadTextField(ConfigReader& reader) {
  return ConvertTextField(ScanField(reader, FieldKind::kText));
}

}  // namespace pellow
