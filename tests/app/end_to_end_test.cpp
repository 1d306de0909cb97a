// Whole runs of the built program on the example models: the files it writes,
// their layouts, and the physics of the results against exact solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"
#include "support/vtk_structure.hpp"
#include "support/text_lines.hpp"

namespace orm {
namespace {

using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::lines_of;

std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

struct ProgramRun {
  TempDir dir;
  RunResult result;
  std::vector<std::string> report, console, table, tecplot;
};

// Writes the model with control values that fit it, optionally edited, and runs the program.
ProgramRun run_model(const ExampleModel& model, void (*edit)(ControlValues&) = nullptr) {
  ProgramRun run;
  ControlValues control = control_values_for(model);
  if (edit != nullptr) edit(control);
  run.dir.write("input.cnd", control_file_text(control));
  run.dir.write("input.dat", model_file_text(model));
  run.result = orm_test::run_program_in(run.dir);
  run.report = lines_of(run.dir.read("output.dat"));
  run.console = lines_of(run.result.console);
  run.table = lines_of(run.dir.read("output_boundary.plt"));
  run.tecplot = lines_of(run.dir.read("output_model_field.plt"));
  return run;
}

// Velocity and traction per element, from the element table.
struct ElementResult {
  double ux, uy, tx, ty;
};

std::vector<ElementResult> element_results(const ProgramRun& run) {
  std::vector<ElementResult> r;
  for (const std::string& line : run.table) {
    const std::vector<double> v = numbers_of(line);
    r.push_back({v.at(1), v.at(2), v.at(3), v.at(4)});
  }
  return r;
}

// Field velocities from the data zone of the Tecplot file.
std::vector<std::pair<double, double>> field_results(const ProgramRun& run, int nfield) {
  std::vector<std::pair<double, double>> r;
  for (std::size_t i = run.tecplot.size() - nfield; i < run.tecplot.size(); ++i) {
    const std::vector<double> v = numbers_of(run.tecplot[i]);
    r.emplace_back(v.at(2), v.at(3));
  }
  return r;
}

double field_error(const ExampleModel& model, const ProgramRun& run) {
  double err = 0.0;
  const auto uv = field_results(run, model.nfield());
  for (int j = 0; j < model.nfield(); ++j)
    err = std::max({err, std::fabs(uv[j].first - model.exact_uv[2 * j]),
                    std::fabs(uv[j].second - model.exact_uv[2 * j + 1])});
  return err;
}

std::vector<double> total_force(const ProgramRun& run) {
  const auto it = std::find(run.report.begin(), run.report.end(), "  Total force acting on the body is:");
  EXPECT_NE(it, run.report.end());
  return it == run.report.end() ? std::vector<double>{} : numbers_of(*(it + 1));
}

TEST(EndToEnd, ReportTableAndTecplotLayouts) {
  const ExampleModel model = couette_model(40, {});
  const ProgramRun run = run_model(model);
  ASSERT_EQ(run.result.exit_status, 0) << run.result.console;
  const int n = model.nelem();

  // output.dat: header, tree statistics, solver log, indicator, force, timing.
  const std::vector<std::regex> layout = {
      std::regex("-{79}"), std::regex(" Program:   Ormavel .*"), std::regex(" {12}A fast .*"),
      std::regex(" {12}based on .*"), std::regex("-{79}"), std::regex(""), std::regex("Couette flow.{60,}"),
      std::regex(""), std::regex("  Total number of elements           = {10}80"),
      std::regex("  Total number of DOFs               = {9}160"),
      std::regex("  Number of field points             = {11}5"),
      std::regex("  Viscosity of the fluid             =   0\\.100D\\+01"),
      std::regex("  Max\\. number of elements in a leaf  = +\\d+"),
      std::regex("  Number of terms used in expansions =          20"),
      std::regex("  Tolerance for convergence          =   0\\.100D-07"),
      std::regex("  Coupling constant alpha, beta      =   0\\.100D\\+01   0\\.000D\\+00"), std::regex(""),
      std::regex("  Memory size of the large block am  = +\\d+\\.\\d Mb"), std::regex(""),
      std::regex("  Number of tree levels              = +\\d+"),
      std::regex("  Number of leaves                   = +\\d+"),
      std::regex("  Number of cells                    = +\\d+"), std::regex(""),
      std::regex(" Generalized Minimum Residual\\( 30 30\\) for N, ITOL =   160    0"),
      std::regex(" ITER   Natural Err Est   Error Estimate"),
      std::regex("    0    0\\.1000000D\\+01    0\\.1000000D\\+01")};
  ASSERT_GE(run.report.size(), layout.size() + 7);   // at least one iteration after 0
  for (std::size_t i = 0; i < layout.size(); ++i)
    EXPECT_TRUE(std::regex_match(run.report[i], layout[i])) << "output.dat line " << i + 1 << ": " << run.report[i];
  std::size_t i = layout.size();
  const std::regex iteration(" {1,4}\\d{1,4}    0\\.\\d{7}D[-+]\\d\\d    0\\.\\d{7}D[-+]\\d\\d");
  while (i < run.report.size() && std::regex_match(run.report[i], iteration)) ++i;
  ASSERT_EQ(run.report.size(), i + 6);
  EXPECT_EQ(run.report[i], "  Error indicator from GMRES:           0");
  EXPECT_EQ(run.report[i + 1], "");
  EXPECT_EQ(run.report[i + 2], "  Total force acting on the body is:");
  EXPECT_EQ(run.report[i + 3], "   0.000000000000000E+000  0.000000000000000E+000");
  EXPECT_EQ(run.report[i + 4], "");
  EXPECT_TRUE(std::regex_match(run.report[i + 5], std::regex(" Total CPU time, wall-clock time used = +\\d+\\.\\d\\d \\(sec\\), +\\d+\\.\\d\\d \\(sec\\)")));

  // The console holds the same lines, plus the solver call line before the
  // log, the file of the contours' forces after the force and the peak memory
  // after the timing line.
  std::vector<std::string> console = run.console;
  const auto call = std::find(console.begin(), console.end(), " Call Equation Solver GMRES ...");
  ASSERT_NE(call, console.end());
  EXPECT_EQ(call - console.begin(), 23);
  console.erase(call);
  const auto bodies =
      std::find(console.begin(), console.end(), " (the force and torque on every contour are in output_bodies.csv)");
  ASSERT_NE(bodies, console.end());
  EXPECT_EQ(*(bodies - 2), "  Total force acting on the body is:");
  console.erase(bodies);
  ASSERT_FALSE(console.empty());
  EXPECT_TRUE(std::regex_match(console.back(), std::regex(" Peak memory of the run \\d+\\.\\d MB: work block 0\\.2 MB; .*")))
      << console.back();
  console.pop_back();
  EXPECT_EQ(console, run.report);

  // Element table: exactly nelem lines of 71 columns, numbered in order.
  ASSERT_EQ(run.table.size(), static_cast<std::size_t>(n));
  const std::regex e16(" {1,2}-?0\\.\\d{8}E[-+]\\d\\d");
  for (int e = 1; e <= n; ++e) {
    const std::string& line = run.table[e - 1];
    ASSERT_EQ(line.size(), 71u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 7)), e);
    for (int f = 0; f < 4; ++f) EXPECT_TRUE(std::regex_match(line.substr(7 + 16 * f, 16), e16)) << line;
  }

