#include "config/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/error.h"
#include "config/config_bytes.h"
#include "config/field_scanner.h"

namespace pellow {
namespace {

// Only this many bytes of a field, from its first byte that is not a blank, take part.
constexpr size_t kExaminedBytes = 255;
// Digits beyond this many significant ones only scale the value.
constexpr size_t kSignificantDigits = 18;
// Far beyond any exponent that could still give a finite double; stops the count growing.
constexpr int64_t kExponentCap = 100'000;

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;

bool IsDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// The digits of a decimal number as read, and what the type characters need to know of its form.
struct DecimalNumber {
  bool negative = false;
  bool has_digits = false;
  bool has_point = false;
  bool has_exponent = false;
  uint64_t whole_magnitude = 0;  // the integer digits, saturated just past the 32-bit range
  std::string significant;       // at most kSignificantDigits digits, leading zeros removed
  int64_t exponent10 = 0;        // the value is significant * 10^exponent10
  int type_character = -1;       // the byte after the number, -1 where the field ends
};

// Walks a decimal number; blanks are passed over wherever they stand inside it.
class DecimalScanner {
 public:
  explicit DecimalScanner(std::string_view text) : text_(text) {}

  DecimalNumber Scan() {
    int byte = Peek();
    if (byte == '+' || byte == '-') {
      number_.negative = byte == '-';
      byte = Take();
    }
    for (; IsDigit(byte); byte = Take()) AddDigit(byte, false);
    if (byte == '.') {
      number_.has_point = true;
      for (byte = Take(); IsDigit(byte); byte = Take()) AddDigit(byte, true);
    }
    if (byte == 'E' || byte == 'e' || byte == 'D' || byte == 'd') byte = ScanExponent();
    number_.type_character = byte;
    return number_;
  }

 private:
  int Peek() {
    while (position_ < text_.size() && config_bytes::IsBlank(text_[position_])) ++position_;
    return position_ < text_.size() ? static_cast<uint8_t>(text_[position_]) : -1;
  }
  int Take() {
    ++position_;
    return Peek();
  }
  void AddDigit(int byte, bool in_fraction) {
    number_.has_digits = true;
    const int digit = byte - '0';
    if (!in_fraction && number_.whole_magnitude <= static_cast<uint64_t>(kInt32Max) + 1) {
      number_.whole_magnitude = number_.whole_magnitude * 10 + digit;
    }
    if (number_.significant.empty() && digit == 0) {
      if (in_fraction) --number_.exponent10;  // a leading zero only places the point
    } else if (number_.significant.size() < kSignificantDigits) {
      number_.significant.push_back(static_cast<char>(byte));
      if (in_fraction) --number_.exponent10;
    } else if (!in_fraction) {
      ++number_.exponent10;
    }
  }

  // An exponent letter with no digits after it is exponent 0.
  int ScanExponent() {
    number_.has_exponent = true;
    int byte = Take();
    bool negative = false;
    if (byte == '+' || byte == '-') {
      negative = byte == '-';
      byte = Take();
    }
    int64_t exponent = 0;
    for (; IsDigit(byte); byte = Take()) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (byte - '0');
    }
    number_.exponent10 += negative ? -exponent : exponent;
    return byte;
  }

  std::string_view text_;
  size_t position_ = 0;
  DecimalNumber number_;
};

// Rounds half to even, leaving the range check to the caller.
double RoundHalfToEven(double magnitude) {
  const double floor = std::floor(magnitude);
  const double fraction = magnitude - floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

// A number with a point or an exponent, or a whole number outside the 32-bit range.
int32_t ConvertThroughDouble(const DecimalNumber& number) {
  if (number.significant.empty()) return 0;
  const std::string text = number.significant + "e" + std::to_string(number.exponent10);
  double magnitude = 0.0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the double range either way: a huge magnitude overflows, a tiny one is 0.
    const int64_t leading_digit_power =
        static_cast<int64_t>(number.significant.size()) - 1 + number.exponent10;
    if (leading_digit_power > 0) RaiseError(ErrorNumber::kOverflow);
    return 0;
  }
  const double rounded = RoundHalfToEven(magnitude);
  const double limit = number.negative ? -static_cast<double>(kInt32Min) : kInt32Max;
  if (rounded > limit) RaiseError(ErrorNumber::kOverflow);
  return static_cast<int32_t>(number.negative ? -rounded : rounded);
}

int32_t ConvertDecimal(std::string_view text) {
  const DecimalNumber number = DecimalScanner(text).Scan();
  const bool written_whole = number.has_digits && !number.has_point && !number.has_exponent;
  const int64_t whole = number.negative ? -static_cast<int64_t>(number.whole_magnitude)
                                        : static_cast<int64_t>(number.whole_magnitude);
  const bool exact = written_whole && whole >= kInt32Min && whole <= kInt32Max;
  const int32_t value = exact ? static_cast<int32_t>(whole) : ConvertThroughDouble(number);
  const bool fits_16_bits = value >= -32768 && value <= 32767;
  if (number.type_character == '%' && !(exact && fits_16_bits)) {
    RaiseError(ErrorNumber::kTypeMismatch);
  }
  if (number.type_character == '&' && !exact) RaiseError(ErrorNumber::kTypeMismatch);
  return value;
}

// The text after the "&": "H" and hexadecimal digits, "O" and octal digits, or octal digits alone,
// with an optional sign before the digits. Nothing is passed over inside such a constant.
int32_t ConvertRadixConstant(std::string_view text) {
  size_t position = 0;
  auto peek = [&] { return position < text.size() ? static_cast<uint8_t>(text[position]) : -1; };
  int base = 8;
  if (peek() == 'H' || peek() == 'h') {
    base = 16;
    ++position;
  } else if (peek() == 'O' || peek() == 'o') {
    ++position;
  }
  const bool negative = peek() == '-';
  if (peek() == '+' || peek() == '-') ++position;
  uint64_t value = 0;
  bool has_digits = false;
  for (;; ++position) {
    const int byte = peek();
    int digit = IsDigit(byte) ? byte - '0' : -1;
    if (base == 16 && byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
    if (base == 16 && byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
    if (digit < 0 || digit >= base) break;
    has_digits = true;
    value = value * base + digit;
    // A constant of more than 32 bits is no valid whole number; like a field without one, it is 0.
    if (value > UINT32_MAX) return 0;
  }
  if (!has_digits) return 0;
  const int type_character = peek();
  if (type_character == '%' && value > 0xFFFF) RaiseError(ErrorNumber::kTypeMismatch);
  if (type_character == '&' && value > 0x7FFF'FFFF) RaiseError(ErrorNumber::kTypeMismatch);
  const auto bits = static_cast<uint32_t>(value);
  if (negative) return static_cast<int32_t>(0u - bits);
  // Without a trailing "&", a constant that fits 16 bits is a 16-bit two's-complement number.
  if (bits <= 0xFFFF && type_character != '&') return static_cast<int16_t>(bits);
  return static_cast<int32_t>(bits);
}

}  // namespace

int32_t ConvertNumberField(std::string_view field) {
  const size_t first = std::min(field.find_first_not_of(config_bytes::kBlanks), field.size());
  const std::string_view examined = field.substr(first, kExaminedBytes);
  if (!examined.empty() && examined[0] == '&') return ConvertRadixConstant(examined.substr(1));
  return ConvertDecimal(examined);
}

int32_t ReadNumberField(ConfigReader& reader) {
  return ConvertNumberField(ScanField(reader, FieldKind::kNumber));
}

}  // namespace pellow
