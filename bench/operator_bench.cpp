// One application of the boundary operator (upward pass, downward pass) on
// growing models. Every stage costs O(1) per element or per cell, so the
// time per element should stay roughly flat as the model grows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "model/geometry.hpp"
#include "operator/apply_operator.hpp"
#include "base/work_block.hpp"
#include "tree/quadtree.hpp"

namespace {

struct Model {
  const char* name;
  std::vector<double> node_xy;
  std::vector<int> elem_nodes;
};

// A closed loop of m nodes on the circle of radius r about (cx, cy),
// counter-clockwise, appended to the model.
void add_circle(Model& model, int m, double r, double cx, double cy) {
  const int base = static_cast<int>(model.node_xy.size() / 2);
  for (int i = 0; i < m; ++i) {
    const double phi = 6.283185307179586 * i / m;
    model.node_xy.push_back(cx + r * std::cos(phi));
    model.node_xy.push_back(cy + r * std::sin(phi));
    model.elem_nodes.push_back(base + i + 1);
    model.elem_nodes.push_back(base + (i + 1) % m + 1);
  }
}

Model one_circle(int n) {
  Model m{"circle", {}, {}};
  add_circle(m, n, 1.0, 0.0, 0.0);
  return m;
}

// Sixteen circles on a 4 x 4 grid.
Model sixteen_circles(int n) {
  Model m{"16 circles", {}, {}};
  for (int k = 0; k < 16; ++k) add_circle(m, n / 16, 0.4, k % 4, k / 4);
  return m;
}

void run(const Model& model) {
  const int nelem = static_cast<int>(model.node_xy.size() / 2);
  const int maxel = 10, nlevmx = 15, nexp = 20, nexpl = 20;
  const int ncellmx = nelem + 1000, nleafmx = nelem / 2 + 1000, nwksz = 4 * 25 * nelem, kdim = 10;
  const int lsolvi = 20, lsolvr = 1, lprec = 3 * nleafmx + 2 * nelem + 1;
  std::vector<int> ia(orm::nblock_arrays);
  orm::WorkBlockStorage storage(orm::work_block_layout(orm::nblock_arrays, ia, {nelem, nexp, nexpl, ncellmx, nlevmx, lsolvi, lsolvr, nwksz, lprec}));
  const orm::WorkBlock wb(storage.cells.get(), ia);
  wb.visc() = 1.0;
  wb.nelem() = nelem;
  wb.maxel() = maxel;
  wb.nlevmx() = nlevmx;
  wb.nexp() = nexp;
  wb.nexpl() = nexpl;
  wb.ncellmx() = ncellmx;
  wb.nleafmx() = nleafmx;
  wb.kdim() = kdim;
  wb.lsolvi() = lsolvi;
  wb.lsolvr() = lsolvr;
  wb.nwksz() = nwksz;
  wb.lprec() = lprec;
  wb.alpha() = 1.0;
  wb.beta() = 0.5;
  std::copy(model.node_xy.begin(), model.node_xy.end(), wb.node_xy().begin());
  std::copy(model.elem_nodes.begin(), model.elem_nodes.end(), wb.elem_nodes().begin());
  const auto bc = wb.elem_bc();
  for (int e = 0; e < nelem; ++e) {   // alternate the unknowns: traction, velocity, mixed
    bc[4 * e] = e % 3 == 1 ? 2.0 : 1.0;
    bc[4 * e + 1] = e % 3 == 0 ? 1.0 : 2.0;
  }
  orm::store_square(wb, orm::compute_element_geometry(orm::model_view(wb), "benchmark model"));
  orm::build_quadtree_in_block(wb, orm::Report{nullptr, nullptr});

  std::vector<double> x(2 * static_cast<std::size_t>(nelem)), y(x.size());
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : x) v = u(rng);

  // Small models: best of a few applications; the largest: one.
  const int reps = nelem <= 100'000 ? 3 : 1;
  double best = 1e300;
  for (int rep = 0; rep < reps; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    orm::apply_operator(2 * nelem, x, y, wb);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const int nlevel = wb.nlevel();
  std::printf("%-11s nelem %8d  levels %2d  cells %7d  leaves %7d  %9.3f s/application  %7.2f us/element\n",
              model.name, nelem, nlevel, wb.level_start()[nlevel + 1] - 1, wb.leaf_table()[0], best,
              best * 1e6 / nelem);
  std::fflush(stdout);
}

}  // namespace

// Without arguments: both models at 10^4, 10^5 and 10^6 elements. With
// arguments "circle|circles n": that model only.
int main(int argc, char** argv) {
  if (argc == 3) {
    const int n = std::atoi(argv[2]);
    run(std::strcmp(argv[1], "circles") == 0 ? sixteen_circles(n) : one_circle(n));
    return 0;
  }
  std::printf("maxel 10, nexp = nexpl = 20, nlevmx 15, alpha 1, beta 0.5\n");
  for (int n : {10'000, 100'000, 1'000'000}) run(one_circle(n));
  for (int n : {10'000, 100'000, 1'000'000}) run(sixteen_circles(n));
  return 0;
}
