// The example models: their exact flows meet the wall conditions, the boundary
// is laid out with normals out of the fluid and the body from element 601 on,
// and the written input files read back to the same model with capacities
// that hold the model's quadtree.
#include "examples/example_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "model/read_model.hpp"
#include "base/input_reader.hpp"
#include "base/report.hpp"
#include "support/run_in_dir.hpp"
#include "tree/quadtree.hpp"

namespace {

using orm::ExampleKind;
using orm::ExampleModel;

using std::numbers::pi;

struct WallCase {
  const char* name;
  ExampleKind kind;
  double visc;
  double radius;        // of the circular wall
  double u, v;          // wall velocity when the wall translates or rests
  bool rotation;        // the wall turns at omega = 1 instead
};

TEST(ExampleModels, ExactFlowsMeetTheirWallConditions) {
  const WallCase cases[] = {
      {"Couette inner circle turns at omega 1", ExampleKind::couette, 1.0, 0.5, 0.0, 0.0, true},
      {"Couette outer circle at rest", ExampleKind::couette, 1.0, 1.0, 0.0, 0.0, false},
      {"cylinder moves with (1, 0)", ExampleKind::cylinder, 1.0, 0.5, 1.0, 0.0, false},
      {"outer circle around the cylinder at rest", ExampleKind::cylinder, 1.0, 2.0, 0.0, 0.0, false},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 12; ++k) {
      const double theta = 0.4 + 2.0 * pi * k / 12;
      const double x = c.radius * std::cos(theta), y = c.radius * std::sin(theta);
      const auto [u, v] = orm::exact_velocity(c.kind, c.visc, x, y);
      // Rotation at omega = 1: omega r (-sin theta, cos theta).
      const double eu = c.rotation ? -c.radius * std::sin(theta) : c.u;
      const double ev = c.rotation ? c.radius * std::cos(theta) : c.v;
      EXPECT_NEAR(u, eu, 1e-14);
      EXPECT_NEAR(v, ev, 1e-14);
    }
  }
  for (const double visc : {1.0, 0.25}) {
    SCOPED_TRACE(visc);
    for (const double x : {0.0, 0.7, 2.0}) {
      EXPECT_EQ(orm::exact_velocity(ExampleKind::poiseuille, visc, x, 0.0).first, 0.0);
      EXPECT_EQ(orm::exact_velocity(ExampleKind::poiseuille, visc, x, 1.0).first, 0.0);
      // Centre-line speed G / (8 mu) with G = 1.
      EXPECT_DOUBLE_EQ(orm::exact_velocity(ExampleKind::poiseuille, visc, x, 0.5).first, 0.125 / visc);
    }
  }
}

// The force per unit length on the translating cylinder; the value was
// checked independently by integrating sigma.e_r of the exact flow over the
// cylinder.
TEST(ExampleModels, CylinderForceIsTheConcentricCylinderDrag) {
  for (const double visc : {1.0, 3.0}) {
    const ExampleModel m = orm::cylinder_model(16, {visc, 1.0, 0.0});
    ASSERT_TRUE(m.has_body);
    EXPECT_NEAR(m.exact_fx, -24.936173366678336 * visc, 1e-12 * visc);
    EXPECT_EQ(m.exact_fy, 0.0);
  }
}

// Normals (element direction turned clockwise) must point out of the fluid.
// `outward(xm, ym, nx, ny)` tells whether the normal at midpoint (xm, ym)
// points out of the fluid.
template <class Outward>
void expect_normals_point_out_of_the_fluid(const ExampleModel& m, Outward outward) {
  for (int e = 1; e <= m.nelem(); ++e) {
    const int a = m.elem_nodes[2 * e - 2], b = m.elem_nodes[2 * e - 1];
    const double xa = m.node_xy[2 * a - 2], ya = m.node_xy[2 * a - 1];
    const double xb = m.node_xy[2 * b - 2], yb = m.node_xy[2 * b - 1];
    const double len = std::hypot(xb - xa, yb - ya);
    EXPECT_TRUE(outward(0.5 * (xa + xb), 0.5 * (ya + yb), (yb - ya) / len, (xa - xb) / len)) << "element " << e;
  }
}

// Between two circles about the origin: along the radius on the outer circle,
// against it on the inner one (into the inner disc).
auto annulus_outward(double r_split) {
  return [r_split](double xm, double ym, double nx, double ny) {
    const double r = std::hypot(xm, ym), radial = (nx * xm + ny * ym) / r;
    return r > r_split ? radial > 0.999 : radial < -0.999;
  };
}

