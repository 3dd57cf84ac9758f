// Number fields of the configuration file: decimal numbers (whole numbers exact, the others
// through double precision and rounded half to even), "&H" and "&O" constants, and the type
// characters "%", "&", "!" and "#". The conversion never depends on the locale.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/config_reader.h"

namespace pellow {

/// Scans the next field as a number field and converts it.
int32_t ReadNumberField(ConfigReader& reader);

/// The value of the bytes of one number field. Raises error 6 for a value outside the signed 32-bit
/// range after rounding, and error 13 for a "%" or "&" the number does not satisfy.
int32_t ConvertNumberField(std::string_view field);

}  // namespace pellow
