// The scanner shared by number and text fields: it collects the bytes of one field from the
// configuration reader and consumes the separator after it, so that the next field begins exactly
// where this one stopped. The conversions (number_field.h, text_field.h) make values of the bytes.
#pragma once

#include <cstddef>
#include <string>

#include "config/config_reader.h"

namespace pellow {

/// Which terminators and quoting a field follows.
enum class FieldKind { kNumber, kText };

/// The longest field that can be collected: 64 KiB, the text space one field may take. A field
/// that runs on past it ends the read with error 14 "Out of string space": no value a sysop
/// writes comes near it (the three values take a few bytes), and a file that never ends a field
/// (a device, a binary file named pellow.cfg) stops the read early instead of filling memory.
inline constexpr size_t kLongestFieldBytes = 64 * 1024;

/// Collects one field of `kind`: leading spaces skipped, 00h bytes dropped, a text field that opens
/// with a double quote read up to the closing one. Raises error 62 when the data ends before the
/// field's first byte and error 14 when the field grows past kLongestFieldBytes.
std::string ScanField(ConfigReader& reader, FieldKind kind);

}  // namespace pellow