bool channel_outward(double xm, double ym, double nx, double ny) {
  if (ym == 0.0) return nx == 0.0 && ny == -1.0;
  if (ym == 1.0) return nx == 0.0 && ny == 1.0;
  if (xm == 0.0) return nx == -1.0 && ny == 0.0;
  if (xm == 2.0) return nx == 1.0 && ny == 0.0;
  return false;   // a midpoint off the channel walls
}

TEST(ExampleModels, BoundariesAreClosedWithNormalsOutOfTheFluid) {
  const orm::ModelOptions o;
  const ExampleModel couette = orm::couette_model(24, o);
  ASSERT_EQ(couette.nelem(), 48);
  expect_normals_point_out_of_the_fluid(couette, annulus_outward(0.75));

  for (const int n : {4, 5, 6, 7, 61}) {
    SCOPED_TRACE(n);
    const ExampleModel channel = orm::poiseuille_model(n, o);
    ASSERT_EQ(channel.nelem(), n);
    expect_normals_point_out_of_the_fluid(channel, channel_outward);
  }

  const ExampleModel cylinder = orm::cylinder_model(40, o);
  ASSERT_EQ(cylinder.nelem(), 640);
  expect_normals_point_out_of_the_fluid(cylinder, annulus_outward(1.0));
  // The body is exactly the elements 601 on: their nodes lie on the cylinder.
  for (int e = 1; e <= cylinder.nelem(); ++e) {
    const int a = cylinder.elem_nodes[2 * e - 2];
    EXPECT_NEAR(std::hypot(cylinder.node_xy[2 * a - 2], cylinder.node_xy[2 * a - 1]), e <= 600 ? 2.0 : 0.5, 1e-15);
  }
}

// The generator's placement: nodes on R / cos(pi/n), so that every element
// midpoint (collocation point) lies on its circle; and its beta, 0.1 x the
// median element length.
TEST(ExampleModels, MidpointsOnTheCirclesAndTheRecommendedBeta) {
  orm::ModelOptions o;
  o.midpoints_on_circle = true;
  const ExampleModel cylinder = orm::cylinder_model(40, o);
  const ExampleModel channel = orm::channel_model(2, 16, o);
  for (int e = 1; e <= cylinder.nelem(); ++e) {
    const int a = cylinder.elem_nodes[2 * e - 2], b = cylinder.elem_nodes[2 * e - 1];
    const double xm = 0.5 * (cylinder.node_xy[2 * a - 2] + cylinder.node_xy[2 * b - 2]);
    const double ym = 0.5 * (cylinder.node_xy[2 * a - 1] + cylinder.node_xy[2 * b - 1]);
    EXPECT_NEAR(std::hypot(xm, ym), e <= 600 ? 2.0 : 0.5, 1e-15) << e;
  }
  for (int e = 601; e <= channel.nelem(); ++e) {
    const int a = channel.elem_nodes[2 * e - 2], b = channel.elem_nodes[2 * e - 1];
    const int k = (e - 601) / 16;
    const double cx = 0.5 + (k % 2 + 0.5) / 2, cy = (k / 2 + 0.5) / 2;
    const double xm = 0.5 * (channel.node_xy[2 * a - 2] + channel.node_xy[2 * b - 2]) - cx;
    const double ym = 0.5 * (channel.node_xy[2 * a - 1] + channel.node_xy[2 * b - 1]) - cy;
    EXPECT_NEAR(std::hypot(xm, ym), 0.125, 1e-15) << e;
  }
  // 600 elements of length 2 pi 2 / 600 (times the chord's factor) are the majority.
  EXPECT_NEAR(orm::recommended_beta(cylinder), 0.1 * 2 * 2.0 * std::tan(M_PI / 600), 1e-15);
}

