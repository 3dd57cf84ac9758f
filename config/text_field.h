// Text fields of the configuration file: the value of a quoted field is what stands between the
// quotes; an unquoted value loses its leading blanks and trailing spaces. Letter case is kept.
#pragma once

#include <string>
#include <string_view>

#include "config/config_reader.h"

namespace pellow {

/// Scans the next field as a text field and converts it.
std::string ReadTextField(ConfigReader& reader);

/// The value of the bytes of one text field.
std::string ConvertTextField(std::string_view field);

}  // namespace pellow
