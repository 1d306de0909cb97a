// The size of a model's quadtree found before the work block exists must be
// the size of the tree the run then builds: its cells, leaves and leaf-block
// reals are the capacities a run with 0 in input.cnd is given.
#include "tree/tree_size.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace {

struct Counts {
  long long cells, leaves, block_reals;
};

// The counts of the tree build_quadtree builds, within capacities exactly
// those measured (a capacity one short would stop the build).
Counts built_counts(const std::vector<double>& mid, int maxel, int nlevmx, const orm::TreeSize& caps) {
  const int n = static_cast<int>(mid.size() / 2);
  const orm::Square sq = orm::bounding_square(n, mid);
  const int ncell = static_cast<int>(caps.cells), nleaf = static_cast<int>(caps.leaves);
  std::vector<int> order(n), pos(ncell), start(nlevmx + 2), first(ncell), count(ncell), parent(ncell),
      leaf_table(1 + 3 * nleaf);
  std::vector<double> copy = mid;
  const orm::ModelView model{n, {}, {}, copy, {}, {}};
  orm::TreeView tree{order, pos, start, first, count, parent, 0, maxel, sq};
  orm::build_quadtree(model, {maxel, nlevmx, ncell, nleaf, static_cast<int>(caps.block_reals)}, tree, leaf_table,
                      orm::Report{nullptr, nullptr});
  Counts c{start[tree.nlevel + 1] - 1, leaf_table[0], 0};
  for (int k = 1; k <= leaf_table[0]; ++k) {
    const long long m = count[leaf_table[3 * k - 2] - 1];
    c.block_reals += 4 * m * m;
  }
  return c;
}

std::vector<double> random_points(int n, unsigned seed, double spread) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, spread);
  std::vector<double> p;
  for (int i = 0; i < 2 * n; ++i) p.push_back(d(rng));
  return p;
}

TEST(TreeSize, CountsOfTheTreeTheRunBuilds) {
  struct Case {
    const char* name;
    std::vector<double> mid;
    int maxel, nlevmx;
  };
  std::vector<double> lattice, stacked = random_points(40, 3, 1.0);
  for (int iy = 0; iy < 8; ++iy)
    for (int ix = 0; ix < 8; ++ix) lattice.insert(lattice.end(), {1.0 * ix, 1.0 * iy});
  // Twelve midpoints in one place: split down to the deepest level.
  for (int i = 0; i < 12; ++i) stacked.insert(stacked.end(), {0.25, 0.25});
  const Case cases[] = {
      {"lattice", lattice, 3, 15},                                  // 85 cells, 64 leaves
      {"scattered", random_points(2000, 1, 1.0), 10, 15},
      {"one per leaf", random_points(300, 2, 1.0), 1, 15},
      {"coincident", stacked, 5, 9},
      {"shallow", random_points(500, 4, 1.0), 10, 2},                // level 2 holds every leaf
      {"level limit", random_points(800, 5, 1e-3), 2, 4},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.mid.size() / 2);
    const orm::TreeSize size =
        orm::measure_quadtree(c.mid, n, orm::bounding_square(n, c.mid), c.maxel, c.nlevmx);
    const Counts built = built_counts(c.mid, c.maxel, c.nlevmx, size);
    EXPECT_EQ(size.cells, built.cells) << c.name;
    EXPECT_EQ(size.leaves, built.leaves) << c.name;
    EXPECT_EQ(size.block_reals, built.block_reals) << c.name;
  }
  const orm::TreeSize lattice_size = orm::measure_quadtree(lattice, 64, orm::bounding_square(64, lattice), 3, 15);
  EXPECT_EQ(lattice_size.cells, 85);
  EXPECT_EQ(lattice_size.leaves, 64);
}

}  // namespace
