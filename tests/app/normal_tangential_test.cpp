// Whole runs with conditions in the elements' normal-tangential frames
// against exact flows: the Poiseuille flow of a half channel whose centre
// line is a symmetry plane, and the uniform flow along a channel turned by
// 45 degrees between slip walls, fed by a normal velocity. A frame on a
// wall along x is the same condition as x and y codes: the same results, and
// about as many iterations (the coarse space keeps elements in frames in
// groups of their own, so its groups differ a little); turning the channel
// changes neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"

namespace orm {
namespace {

struct FramedRun {
  orm_test::TempDir dir;
  orm_test::RunResult result;
  int iterations = -1;
  std::vector<std::vector<double>> table;    // element, u, v, tx, ty
  std::vector<std::vector<double>> field;    // x, y, u, v
};

std::vector<double> numbers_on_line(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

FramedRun run_framed(const ExampleModel& model) {
  FramedRun r;
  r.dir.write("input.cnd", control_file_text(control_values_for(model)));
  r.dir.write("input.dat", model_file_text(model));
  r.result = orm_test::run_program_in(r.dir);
  std::smatch m;
  const std::string summary = r.dir.read("output_summary.json");
  if (std::regex_search(summary, m, std::regex("\"iterations\": (\\d+)"))) r.iterations = std::stoi(m[1]);
  std::istringstream table(r.dir.read("output_boundary.plt"));
  for (std::string line; std::getline(table, line);) r.table.push_back(numbers_on_line(line));
  std::istringstream tecplot(r.dir.read("output_model_field.plt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(tecplot, line);) lines.push_back(line);
  for (std::size_t i = lines.size() - static_cast<std::size_t>(model.nfield()); i < lines.size(); ++i)
    r.field.push_back(numbers_on_line(lines[i]));
  return r;
}

double framed_field_error(const ExampleModel& model, const FramedRun& r) {
  double err = 0.0;
  for (int j = 0; j < model.nfield(); ++j)
    err = std::max({err, std::fabs(r.field[j].at(2) - model.exact_uv[2 * j]),
                    std::fabs(r.field[j].at(3) - model.exact_uv[2 * j + 1])});
  return err;
}

// The model with the conditions of its framed elements written in x and y,
// for elements along x or y only (normal (0, +-1) or (+-1, 0)): the normal
// pair goes to the axis of the normal, the tangential pair to the other,
// with the tangent's sign on the value.
ExampleModel in_x_and_y(ExampleModel m) {
  for (const auto& [first, last] : m.normal_tangential)
    for (int e = first; e <= last; ++e) {
      const cplx d = m.end_of(e) - m.start_of(e);
      const cplx tau = d / std::abs(d), n(tau.imag(), -tau.real());
      double* bc = &m.elem_bc[4 * static_cast<std::size_t>(e - 1)];
      const double tn = bc[0], tt = bc[1], vn = bc[2], vt = bc[3];
      if (std::fabs(n.imag()) > 0.5) {   // normal along y: the tangential component is x
        bc[0] = tt, bc[1] = tn, bc[2] = vt * tau.real(), bc[3] = vn * n.imag();
      } else {
        bc[0] = tn, bc[1] = tt, bc[2] = vn * n.real(), bc[3] = vt * tau.imag();
      }
    }
  m.normal_tangential.clear();
  return m;
}

TEST(NormalTangential, SymmetryPlaneOfAHalfChannelGivesThePoiseuilleFlow) {
  const ExampleModel model = half_channel_model(400, {});
  const FramedRun framed = run_framed(model), plain = run_framed(in_x_and_y(model));
  ASSERT_EQ(framed.result.exit_status, 0) << framed.result.console;
  ASSERT_EQ(plain.result.exit_status, 0) << plain.result.console;
  const double err = framed_field_error(model, framed);
  std::printf("[ figures  ] half channel, 400 elements: field velocity error %.2e, %d iterations (x and y: %d)\n",
              err, framed.iterations, plain.iterations);
  EXPECT_LT(err, 1e-4);
  EXPECT_LE(std::abs(framed.iterations - plain.iterations), 2);
  ASSERT_EQ(framed.table.size(), plain.table.size());
  // To the solver's tolerance (the corner elements' tractions are the largest).
  for (std::size_t e = 0; e < framed.table.size(); ++e)
    for (int k = 1; k <= 4; ++k)
      EXPECT_NEAR(framed.table[e][k], plain.table[e][k], 1e-5 * std::max(1.0, std::fabs(plain.table[e][k])))
          << "element " << e + 1;
  // On the symmetry plane (away from the corners) the centre-line velocity
  // 1/8 and the normal traction -p = x - 2 (t_y, the normal being +y).
  for (const auto& [first, last] : model.normal_tangential)
    for (int e = first + 10; e <= last - 10; ++e) {
      const double x = 0.5 * (model.start_of(e) + model.end_of(e)).real();
      EXPECT_NEAR(framed.table[e - 1][1], 0.125, 1e-4) << "element " << e;
      EXPECT_NEAR(framed.table[e - 1][4], x - 2.0, 2e-3) << "element " << e;
    }
}

TEST(NormalTangential, TurnedSlipChannelCarriesTheUniformFlowInAsManyIterations) {
  const ExampleModel turned = slip_channel_model(600, {});
  // The same channel along x: its nodes turned back by 45 degrees, in its
  // frames and in x and y.
  ExampleModel along_x = turned;
  for (std::size_t k = 0; k < along_x.node_xy.size(); k += 2) {
    const double x = along_x.node_xy[k], y = along_x.node_xy[k + 1], c = std::sqrt(0.5);
    along_x.node_xy[k] = c * (x + y);
    along_x.node_xy[k + 1] = c * (y - x);
  }
  along_x.field_xy.clear();
  along_x.exact_uv.clear();
  const FramedRun r45 = run_framed(turned), r0 = run_framed(along_x), xy = run_framed(in_x_and_y(along_x));
  for (const FramedRun* r : {&r45, &r0, &xy}) ASSERT_EQ(r->result.exit_status, 0) << r->result.console;
  const double err = framed_field_error(turned, r45);
  double slip = 0.0, traction = 0.0;
  for (int e = 1; e <= turned.nelem(); ++e) {
    const std::vector<double>& t = r45.table[e - 1];
    slip = std::max({slip, std::fabs(t[1] - std::sqrt(0.5)), std::fabs(t[2] - std::sqrt(0.5))});
    traction = std::max({traction, std::fabs(t[3]), std::fabs(t[4])});
  }
  std::printf("[ figures  ] slip channel at 45 degrees: velocity error %.1e at the field points, %.1e on the "
              "boundary, tractions %.1e; %d iterations (along x: %d, in x and y: %d)\n",
              err, slip, traction, r45.iterations, r0.iterations, xy.iterations);
  EXPECT_LT(err, 1e-7);
  EXPECT_LT(slip, 1e-7);
  EXPECT_LT(traction, 1e-4);
  EXPECT_LE(std::abs(r45.iterations - xy.iterations), 2);
  EXPECT_LE(std::abs(r0.iterations - xy.iterations), 2);
}

}  // namespace
}  // namespace orm
