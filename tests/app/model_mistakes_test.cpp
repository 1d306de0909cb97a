// The common mistakes of a new model, each on the translating cylinder (600
// elements on the outer circle, 40 on the cylinder): a wrong orientation
// stops the run before the solve with one message; the others run, warn on
// standard error (and in the summary) and leave the report files as they
// are; the force on every contour is in output_bodies.csv whatever the
// numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"
#include "support/vtk_structure.hpp"

namespace {

using orm::ExampleModel;
using orm_test::RunResult;
using orm_test::TempDir;

struct ProgramRun {
  TempDir dir;
  RunResult result;
};

ProgramRun run_text(const ExampleModel& model, const std::string& dat, int kdim = 0) {
  ProgramRun run;
  orm::ControlValues control = orm::control_values_for(model);
  if (kdim > 0) control.kdim = kdim;
  run.dir.write("input.cnd", orm::control_file_text(control));
  run.dir.write("input.dat", dat);
  run.result = orm_test::run_program_in(run.dir);
  return run;
}

ProgramRun run_model(const ExampleModel& model, int kdim = 0) {
  return run_text(model, orm::model_file_text(model), kdim);
}

// The run's summary, read by Python's json module (one value per line).
std::string summary_values(const TempDir& dir, const std::string& expressions) {
  const std::string cmd = "python3 -c 'import json,sys; d = json.load(open(sys.argv[1])); " + expressions +
                          "' '" + dir.path + "/output_summary.json'";
  std::string out;
  std::FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

ExampleModel cylinder() { return orm::cylinder_model(40, {}); }

// Row 1: the cylinder traversed counter-clockwise.
TEST(ModelMistakes, BodyCounterClockwiseStopsBeforeTheSolve) {
  ExampleModel m = cylinder();
  for (int e = 601; e <= m.nelem(); ++e) std::swap(m.elem_nodes[2 * e - 2], m.elem_nodes[2 * e - 1]);
  const ProgramRun run = run_model(m);
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_NE(run.result.console.find(" input.dat: contour 2 (elements 601-640) lies inside contour 1 (elements "
                                    "1-600) and runs counter-clockwise like it; a body in the fluid must run "
                                    "clockwise"),
            std::string::npos)
      << run.result.console;
  EXPECT_EQ(run.dir.read("output.dat").find("Generalized Minimum Residual"), std::string::npos);
  // No summary (nor any data file) of a run that stopped.
  EXPECT_FALSE(run.dir.exists("output_summary.json"));
  EXPECT_FALSE(run.dir.exists("output_summary.json.part"));
}

// Row 2: the body written before the outer boundary. The report's force is
// a part of the outer circle, with a warning; output_bodies.csv gives the
// body's force as with the usual numbering.
TEST(ModelMistakes, BodyBeforeTheOuterBoundaryIsFoundInTheBodiesFile) {
  const ExampleModel usual = cylinder();
  ExampleModel swapped = usual;
  const int n = usual.nelem(), body = n - 600;
  auto moved = [&](int i) { return i > 600 ? i - 600 : i + body; };   // old number -> new
  for (int i = 1; i <= n; ++i) {
    const int j = moved(i);
    swapped.node_xy[2 * j - 2] = usual.node_xy[2 * i - 2];
    swapped.node_xy[2 * j - 1] = usual.node_xy[2 * i - 1];
    swapped.elem_nodes[2 * j - 2] = moved(usual.elem_nodes[2 * i - 2]);
    swapped.elem_nodes[2 * j - 1] = moved(usual.elem_nodes[2 * i - 1]);
    for (int q = 0; q < 4; ++q) swapped.elem_bc[4 * j - 4 + q] = usual.elem_bc[4 * i - 4 + q];
  }
  const ProgramRun a = run_model(usual), b = run_model(swapped);
  ASSERT_EQ(a.result.exit_status, 0) << a.result.console;
  ASSERT_EQ(b.result.exit_status, 0) << b.result.console;
  EXPECT_EQ(orm_test::warnings_of(a.result.errors), "");
  EXPECT_NE(b.result.errors.find(" input.dat: warning: the report's total force sums elements 601-640, which are "
                                 "not whole contours: contour 2 (elements 41-640) has 40 of its 600 elements "
                                 "among them; the force on every contour is in output_bodies.csv"),
            std::string::npos)
      << b.result.errors;
  const auto rows_a = orm_test::csv_number_rows(a.dir.read("output_bodies.csv")), rows_b = orm_test::csv_number_rows(b.dir.read("output_bodies.csv"));
  ASSERT_EQ(rows_a.size(), 2u);
  ASSERT_EQ(rows_b.size(), 2u);
  // contour 2 of the usual numbering is contour 1 of the other: the same body, solved to 1e-8.
  EXPECT_EQ(rows_b[0][1], 1);
  EXPECT_EQ(rows_b[0][2], 40);
  EXPECT_NEAR(rows_b[0][4], rows_a[1][4], 1e-6 * std::fabs(rows_a[1][4]));
  EXPECT_NEAR(rows_a[1][4], usual.exact_fx, 0.01 * std::fabs(usual.exact_fx));
  EXPECT_EQ(summary_values(b.dir, "print(len(d[\"warnings\"]), d[\"warnings\"][0][:19])"),
            "1 input.dat: warning:\n");
}

// Row 3: a gap in the cylinder (element 620 ends on node 630).
TEST(ModelMistakes, GapInAContourIsNamed) {
  ExampleModel m = cylinder();
  m.elem_nodes[2 * 620 - 1] = 630;
  const ProgramRun run = run_model(m, 5);   // the broken model converges slowly: a few short cycles will do
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_NE(run.result.errors.find(" input.dat: warning: contour 2 (elements 601-640) is not closed: node 630 ends "
                                   "elements 620 and 629 and starts element 630"),
            std::string::npos)
      << run.result.errors;
  EXPECT_NE(run.dir.read("output_bodies.csv").find("\n2,601,40,0,"), std::string::npos);
}

// Row 4: a field point inside the moving cylinder is flagged, in the
// warning and in the VTK file.
TEST(ModelMistakes, FieldPointInsideTheBodyIsMarked) {
  ExampleModel m = cylinder();
  m.field_xy.insert(m.field_xy.end(), {0.1, 0.1});
  const ProgramRun run = run_model(m);
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_NE(run.result.errors.find(" input.dat: warning: 1 field point lies outside the fluid (inside a body or "
                                   "outside the outer boundary), the first is field point 6 at (0.1, 0.1)"),
            std::string::npos)
      << run.result.errors;
  const orm_test::VtkFile f = orm_test::parse_vtk_file(run.dir.read("output_model_field.vtu"));
  const orm_test::VtkArray* inside = f.find("PointData", "inside_fluid");
  ASSERT_NE(inside, nullptr);
  std::vector<double> flags(inside->values.end() - 6, inside->values.end());
  EXPECT_EQ(flags, (std::vector<double>{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(run.dir.read("output.dat").find("warning"), std::string::npos);
  EXPECT_EQ(summary_values(run.dir, "print(d[\"field_points_outside_fluid\"])"), "1\n");
  // The summary's pressure range is that of the points in the fluid only.
  const orm_test::VtkArray* p = f.find("PointData", "pressure");
  ASSERT_NE(p, nullptr);
  const auto fluid_p = std::minmax_element(p->values.end() - 6, p->values.end() - 1);
  char expected[128];
  std::snprintf(expected, sizeof expected, "1 %.17g %.17g\n", *fluid_p.first, *fluid_p.second);
  EXPECT_EQ(summary_values(run.dir, "f = d[\"field\"]; print(f[\"outside_fluid\"], "
                                    "\"%.17g %.17g\" % (f[\"pressure_min\"], f[\"pressure_max\"]))"),
            std::string(expected));
}

// Row 5: "1,0" typed for a type code reads as the two codes 1 and 0.
TEST(ModelMistakes, DecimalCommaInATypeCodeIsNamed) {
  const ExampleModel m = cylinder();
  std::string dat = orm::model_file_text(m);
  const std::string line = "\n5 5 6 1.0 1.0 ";
  const std::size_t at = dat.find(line);
  ASSERT_NE(at, std::string::npos);
  dat.replace(at, line.size(), "\n5 5 6 1,0 1.0 ");
  const ProgramRun run = run_text(m, dat);
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_NE(run.result.errors.find(" input.dat: warning: 1 element has a type code other than 1 (velocity "
                                   "prescribed) or 2 (traction prescribed), the first is element 5 (type x 1, type "
                                   "y 0)"),
            std::string::npos)
      << run.result.errors;
}

}  // namespace

// A solve that stops short of tol (here 11 cycles of a single step) still ends as a finished run with its report, and says so.
TEST(ModelMistakes, UnconvergedSolveIsAnnounced) {
  // With the leaf blocks alone (the multilevel preconditioner solves this
  // model in one step).
  const ExampleModel m = cylinder();
  orm::ControlValues control = orm::control_values_for(m);
  control.kdim = 1;
  ProgramRun run;
  run.dir.write("input.cnd", orm::control_file_text(control) + "0\n");
  run.dir.write("input.dat", orm::model_file_text(m));
  run.result = orm_test::run_program_in(run.dir);
  EXPECT_EQ(run.result.exit_status, 0) << run.result.console;
  EXPECT_NE(run.dir.read("output.dat").find("\n  Error indicator from GMRES:           1\n"), std::string::npos);
  const std::string head = " input.dat: warning: the solver did not converge (error indicator 1): after 11 "
                           "iterations the relative residual is ";
  const std::string warnings = orm_test::warnings_of(run.result.errors);
  EXPECT_TRUE(warnings.starts_with(head)) << warnings;
  EXPECT_NE(warnings.find(", above tol = 1e-08; the results are those of the last step and may be far from the "
                          "solution; raise kdim, keep the default preconditioner, give beta = 0.1 x the element "
                          "length (here "),
            std::string::npos)
      << warnings;
  EXPECT_EQ(summary_values(run.dir, "print(d[\"solver\"][\"converged\"], d[\"warnings\"][-1][:80])"),
            "False " + head.substr(1, 80) + "\n");
}
