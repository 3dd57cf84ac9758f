#include "config/text_field.h"

#include "config/field_scanner.h"

namespace pellow {

std::string ConvertTextField(std::string_view field) {
  const size_t first = field.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  std::string_view rest = field.substr(first);
  if (rest[0] == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  // Trailing TABs are part of the value; only spaces are padding.
  return std::string(rest.substr(0, rest.find_last_not_of(' ') + 1));
}

std::string ReadTextField(ConfigReader& reader) {
  return ConvertTextField(ScanField(reader, FieldKind::kText));
}

}  // namespace pellow
