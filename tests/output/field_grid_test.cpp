// The field points' lattice (found whatever the order of the points, within
// a tolerance of the spacing, refused for scattered points) and the image
// data written over it, with the lattice nodes that are no field points
// blanked.
#include "output/field_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The nodes (i, j) of the lattice x0 + i hx, y0 + j hy (i < nx, j < ny) that
// `keep` accepts, in a shuffled order, each coordinate moved by up to
// `noise` spacings.
std::vector<double> lattice_points(int nx, int ny, double noise, bool (*keep)(int, int)) {
  const double x0 = -1.25, y0 = 3.5, hx = 0.1, hy = 0.05;
  std::vector<std::pair<int, int>> nodes;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (keep(i, j)) nodes.emplace_back(i, j);
  std::mt19937 gen(5);
  std::shuffle(nodes.begin(), nodes.end(), gen);
  std::uniform_real_distribution<double> jitter(-noise, noise);
  std::vector<double> xy;
  for (const auto& [i, j] : nodes) xy.insert(xy.end(), {x0 + (i + jitter(gen)) * hx, y0 + (j + jitter(gen)) * hy});
  return xy;
}

bool all(int, int) { return true; }
bool outside_a_disc(int i, int j) { return (i - 6) * (i - 6) + (j - 4) * (j - 4) > 5; }

TEST(FieldGrid, LatticeFoundOnlyWhereThePointsFormOne) {
  struct Case {
    const char* name;
    std::vector<double> xy;
    bool found;
    int nx, ny;
  };
  std::vector<double> stray = lattice_points(12, 9, 0.0, all);
  stray.insert(stray.end(), {-1.2, 3.51});   // half a spacing off the lattice
  std::vector<double> twice = lattice_points(12, 9, 0.0, all);
  twice.insert(twice.end(), {twice[0], twice[1]});
  std::vector<double> scattered = lattice_points(12, 9, 0.3, all);
  const Case cases[] = {
      {"full grid, shuffled", lattice_points(12, 9, 0.0, all), true, 12, 9},
      {"grid masked around a body, digits rounded", lattice_points(12, 9, 1e-5, outside_a_disc), true, 12, 9},
      {"two columns only", lattice_points(2, 9, 0.0, all), false, 0, 0},
      {"a stray point between the lines", stray, false, 0, 0},
      {"a point given twice", twice, false, 0, 0},
      {"scattered points", scattered, false, 0, 0},
      {"three points far apart on a line", {0.0, 0.0, 1.0, 0.0, 1e6, 0.0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nfield = static_cast<int>(c.xy.size() / 2);
    const orm::FieldLattice g = orm::find_field_lattice(c.xy);
    EXPECT_EQ(g.found, c.found);
    if (!g.found || !c.found) continue;
    EXPECT_EQ(g.nx, c.nx);
    EXPECT_EQ(g.ny, c.ny);
    EXPECT_NEAR(g.hx, 0.1, 1e-6);
    EXPECT_NEAR(g.hy, 0.05, 1e-6);
    // Every point sits on its own node, and only the missing nodes are blank.
    int blank = 0;
    for (int k = 0; k < g.nx * g.ny; ++k) {
      const int j = g.point_at[static_cast<std::size_t>(k)];
      if (j < 0) {
        ++blank;
        continue;
      }
      EXPECT_NEAR(c.xy[2 * j], g.x0 + (k % g.nx) * g.hx, 1e-3 * g.hx);
      EXPECT_NEAR(c.xy[2 * j + 1], g.y0 + (k / g.nx) * g.hy, 1e-3 * g.hy);
    }
    EXPECT_EQ(blank, g.nx * g.ny - nfield);
  }
}

std::vector<double> array_values(const std::string& text, const std::string& name) {
  const std::size_t head = text.find("Name=\"" + name + "\"");
  if (head == std::string::npos) return {};
  const std::size_t begin = text.find('>', head) + 1, end = text.find("</DataArray>", begin);
  std::istringstream in(text.substr(begin, end - begin));
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

std::string attribute(const std::string& text, const std::string& name) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(name + "=\"([^\"]*)\"")) ? std::string(m[1]) : "";
}

TEST(FieldGrid, ImageDataWithBlankedNodes) {
  // A 4 x 3 lattice whose node (1, 1) is no field point.
  orm::FieldPoints points;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      if (i == 1 && j == 1) continue;
      points.xy.insert(points.xy.end(), {0.5 + 0.25 * i, -1.0 + 0.5 * j});
      points.uv.insert(points.uv.end(), {0.1 * i + 1.0 / 3.0, -0.2 * j});
      points.p.push_back(10.0 * j + i);
      points.w.push_back(-0.5 * i - j);
    }
  const orm::FieldLattice g = orm::find_field_lattice(points.xy);
  ASSERT_TRUE(g.found);
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  orm::write_field_grid_file(f, g, points);
  std::fclose(f);
  const std::string text(buf, size);
  std::free(buf);

  EXPECT_NE(text.find("<VTKFile type=\"ImageData\""), std::string::npos);
  EXPECT_EQ(attribute(text, "WholeExtent"), "0 3 0 2 0 0");
  EXPECT_EQ(attribute(text, "Piece Extent"), "0 3 0 2 0 0");
  EXPECT_EQ(attribute(text, "Origin"), "0.5 -1 0");
  EXPECT_EQ(attribute(text, "Spacing"), "0.25 0.5 1");
  EXPECT_NE(text.find("</VTKFile>"), std::string::npos);
  // Nodes in x-fastest order; node (1, 1) is the sixth.
  const std::vector<double> ghost = array_values(text, "vtkGhostType");
  std::vector<double> expected_ghost(12, 0.0);
  expected_ghost[5] = 2.0;   // VTK's HIDDENPOINT
  EXPECT_EQ(ghost, expected_ghost);
  const std::vector<double> velocity = array_values(text, "velocity");
  ASSERT_EQ(velocity.size(), 36u);
  EXPECT_EQ(velocity[3 * 4], 1.0 / 3.0);   // node (0, 1): point 5 with all its digits
  EXPECT_EQ(velocity[3 * 4 + 1], -0.2);
  EXPECT_EQ((std::vector<double>(velocity.begin() + 15, velocity.begin() + 18)), (std::vector<double>{0, 0, 0}));
  const std::vector<double> pressure = array_values(text, "pressure");
  EXPECT_EQ(pressure, (std::vector<double>{0, 1, 2, 3, 10, 0, 12, 13, 20, 21, 22, 23}));
  const std::vector<double> vorticity = array_values(text, "vorticity");
  EXPECT_EQ(vorticity, (std::vector<double>{0, -0.5, -1, -1.5, -1, 0, -2, -2.5, -2, -2.5, -3, -3.5}));
  const std::vector<double> number = array_values(text, "number");
  EXPECT_EQ(number, (std::vector<double>{1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11}));
}

}  // namespace
