// Free bodies end to end: the mobility problem against exact answers, the
// balance of forces, the table's columns, and the refused models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace {

using orm_test::RunResult;
using orm_test::TempDir;

using std::numbers::pi;

// A model file written from loops: every loop a closed polygon with the
// velocity prescribed on it by a function of the midpoint.
struct FileModel {
  struct Element {
    int a, b;
    double tx = 1.0, ty = 1.0, vx = 0.0, vy = 0.0;
  };
  std::vector<std::pair<double, double>> nodes;
  std::vector<Element> elements;
  double beta = 0.0;
  std::vector<std::pair<double, double>> field_points;
  std::string sections;

  template <class Velocity>
  void loop(const std::vector<std::pair<double, double>>& p, Velocity&& velocity) {
    const int base = static_cast<int>(nodes.size());
    nodes.insert(nodes.end(), p.begin(), p.end());
    const int n = static_cast<int>(p.size());
    for (int i = 0; i < n; ++i) {
      const auto [x0, y0] = p[i];
      const auto [x1, y1] = p[(i + 1) % n];
      const auto [u, v] = velocity(0.5 * (x0 + x1), 0.5 * (y0 + y1));
      elements.push_back({base + i + 1, base + (i + 1) % n + 1, 1.0, 1.0, u, v});
    }
  }
  std::string text() const {
    std::ostringstream t;
    t.precision(17);
    t << "free bodies\n" << nodes.size() << " " << field_points.size() << " 1.0\n1.0 " << beta << "\nNodes\n";
    for (std::size_t i = 0; i < nodes.size(); ++i) t << i + 1 << " " << nodes[i].first << " " << nodes[i].second << "\n";
    t << "Elements\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Element& e = elements[i];
      t << i + 1 << " " << e.a << " " << e.b << " " << e.tx << " " << e.ty << " " << e.vx << " " << e.vy << "\n";
    }
    if (!field_points.empty()) t << "Field points\n";
    for (std::size_t i = 0; i < field_points.size(); ++i)
      t << i + 1 << " " << field_points[i].first << " " << field_points[i].second << "\n";
    return t.str() + sections;
  }
};

// The rectangle [x0, x1] x [y0, y1], counter-clockwise, nx elements on each
// horizontal side and ny on each vertical one.
std::vector<std::pair<double, double>> rectangle(double x0, double x1, double y0, double y1, int nx, int ny) {
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < nx; ++i) p.push_back({x0 + (x1 - x0) * i / nx, y0});
  for (int i = 0; i < ny; ++i) p.push_back({x1, y0 + (y1 - y0) * i / ny});
  for (int i = 0; i < nx; ++i) p.push_back({x1 - (x1 - x0) * i / nx, y1});
  for (int i = 0; i < ny; ++i) p.push_back({x0, y1 - (y1 - y0) * i / ny});
  return p;
}

// An ellipse of semi-axes a, b turned by phi about (cx, cy), clockwise, its
// element midpoints on the curve.
std::vector<std::pair<double, double>> ellipse(double a, double b, double phi, int m, double cx = 0.0, double cy = 0.0) {
  std::vector<std::pair<double, double>> p;
  const double c = 1.0 / std::cos(pi / m);
  for (int i = 0; i < m; ++i) {
    const double th = -2.0 * pi * i / m, x = a * c * std::cos(th), y = b * c * std::sin(th);
    p.push_back({cx + x * std::cos(phi) - y * std::sin(phi), cy + x * std::sin(phi) + y * std::cos(phi)});
  }
  return p;
}

auto at_rest = [](double, double) { return std::pair{0.0, 0.0}; };

// The free columns of a contour's row of output_bodies.csv: fx, fy, torque,
// free, u, v, omega.
struct BodyRow {
  double fx = 0, fy = 0, torque = 0, free = 0, u = 0, v = 0, omega = 0;
};
BodyRow body_row(const std::string& csv, int contour) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "contour,first_element,elements,closed,fx,fy,torque,cx,cy,length,free,u,v,omega");
  for (int k = 1; k <= contour; ++k) std::getline(in, line);
  std::vector<double> c;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, ',');) c.push_back(std::stod(cell));
  EXPECT_EQ(c.size(), 14u);
  return c.size() == 14 ? BodyRow{c[4], c[5], c[6], c[10], c[11], c[12], c[13]} : BodyRow{};
}

BodyRow solved(const FileModel& m, int contour) {
  TempDir dir;
  dir.write("input.cnd", "10 15 20 20 1e-8\n50 0 0 30 0\n");
  dir.write("input.dat", m.text());
  const RunResult r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 0) << r.console << r.errors;
  return body_row(dir.read("output_bodies.csv"), contour);
}

