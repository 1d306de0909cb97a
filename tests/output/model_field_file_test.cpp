// Layout of the Tecplot file with the model outline and the field points.
#include "output/model_field_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Owns the arrays that the model view needs, so a test can change single values before writing.
// Coordinates, velocities and node numbers come in pairs, and node numbers start at 1.
struct TecplotModel {
  int nelem = 0;
  std::vector<double> node_xy;
  std::vector<int> elem_nodes;
  std::vector<double> u_bnd;
  orm::FieldPoints points;

  std::string write() const {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    std::vector<double> xy = node_xy;   // the view's arrays are writable
    std::vector<int> nodes = elem_nodes;
    // Zero normals and tractions, one pair per element like u_bnd. The file's four columns are X,
    // Y, U and V, so neither shows in the expected text.
    std::vector<double> normal(u_bnd.size()), t(u_bnd.size());
    const orm::ModelView model{nelem, xy, nodes, {}, normal, {}};
    const orm::ElementResults elements = orm::element_results(model, 1.0, {u_bnd, t});
    orm::write_model_field_file(f, model, elements, points);
    // Closing flushes the stream and settles buf and size. The text is copied before the buffer,
    // which the caller owns, is freed.
    std::fclose(f);
    std::string text(buf, size);
    std::free(buf);
    return text;
  }