// Boundary conditions: velocities (code 1.0) equal to the exact flow at the
// element midpoints on walls; on the channel's inlet and outlet the exact
// traction sigma.n (code 2.0).
TEST(ExampleModels, BoundaryConditionsAreTheExactFlowAtTheMidpoints) {
  const orm::ModelOptions o{0.5, 1.0, 0.0};
  for (const ExampleModel& m : {orm::couette_model(16, o), orm::poiseuille_model(30, o), orm::cylinder_model(12, o)}) {
    SCOPED_TRACE(m.title);
    for (int e = 1; e <= m.nelem(); ++e) {
      const int a = m.elem_nodes[2 * e - 2], b = m.elem_nodes[2 * e - 1];
      const double xm = 0.5 * (m.node_xy[2 * a - 2] + m.node_xy[2 * b - 2]);
      const double ym = 0.5 * (m.node_xy[2 * a - 1] + m.node_xy[2 * b - 1]);
      const double* bc = &m.elem_bc[4 * e - 4];
      const bool open_end = m.kind == ExampleKind::poiseuille && (xm == 0.0 || xm == 2.0);
      if (open_end) {
        // p = 2 - x, sigma_xy = (1 - 2y)/2, outward normal (-1, 0) at x = 0, (1, 0) at x = 2.
        const double nx = xm == 0.0 ? -1.0 : 1.0;
        EXPECT_EQ(bc[0], 2.0);
        EXPECT_EQ(bc[1], 2.0);
        EXPECT_NEAR(bc[2], -(2.0 - xm) * nx, 1e-15);
        EXPECT_NEAR(bc[3], (1.0 - 2.0 * ym) / 2.0 * nx, 1e-15);
      } else {
        EXPECT_EQ(bc[0], 1.0);
        EXPECT_EQ(bc[1], 1.0);
        const auto [u, v] = m.kind == ExampleKind::cylinder
                                ? (e > 600 ? std::pair{1.0, 0.0} : std::pair{0.0, 0.0})
                                : orm::exact_velocity(m.kind, m.visc, xm, ym);
        EXPECT_NEAR(bc[2], u, 1e-15);
        EXPECT_NEAR(bc[3], v, 1e-15);
      }
    }
    for (int j = 1; j <= m.nfield(); ++j) {
      const auto [u, v] = orm::exact_velocity(m.kind, m.visc, m.field_xy[2 * j - 2], m.field_xy[2 * j - 1]);
      EXPECT_EQ(m.exact_uv[2 * j - 2], u);
      EXPECT_EQ(m.exact_uv[2 * j - 1], v);
    }
  }
}

// The channel with a k x k array of cylinders: the outer boundary is exactly
// the 600 elements of the channel, every cylinder a closed clockwise circle
// at rest clear of the walls and of the other cylinders; the inlet and outlet
// hold the Poiseuille pressure and zero tangential velocity.
TEST(ExampleModels, ChannelHoldsItsCylindersApartWithTheBodyFrom601) {
  for (const auto& [k, per] : std::vector<std::pair<int, int>>{{1, 8}, {3, 16}, {4, 64}}) {
    SCOPED_TRACE(k);
    const ExampleModel m = orm::channel_model(k, per, {});
    ASSERT_EQ(m.nelem(), 600 + k * k * per);
    EXPECT_LE(m.title.size(), 78u);
    EXPECT_FALSE(m.has_body);   // a body, but no exact force
    EXPECT_TRUE(m.exact_uv.empty());
    const double radius = 0.25 / k;
    expect_normals_point_out_of_the_fluid(m, [&](double xm, double ym, double nx, double ny) {
      const bool on_channel = xm == 0.0 || xm == 2.0 || ym == 0.0 || ym == 1.0;
      if (on_channel) return channel_outward(xm, ym, nx, ny);
      // On a cylinder: the normal points at the nearest centre.
      const double cx = 0.5 + (std::floor((xm - 0.5) * k) + 0.5) / k, cy = (std::floor(ym * k) + 0.5) / k;
      return (nx * (cx - xm) + ny * (cy - ym)) / std::hypot(cx - xm, cy - ym) > 0.999;
    });
    for (int e = 1; e <= m.nelem(); ++e) {
      const int a = m.elem_nodes[2 * e - 2];
      const double x = m.node_xy[2 * a - 2], y = m.node_xy[2 * a - 1];
      const double* bc = &m.elem_bc[4 * e - 4];
      if (e <= 600) {
        EXPECT_TRUE(x == 0.0 || x == 2.0 || y == 0.0 || y == 1.0) << e;
        if ((x == 0.0 || x == 2.0) && y != 0.0 && y != 1.0) {   // inlet or outlet
          EXPECT_EQ(bc[0], 2.0);
          EXPECT_EQ(bc[1], 1.0);
          EXPECT_EQ(bc[3], 0.0);
        }
        continue;
      }
      // Cylinder c = (e - 601) / per, row by row from the bottom.
      const int c = (e - 601) / per, i = c % k, j = c / k;
      const double cx = 0.5 + (i + 0.5) / k, cy = (j + 0.5) / k;
      EXPECT_NEAR(std::hypot(x - cx, y - cy), radius, 1e-15) << e;
      EXPECT_EQ(m.elem_nodes[2 * e - 1], (e - 600) % per == 0 ? a - per + 1 : a + 1) << "closed loop, element " << e;
      EXPECT_EQ(std::vector<double>(bc, bc + 4), (std::vector<double>{1.0, 1.0, 0.0, 0.0}));
    }
    // Gaps: 1/(2k) between neighbours, 1/(4k) to the walls.
    EXPECT_NEAR(1.0 / k - 2 * radius, 0.5 / k, 1e-15);
    EXPECT_NEAR(0.5 / k - radius, 0.25 / k, 1e-15);
  }
}