// A box [-1, 1]^2 whose sides move with the simple shear u = (y, 0) around
// a free ellipse at its centre.
FileModel body_in_shear(double a, double b, double phi, int m, int walls) {
  FileModel model;
  model.loop(rectangle(-1, 1, -1, 1, walls, walls), [](double, double y) { return std::pair{y, 0.0}; });
  model.loop(ellipse(a, b, phi, m), at_rest);
  model.beta = 0.1 * 2 * pi * std::sqrt(0.5 * (a * a + b * b)) / m;
  model.sections = "Free bodies: label element fx fy torque\n1 " + std::to_string(4 * walls + 1) + " 0 0 0\n";
  return model;
}

TEST(FreeBodies, CylinderInShearTurnsAtHalfTheShearRateWithoutDrift) {
  // A torque-free circle in simple shear (shear rate 1) rotates at half the
  // shear rate, clockwise, and does not move; the fluid's force and torque
  // on it balance the external ones (zero) to rounding.
  const BodyRow r = solved(body_in_shear(0.25, 0.25, 0.0, 32, 40), 2);
  EXPECT_EQ(r.free, 1.0);
  EXPECT_NEAR(r.omega, -0.5, 1e-5);
  EXPECT_LT(std::hypot(r.u, r.v), 1e-12);
  EXPECT_LT(std::abs(r.fx) + std::abs(r.fy) + std::abs(r.torque), 1e-12);
}

TEST(FreeBodies, EllipseInShearTurnsAtJefferysRate) {
  // Jeffery (1922): omega = -(a^2 sin^2 phi + b^2 cos^2 phi) / (a^2 + b^2)
  // for the shear rate 1; the box's walls slow it by about 2.5 (a / half
  // width)^2, here 0.6 %.
  for (const double phi : {0.0, pi / 2}) {
    SCOPED_TRACE(phi);
    const double a = 0.05, b = 0.025;
    const double jeffery = -(a * a * std::sin(phi) * std::sin(phi) + b * b * std::cos(phi) * std::cos(phi)) / (a * a + b * b);
    const BodyRow r = solved(body_in_shear(a, b, phi, 64, 60), 2);
    EXPECT_NEAR(r.omega / jeffery, 1.0, 0.015);
  }
}

TEST(FreeBodies, CylinderPulledAlongAChannelMovesAtFaxensSpeed) {
  // A cylinder of radius a on the centre line of a closed channel of half
  // width 1 pulled by the force (1, 0): Faxen's drag
  //   F / (mu U) = 4 pi / (ln(1/a) - 0.9157 + 1.7244 a^2 - 1.7302 a^4 + ...),
  // and it does not turn.
  FileModel m;
  m.loop(rectangle(-6, 6, -1, 1, 240, 40), at_rest);
  m.loop(ellipse(0.1, 0.1, 0.0, 48), at_rest);
  m.beta = 0.1 * 2 * pi * 0.1 / 48;
  m.sections = "Free bodies\n1 561 1.0 0 0\n";
  const BodyRow r = solved(m, 2);
  const double k = 0.1;
  const double faxen = 1.0 / (4 * pi / (std::log(1 / k) - 0.9157 + 1.7244 * k * k - 1.7302 * std::pow(k, 4) +
                                        2.4056 * std::pow(k, 6) - 4.5913 * std::pow(k, 8)));
  EXPECT_NEAR(r.u / faxen, 1.0, 1e-4);
  EXPECT_LT(std::abs(r.v) + std::abs(r.omega), 1e-9);
  EXPECT_NEAR(r.fx, -1.0, 1e-12);
}