  // Tecplot file: model zone with nelem node lines and segments, then the data zone.
  const std::vector<std::string>& tp = run.tecplot;
  ASSERT_EQ(tp.size(), 3 + 2 * static_cast<std::size_t>(n) + 1 + 4 + 5);
  EXPECT_EQ(tp[0], " TITLE = \"2-D Stokes Flow Model and Field Data Plot\" ");
  EXPECT_EQ(tp[1], " VARIABLES = \"X\", \"Y\", \"U\", \"V\" ");
  EXPECT_EQ(tp[2], " ZONE T=\"Model\", N=          80 , E=          80 DATAPACKING=POINT, ZONETYPE=FELINESEG");
  for (int k = 0; k < n; ++k) EXPECT_EQ(tp[3 + k].size(), 81u);
  EXPECT_EQ(tp[3 + n], "");
  char segment[64];
  std::snprintf(segment, sizeof segment, "%20d%20d", 1, 2);
  EXPECT_EQ(tp[4 + n], segment);
  EXPECT_EQ(tp[4 + 2 * n], " ZONE T=\"Data\" ");
  EXPECT_EQ(tp[5 + 2 * n], " I=           5     ZONETYPE=Ordered");
  EXPECT_EQ(tp[6 + 2 * n], " DATAPACKING=POINT");
  EXPECT_EQ(tp[7 + 2 * n], " DT=(SINGLE SINGLE SINGLE SINGLE)");

