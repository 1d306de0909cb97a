// Reading the model records of input.dat and the element geometry.
#include <ostream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/geometry.hpp"
#include "model/read_model.hpp"
#include "base/input_reader.hpp"
#include "support/run_in_dir.hpp"

namespace {

// Everything read_model fills, sized exactly for the model.
struct ReadModel {
  std::vector<double> elem_mid, node_xy, elem_bc, elem_normal, field_xy;
  std::vector<int> elem_nodes;
  double sq_xmin = 0, sq_xmax = 0, sq_ymin = 0, sq_ymax = 0;
  int last_line = 0;   // line of input.dat the reader stopped at
};

// Runs read_model on `records` (the part of input.dat after the coupling
// constants) for a model of nelem elements and nfield field points.
ReadModel read_records(const std::string& records, int nelem, int nfield) {
  orm_test::TempDir dir;
  dir.write("input.dat", records);
  orm::InputReader in(dir.path + "/input.dat");
  ReadModel m;
  m.elem_mid.assign(2 * nelem, 0.0);
  m.node_xy.assign(2 * nelem, 0.0);
  m.elem_nodes.assign(2 * nelem, 0);
  m.elem_bc.assign(4 * nelem, 0.0);
  m.elem_normal.assign(2 * nelem, 0.0);
  m.field_xy.assign(2 * nfield, 0.0);
  const orm::Square sq = orm::read_model(
      in, orm::ModelView{nelem, m.node_xy, m.elem_nodes, m.elem_mid, m.elem_normal, m.elem_bc}, m.field_xy, nfield);
  m.sq_xmin = sq.xmin;
  m.sq_xmax = sq.xmax;
  m.sq_ymin = sq.ymin;
  m.sq_ymax = sq.ymax;
  m.last_line = in.line_number();
  return m;
}

// The unit square, nodes counter-clockwise, written with odd labels, a
// record over two lines, comma separators, D exponents and remarks.
const std::string unit_square_records =
    "Nodes: label, x, y\n"
    "10 0.0 0.0   remark after the last value\n"
    "20, 1.D0, 0\n"
    "30 1.0\n"
    "   1.0\n"
    "40 0 1E0\n"
    "Elements: label, nodes, types, values\n"
    "7 1 2 1 1 0.5 -0.25 wall\n"
    "8 2 3 2.0 0.0\n"
    "   1.5D0 2.5\n"
    "9 3 4 3.0 1.D0 0 0\n"
    "1 4 1 1.0 2 0.0 -1E-1\n";

TEST(ReadModel, UnitSquareRecordsAndGeometry) {
  const ReadModel m = read_records(unit_square_records, 4, 0);

  EXPECT_EQ(m.node_xy, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(m.elem_nodes, (std::vector<int>{1, 2, 2, 3, 3, 4, 4, 1}));
  // Type codes are kept as written; only 1.0 will mean a prescribed velocity.
  EXPECT_EQ(m.elem_bc, (std::vector<double>{1, 1, 0.5, -0.25, 2, 0, 1.5, 2.5, 3, 1, 0, 0, 1, 2, 0, -0.1}));

  EXPECT_EQ(m.elem_mid, (std::vector<double>{0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5}));
  // Outward normals, since the nodes run counter-clockwise.
  EXPECT_EQ(m.elem_normal, (std::vector<double>{0, -1, 1, 0, 0, 1, -1, 0}));
  // Half side 0.525 in single precision about the centre (0.5, 0.5).
  EXPECT_EQ(m.sq_xmin, -0x1.99998p-6);
  EXPECT_EQ(m.sq_xmax, 0x1.066666p+0);
  EXPECT_EQ(m.sq_ymin, -0x1.99998p-6);
  EXPECT_EQ(m.sq_ymax, 0x1.066666p+0);
}

TEST(ReadModel, NoFieldPointsReadsNothingAfterTheElements) {
  // With nfield = 0 the reader stops after the last element record, even
  // though a heading and field points follow.
  const ReadModel m =
      read_records(unit_square_records + "Field points\n1 0.5 0.5\nnot a number at all\n", 4, 0);
  EXPECT_EQ(m.last_line, 12);
  EXPECT_TRUE(m.field_xy.empty());
}

TEST(ReadModel, FieldPointsAfterTheirHeading) {
  const ReadModel m = read_records(unit_square_records + "Field points\n5 0.25 0.75\n6\n-2.0, 3D1 remark\n", 4, 2);
  EXPECT_EQ(m.field_xy, (std::vector<double>{0.25, 0.75, -2.0, 30.0}));
  EXPECT_EQ(m.last_line, 16);
}

TEST(ReadModel, ReadErrorNamesFileLineAndItem) {
  // Without the node heading the first node record is taken as the heading,
  // and the element heading is then read as node 4.
  const std::string records =
      "1 0 0\n2 1 0\n3 1 1\n4 0 1\nElements\n1 1 2 1 1 0 0\n2 2 3 1 1 0 0\n3 3 4 1 1 0 0\n4 4 1 1 1 0 0\n";
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read_records(records, 4, 0);
      },
      testing::ExitedWithCode(1), "input.dat, line 5: label of node 4 must be an integer, found \"Elements\"");
}

