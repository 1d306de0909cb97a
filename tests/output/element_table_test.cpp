// The element table: one line per element in element order, the number
// field widening only past six digits.
#include "output/element_table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The number is right-aligned in seven columns, a blank and up to six digits. 999999 fills them,
// and 1000000 keeps its leading blank and makes the line one character longer instead of losing a
// digit.
TEST(ElementTable, NumberFieldWidensOnlyPastSixDigits) {
  const orm::cplx u(1.0, 0.0), t(-0.5, 0.25);
  EXPECT_EQ(orm::element_table_line(999999, u, t).substr(0, 7), " 999999");
  EXPECT_EQ(orm::element_table_line(7, u, t), "      7  0.10000000E+01  0.00000000E+00 -0.50000000E+00  0.25000000E+00");
  EXPECT_EQ(orm::element_table_line(1000000, u, t),
            " 1000000  0.10000000E+01  0.00000000E+00 -0.50000000E+00  0.25000000E+00");
}

TEST(ElementTable, EveryElementInElementOrder) {
  // Both arrays hold an x, y pair per element, so element 2 takes u = (3, 4) and t = (-3, -4).
  const std::vector<double> u{1.0, 2.0, 3.0, 4.0}, t{-1.0, -2.0, -3.0, -4.0};
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  orm::write_element_table(f, orm::BoundarySolution{u, t});
  // The stream must be closed before buf and size are read.
  std::fclose(f);
  const std::string text(buf, size);
  std::free(buf);
  EXPECT_EQ(text,
            "      1  0.10000000E+01  0.20000000E+01 -0.10000000E+01 -0.20000000E+01\n"
            "      2  0.30000000E+01  0.40000000E+01 -0.30000000E+01 -0.40000000E+01\n");
}

}  // namespace
