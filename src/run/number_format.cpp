// Placeholder layouts; replaced by the exact Fortran-compatible module.
#include "run/number_format.hpp"

#include <cstdio>

namespace orm {

namespace {
std::string fit(std::string s, int w) {
  // Text wider than the field becomes w asterisks, keeping the width: 12345 at w = 4 gives ****.
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}
}  // namespace

std::string format_i(long long value, int w) { return fit(std::to_string(value), w); }

std::string format_f(double value, int w, int d) {
  char buf[64];
  // Text beyond 63 characters is cut here, which still overflows any narrower w and so prints
  // asterisks.
  std::snprintf(buf, sizeof buf, "%.*f", d, value);
  return fit(buf, w);
}

std::string format_d(double value, int w, int d) {
  char buf[64];
  // One digit precedes the point, so d counts significant digits: 1234.5 with d = 3 gives
  // 1.23E+03.
  std::snprintf(buf, sizeof buf, "%.*E", d - 1, value);
  return fit(buf, w);
}

std::string format_e(double value, int w, int d) { return format_d(value, w, d); }

std::string format_free_real(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  return fit(buf, 24);
}

FreeLine::FreeLine() : line_(" ") {}

FreeLine& FreeLine::text(std::string_view item) {
  // Numbers are padded only on their left, so text following one needs this blank; consecutive
  // texts join directly.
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

}  // namespace orm