  // VTK file: nodes and field points, line and vertex cells, the named arrays
  // holding the values of the element table and the Tecplot data zone.
  const orm_test::VtkFile vtk = orm_test::parse_vtk_file(run.dir.read("output_model_field.vtu"));
  EXPECT_EQ(orm_test::vtk_structure_problems(vtk), std::vector<std::string>{});
  EXPECT_EQ(vtk.npoints, n + 5);
  EXPECT_EQ(vtk.ncells, n + 5);
  for (const auto& [section, name, ncomp] : std::vector<std::tuple<std::string, std::string, int>>{
           {"PointData", "velocity", 3}, {"CellData", "velocity", 3}, {"CellData", "traction", 3},
           {"CellData", "bc_type", 2}, {"CellData", "number", 1}}) {
    const orm_test::VtkArray* a = vtk.find(section, name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->components, ncomp) << name;
  }
  const std::vector<ElementResult> r = element_results(run);
  const std::vector<double>& traction = vtk.find("CellData", "traction")->values;
  const std::vector<double>& velocity = vtk.find("PointData", "velocity")->values;
  for (int e = 0; e < n; ++e) {
    EXPECT_NEAR(traction[3 * e], r[e].tx, 1e-7 * (1 + std::fabs(r[e].tx)));
    EXPECT_NEAR(traction[3 * e + 1], r[e].ty, 1e-7 * (1 + std::fabs(r[e].ty)));
    EXPECT_NEAR(velocity[3 * e], r[e].ux, 1e-7 * (1 + std::fabs(r[e].ux)));
  }
  const auto uv = field_results(run, 5);
  for (int j = 0; j < 5; ++j)
    EXPECT_NEAR(velocity[3 * (n + j) + 1], uv[j].second, 1e-7 * (1 + std::fabs(uv[j].second)));
}

TEST(EndToEnd, CouetteFieldVelocitiesAndTractionsConverge) {
  // Exact shear traction on the circles: tau_rtheta = -2 mu B / r^2 with
  // B = omega R1^2 R2^2 / (R2^2 - R1^2) = 1/3; the pressure is constant and,
  // with every velocity prescribed, free: compare after removing the
  // best-fitting c*n on each circle.
  double previous_field = 1.0, previous_traction = 1.0;
  for (const int n : {50, 100, 200}) {
    const ExampleModel model = couette_model(n, {});
    const ProgramRun run = run_model(model);
    ASSERT_EQ(run.result.exit_status, 0);
    const std::vector<ElementResult> r = element_results(run);
    double traction_err = 0.0;
    for (int loop = 0; loop < 2; ++loop) {
      std::vector<double> dx, dy, nx, ny;
      for (int e = loop * n; e < (loop + 1) * n; ++e) {
        const int a = model.elem_nodes[2 * e] - 1, b = model.elem_nodes[2 * e + 1] - 1;
        const double xa = model.node_xy[2 * a], ya = model.node_xy[2 * a + 1];
        const double xb = model.node_xy[2 * b], yb = model.node_xy[2 * b + 1];
        const double len = std::hypot(xb - xa, yb - ya);
        const double mx = 0.5 * (xa + xb), my = 0.5 * (ya + yb), rad = std::hypot(mx, my);
        const double enx = (yb - ya) / len, eny = (xa - xb) / len;    // element normal
        const double erx = mx / rad, ery = my / rad;                    // radial unit vector
        const double tau = -2.0 * (1.0 / 3.0) / (rad * rad);
        const double side = enx * erx + eny * ery;                     // +1 outer, -1 inner
        dx.push_back(r[e].tx - tau * side * -ery);
        dy.push_back(r[e].ty - tau * side * erx);
        nx.push_back(enx);
        ny.push_back(eny);
      }
      double c = 0.0;
      for (std::size_t k = 0; k < dx.size(); ++k) c += dx[k] * nx[k] + dy[k] * ny[k];
      c /= static_cast<double>(dx.size());
      for (std::size_t k = 0; k < dx.size(); ++k)
        traction_err = std::max(traction_err, std::hypot(dx[k] - c * nx[k], dy[k] - c * ny[k]));
    }
    const double field_err = field_error(model, run);
    std::printf("[ Couette %d per circle ] field velocity error %.2e, traction error %.2e\n", n, field_err,
                traction_err);
    EXPECT_LT(field_err, 0.6 * previous_field);
    EXPECT_LT(traction_err, 0.8 * previous_traction);
    EXPECT_LT(field_err, 2e-3);
    EXPECT_LT(traction_err, 0.05);
    previous_field = field_err;
    previous_traction = traction_err;
  }
}

