// Periodic cells end to end: the drag of square arrays of cylinders against
// Sangani and Acrivos, a supercell and a shifted lattice against the unit
// cell, the momentum balance and the isotropic permeability, plane
// Poiseuille flow in a periodic channel, and the refused models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace {

using orm_test::RunResult;
using orm_test::TempDir;

using std::numbers::pi;

struct Point {
  double x, y;
};

// A model file: closed loops of elements at rest (each loop its nodes in
// order, the last joined to the first) and the sections after the records.
struct CellModel {
  std::vector<Point> nodes;
  std::vector<std::pair<int, int>> elements;
  std::vector<Point> field;
  std::string sections;
  double beta = 0.0;
  std::string condition = "1 1 0 0";   // every element's type codes and values
  std::vector<std::string> conditions;  // per element, overriding `condition` where given

  void loop(const std::vector<Point>& p) {
    const int base = static_cast<int>(nodes.size()), n = static_cast<int>(p.size());
    nodes.insert(nodes.end(), p.begin(), p.end());
    for (int i = 0; i < n; ++i) elements.push_back({base + i + 1, base + (i + 1) % n + 1});
  }
  std::string text() const {
    std::ostringstream t;
    t.precision(17);
    t << "periodic cell\n" << nodes.size() << " " << field.size() << " 1.0\n1.0 " << beta << "\nNodes\n";
    for (std::size_t i = 0; i < nodes.size(); ++i) t << i + 1 << " " << nodes[i].x << " " << nodes[i].y << "\n";
    t << "Elements\n";
    for (std::size_t i = 0; i < elements.size(); ++i)
      t << i + 1 << " " << elements[i].first << " " << elements[i].second << " "
        << (i < conditions.size() ? conditions[i] : condition) << "\n";
    if (!field.empty()) t << "Field points\n";
    for (std::size_t i = 0; i < field.size(); ++i) t << i + 1 << " " << field[i].x << " " << field[i].y << "\n";
    return t.str() + sections;
  }
};

// A cylinder walked clockwise (a body), n elements.
std::vector<Point> cylinder(double cx, double cy, double r, int n) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    const double t = -2.0 * pi * i / n;
    p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return p;
}

// k x ky cylinders (ky = k unless given) of area fraction c in cells of side
// 1, shifted by (sx, sy), in the cell k x ky.
CellModel square_array(double c, int n, int k = 1, double sx = 0.0, double sy = 0.0, int ky = 0) {
  if (ky == 0) ky = k;
  CellModel m;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < ky; ++j) m.loop(cylinder(i + 0.5 + sx, j + 0.5 + sy, std::sqrt(c / pi), n));
  m.sections = "Periodic: Lx Ly gx gy\n" + std::to_string(k) + " " + std::to_string(ky) + " -1 0\n";
  return m;
}

// The numbers of the summary's array after "key": [a, b] or [[a, b], [c, d]].
std::vector<double> summary_numbers(const std::string& json, const std::string& key) {
  std::vector<double> v;
  std::size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return v;
  at = json.find('[', at);
  int depth = 0;
  for (std::size_t i = at; i < json.size(); ++i) {
    const char ch = json[i];
    if (ch == '[') ++depth;
    if (ch == ']' && --depth == 0) break;
    if ((ch >= '0' && ch <= '9') || ch == '-') {
      char* end = nullptr;
      v.push_back(std::strtod(json.c_str() + i, &end));
      i = static_cast<std::size_t>(end - json.c_str()) - 1;
    }
  }
  return v;
}

// A channel's flow rate from the summary (NaN when it has none).
double flow_rate(const std::string& json) {
  const std::size_t at = json.find("\"flow_rate\"");
  return at == std::string::npos ? std::nan("") : std::strtod(json.c_str() + json.find(':', at) + 1, nullptr);
}

struct CellRun {
  TempDir dir;
  RunResult result;
  std::string summary;
};