TEST(ExampleModels, CavityLidMovesAndTheWallsRest) {
  const ExampleModel m = orm::cavity_model(42, {});
  ASSERT_EQ(m.nelem(), 42);
  expect_normals_point_out_of_the_fluid(m, [](double xm, double ym, double nx, double ny) {
    if (ym == 0.0) return nx == 0.0 && ny == -1.0;
    if (ym == 1.0) return nx == 0.0 && ny == 1.0;
    if (xm == 0.0) return nx == -1.0 && ny == 0.0;
    if (xm == 1.0) return nx == 1.0 && ny == 0.0;
    return false;
  });
  int lid = 0;
  for (int e = 1; e <= m.nelem(); ++e) {
    const int a = m.elem_nodes[2 * e - 2], b = m.elem_nodes[2 * e - 1];
    const bool on_lid = m.node_xy[2 * a - 1] == 1.0 && m.node_xy[2 * b - 1] == 1.0;
    lid += on_lid;
    const double* bc = &m.elem_bc[4 * e - 4];
    EXPECT_EQ(std::vector<double>(bc, bc + 4), (std::vector<double>{1.0, 1.0, on_lid ? 1.0 : 0.0, 0.0})) << e;
  }
  EXPECT_EQ(lid, 42 - 3 * 10);
}

// Grid field points lie in the fluid, at least one element length from every
// element; the grid reaches into every gap wide enough for it.
TEST(ExampleModels, GridFieldPointsStayInTheFluidAwayFromTheBoundary) {
  ExampleModel m = orm::channel_model(2, 32, {});
  orm::place_grid_field_points(m, 40, 20);
  ASSERT_GT(m.nfield(), 600);
  EXPECT_LT(m.nfield(), 800);
  for (int j = 0; j < m.nfield(); ++j) {
    const double x = m.field_xy[2 * j], y = m.field_xy[2 * j + 1];
    ASSERT_TRUE(x > 0.0 && x < 2.0 && y > 0.0 && y < 1.0);
    for (int e = 0; e < m.nelem(); ++e) {
      const int a = m.elem_nodes[2 * e] - 1, b = m.elem_nodes[2 * e + 1] - 1;
      const double xa = m.node_xy[2 * a], ya = m.node_xy[2 * a + 1], xb = m.node_xy[2 * b], yb = m.node_xy[2 * b + 1];
      const double len = std::hypot(xb - xa, yb - ya);
      const double s = std::clamp(((x - xa) * (xb - xa) + (y - ya) * (yb - ya)) / (len * len), 0.0, 1.0);
      ASSERT_GE(std::hypot(x - xa - s * (xb - xa), y - ya - s * (yb - ya)), len) << x << " " << y;
    }
    for (const double cx : {0.75, 1.25})
      for (const double cy : {0.25, 0.75}) ASSERT_GT(std::hypot(x - cx, y - cy), 0.125);
  }
  // The cell centre (0.775, 0.275) lies inside the cylinder about (0.75, 0.25); its
  // neighbour (0.925, 0.275) between the cylinders is kept.
  const auto has = [&](double x, double y) {
    for (int j = 0; j < m.nfield(); ++j)
      if (std::fabs(m.field_xy[2 * j] - x) < 1e-12 && std::fabs(m.field_xy[2 * j + 1] - y) < 1e-12) return true;
    return false;
  };
  EXPECT_FALSE(has(0.775, 0.275));
  EXPECT_TRUE(has(0.925, 0.275));

  // Models with an exact flow carry its velocity at the grid points.
  ExampleModel couette = orm::couette_model(64, {});
  orm::place_grid_field_points(couette, 12, 12);
  ASSERT_EQ(couette.exact_uv.size(), couette.field_xy.size());
  for (int j = 0; j < couette.nfield(); ++j) {
    const double r = std::hypot(couette.field_xy[2 * j], couette.field_xy[2 * j + 1]);
    EXPECT_TRUE(r > 0.5 && r < 1.0) << r;
  }
}