TEST(EndToEnd, PoiseuilleFieldVelocitiesAndWallTractionsConverge) {
  // Walls: t = (-G/2, p) on y = 0 and (-G/2, -p) on y = 1, p = 2 - x, G = 1;
  // elements touching a corner are left out (their tractions do not converge).
  double previous_field = 1.0, previous_traction = 1.0;
  for (const int n : {200, 400, 800}) {
    const ExampleModel model = poiseuille_model(n, {});
    const ProgramRun run = run_model(model);
    ASSERT_EQ(run.result.exit_status, 0);
    const std::vector<ElementResult> r = element_results(run);
    double traction_err = 0.0;
    for (int e = 0; e < model.nelem(); ++e) {
      const int a = model.elem_nodes[2 * e] - 1, b = model.elem_nodes[2 * e + 1] - 1;
      const double xa = model.node_xy[2 * a], ya = model.node_xy[2 * a + 1];
      const double xb = model.node_xy[2 * b], yb = model.node_xy[2 * b + 1];
      if (ya != yb) continue;                                  // inlet and outlet
      const double x = 0.5 * (xa + xb);
      if (x < 0.1 || x > 1.9) continue;                        // near a corner
      const double p = 2.0 - x, side = ya == 0.0 ? 1.0 : -1.0;
      traction_err = std::max({traction_err, std::fabs(r[e].tx + 0.5), std::fabs(r[e].ty - side * p)});
    }
    const double field_err = field_error(model, run);
    std::printf("[ Poiseuille %d elements ] field velocity error %.2e, wall traction error %.2e\n", n, field_err,
                traction_err);
    EXPECT_LT(field_err, 0.7 * previous_field);
    EXPECT_LT(traction_err, 0.8 * previous_traction);
    EXPECT_LT(field_err, 1e-3);
    previous_field = field_err;
    previous_traction = traction_err;
  }
}

TEST(EndToEnd, CylinderForceAndFieldConverge) {
  double previous_force = 1.0, previous_field = 1.0;
  for (const int n : {50, 100, 200}) {
    const ExampleModel model = cylinder_model(n, {});
    ASSERT_TRUE(model.has_body);
    const ProgramRun run = run_model(model);
    ASSERT_EQ(run.result.exit_status, 0);
    const std::vector<double> f = total_force(run);
    ASSERT_EQ(f.size(), 2u);
    const double force_err = std::hypot(f[0] - model.exact_fx, f[1] - model.exact_fy) / std::fabs(model.exact_fx);
    const double field_err = field_error(model, run);
    std::printf("[ cylinder 600 + %d elements ] force %.6f (exact %.6f, relative error %.2e), field error %.2e\n", n,
                f[0], model.exact_fx, force_err, field_err);
    EXPECT_LT(force_err, previous_force);
    EXPECT_LT(field_err, 0.7 * previous_field);
    EXPECT_LT(force_err, 5e-3);
    previous_force = force_err;
    previous_field = field_err;
  }
}

TEST(EndToEnd, RestartLengthZeroLeavesTheUnknownsAtZero) {
  const ExampleModel model = poiseuille_model(40, {});
  const ProgramRun run = run_model(model, [](ControlValues& c) { c.kdim = 0; });
  ASSERT_EQ(run.result.exit_status, 0);
  EXPECT_NE(std::find(run.report.begin(), run.report.end(), "  Error indicator from GMRES:          -1"),
            run.report.end());
  EXPECT_EQ(std::find(run.report.begin(), run.report.end(), " ITER   Natural Err Est   Error Estimate"),
            run.report.end());
  const std::vector<ElementResult> r = element_results(run);
  ASSERT_EQ(r.size(), 40u);
  for (int e = 0; e < 40; ++e) {
    const double* bc = &model.elem_bc[4 * e];
    // Prescribed values where given, zeros for every unknown.
    EXPECT_EQ(r[e].ux, bc[0] == 1.0 ? std::stod(run.table[e].substr(7, 16)) : 0.0);
    EXPECT_EQ(bc[0] == 1.0 ? r[e].tx : r[e].ux, 0.0) << run.table[e];
    EXPECT_EQ(bc[1] == 1.0 ? r[e].ty : r[e].uy, 0.0) << run.table[e];
    EXPECT_NEAR(bc[0] == 1.0 ? r[e].ux : r[e].tx, bc[2], 1e-8 * (1 + std::fabs(bc[2])));
    EXPECT_NEAR(bc[1] == 1.0 ? r[e].uy : r[e].ty, bc[3], 1e-8 * (1 + std::fabs(bc[3])));
  }
}