  // The newline that ends the file adds no entry, while the separator between nodes and segments
  // stays as an empty string, so line counts can be exact.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(write());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

// A closed chain of n elements e = (e, e+1) with node e at (e, -e) and the
// element velocity (e, 0.5 e).
TecplotModel chain(int n, int nfield) {
  TecplotModel m;
  m.nelem = n;
  for (int e = 1; e <= n; ++e) {
    m.node_xy.insert(m.node_xy.end(), {1.0 * e, -1.0 * e});
    // The last element returns to node 1: n = 3 gives (1, 2), (2, 3), (3, 1).
    m.elem_nodes.insert(m.elem_nodes.end(), {e, e == n ? 1 : e + 1});
    m.u_bnd.insert(m.u_bnd.end(), {1.0 * e, 0.5 * e});
  }
  // Only positions and velocities are filled; pressure and vorticity stay empty.
  for (int j = 1; j <= nfield; ++j) {
    m.points.xy.insert(m.points.xy.end(), {0.1 * j, 0.2 * j});
    m.points.uv.insert(m.points.uv.end(), {-1.0 * j, 2.0 * j});
  }
  return m;
}

std::string blanks(int n) { return std::string(n, ' '); }

TEST(ModelFieldFile, ZoneHeadersCountNodesElementsAndFieldPoints) {
  const std::vector<std::string> lines = chain(100, 5).lines();
  // Two file headers, the model zone header, nodes at 3 to 102, a blank at 103, segments at 104 to
  // 203, four data headers from 204 and the points from 208: 213 lines.
  ASSERT_EQ(lines.size(), 2u + 1u + 100u + 1u + 100u + 4u + 5u);
  EXPECT_EQ(lines[0], " TITLE = \"2-D Stokes Flow Model and Field Data Plot\" ");
  EXPECT_EQ(lines[0].size(), 1u + 52u);
  EXPECT_EQ(lines[1], " VARIABLES = \"X\", \"Y\", \"U\", \"V\" ");
  EXPECT_EQ(lines[1].size(), 1u + 31u);
  // Counts are right-aligned in twelve columns, here nine blanks and three digits; the data zone's
  // I= below has the same width.
  EXPECT_EQ(lines[2], " ZONE T=\"Model\", N=" + blanks(9) + "100 , E=" + blanks(9) +
                          "100 DATAPACKING=POINT, ZONETYPE=FELINESEG");
  EXPECT_EQ(lines[103], "");
  EXPECT_EQ(lines[204], " ZONE T=\"Data\" ");
  EXPECT_EQ(lines[205], " I=" + blanks(11) + "5" + blanks(5) + "ZONETYPE=Ordered");
  EXPECT_EQ(lines[206], " DATAPACKING=POINT");
  EXPECT_EQ(lines[207], " DT=(SINGLE SINGLE SINGLE SINGLE)");
}

// Node lines show node i with the velocity of element i; segment lines give
// the two node numbers of each element.
TEST(ModelFieldFile, NodeAndSegmentLinesUseFixedColumns) {
  TecplotModel m = chain(2, 1);
  // Replaces the values from chain but keeps its segments (1, 2) and (2, 1).
  m.node_xy = {1.0, -0.5, 3.0, 0.0};
  m.u_bnd = {0.25, 0.0, -1.0, 2.0};
  const std::vector<std::string> lines = m.lines();
  // A leading blank, then four numbers in 20 columns each, 81 in all. A minus sign takes one of
  // the padding blanks, hence 5 instead of 6 before -0.5.
  EXPECT_EQ(lines[3], blanks(1 + 6) + "0.10000000E+01" + blanks(5) + "-0.50000000E+00" + blanks(6) +
                          "0.25000000E+00" + blanks(6) + "0.00000000E+00");
  EXPECT_EQ(lines[3].size(), 81u);
  EXPECT_EQ(lines[6], blanks(19) + "1" + blanks(19) + "2");
  EXPECT_EQ(lines[7], blanks(19) + "2" + blanks(19) + "1");
}

TEST(ModelFieldFile, WholeFileOfFourElementsAndTwoFieldPoints) {
  TecplotModel m;
  m.nelem = 4;
  m.node_xy = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};
  m.elem_nodes = {1, 2, 2, 3, 3, 4, 4, 1};
  m.u_bnd = {0.0, 0.0, 0.0, 1.5, -2.0, 0.0, 0.0, 0.0};
  m.points.xy = {0.5, 0.5, 0.25, 0.75};
  // 12345.678 uses all eight decimals as 0.12345678E+05, and -0.0625 needs a negative exponent,
  // since the mantissa starts right after the decimal point.
  m.points.uv = {0.125, -0.0625, 12345.678, -0.001};
  const std::string expected =
      " TITLE = \"2-D Stokes Flow Model and Field Data Plot\" \n"
      " VARIABLES = \"X\", \"Y\", \"U\", \"V\" \n"
      " ZONE T=\"Model\", N=           4 , E=           4 DATAPACKING=POINT, ZONETYPE=FELINESEG\n"
      "       0.00000000E+00      0.00000000E+00      0.00000000E+00      0.00000000E+00\n"
      "       0.10000000E+01      0.00000000E+00      0.00000000E+00      0.15000000E+01\n"
      "       0.10000000E+01      0.10000000E+01     -0.20000000E+01      0.00000000E+00\n"
      "       0.00000000E+00      0.10000000E+01      0.00000000E+00      0.00000000E+00\n"
      "\n"
      "                   1                   2\n"
      "                   2                   3\n"
      "                   3                   4\n"
      "                   4                   1\n"
      " ZONE T=\"Data\" \n"
      " I=           2     ZONETYPE=Ordered\n"
      " DATAPACKING=POINT\n"
      " DT=(SINGLE SINGLE SINGLE SINGLE)\n"
      "       0.50000000E+00      0.50000000E+00      0.12500000E+00     -0.62500000E-01\n"
      "       0.25000000E+00      0.75000000E+00      0.12345678E+05     -0.10000000E-02\n";
  EXPECT_EQ(m.write(), expected);
}

// Without field points the file is still complete: the data zone shows the
// count 0 and holds no point lines.
TEST(ModelFieldFile, NoFieldPointsWritesHeadersOnly) {
  const std::vector<std::string> lines = chain(3, 0).lines();
  ASSERT_EQ(lines.size(), 2u + 1u + 3u + 1u + 3u + 4u);
  EXPECT_EQ(lines[11], " I=" + blanks(11) + "0" + blanks(5) + "ZONETYPE=Ordered");
  EXPECT_EQ(lines.back(), " DT=(SINGLE SINGLE SINGLE SINGLE)");
}

}  // namespace
