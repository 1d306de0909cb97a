// Whole runs with field points: the pressure the program reports against
// exact flows, the grid file beside the VTK file when the field points form
// a lattice (and none otherwise), and the same bytes on one, two and three
// threads when the field points go through the expansions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "field/fast_field.hpp"
#include "support/run_in_dir.hpp"
#include "support/vtk_structure.hpp"

namespace orm {
namespace {

using orm_test::TempDir;

void run_in(const TempDir& dir, const ExampleModel& model) {
  dir.write("input.cnd", control_file_text(control_values_for(model)));
  dir.write("input.dat", model_file_text(model));
  const orm_test::RunResult r = orm_test::run_program_in(dir);
  ASSERT_EQ(r.exit_status, 0) << r.console;
}

// The field points' pressures of the run's VTK file (after the nodes' values).
std::vector<double> field_pressures(const TempDir& dir, const ExampleModel& model) {
  const orm_test::VtkFile vtk = orm_test::parse_vtk_file(dir.read("output_model_field.vtu"));
  EXPECT_EQ(orm_test::vtk_structure_problems(vtk), std::vector<std::string>{});
  const orm_test::VtkArray* p = vtk.find("PointData", "pressure");
  if (p == nullptr) return {};
  return std::vector<double>(p->values.begin() + model.nelem(), p->values.end());
}

// Poiseuille: p = 2 - x exactly. Couette: a constant pressure, whose level the
// prescribed velocities leave open (the tractions are fixed up to c n on
// each circle), so only its spread is checked.
TEST(FieldOutput, PressureOfTheExactFlows) {
  struct Case {
    const char* name;
    ExampleModel model;
    bool level_known;
    double tolerance;
  };
  Case cases[] = {{"poiseuille", poiseuille_model(400, {}), true, 5e-3},
                  {"couette, dual equation", couette_model(200, {1.0, 1.0, 0.5}), false, 2e-3}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    place_grid_field_points(c.model, 24, 24);
    TempDir dir;
    run_in(dir, c.model);
    const std::vector<double> p = field_pressures(dir, c.model);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(c.model.nfield()));
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    double err = *hi - *lo;
    if (c.level_known) {
      err = 0.0;
      for (int j = 0; j < c.model.nfield(); ++j) err = std::max(err, std::fabs(p[j] - (2.0 - c.model.field_xy[2 * j])));
    }
    std::printf("[ %s ] %d field points, pressure error %.2e\n", c.name, c.model.nfield(), err);
    EXPECT_LT(err, c.tolerance);
    EXPECT_TRUE(dir.exists("output_field_grid.vti"));
  }
}

// A grid gives the image data, with the same values as the VTK file; points
// that are no grid give none, and an older grid file in the folder goes.
TEST(FieldOutput, GridFileOnlyForALattice) {
  ExampleModel model = channel_model(1, 24, {});
  place_grid_field_points(model, 20, 10);
  TempDir dir;
  run_in(dir, model);
  ASSERT_TRUE(dir.exists("output_field_grid.vti"));
  const std::string grid = dir.read("output_field_grid.vti");
  std::vector<double> from_grid;
  {
    const std::size_t head = grid.find("Name=\"pressure\"");
    const std::size_t begin = grid.find('>', head) + 1, end = grid.find("</DataArray>", begin);
    std::istringstream in(grid.substr(begin, end - begin));
    for (double x; in >> x;) from_grid.push_back(x);
  }
  EXPECT_EQ(from_grid.size(), 200u);
  std::vector<double> nonzero;
  std::copy_if(from_grid.begin(), from_grid.end(), std::back_inserter(nonzero), [](double x) { return x != 0.0; });
  std::vector<double> from_vtu = field_pressures(dir, model);
  std::sort(nonzero.begin(), nonzero.end());
  std::sort(from_vtu.begin(), from_vtu.end());
  EXPECT_EQ(nonzero, from_vtu);

  ExampleModel scattered = channel_model(1, 24, {});   // its own five field points
  run_in(dir, scattered);
  EXPECT_FALSE(dir.exists("output_field_grid.vti"));
}

// Enough field points for the expansions: one, two and three threads write
// the same bytes in every file of field values.
TEST(FieldOutput, FastFieldPointsSameFilesOnAnyThreadCount) {
  ExampleModel model = channel_model(2, 16, {});
  place_grid_field_points(model, 80, 40);
  ASSERT_FALSE(field_by_direct_summation(model.nelem(), model.nfield()));
  const char* before = std::getenv("OMP_NUM_THREADS");
  const std::string saved = before != nullptr ? before : "";
  std::vector<std::string> files;
  for (const char* threads : {"1", "2", "3"}) {
    setenv("OMP_NUM_THREADS", threads, 1);
    TempDir dir;
    run_in(dir, model);
    files.push_back(dir.read("output_model_field.plt") + dir.read("output_model_field.vtu") +
                    dir.read("output_field_grid.vti"));
  }
  if (before != nullptr)
    setenv("OMP_NUM_THREADS", saved.c_str(), 1);
  else
    unsetenv("OMP_NUM_THREADS");
  EXPECT_GT(files[0].size(), 100000u);
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[2], files[0]);
}

}  // namespace
}  // namespace orm