// Reads input.cnd and input.dat of `dir` the way a run does and compares
// them with the model; then builds the quadtree with the written capacities,
// which must not stop with a capacity error.
void expect_files_read_back(const orm_test::TempDir& dir, const ExampleModel& m) {
  orm::InputReader cnd(dir.path + "/input.cnd");
  cnd.begin_group();
  const int maxel = cnd.read_int("maxel"), nlevmx = cnd.read_int("nlevmx");
  EXPECT_EQ(cnd.read_int("nexp"), 20);
  EXPECT_EQ(cnd.read_int("nexpl"), 20);
  EXPECT_EQ(cnd.read_real("tol"), 1e-8);
  cnd.begin_group();
  EXPECT_EQ(cnd.read_int("maxia"), 50);
  const int ncellmx = cnd.read_int("ncellmx"), nleafmx = cnd.read_int("nleafmx");
  EXPECT_EQ(cnd.read_int("kdim"), 30);
  const int nwksz = cnd.read_int("nwksz");
  EXPECT_EQ(maxel, 10);
  EXPECT_GE(nlevmx, 10);
  EXPECT_LE(nlevmx, 15);

  orm::InputReader dat(dir.path + "/input.dat");
  const std::string title = dat.read_title();
  EXPECT_EQ(title.substr(0, m.title.size()), m.title);
  EXPECT_LE(m.title.size(), 78u);
  dat.begin_group();
  const int nelem = dat.read_int("nelem"), nfield = dat.read_int("nfield");
  ASSERT_EQ(nelem, m.nelem());
  ASSERT_EQ(nfield, m.nfield());
  EXPECT_EQ(dat.read_real("visc"), m.visc);
  dat.begin_group();
  EXPECT_EQ(dat.read_real("alpha"), m.alpha);
  EXPECT_EQ(dat.read_real("beta"), m.beta);

  std::vector<double> elem_mid(2 * nelem), node_xy(2 * nelem), elem_bc(4 * nelem), elem_normal(2 * nelem),
      field_xy(2 * nfield);
  std::vector<int> elem_nodes(2 * nelem);
  const orm::ModelView model{nelem, node_xy, elem_nodes, elem_mid, elem_normal, elem_bc};
  const orm::Square square = orm::read_model(dat, model, field_xy, nfield);
  EXPECT_EQ(node_xy, m.node_xy);
  EXPECT_EQ(elem_nodes, m.elem_nodes);
  EXPECT_EQ(elem_bc, m.elem_bc);
  EXPECT_EQ(field_xy, m.field_xy);

  const auto build = [&] {
    std::vector<int> elem_order(nelem), cell_pos(ncellmx), level_start(nlevmx + 2), cell_first(ncellmx);
    std::vector<int> cell_count(ncellmx), cell_parent(ncellmx), leaf_table(1 + 3 * nleafmx);
    orm::TreeView tree{elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, 0, maxel, square};
    orm::build_quadtree(model, {maxel, nlevmx, ncellmx, nleafmx, nwksz}, tree, leaf_table,
                        orm::Report{nullptr, nullptr});
    std::exit(leaf_table[0] > 0 ? 0 : 3);
  };
  EXPECT_EXIT(build(), testing::ExitedWithCode(0), "");
}

TEST(ExampleModels, WrittenFilesReadBackWithCapacitiesThatHoldTheTree) {
  const orm::ModelOptions o{2.0, 1.0, 0.5};
  ExampleModel gridded = orm::channel_model(3, 24, o);
  orm::place_grid_field_points(gridded, 30, 15);
  for (const ExampleModel& m : {orm::couette_model(50, o), orm::poiseuille_model(90, o), orm::cylinder_model(150, o),
                                gridded, orm::cavity_model(120, o)}) {
    SCOPED_TRACE(m.title);
    const orm_test::TempDir dir;
    dir.write("input.cnd", orm::control_file_text(orm::control_values_for(m)));
    dir.write("input.dat", orm::model_file_text(m));
    expect_files_read_back(dir, m);
  }
}

}  // namespace
