// The VTK file of the model and the field points: a sound structure (counts,
// arrays, cells) and the values of the run, exactly as computed.
#include "output/vtk_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/vtk_structure.hpp"

namespace {

using orm_test::VtkArray;
using orm_test::VtkFile;

// The unit square of four elements, codes of every kind, and field points.
struct SquareModel {
  std::vector<double> node_xy{0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0};
  std::vector<int> elem_nodes{1, 2, 2, 3, 3, 4, 4, 1};
  std::vector<double> elem_bc{1, 1, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 2, 1, 0, 0};
  // Values that need all 17 digits or an exponent to read back exactly.
  std::vector<double> u_bnd{0.1, -0.2, 1.0 / 3.0, 2e-300, -7.5, 0.0, 1e22, 123456789.0123};
  std::vector<double> t_bnd{-1.0, 0.5, 2.0, -0.25, 3.0, 4.0, -5.0, 6.0};
  std::vector<double> field_xy{0.5, 0.5, 0.25, 0.75};
  std::vector<double> field_uv{0.125, -0.0625, 12345.678, -0.001};
  std::vector<double> field_p{0.75, -2.5e-17};
  std::vector<double> field_w{-0.5, 3e-9};
  std::vector<double> elem_normal{0.0, -1.0, 1.0, 0.0, 0.0, 1.0, -1.0, 0.0};

