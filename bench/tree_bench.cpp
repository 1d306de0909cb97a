// Quadtree build time per element for growing models: the build is one pass
// per level with three linear partitions per split cell, so the time per
// element should grow at most with the depth of the tree.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "tree/quadtree.hpp"

namespace {

struct Model {
  const char* name;
  std::vector<double> mid;   // x, y per element
};

Model circle(int n) {
  Model m{"circle", std::vector<double>(2 * static_cast<std::size_t>(n))};
  for (int i = 0; i < n; ++i) {
    const double phi = 6.283185307179586 * (i + 0.5) / n;
    m.mid[2 * i] = std::cos(phi);
    m.mid[2 * i + 1] = std::sin(phi);
  }
  return m;
}

// The circle with its elements numbered in random order: the same tree, but
// the midpoints of a cell's run lie scattered through memory.
Model shuffled_circle(int n) {
  Model m = circle(n);
  m.name = "shuffled circle";
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), std::mt19937_64(7));
  std::vector<double> mid(m.mid.size());
  for (int i = 0; i < n; ++i) {
    mid[2 * i] = m.mid[2 * perm[i]];
    mid[2 * i + 1] = m.mid[2 * perm[i] + 1];
  }
  m.mid = mid;
  return m;
}

Model cloud(int n) {
  Model m{"random cloud", std::vector<double>(2 * static_cast<std::size_t>(n))};
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : m.mid) v = u(rng);
  return m;
}

void run(const Model& m) {
  const int nelem = static_cast<int>(m.mid.size() / 2);
  const int maxel = 10, nlevmx = 15;
  const int ncellmx = 2 * nelem + 100, nleafmx = nelem + 100, nwksz = 200 * nelem;
  std::vector<int> elem_order(nelem), cell_pos(ncellmx), level_start(nlevmx + 2), cell_first(ncellmx),
      cell_count(ncellmx), cell_parent(ncellmx), leaf_table(1 + 3 * nleafmx);
  int nlevel = 0;
  const orm::Report quiet{nullptr, nullptr};
  std::vector<double> mid = m.mid;
  const orm::ModelView model{nelem, {}, {}, mid, {}, {}};

  double best = 1e300;
  for (int rep = 0; rep < 7; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    orm::TreeView tree{elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, 0, maxel,
                       {-1.05, 1.05, -1.05, 1.05}};
    orm::build_quadtree(model, {maxel, nlevmx, ncellmx, nleafmx, nwksz}, tree, leaf_table, quiet);
    nlevel = tree.nlevel;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const int ncell = level_start[nlevel + 1] - 1;
  std::printf("%-16s nelem %8d  levels %2d  cells %7d  leaves %7d  best %8.3f ms  %6.1f ns/element  %5.2f per level\n",
              m.name, nelem, nlevel, ncell, leaf_table[0], best * 1e3, best * 1e9 / nelem, best * 1e9 / nelem / nlevel);
}

}  // namespace

// Without arguments: every model at 10^4, 10^5 and 10^6 elements. With
// arguments "circle|shuffled|cloud n": that one model only (for profiling).
int main(int argc, char** argv) {
  using Maker = Model (*)(int);
  const std::pair<const char*, Maker> makers[] = {{"circle", circle}, {"shuffled", shuffled_circle}, {"cloud", cloud}};
  for (const auto& [key, make] : makers) {
    if (argc == 3) {
      if (std::strcmp(argv[1], key) == 0) run(make(std::atoi(argv[2])));
      continue;
    }
    for (int n : {10'000, 100'000, 1'000'000}) run(make(n));
  }
  return 0;
}