void run_model(CellRun& r, const CellModel& m, const std::string& cnd = "-1 15 -1 -1 1e-10\n50 0 0 50 0\n") {
  r.dir.write("input.cnd", cnd);
  r.dir.write("input.dat", m.text());
  r.result = orm_test::run_program_in(r.dir);
  ASSERT_EQ(r.result.exit_status, 0) << r.result.console;
  r.summary = r.dir.read("output_summary.json");
}

// F / (mu U) of a square array: the drag per cylinder over the mean velocity.
double drag_coefficient(const CellRun& r, int cylinders) {
  const std::vector<double> cell = summary_numbers(r.summary, "cell"), u = summary_numbers(r.summary, "mean_velocity");
  return cell[0] * cell[1] / cylinders / u[0];
}

TEST(PeriodicCells, SquareArraysGiveTheDragOfSanganiAndAcrivos) {
  // A. S. Sangani, A. Acrivos (1982), "Slow flow past periodic arrays of
  // cylinders with application to heat transfer", Int. J. Multiphase Flow
  // 8, 193-206. Constant elements converge like 1/n^2: two resolutions and
  // their Richardson extrapolation reach the table's digits cheaply.
  struct Case {
    double c, drag;
  };
  const Case cases[] = {{0.05, 15.56}, {0.1, 24.83}, {0.2, 51.53}, {0.3, 102.90}, {0.4, 217.89}, {0.5, 532.55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    double f[2];
    for (int i = 0; i < 2; ++i) {
      CellRun r;
      run_model(r, square_array(c.c, 48 * (i + 1)));
      f[i] = drag_coefficient(r, 1);
      // The momentum balance: the fluid's force on the cylinder is minus the
      // pressure gradient times the cell's area, to rounding.
      const std::vector<double> g = summary_numbers(r.summary, "pressure_gradient");
      EXPECT_NEAR(g[0], -1.0, 1e-13);
      EXPECT_NEAR(g[1], 0.0, 1e-13);
      const std::size_t at = r.summary.find("\"fx\"", r.summary.find("\"contours\": ["));
      ASSERT_NE(at, std::string::npos);
      EXPECT_NEAR(std::strtod(r.summary.c_str() + r.summary.find(':', at) + 1, nullptr), 1.0, 1e-12);
      // The square array's permeability is isotropic.
      const std::vector<double> k = summary_numbers(r.summary, "permeability");
      ASSERT_EQ(k.size(), 4u);
      EXPECT_NEAR(k[0], k[3], 1e-8 * k[0]);
      EXPECT_NEAR(k[1], 0.0, 1e-8 * k[0]);
      EXPECT_NEAR(k[2], 0.0, 1e-8 * k[0]);
      EXPECT_NEAR(k[0], 1.0 / f[i], 1e-12 * k[0]);
    }
    EXPECT_NEAR((4.0 * f[1] - f[0]) / 3.0, c.drag, 1e-3 * c.drag);
  }
}

TEST(PeriodicCells, ASupercellAndAShiftedLatticeGiveTheUnitCellsDrag) {
  CellRun unit;
  run_model(unit, square_array(0.3, 48));
  const double f = drag_coefficient(unit, 1);
  CellRun super, shifted;
  run_model(super, square_array(0.3, 48, 3));
  // Shifted so that the cylinder crosses the cell's corner.
  run_model(shifted, square_array(0.3, 48, 1, 0.47, 0.31));
  // An elongated cell: a row of three.
  CellRun row;
  run_model(row, square_array(0.3, 48, 3, 0.0, 0.0, 1));
  EXPECT_NEAR(drag_coefficient(super, 9), f, 1e-7 * f);
  EXPECT_NEAR(drag_coefficient(shifted, 1), f, 1e-7 * f);
  EXPECT_NEAR(drag_coefficient(row, 3), f, 1e-7 * f);
}

// The walls of a periodic channel of height h and the given period: the
// lower one walked in +x, the upper in -x, n elements each.
void channel_walls(CellModel& m, double h, int n, double period = 1.0) {
  std::vector<Point> lower, upper;
  for (int i = 0; i < n; ++i) {
    lower.push_back({period * i / n, 0.0});
    upper.push_back({period - period * i / n, h});
  }
  m.loop(lower);
  m.loop(upper);
}

TEST(PeriodicCells, AChannelCarriesPlanePoiseuilleFlow) {
  // Flow rate |G| h^3 / (12 mu), with either equation weight.
  for (const double beta : {0.0, 0.01}) {
    SCOPED_TRACE(beta);
    CellModel m;
    channel_walls(m, 0.5, 32);
    m.beta = beta;
    m.sections = "Periodic: Lx Ly gx gy\n1 0 -3 0\n";
    CellRun r;
    run_model(r, m);
    EXPECT_NEAR(flow_rate(r.summary), 3.0 * 0.125 / 12.0, 1e-9);
    EXPECT_EQ(summary_numbers(r.summary, "permeability").size(), 0u);
  }
  // A cylinder in every period: one per period of 1 and two per period of 2
  // carry the same flow rate.
  double q[2];
  for (int k = 1; k <= 2; ++k) {
    CellModel m;
    channel_walls(m, 0.5, 48 * k, k);
    for (int i = 0; i < k; ++i) m.loop(cylinder(i + 0.5, 0.25, 0.1, 32));
    m.sections = "Periodic: Lx Ly gx gy\n" + std::to_string(k) + " 0 -1 0\n";
    CellRun r;
    run_model(r, m);
    q[k - 1] = flow_rate(r.summary);
  }
  EXPECT_NEAR(q[1], q[0], 1e-7 * q[0]);
  EXPECT_LT(q[0], 0.125 / 12.0);
}

TEST(PeriodicCells, ConditionsInTheWallsFramesHoldAcrossTheCell) {
  // A channel whose upper wall is a symmetry plane (normal velocity and
  // shear 0 in the wall's frame): half of a channel of height 2h, flow rate
  // |G| h^3 / (3 mu).
  CellModel channel;
  channel_walls(channel, 0.5, 32);
  channel.conditions.assign(32, "1 1 0 0");
  channel.conditions.resize(64, "1 2 0 0");
  channel.sections = "Periodic: Lx Ly gx gy\n1 0 -3 0\nNormal-tangential: label first last\n1 33 64\n";
  CellRun r;
  run_model(r, channel);
  EXPECT_NEAR(flow_rate(r.summary), 3.0 * 0.125 / 3.0, 1e-9);
  // A cylinder at rest written in its frame drives the mean flows as in x and y.
  CellRun xy, framed;
  CellModel m = square_array(0.2, 48);
  run_model(xy, m);
  m.sections += "Normal-tangential: label first last\n1 1 48\n";
  run_model(framed, m);
  const std::vector<double> k = summary_numbers(xy.summary, "permeability");
  const std::vector<double> kf = summary_numbers(framed.summary, "permeability");
  ASSERT_EQ(kf.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(kf[i], k[i], 1e-8 * k[0]);
}

// Contour k's rigid motion (u, v, omega) from the summary.
std::vector<double> contour_motion(const std::string& json, int k) {
  std::vector<double> m;
  const std::size_t at = json.find("{\"contour\": " + std::to_string(k) + ",");
  for (const char* key : {"\"u\"", "\"v\"", "\"omega\""}) {
    const std::size_t k = json.find(key, at);
    m.push_back(std::strtod(json.c_str() + json.find(':', k) + 1, nullptr));
  }
  return m;
}

TEST(PeriodicCells, FreeBodiesSettleAsTheFixedArrayResists) {
  // A square array of cylinders settling under the force F on each: in the
  // frame of zero volume flux the array falls at F / (mu C), C the drag
  // coefficient F / (mu U) of the same array held fixed in the mean flow U.
  CellRun fixed;
  run_model(fixed, square_array(0.2, 48));
  const double c = drag_coefficient(fixed, 1);
  CellModel m = square_array(0.2, 48);
  m.sections = "Periodic: Lx Ly gx gy\n1 1 0 -2\nFree bodies: label element fx fy torque\n1 1 0 -2 0\n";
  CellRun settling;
  run_model(settling, m);
  const std::vector<double> motion = contour_motion(settling.summary, 1);
  EXPECT_NEAR(motion[1], -2.0 / c, 1e-8 / c);
  EXPECT_LT(std::abs(motion[0]) + std::abs(motion[2]), 1e-9);
  const std::vector<double> mean = summary_numbers(settling.summary, "mean_velocity");
  EXPECT_LT(std::abs(mean[0]) + std::abs(mean[1]), 1e-12);
  EXPECT_EQ(summary_numbers(settling.summary, "permeability").size(), 0u);
  // A free body loaded with the drag a fixed one takes stays at rest beside
  // it, and the mean flow is the fixed array's.
  CellModel pair = square_array(0.2, 48, 2, 0.0, 0.0, 1);
  pair.sections += "Free bodies: label element fx fy torque\n1 49 -1 0 0\n";
  CellRun mixed;
  run_model(mixed, pair);
  const std::vector<double> rest = contour_motion(mixed.summary, 2);
  EXPECT_LT(std::abs(rest[0]) + std::abs(rest[1]), 1e-8);
  EXPECT_NEAR(summary_numbers(mixed.summary, "mean_velocity")[0], 1.0 / c, 1e-8 / c);
  // A force-free cylinder on a periodic channel's centre line moves with
  // Faxen's velocity u(c) + a^2/4 u'' (walls 5 radii away) and does not turn.
  CellModel channel;
  channel_walls(channel, 0.5, 40);
  channel.loop(cylinder(0.5, 0.25, 0.05 / std::cos(pi / 32), 32));
  channel.sections = "Periodic: Lx Ly gx gy\n1 0 -1 0\nFree bodies: label element fx fy torque\n1 81 0 0 0\n";
  CellRun carried;
  run_model(carried, channel);
  const std::vector<double> moving = contour_motion(carried.summary, 3);
  EXPECT_NEAR(moving[0], 0.125 / 4.0 - 0.05 * 0.05 / 4.0, 2e-3 * 0.03);
  EXPECT_LT(std::abs(moving[1]) + std::abs(moving[2]), 1e-10);
  // Free bodies alone take no force from the gradient but their loads': it must balance them.
  m.sections = "Periodic: Lx Ly gx gy\n1 1 -1 0\nFree bodies: label element fx fy torque\n1 1 0 -2 0\n";
  TempDir dir;
  dir.write("input.cnd", "10 15 20 20 1e-8\n50 0 0 30 0\n");
  dir.write("input.dat", m.text());
  const RunResult r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.console.find("give the gradient (gx, gy) = their sum over the cell's area, (0, -2)"), std::string::npos)
      << r.console;
}

TEST(PeriodicCells, FreeBodiesStepAcrossTheCellsEdges) {
  // The settling array in four steps that carry its cylinder across the
  // cell's lower edge: it comes back in at the top, its trajectory goes on
  // in the plane, and its velocity stays the first step's.
  const std::string stepped = "-1 15 -1 -1 1e-10\n50 0 0 50 0\n2\n4 0.5 1\n";
  CellModel m = square_array(0.2, 32);
  m.sections = "Periodic: Lx Ly gx gy\n1 1 0 -20\nFree bodies: label element fx fy torque\n1 1 0 -20 0\n";
  CellRun settling;
  run_model(settling, m, stepped);
  const std::vector<std::vector<double>> rows = orm_test::csv_number_rows(settling.dir.read("output_trajectory.csv"));
  ASSERT_EQ(rows.size(), 5u);
  const double v = rows.front()[7];
  EXPECT_LT(0.5 + 2.0 * v + std::sqrt(0.2 / pi), 0.0);   // the whole cylinder has crossed the edge
  EXPECT_NEAR(rows.back()[4], 0.5 + 2.0 * v, 1e-7);
  EXPECT_NEAR(rows.back()[7], v, 1e-7 * std::abs(v));
  // A cylinder pulled towards a fixed one's image across the cell's left
  // edge: the contact holds it apart at a gap the elements resolve, where
  // it comes to rest (without the contact it would still close at a quarter
  // of its first speed).
  CellModel pair;
  pair.loop(cylinder(0.15, 0.5, 0.1, 32));
  pair.loop(cylinder(0.85, 0.5, 0.1, 32));
  pair.sections = "Periodic: Lx Ly gx gy\n1 1 0 0\nFree bodies: label element fx fy torque\n1 1 -1 0 0\n";
  CellRun contact;
  run_model(contact, pair, "-1 15 -1 -1 1e-8\n50 0 0 50 0\n2\n40 0.05 40\n");
  const std::vector<std::vector<double>> path = orm_test::csv_number_rows(contact.dir.read("output_trajectory.csv"));
  const double element = 2.0 * 0.1 * std::sin(pi / 32), gap = path.back()[3] - 0.1 - (0.85 - 1.0 + 0.1);
  EXPECT_GT(gap, 0.25 * element);
  EXPECT_LT(gap, 2.0 * element);
  EXPECT_LT(std::abs(path.back()[6]), 0.1 * std::abs(path.front()[6]));
}

// The field points' velocity, pressure and fluid flag from the VTK file
// (the model's nodes first, then the field points).
struct PointValues {
  std::vector<double> u, v, p, fluid;
};
PointValues vtk_point_values(const std::string& vtu, std::size_t nodes, std::size_t points) {
  const auto array = [&](const std::string& name) {
    std::vector<double> out;
    std::size_t at = vtu.find("Name=\"" + name + "\"");
    at = vtu.find('>', at) + 1;
    std::istringstream in(vtu.substr(at, vtu.find('<', at) - at));
    for (double x; in >> x;) out.push_back(x);
    return out;
  };
  const std::vector<double> vel = array("velocity"), p = array("pressure"), f = array("inside_fluid");
  PointValues r;
  for (std::size_t k = nodes; k < nodes + points; ++k) {
    r.u.push_back(vel[3 * k]);
    r.v.push_back(vel[3 * k + 1]);
    r.p.push_back(p[k]);
    r.fluid.push_back(f[k]);
  }
  return r;
}

TEST(PeriodicCells, FieldPointsRepeatWithTheFullPressure) {
  // A lattice of points over the cell, and pairs one period apart: the
  // velocity repeats, the pressure gains G . L, and the lattice's mean of
  // the velocity (zero in the cylinder) is the summary's mean velocity.
  CellModel m = square_array(0.2, 48);
  const int grid = 20;
  for (int i = 0; i < grid; ++i)
    for (int j = 0; j < grid; ++j) m.field.push_back({(i + 0.5) / grid, (j + 0.5) / grid});
  m.field.insert(m.field.end(), {{0.05, 0.3}, {1.05, 0.3}, {0.7, 0.02}, {0.7, 1.02}});
  CellRun r;
  run_model(r, m);
  const PointValues f = vtk_point_values(r.dir.read("output_model_field.vtu"), m.nodes.size(), m.field.size());
  const std::size_t a = grid * grid;
  EXPECT_NEAR(f.u[a + 1], f.u[a], 1e-12);
  EXPECT_NEAR(f.v[a + 1], f.v[a], 1e-12);
  EXPECT_NEAR(f.p[a + 1] - f.p[a], -1.0, 1e-10);
  EXPECT_NEAR(f.u[a + 3], f.u[a + 2], 1e-12);
  EXPECT_NEAR(f.p[a + 3] - f.p[a + 2], 0.0, 1e-10);
  double mean = 0.0;
  for (std::size_t k = 0; k < a; ++k) mean += f.u[k] * f.fluid[k] / a;
  EXPECT_NEAR(mean, summary_numbers(r.summary, "mean_velocity")[0], 2e-3 * mean);
}

TEST(PeriodicCells, FieldPointsThroughTheExpansionsMatchTheDirectSums) {
  // 150 x 150 points take the expansions (all near images at once), every
  // 15th of them alone the direct sums over the images: the same values to
  // the expansions' accuracy, and the velocity repeats across the cell.
  CellModel fast = square_array(0.2, 48), direct = fast;
  const int grid = 150, every = 15;
  for (int i = 0; i < grid; ++i)
    for (int j = 0; j < grid; ++j) {
      const Point x{(i + 0.5) / grid, (j + 0.5) / grid};
      fast.field.push_back(x);
      if (i % every == 0 && j % every == 0) direct.field.push_back(x);
    }
  fast.field.insert(fast.field.end(), {{0.05, 0.3}, {1.05, 0.3}});
  CellRun rf, rd;
  run_model(rf, fast);
  run_model(rd, direct);
  ASSERT_NE(rf.summary.find("\"evaluation\": \"expansions\""), std::string::npos);
  ASSERT_NE(rd.summary.find("\"evaluation\": \"direct summation\""), std::string::npos);
  const PointValues f = vtk_point_values(rf.dir.read("output_model_field.vtu"), fast.nodes.size(), fast.field.size());
  const PointValues d = vtk_point_values(rd.dir.read("output_model_field.vtu"), direct.nodes.size(), direct.field.size());
  std::size_t k = 0;
  for (int i = 0; i < grid; i += every)
    for (int j = 0; j < grid; j += every, ++k) {
      const std::size_t q = static_cast<std::size_t>(i) * grid + j;
      EXPECT_NEAR(f.u[q], d.u[k], 1e-8) << i << " " << j;
      EXPECT_NEAR(f.v[q], d.v[k], 1e-8) << i << " " << j;
      EXPECT_NEAR(f.p[q], d.p[k], 1e-8) << i << " " << j;
    }
  const std::size_t a = static_cast<std::size_t>(grid) * grid;
  EXPECT_NEAR(f.u[a + 1], f.u[a], 1e-9);
  EXPECT_NEAR(f.p[a + 1] - f.p[a], -1.0, 1e-8);
}

TEST(PeriodicCells, RefusedModelsStopWithOneMessage) {
  struct Case {
    const char* name;
    std::vector<std::vector<Point>> loops;
    const char* periodic;
    const char* message;
  };
  const std::vector<Point> small = cylinder(0.5, 0.5, 0.2, 16);
  std::vector<Point> ccw(small.rbegin(), small.rend());
  const std::vector<Point> coarse = cylinder(0.5, 0.5, 0.45, 4);
  const Case cases[] = {
      {"Lx not positive", {small}, "0 1 -1 0", "Lx, the period along x, must be positive (found 0)"},
      {"Ly negative", {small}, "1 -1 -1 0", "Ly must be positive for a doubly periodic cell or 0 for a periodic"},
      {"channel driven across", {small}, "1 0 -1 1", "a periodic channel (Ly = 0) is driven along x only"},
      {"sides far apart", {small}, "1 1e300 -1 0", "the periodic cell's sides 1 and 1E+300 differ by more than a factor 50"},
      {"long element", {coarse}, "1 1 -1 0", "element 1 is longer than half the periodic cell"},
      {"own image", {cylinder(0.5, 0.5, 0.55, 40)}, "1 1 -1 0", "contour 1 (elements 1-40) overlaps its own periodic image"},
      {"other's image", {small, cylinder(1.3, 0.5, 0.15, 16)}, "1 1 -1 0",
       "contour 1 (elements 1-16) overlaps contour 2 (elements 17-32)"},
      {"counter-clockwise", {ccw}, "1 1 -1 0", "contour 1 (elements 1-16) runs counter-clockwise"},
      {"channel without walls", {small}, "1 0 -1 0", "a periodic channel (Ly = 0) needs walls across the cell"},
      {"wall across the cell", {}, "1 1 -1 0",
       "contour 1 (elements 1-8) runs across the periodic cell; a doubly periodic cell has no walls across it"},
      {"tractions only", {small}, "1 1 -1 0", "every element of the periodic cell has its traction prescribed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellModel m;
    for (const std::vector<Point>& l : c.loops) m.loop(l);
    if (std::string(c.name) == "wall across the cell") channel_walls(m, 0.9, 8);
    if (std::string(c.name) == "tractions only") m.condition = "2 2 0 0";
    m.sections = std::string("Periodic: Lx Ly gx gy\n") + c.periodic + "\n";
    TempDir dir;
    dir.write("input.cnd", "10 15 20 20 1e-8\n50 0 0 30 0\n");
    dir.write("input.dat", m.text());
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
  }
}

}  // namespace
