// output_bodies.csv of a channel holding 40 cylinders: the force on every
// cylinder agrees with the force summed from the run's element tractions
// (the VTK file holds them to the last bit), and together they are the
// report's force.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"
#include "support/vtk_structure.hpp"

namespace {

using orm_test::TempDir;

// A 7 x 7 channel cut down to its first 40 cylinders of 24 elements.
orm::ExampleModel forty_cylinders() {
  orm::ExampleModel m = orm::channel_model(7, 24, {});
  const int nelem = 600 + 40 * 24;
  m.node_xy.resize(2 * nelem);
  m.elem_nodes.resize(2 * nelem);
  m.elem_bc.resize(4 * nelem);
  return m;
}

std::vector<double> numbers(const std::string& line, char sep) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, sep);)
    if (!cell.empty()) v.push_back(std::strtod(cell.c_str(), nullptr));
  return v;
}

TEST(BodiesFile, FortyCylindersAgreeWithTheElementTractions) {
  const orm::ExampleModel model = forty_cylinders();
  TempDir dir;
  dir.write("input.cnd", orm::control_file_text(orm::control_values_for(model)));
  dir.write("input.dat", orm::model_file_text(model));
  const orm_test::RunResult r = orm_test::run_program_in(dir);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  EXPECT_EQ(orm_test::warnings_of(r.errors), "");

  std::istringstream csv(dir.read("output_bodies.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "contour,first_element,elements,closed,fx,fy,torque,cx,cy,length");
  std::vector<std::vector<double>> rows;
  while (std::getline(csv, line)) rows.push_back(numbers(line, ','));
  ASSERT_EQ(rows.size(), 41u);

  // -sum t L per cylinder from the tractions and nodes of the VTK file.
  const orm_test::VtkFile f = orm_test::parse_vtk_file(dir.read("output_model_field.vtu"));
  const std::vector<double>& t = f.find("CellData", "traction")->values;
  const std::vector<double>& p = f.find("Points", "Points")->values;
  const std::vector<double>& conn = f.find("Cells", "connectivity")->values;
  double total_x = 0.0, total_y = 0.0;
  for (int k = 0; k < 40; ++k) {
    double fx = 0.0, fy = 0.0;
    for (int e = 601 + 24 * k; e <= 600 + 24 * (k + 1); ++e) {
      const int a = static_cast<int>(conn[2 * e - 2]), b = static_cast<int>(conn[2 * e - 1]);
      const double len = std::hypot(p[3 * a] - p[3 * b], p[3 * a + 1] - p[3 * b + 1]);
      fx -= t[3 * e - 3] * len;
      fy -= t[3 * e - 2] * len;
    }
    const std::vector<double>& row = rows[k + 1];
    EXPECT_EQ(row[0], k + 2);
    EXPECT_EQ(row[1], 601 + 24 * k);
    EXPECT_EQ(row[2], 24);
    EXPECT_EQ(row[3], 1);
    EXPECT_NEAR(row[4], fx, 1e-12 * std::hypot(fx, fy)) << "cylinder " << k + 1;
    EXPECT_NEAR(row[5], fy, 1e-12 * std::hypot(fx, fy)) << "cylinder " << k + 1;
    total_x += row[4];
    total_y += row[5];
  }
  // The report's force line: elements 601 on, that is the 40 cylinders.
  const std::string report = dir.read("output.dat");
  const std::size_t at = report.find("Total force acting on the body is:");
  ASSERT_NE(at, std::string::npos);
  const std::size_t next = report.find('\n', at) + 1;
  const std::vector<double> force = numbers(report.substr(next, report.find('\n', next) - next), ' ');
  ASSERT_EQ(force.size(), 2u);
  EXPECT_NEAR(total_x, force[0], 1e-12 * std::hypot(force[0], force[1]));
  EXPECT_NEAR(total_y, force[1], 1e-12 * std::hypot(force[0], force[1]));
}

}  // namespace