TEST(EndToEnd, NoFieldPointsLeavesTheTecplotFileEmpty) {
  ExampleModel model = couette_model(20, {});
  model.field_xy.clear();
  model.exact_uv.clear();
  const ProgramRun run = run_model(model);
  ASSERT_EQ(run.result.exit_status, 0);
  EXPECT_TRUE(run.dir.exists("output_model_field.plt"));
  EXPECT_EQ(run.dir.read("output_model_field.plt"), "");
  EXPECT_EQ(run.table.size(), 40u);
  // The VTK file holds the model alone.
  const orm_test::VtkFile vtk = orm_test::parse_vtk_file(run.dir.read("output_model_field.vtu"));
  EXPECT_EQ(orm_test::vtk_structure_problems(vtk), std::vector<std::string>{});
  EXPECT_EQ(vtk.npoints, 40);
  EXPECT_EQ(vtk.ncells, 40);
}

// A channel with a 2 x 2 array of cylinders: the solver converges, the flow
// is symmetric about y = 0.5 (no lift), and the fluid is in equilibrium: the
// tractions on all its boundaries add up to zero, so the pressure drop over
// the ends (2 x height 1) is taken up by the cylinders and the walls.
TEST(EndToEnd, ChannelWithCylinderArrayBalancesItsForces) {
  ExampleModel model = channel_model(2, 32, {});
  place_grid_field_points(model, 16, 8);
  const ProgramRun run = run_model(model);
  ASSERT_EQ(run.result.exit_status, 0) << run.result.console;
  EXPECT_NE(std::find(run.report.begin(), run.report.end(), "  Error indicator from GMRES:           0"),
            run.report.end());
  const std::vector<ElementResult> r = element_results(run);
  ASSERT_EQ(r.size(), static_cast<std::size_t>(model.nelem()));
  double fx[3] = {0, 0, 0}, fy_total = 0;   // ends, walls, cylinders
  for (int e = 0; e < model.nelem(); ++e) {
    const int a = model.elem_nodes[2 * e] - 1, b = model.elem_nodes[2 * e + 1] - 1;
    const double xa = model.node_xy[2 * a], ya = model.node_xy[2 * a + 1];
    const double xb = model.node_xy[2 * b], yb = model.node_xy[2 * b + 1];
    const double len = std::hypot(xb - xa, yb - ya);
    const int part = e >= 600 ? 2 : xa == xb ? 0 : 1;
    fx[part] += r[e].tx * len;
    fy_total += r[e].ty * len;
  }
  EXPECT_NEAR(fx[0], 2.0, 1e-12);   // prescribed: p = 2 at the inlet, 0 at the outlet
  EXPECT_NEAR(fx[0] + fx[1] + fx[2], 0.0, 1e-3);
  EXPECT_NEAR(fy_total, 0.0, 1e-4);
  EXPECT_LT(fx[1], 0.0);            // the walls hold the fluid back ...
  EXPECT_LT(fx[2], fx[1]);          // ... and the cylinders more so
  const std::vector<double> f = total_force(run);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NEAR(f[0], -fx[2], 1e-6);  // the reported force is that on the cylinders
  EXPECT_NEAR(f[1], 0.0, 1e-6);

  const orm_test::VtkFile vtk = orm_test::parse_vtk_file(run.dir.read("output_model_field.vtu"));
  EXPECT_EQ(orm_test::vtk_structure_problems(vtk), std::vector<std::string>{});
  EXPECT_EQ(vtk.npoints, model.nelem() + model.nfield());
}

// The operator and the preconditioner share their cells and leaves among
// threads: one thread and two write the same bytes, the timing line aside.
TEST(EndToEnd, OneAndTwoThreadsWriteTheSameFiles) {
  const ExampleModel model = cylinder_model(600, {1.0, 1.0, 0.5});
  const char* before = std::getenv("OMP_NUM_THREADS");
  const std::string saved = before != nullptr ? before : "";
  std::vector<ProgramRun> runs;
  for (const char* threads : {"1", "2"}) {
    setenv("OMP_NUM_THREADS", threads, 1);
    runs.push_back(run_model(model));
  }
  if (before != nullptr)
    setenv("OMP_NUM_THREADS", saved.c_str(), 1);
  else
    unsetenv("OMP_NUM_THREADS");

  for (const ProgramRun& run : runs) ASSERT_EQ(run.result.exit_status, 0);
  const auto without_timing = [](std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return l.find("Total CPU time") != std::string::npos; });
    return lines;
  };
  ASSERT_GT(runs[0].report.size(), 30u) << "a solve with an iteration log";
  EXPECT_EQ(without_timing(runs[0].report), without_timing(runs[1].report));
  EXPECT_EQ(runs[0].table, runs[1].table);
  EXPECT_EQ(runs[0].tecplot, runs[1].tecplot);
}

}  // namespace
}  // namespace orm
