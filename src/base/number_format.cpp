// Number layouts as a Fortran runtime writes them.
//
// Every decimal digit comes from glibc's printf ("%.*e" for significant
// digits, "%.*f" for a fixed number of decimals), which converts the exact
// binary value and rounds to nearest, ties to even. The Fortran shapes are
// then assembled from those digits: the mantissa 0.ddd of the exponent forms
// is printf's d.dd with the exponent raised by one, so a rounding carry
// (9.9995 -> 1.000e+01) moves the exponent with it.
#include "base/number_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <string_view>

namespace orm {

namespace {

std::string asterisks(int w) { return std::string(w > 0 ? w : 0, '*'); }

// Right-aligns `s` in w columns, or w asterisks when it does not fit.
std::string right_aligned(std::string_view s, int w) {
  if (static_cast<int>(s.size()) > w) return asterisks(w);
  return std::string(w - s.size(), ' ').append(s);
}

// NaN and the infinities, the same for every real layout. NaN carries no
// sign. A field too narrow for "Infinity" shortens it to "Inf"; "-Inf" needs
// four columns; below three columns nothing fits.
std::string non_finite(double value, int w) {
  if (w < 3) return asterisks(w);
  if (std::isnan(value)) return right_aligned("NaN", w);
  if (!std::signbit(value)) return right_aligned(w >= 8 ? "Infinity" : "Inf", w);
  if (w >= 9) return right_aligned("-Infinity", w);
  if (w >= 4) return right_aligned("-Inf", w);
  return asterisks(w);
}

std::string sign_of(double value) { return std::signbit(value) ? "-" : ""; }

// |value| with `decimals` digits after the point, the point always written.
std::string fixed_digits(double magnitude, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%#.*f", decimals, magnitude);
  std::string s(n, '\0');
  std::snprintf(s.data(), s.size() + 1, "%#.*f", decimals, magnitude);
  return s;
}

// A magnitude rounded to `ndigits` significant digits: value = 0.digits x 10^exponent.
// Zero has all-zero digits and exponent 0.
struct Mantissa {
  std::string digits;
  int exponent = 0;
};

Mantissa significant_digits(double magnitude, int ndigits) {
  // d.ddd (ndigits digits), e, sign, up to three exponent digits and the
  // terminating zero fit the buffer for the digit counts the layouts use;
  // printf is asked for the length first only beyond them (one conversion
  // instead of two: tables of elements are formatted by the million).
  // The precision is written into the format itself: glibc takes a slower
  // path for a precision passed as an argument ("%.*e").
  char format[16] = "%.";
  char* end = std::to_chars(format + 2, format + sizeof format - 2, std::max(ndigits - 1, 0)).ptr;
  *end++ = 'e';
  *end = '\0';
  char small[64];
  std::string large;
  char* s = small;
  if (ndigits + 8 > static_cast<int>(sizeof small)) {
    large.assign(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, magnitude)) + 1, '\0');
    s = large.data();
  }
  const int n = std::snprintf(s, s == small ? sizeof small : large.size(), format, magnitude);
  // s is d[.ddd]e±XX; the mantissa 0.dddd is one decade below d.ddd.
  const std::string_view text(s, static_cast<std::size_t>(n));
  const std::size_t e = text.find('e');
  Mantissa m;
  m.digits.reserve(e);
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') m.digits += text[i];
  m.exponent = magnitude == 0.0 ? 0 : std::atoi(s + e + 1) + 1;
  return m;
}

std::string zero_padded(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Exponent part of D w.d / E w.d: letter, sign and two digits; a three-digit
// exponent takes the letter's column.
std::string exponent_part(int exponent, char letter) {
  const char sign = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude <= 99) return std::string{letter, sign} + zero_padded(magnitude, 2);
  return sign + zero_padded(magnitude, 3);
}

std::string exponent_form(double value, int w, int d, char letter) {
  if (!std::isfinite(value)) return non_finite(value, w);
  if (d < 1) return asterisks(w);  // no significant digit to show
  const Mantissa m = significant_digits(std::fabs(value), d);
  return right_aligned(sign_of(value) + "0." + m.digits + exponent_part(m.exponent, letter), w);
}

}  // namespace

std::string format_i(long long value, int w) { return right_aligned(std::to_string(value), w); }

std::string format_i_wide(long long value, int w) {
  const std::string digits = std::to_string(value);
  return format_i(value, std::max<int>(w, static_cast<int>(digits.size())));
}

std::string format_f(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  // The sign follows the sign bit, so -0.0 and negatives that round to zero keep it.
  std::string s = sign_of(value) + fixed_digits(std::fabs(value), d < 0 ? 0 : d);
  // The zero before the point of a value below 1 is dropped when it alone overflows.
  const std::size_t lead = std::signbit(value) ? 1 : 0;
  if (static_cast<int>(s.size()) > w && d > 0 && s.compare(lead, 2, "0.") == 0) s.erase(lead, 1);
  return right_aligned(s, w);
}

std::string format_d(double value, int w, int d) { return exponent_form(value, w, d, 'D'); }

std::string format_e(double value, int w, int d) { return exponent_form(value, w, d, 'E'); }

// G24.15E3. The choice between the two forms is made on the value rounded to
// 15 significant digits: the plain form holds exactly the rounded values
// 0.1 <= r < 1e15, i.e. decimal exponents 0..15 of the 0.ddd mantissa. So
// 0.09999999999999995 (rounds to 0.1) is plain, 999999999999999.5 (rounds to
// 1e15) is not; zero takes the exponent form.
std::string format_free_real(double value) {
  constexpr int w = 24, ndigits = 15, trailing = 5;
  if (!std::isfinite(value)) return non_finite(value, w);
  const Mantissa m = significant_digits(std::fabs(value), ndigits);
  if (value != 0.0 && m.exponent >= 0 && m.exponent <= ndigits) {
    // F19.(15-e): the decimal point goes after the first e digits.
    const std::string plain = m.exponent == 0
        ? "0." + m.digits
        : m.digits.substr(0, m.exponent) + "." + m.digits.substr(m.exponent);
    return right_aligned(sign_of(value) + plain, w - trailing) + std::string(trailing, ' ');
  }
  // E24.15E3: the letter E and three exponent digits always.
  const char sign = m.exponent < 0 ? '-' : '+';
  return right_aligned(
      sign_of(value) + "0." + m.digits + 'E' + sign + zero_padded(std::abs(m.exponent), 3), w);
}

FreeLine::FreeLine() : line_(" ") {}

FreeLine& FreeLine::text(std::string_view item) {
  if (after_number_) line_ += ' ';
  line_ += item;
  after_number_ = false;
  return *this;
}

FreeLine& FreeLine::integer(long long value) {
  line_ += format_i(value, 12);
  after_number_ = true;
  return *this;
}

FreeLine& FreeLine::real(double value) {
  line_ += format_free_real(value);
  after_number_ = true;
  return *this;
}

std::string message_number(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6G", value);
  return buf;
}

}  // namespace orm