  // The file with the first nfield field points; the contours and fluid
  // flags as a checked model has them, or none.
  std::string write(int nfield, const std::vector<int>& contour_of = {},
                    const std::vector<std::uint8_t>& inside_fluid = {}) const {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    std::vector<double> mid(8), normal = elem_normal, bc = elem_bc, xy = node_xy;   // the view's arrays are writable
    std::vector<int> nodes = elem_nodes;
    const orm::ModelView model{4, xy, nodes, mid, normal, bc};
    const orm::ElementResults elements = orm::element_results(model, 1.0, {u_bnd, t_bnd}, contour_of);
    const std::size_t n = static_cast<std::size_t>(nfield);
    const orm::FieldPoints points{{field_xy.begin(), field_xy.begin() + 2 * n},
                                  {field_uv.begin(), field_uv.begin() + 2 * n},
                                  {field_p.begin(), field_p.begin() + n},
                                  inside_fluid,
                                  {field_w.begin(), field_w.begin() + n}};
    orm::write_vtk_file(f, model, elements, points);
    std::fclose(f);
    std::string text(buf, size);
    std::free(buf);
    return text;
  }
};

// x, y of each pair followed by z = 0.
std::vector<double> with_zero_z(const std::vector<double>& pairs, std::size_t count) {
  std::vector<double> v;
  for (std::size_t i = 0; i < count; ++i) v.insert(v.end(), {pairs[2 * i], pairs[2 * i + 1], 0.0});
  return v;
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<double> values_of(const VtkFile& f, const std::string& section, const std::string& name, int ncomp) {
  const VtkArray* a = f.find(section, name);
  EXPECT_NE(a, nullptr) << section << " " << name;
  if (a == nullptr) return {};
  EXPECT_EQ(a->components, ncomp) << name;
  return a->values;
}

TEST(VtkFile, ModelAndFieldPointsWithTheirValues) {
  const SquareModel m;
  const VtkFile f = orm_test::parse_vtk_file(m.write(2));
  EXPECT_EQ(orm_test::vtk_structure_problems(f), std::vector<std::string>{});
  EXPECT_EQ(f.npoints, 6);
  EXPECT_EQ(f.ncells, 6);

  EXPECT_EQ(values_of(f, "Points", "Points", 3), joined(with_zero_z(m.node_xy, 4), with_zero_z(m.field_xy, 2)));
  // Node i shows the velocity of element i; field points their own.
  const std::vector<double> velocity = joined(with_zero_z(m.u_bnd, 4), with_zero_z(m.field_uv, 2));
  EXPECT_EQ(values_of(f, "PointData", "velocity", 3), velocity);
  // Nodes show -t.n of their element (the wall pressure), field points their pressure.
  EXPECT_EQ(values_of(f, "PointData", "pressure", 1), (std::vector<double>{0.5, -2.0, -4.0, -5.0, 0.75, -2.5e-17}));
  // and the wall vorticity of their element, field points their vorticity.
  std::vector<double> mid(8), normal = m.elem_normal, bc = m.elem_bc, xy = m.node_xy;
  std::vector<int> nodes = m.elem_nodes;
  const std::vector<double> wall =
      orm::wall_vorticities(orm::ModelView{4, xy, nodes, mid, normal, bc}, 1.0, {m.u_bnd, m.t_bnd});
  EXPECT_EQ(values_of(f, "PointData", "vorticity", 1), joined(wall, m.field_w));
  EXPECT_EQ(values_of(f, "CellData", "velocity", 3), velocity);
  EXPECT_EQ(values_of(f, "CellData", "traction", 3),
            joined(with_zero_z(m.t_bnd, 4), std::vector<double>(6, 0.0)));
  EXPECT_EQ(values_of(f, "CellData", "bc_type", 2), (std::vector<double>{1, 1, 2, 2, 1, 2, 2, 1, 0, 0, 0, 0}));
  EXPECT_EQ(values_of(f, "CellData", "number", 1), (std::vector<double>{1, 2, 3, 4, 1, 2}));

  EXPECT_EQ(values_of(f, "Cells", "connectivity", 1), (std::vector<double>{0, 1, 1, 2, 2, 3, 3, 0, 4, 5}));
  EXPECT_EQ(values_of(f, "Cells", "offsets", 1), (std::vector<double>{2, 4, 6, 8, 9, 10}));
  EXPECT_EQ(values_of(f, "Cells", "types", 1), (std::vector<double>{3, 3, 3, 3, 1, 1}));
}

TEST(VtkFile, WithoutFieldPointsOnlyTheModel) {
  const SquareModel m;
  const std::string text = m.write(0);
  const VtkFile f = orm_test::parse_vtk_file(text);
  EXPECT_EQ(orm_test::vtk_structure_problems(f), std::vector<std::string>{});
  EXPECT_EQ(f.npoints, 4);
  EXPECT_EQ(f.ncells, 4);
  EXPECT_EQ(values_of(f, "Cells", "types", 1), (std::vector<double>{3, 3, 3, 3}));
  EXPECT_EQ(text, m.write(0));   // deterministic
}

// The contour of every element and whether each field point lies in the
// fluid: nodes count as in the fluid, vertex cells carry contour 0.
TEST(VtkFile, ContourAndFluidMarks) {
  const SquareModel m;
  const std::vector<int> contour_of{1, 1, 2, 2};
  const std::vector<std::uint8_t> inside{0, 1};
  const VtkFile f = orm_test::parse_vtk_file(m.write(2, contour_of, inside));
  EXPECT_EQ(orm_test::vtk_structure_problems(f), std::vector<std::string>{});
  EXPECT_EQ(values_of(f, "CellData", "contour", 1), (std::vector<double>{1, 1, 2, 2, 0, 0}));
  EXPECT_EQ(values_of(f, "PointData", "inside_fluid", 1), (std::vector<double>{1, 1, 1, 1, 0, 1}));
  // Without contours (a model not checked) neither array is written.
  const VtkFile plain = orm_test::parse_vtk_file(m.write(2));
  EXPECT_EQ(plain.find("CellData", "contour"), nullptr);
  EXPECT_EQ(plain.find("PointData", "inside_fluid"), nullptr);
}

// The checker itself must see a broken file: a missing point and a cell whose
// size does not fit its type.
TEST(VtkFile, StructureCheckFindsInconsistencies) {
  const SquareModel m;
  std::string text = m.write(0);
  const std::string first_cell = "Name=\"connectivity\" format=\"ascii\">\n0 1";
  text[text.find(first_cell) + first_cell.size() - 1] = '9';
  text[text.rfind("3\n")] = '1';
  const std::vector<std::string> problems = orm_test::vtk_structure_problems(orm_test::parse_vtk_file(text));
  EXPECT_EQ(problems.size(), 2u);
}

}  // namespace