TEST(FreeBodies, RefusedModelsNameTheRecordAndTheFix) {
  struct Case {
    const char* name;
    std::string sections;
    std::string message;
    const char* precond = "";
    bool exterior = false;
  };
  // Contour 1 the box (elements 1-40), contour 2 a cylinder (41-56), contour
  // 3 an open chain (57-59).
  const Case cases[] = {
      {"element out of range", "Free bodies\n1 999 0 0 0\n",
       " input.dat, line 125: free body 1 names element 999, outside 1..59; give any element of the body's contour"},
      {"open contour", "Free bodies\n1 57 0 0 0\n", "free body 1: element 57 lies on contour 3 (elements 57-59), which is not closed"},
      {"outer boundary", "Free bodies\n1 1 0 0 0\n",
       "free body 1: contour 1 (elements 1-40) does not bound a body (a free body runs clockwise"},
      {"traction code", "Free bodies\n1 41 0 0 0\n", "free body 1: element 45 of contour 2 (elements 41-56) has type codes 1 2"},
      {"twice", "Free bodies\n1 41 0 0 0\n2 50 0 0 0\n", "free body 2 names contour 2 (elements 41-56) again (also on line 125)"},
      {"preconditioner", "Free bodies\n1 41 0 0 0\n", " input.cnd: free bodies need the default preconditioner", "1\n"},
      {"in a frame", "Free bodies\n1 41 0 0 0\nNormal-tangential\n1 41 56\n",
       "free body 1: element 41 of contour 2 (elements 41-56) is in a Normal-tangential range"},
      {"net force outside", "Free bodies\n1 1 0 -1 0\n", "carry a net external force (0, -1) in an unbounded fluid", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileModel m;
    if (!c.exterior) m.loop(rectangle(-1, 1, -1, 1, 10, 10), at_rest);
    m.loop(ellipse(0.2, 0.2, 0.0, 16), at_rest);
    if (std::string(c.name) == "traction code") m.elements[44].ty = 2.0;
    // An open chain of three elements on three nodes, one of them reversed.
    m.nodes.insert(m.nodes.end(), {{0.5, 0.5}, {0.6, 0.5}, {0.7, 0.55}});
    const int n = static_cast<int>(m.nodes.size());
    m.elements.push_back({n - 2, n - 1});
    m.elements.push_back({n, n - 1});
    m.elements.push_back({n, n - 2});
    m.beta = 0.01;
    m.sections = c.sections;
    TempDir dir;
    dir.write("input.cnd", std::string("10 15 20 20 1e-8\n50 0 0 30 0\n") + c.precond);
    dir.write("input.dat", m.text());
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console.substr(r.console.rfind('\n', r.console.size() - 2));
  }
}

// The trajectory's rows of a stepped run: step, time, contour, cx, cy,
// angle, u, v, omega.
std::vector<std::vector<double>> trajectory_rows(const std::string& csv) {
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "step,time,contour,cx,cy,angle,u,v,omega");
  return orm_test::csv_number_rows(csv);
}

std::string stepped(const FileModel& m, int nsteps, double dt, int every, int threads, TempDir& dir) {
  std::ostringstream cnd;
  cnd.precision(17);
  cnd << "10 15 20 20 1e-9\n50 0 0 30 0\n2\n" << nsteps << " " << dt << " " << every << "\n";
  dir.write("input.cnd", cnd.str());
  dir.write("input.dat", m.text());
  const RunResult r =
      orm_test::run_shell(dir.path, "OMP_NUM_THREADS=" + std::to_string(threads) + " '" ORMAVEL_EXECUTABLE "' 2>/dev/null");
  EXPECT_EQ(r.exit_status, 0) << r.console;
  return dir.read("output_trajectory.csv");
}

TEST(TimeSteps, EllipseInShearComesBackAfterHalfAJefferyPeriodTheSameOnAnyThreadCount) {
  // A free ellipse in simple shear turns through pi in half of Jeffery's
  // period pi (a^2 + b^2) / (a b) (shear rate 1), back to its orientation
  // and its rate (the walls slow it by 0.6 % at most, the steps err at
  // second order in dt); its trajectory is the same to the byte on 1, 2 and
  // 3 threads.
  const double a = 0.05, b = 0.025, half_period = pi * (a * a + b * b) / (a * b);
  const FileModel m = body_in_shear(a, b, 0.0, 64, 60);
  TempDir one, two, three;
  const std::string t1 = stepped(m, 80, half_period / 80, 10, 1, one);
  const std::vector<std::vector<double>> rows = trajectory_rows(t1);
  ASSERT_EQ(rows.size(), 9u);   // steps 0, 10, ..., 80
  EXPECT_EQ(rows.back()[0], 80.0);
  EXPECT_NEAR(rows.back()[1], half_period, 1e-12);
  EXPECT_NEAR(rows.back()[5], -pi, 0.02);
  EXPECT_NEAR(rows.back()[8] / rows.front()[8], 1.0, 1e-2);
  EXPECT_LT(std::hypot(rows.back()[3], rows.back()[4]), 1e-8);
  EXPECT_EQ(stepped(m, 80, half_period / 80, 10, 2, two), t1);
  EXPECT_EQ(stepped(m, 80, half_period / 80, 10, 3, three), t1);
  EXPECT_NE(one.read("output_steps.pvd").find("file=\"output_steps/step_000080.vtu\""), std::string::npos);
  EXPECT_TRUE(one.exists("output_steps/step_000040.vtu"));
}

