#pragma once
// Number layouts of every report and data file, as a Fortran runtime writes
// them: I w, F w.d, D w.d and E w.d fixed layouts, and the free-format line
// (one leading blank, 12-column integers, 24-column doubles).
//
// Common rules: right-aligned in exactly w columns; the decimal digits are
// the exact binary value rounded to nearest (ties to even); a value that does
// not fit, also after rounding, is w asterisks; NaN is "NaN" and the
// infinities are "Infinity" / "-Infinity", right-aligned ("Inf" / "-Inf" in
// fields too narrow for those).
#include <string>
#include <string_view>

namespace orm {

// I w: integer right-aligned in w columns.
std::string format_i(long long value, int w);

// I w, but widened to the digits of the number when it does not fit, for
// counts that grow with the model (element numbers, unknowns, iterations):
// the layout stays I w wherever the number fits.
std::string format_i_wide(long long value, int w);

// F w.d: fixed point with d decimals; "0." before the point when |value| < 1
// and the field has room for it.
std::string format_f(double value, int w, int d);

// D w.d and E w.d: sign, "0.", d significant digits, exponent letter, sign and
// two exponent digits; a three-digit exponent drops the letter (0.1234567-100).
std::string format_d(double value, int w, int d);
std::string format_e(double value, int w, int d);

// The 24-column double of a free-format line: for 0.1 <= |value| < 1e15, 15
// significant digits in plain decimal form in 19 columns followed by 5
// blanks; otherwise the exponent form 0.ddddddddddddddd E+xxx in 24 columns.
std::string format_free_real(double value);

// A value quoted in a message: six significant digits, as printf's %.6G.
std::string message_number(double value);

// Builder of one free-format line.
class FreeLine {
 public:
  FreeLine();
  FreeLine& text(std::string_view item);
  FreeLine& integer(long long value);   // 12 columns
  FreeLine& real(double value);         // 24 columns
  const std::string& str() const { return line_; }
  operator std::string_view() const { return line_; }

 private:
  std::string line_;
  bool after_number_ = false;
};

}  // namespace orm