// Invalid element records: (records, message).
struct RejectedModel {
  const char* elements;
  const char* message;
};

void PrintTo(const RejectedModel& c, std::ostream* os) { *os << "rejected with \"" << c.message << '"'; }

class ReadModelRejects : public testing::TestWithParam<RejectedModel> {};

TEST_P(ReadModelRejects, WithOneMessageNamingFileAndElement) {
  const std::string records = std::string("nodes\n1 0 0\n2 1 0\n3 1 1\n4 1 1\nelements\n") + GetParam().elements;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        read_records(records, 4, 0);
      },
      testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    BadElements, ReadModelRejects,
    testing::Values(
        RejectedModel{"1 1 2 1 1 0 0\n2 2 3 1 1 0 0\n3 3 5 1 1 0 0\n4 4 1 1 1 0 0\n",
                      "^ [^ ]*input\\.dat: element 3 refers to node 5, outside 1\\.\\.4\n$"},
        RejectedModel{"1 0 2 1 1 0 0\n2 2 3 1 1 0 0\n3 3 1 1 1 0 0\n4 4 1 1 1 0 0\n",
                      "^ [^ ]*input\\.dat: element 1 refers to node 0, outside 1\\.\\.4\n$"},
        RejectedModel{"1 1 2 1 1 0 0\n2 2 -3 1 1 0 0\n3 3 1 1 1 0 0\n4 4 1 1 1 0 0\n",
                      "^ [^ ]*input\\.dat: element 2 refers to node -3, outside 1\\.\\.4\n$"},
        // Nodes 3 and 4 have the same coordinates.
        RejectedModel{"1 1 2 1 1 0 0\n2 2 3 1 1 0 0\n3 3 4 1 1 0 0\n4 4 1 1 1 0 0\n",
                      "^ [^ ]*input\\.dat: element 3 has zero length \\(its two nodes coincide\\)\n$"},
        RejectedModel{"1 1 2 1 1 0 0\n2 2 2 1 1 0 0\n3 3 9 1 1 0 0\n4 4 1 1 1 0 0\n",
                      "^ [^ ]*input\\.dat: element 2 has zero length \\(its two nodes coincide\\)\n$"}));

// The bounding square comes from the midpoints, with the larger extent.
struct SquareCase {
  std::vector<double> elem_mid;
  double xmin, xmax, ymin, ymax;
};

void PrintTo(const SquareCase& c, std::ostream* os) {
  *os << c.elem_mid.size() / 2 << " midpoints -> x " << c.xmin << ".." << c.xmax << ", y " << c.ymin << ".." << c.ymax;
}

class BoundingSquare : public testing::TestWithParam<SquareCase> {};

TEST_P(BoundingSquare, FromTheMidpoints) {
  const SquareCase& c = GetParam();
  const orm::Square sq = orm::bounding_square(static_cast<int>(c.elem_mid.size() / 2), c.elem_mid);
  EXPECT_EQ(sq.xmin, c.xmin);
  EXPECT_EQ(sq.xmax, c.xmax);
  EXPECT_EQ(sq.ymin, c.ymin);
  EXPECT_EQ(sq.ymax, c.ymax);
}

INSTANTIATE_TEST_SUITE_P(
    Clouds, BoundingSquare,
    testing::Values(
        // One midpoint: both extents 0, a square of side 0.
        SquareCase{{2.0, 4.0}, 2.0, 2.0, 4.0, 4.0},
        // Taller than wide: the y extent 10 sets the side for both directions.
        SquareCase{{0, 0, 2, 10, 1, 4}, -4.249999761581421, 6.249999761581421, -0.2499997615814209,
                   10.249999761581421}));

}  // namespace