TEST(TimeSteps, ABodySettlingOntoTheFloorStaysApartFromIt) {
  // A cylinder pulled down onto the floor of a box (its polygon turned so
  // that a vertex off its centre line comes nearest the floor): the contact
  // force holds it at a gap the elements resolve, and it comes to rest
  // there. Of two
  // field points in the fluid at the start, the one the body comes to cover
  // is no longer in the fluid at the end.
  FileModel m;
  m.loop(rectangle(-1, 1, -1, 1, 40, 40), at_rest);
  m.loop(ellipse(0.2, 0.2, 0.3 * 2 * pi / 32, 32, 0.0, -0.7), at_rest);
  m.beta = 0.1 * 2 * pi * 0.2 / 32;
  m.field_points = {{0.0, -0.92}, {0.6, 0.6}};
  m.sections = "Free bodies\n1 161 0 -1 0\n";
  TempDir dir;
  const std::vector<std::vector<double>> rows = trajectory_rows(stepped(m, 60, 0.5, 60, 2, dir));
  const double element = 2 * pi * 0.2 / 32, floor_gap = rows.back()[4] - 0.2 + 1.0;
  EXPECT_GT(floor_gap, 0.25 * element);
  EXPECT_LT(floor_gap, 2.0 * element);
  EXPECT_LT(std::abs(rows.back()[7]), 1e-3 * std::abs(rows.front()[7]));
  // Resting on a vertex off its centre line, the cylinder does not turn:
  // the contact pushes it along its own (smooth) normal.
  EXPECT_LT(std::abs(rows.back()[8]), 1e-6 * std::abs(rows.front()[7]) / 0.2);
  EXPECT_LT(std::abs(rows.back()[5]), 1e-5);
  const std::string vtu = dir.read("output_model_field.vtu");
  const std::size_t flags = vtu.find("Name=\"inside_fluid\"");
  ASSERT_NE(flags, std::string::npos);
  const std::size_t values = vtu.find('>', flags) + 1;
  std::istringstream in(vtu.substr(values, vtu.find('<', values) - values));
  std::vector<std::string> flag;
  for (std::string f; in >> f;) flag.push_back(f);
  ASSERT_EQ(flag.size(), 160u + 32u + 2u);   // the elements' nodes, then the field points
  EXPECT_EQ(flag[192], "0");
  EXPECT_EQ(flag[193], "1");
}


TEST(TimeSteps, TheStepsFolderChangesWithTheRunsFiles) {
  // The steps' folder is one of the run's data files: a later run without
  // steps takes it away with the trajectory; a link or a folder holding
  // other files under its name stops a stepped run before the solve and
  // leaves them as they are.
  FileModel m;
  m.loop(rectangle(-1, 1, -1, 1, 10, 10), at_rest);
  m.loop(ellipse(0.2, 0.2, 0.0, 16), at_rest);
  m.beta = 0.1 * 2 * pi * 0.2 / 16;
  m.sections = "Free bodies\n1 41 0 -1 0\n";
  TempDir dir;
  stepped(m, 2, 0.01, 1, 1, dir);
  ASSERT_TRUE(dir.exists("output_steps/step_000002.vtu"));
  dir.write("input.cnd", "10 15 20 20 1e-8\n50 0 0 30 0\n");
  EXPECT_EQ(orm_test::run_program_in(dir).exit_status, 0);
  for (const char* gone : {"output_steps", "output_steps.pvd", "output_trajectory.csv", "output_steps.part"})
    EXPECT_FALSE(dir.exists(gone)) << gone;
  EXPECT_TRUE(dir.exists("output_summary.json"));

  const std::string cnd = "10 15 20 20 1e-8\n50 0 0 30 0\n2\n2 0.01 1\n";
  dir.write("input.cnd", cnd);
  const std::string outside = dir.path + ".outside";
  ASSERT_EQ(std::system(("mkdir '" + outside + "' && ln -s '" + outside + "' '" + dir.path + "/output_steps'").c_str()), 0);
  RunResult r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.console.find(" output_steps: a file or link has the name of this output folder"), std::string::npos)
      << r.console;
  EXPECT_EQ(std::system(("rmdir '" + outside + "' && rm '" + dir.path + "/output_steps' && mkdir '" + dir.path +
                         "/output_steps' && touch '" + dir.path + "/output_steps/notes.txt'").c_str()),
            0);
  r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.console.find(" output_steps: the folder holds notes.txt, which is not the step of a run"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(dir.exists("output_steps/notes.txt"));
  EXPECT_FALSE(dir.exists("output_steps.part"));
}

}  // namespace
