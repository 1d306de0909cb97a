// Preconditioners side by side on a channel holding a K x K array of fixed
// cylinders (walls and cylinders at rest, ends loaded by a pressure drop),
// alpha 1, beta 0.1, tol 1e-8, maxel 10, nexp = nexpl = 20: iterations to
// convergence and the time to a solution of the leaf blocks alone and of the
// two-level preconditioner, with the coarse set-up cost and its memory.
//
//   preconditioner_bench table                 iterations for 1..400 bodies
//   preconditioner_bench compare K m walls [cap]   one model: leaf blocks at kdim 100,
//                                                  two-level at kdim 20 (coarse dimension cap)
//   preconditioner_bench parts K m walls       one iteration's pieces timed
//   preconditioner_bench coarse K m walls      assembled E against the exact Galerkin E
//   preconditioner_bench two-level K m walls [cap [separation [order]]]
//                                              the two-level solve alone
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dense/blas_lapack.hpp"
#include "examples/prepared_block.hpp"
#include "precond/leaf_blocks.hpp"
#include "solver/boundary_system.hpp"

namespace {

using Clock = std::chrono::steady_clock;
orm::TwoLevelOptions two_level_options;   // the program's defaults unless given on the command line
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Channel {
  std::vector<double> node_xy;
  std::vector<int> elem_nodes;
  std::vector<double> elem_bc;
  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
  void element(int a, int b, double code, double vx) {
    elem_nodes.insert(elem_nodes.end(), {a, b});
    elem_bc.insert(elem_bc.end(), {code, code, vx, 0.0});
  }
};

// Channel [0, 1.5] x [0, 1] with `walls` elements on its perimeter
// (counter-clockwise), and K x K cylinders of radius 0.3/K with m elements
// each (clockwise, so the normals leave the fluid).
Channel channel_with_cylinders(int k, int m, int walls) {
  Channel ch;
  const double lx = 1.5, ly = 1.0;
  const int nx = std::max(1, walls * 3 / 10), ny = std::max(1, walls / 5);
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < nx; ++i) pts.push_back({lx * i / nx, 0.0});
  for (int i = 0; i < ny; ++i) pts.push_back({lx, ly * i / ny});
  for (int i = 0; i < nx; ++i) pts.push_back({lx - lx * i / nx, ly});
  for (int i = 0; i < ny; ++i) pts.push_back({0.0, ly - ly * i / ny});
  const int np = static_cast<int>(pts.size());
  for (int i = 0; i < np; ++i) {
    ch.node_xy.insert(ch.node_xy.end(), {pts[i].first, pts[i].second});
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % np];
    const bool end = a.first == b.first;   // inlet and outlet: traction prescribed
    ch.element(i + 1, (i + 1) % np + 1, end ? 2.0 : 1.0, end ? (a.first == 0.0 ? 1.0 : -1.0) : 0.0);
  }
  const double r = 0.3 / k;
  for (int by = 0; by < k; ++by)
    for (int bx = 0; bx < k; ++bx) {
      const double cx = lx * (bx + 0.5) / k, cy = ly * (by + 0.5) / k;
      const int base = ch.nelem();
      for (int i = 0; i < m; ++i) {
        const double phi = -6.283185307179586 * i / m;
        ch.node_xy.insert(ch.node_xy.end(), {cx + r * std::cos(phi), cy + r * std::sin(phi)});
        ch.element(base + i + 1, base + (i + 1) % m + 1, 1.0, 0.0);
      }
    }
  return ch;
}

// A work block with the model, its geometry and quadtree.
using Prepared = orm::RunBlock;

Prepared prepare(const Channel& ch, int kdim) {
  orm::ControlParameters cp;
  const int nelem = ch.nelem();
  cp.maxel = 10;
  cp.nlevmx = 15;
  cp.nexp = cp.nexpl = 20;
  cp.tol = 1e-8;
  cp.ncellmx = nelem + 1000;
  cp.nleafmx = nelem / 2 + 1000;
  cp.kdim = kdim;
  cp.nwksz = 4 * cp.maxel * nelem + 1000;
  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = 1.0;
  mh.alpha = 1.0;
  mh.beta = 0.1;
  return orm::prepare_model_block({ch.node_xy, ch.elem_nodes, ch.elem_bc}, cp, mh);
}

struct Outcome {
  int iter = 0, ierr = 0, ndof = 0, ngroup = 0, level = 0;
  double megabytes = 0.0;
  double setup = 0.0, solve = 0.0;
};

Outcome solve(const Channel& ch, int kdim, orm::PreconditionerKind kind) {
  Prepared p = prepare(ch, kdim);
  Outcome out;
  // Set-up: the operator's plan (lists, near-field store), the leaf blocks
  // and the coarse data.
  const auto t0 = Clock::now();
  orm::SystemOptions options;
  options.preconditioner = kind;
  options.two_level = two_level_options;
  orm::BoundarySystem sys = orm::build_boundary_system(p.wb, options);
  if (kind == orm::PreconditionerKind::two_level) {
    const orm::TwoLevel& two_level = sys.precond.two_level;
    out.ndof = two_level.space.ndof;
    out.ngroup = two_level.space.ngroup;
    out.level = two_level.space.level;
    out.megabytes = two_level.bytes() / 1e6;
  }
  out.setup = seconds_since(t0);
  const auto t1 = Clock::now();
  const orm::GmresResult r = orm::solve(sys, orm::run_solve_options(sys, orm::Report{nullptr, nullptr}));
  out.solve = seconds_since(t1);
  out.iter = r.iter;
  out.ierr = r.ierr;
  return out;
}

std::string iterations(const Outcome& o) {
  if (o.ierr == -9) return "-";
  return o.ierr == 0 ? std::to_string(o.iter) : "F(" + std::to_string(o.iter) + ")";
}

void table() {
  std::printf("bodies  nelem  | leaf kdim 20      | leaf kdim 100     | two-level kdim 20: iter  set-up  solve  ndof\n");
  for (int k : {1, 2, 4, 6, 10, 20}) {
    const Channel ch = channel_with_cylinders(k, 40, 400);
    // The leaf blocks alone at kdim 20 fail beyond 36 bodies (231 iterations).
    const Outcome a = k < 10 ? solve(ch, 20, orm::PreconditionerKind::leaf_blocks) : Outcome{0, -9};
    const Outcome b = solve(ch, 100, orm::PreconditionerKind::leaf_blocks);
    const Outcome c = solve(ch, 20, orm::PreconditionerKind::two_level);
    std::printf("%6d %6d  | %6s %8.2f s | %6s %8.2f s | %6s %7.2f s %7.2f s %5d\n", k * k, ch.nelem(),
                iterations(a).c_str(), a.solve, iterations(b).c_str(), b.solve, iterations(c).c_str(), c.setup,
                c.solve, c.ndof);
    std::fflush(stdout);
  }
}

void compare(int k, int m, int walls) {
  const Channel ch = channel_with_cylinders(k, m, walls);
  std::printf("%d bodies, %d elements per body, %d wall elements: nelem %d\n", k * k, m, walls, ch.nelem());
  const Outcome c = solve(ch, 20, orm::PreconditionerKind::two_level);
  std::printf("  two-level kdim 20:   %s iterations, set-up %.2f s, solve %.2f s, total %.2f s; coarse dim %d "
              "(%d groups, level %d), coarse data %.1f MB\n",
              iterations(c).c_str(), c.setup, c.solve, c.setup + c.solve, c.ndof, c.ngroup, c.level, c.megabytes);
  std::fflush(stdout);
  const Outcome b = solve(ch, 100, orm::PreconditionerKind::leaf_blocks);
  std::printf("  leaf blocks kdim 100: %s iterations, solve %.2f s\n", iterations(b).c_str(), b.solve);
  std::printf("  time ratio leaf(kdim 100) / two-level: %.2f\n", b.solve / (c.setup + c.solve));
  std::fflush(stdout);
}

void coarse(int k, int m, int walls) {
  const Channel ch = channel_with_cylinders(k, m, walls);
  Prepared p = prepare(ch, 20);
  const orm::WorkBlock& wb = p.wb;
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::leaf_blocks;
  const orm::BoundarySystem sys = orm::build_boundary_system(wb, options);
  auto t00 = Clock::now();
  const orm::CoarseSpace cs =
      orm::build_coarse_space(sys.op.v.model, sys.op.v.tree, sys.op.roles, orm::coarse_dimension_cap(wb.nelem()));
  std::printf("coarse space %.3f s, dim %d, %d groups\n", seconds_since(t00), cs.ndof, cs.ngroup);
  std::fflush(stdout);
  auto t0 = Clock::now();
  const orm::CoarseOperator op = orm::build_coarse_operator(cs, sys.op.v.model, sys.op.v.eq, two_level_options.matrix);
  const double t_op = seconds_since(t0);
  const std::vector<double> e = orm::coarse_matrix(cs, op);
  const double t_asm = seconds_since(t0);
  std::printf("coarse operator %.3f s (close blocks %zu reals), E %.3f s\n", t_op, op.close_values.size(),
              t_asm - t_op);
  std::fflush(stdout);
  if (ch.nelem() > 20000) return;   // no exact comparison for large models
  t0 = Clock::now();
  const std::vector<double> exact = orm::coarse_matrix_by_operator(cs, sys.op);
  const double t_exact = seconds_since(t0);
  double d = 0.0, s = 0.0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    d += (e[i] - exact[i]) * (e[i] - exact[i]);
    s += exact[i] * exact[i];
  }
  std::printf("nelem %d, coarse dim %d: ||E - E_exact|| / ||E_exact|| = %.2e; assembled in %.3f s, exact in %.3f s\n",
              ch.nelem(), cs.ndof, std::sqrt(d / s), t_asm, t_exact);
}

// One iteration's pieces, each timed over a few repetitions: the fast
// operator, the leaf-block solve, and the coarse correction's parts.
void parts(int k, int m, int walls) {
  const Channel ch = channel_with_cylinders(k, m, walls);
  Prepared p = prepare(ch, 20);
  const orm::WorkBlock& wb = p.wb;
  const int n = 2 * wb.nelem();
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i);
  auto t0 = Clock::now();
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::leaf_blocks;
  orm::BoundarySystem sys = orm::build_boundary_system(wb, options);
  const orm::OperatorPlan& plan = sys.op;
  std::printf("nelem %d: operator plan and leaf blocks %.3f s\n", wb.nelem(), seconds_since(t0));
  t0 = Clock::now();
  orm::TwoLevel tl = orm::setup_two_level(plan, two_level_options);
  std::printf("  two-level set-up %.3f s (coarse dim %d, %.1f MB)\n", seconds_since(t0), tl.space.ndof,
              tl.bytes() / 1e6);
  std::printf("  %d clusters on %d levels, %zu far pairs, %zu close pairs\n", tl.op.clusters.ncluster(),
              tl.op.clusters.nlevel(), tl.op.clusters.far.size(), tl.op.clusters.close.size());
  const auto time = [](const char* what, int reps, auto&& f) {
    f();
    const auto t = Clock::now();
    for (int r = 0; r < reps; ++r) f();
    std::printf("  %-28s %8.4f s\n", what, seconds_since(t) / reps);
  };
  time("operator", 3, [&] { orm::apply_operator(plan, x, y); });
  time("leaf-block solve", 3, [&] { orm::precond_solve(sys.precond.blocks, plan.v.tree, x, z); });
  std::vector<double> g(tl.space.ndof);
  time("restrict + E solve + prolong", 3, [&] {
    orm::coarse_restrict(tl.space, x, g);
    orm::lapack::getrs(tl.e_lu, tl.space.ndof, tl.space.ndof, tl.pivots, g);
    orm::coarse_prolong(tl.space, g, z);
  });
  time("coarse operator A_c Z c", 10, [&] {
    orm::apply_coarse_operator(tl.space, tl.op, plan.v.model, plan.v.eq, g, y);
  });
  time("two-level solve", 3, [&] { orm::two_level_solve(tl, plan, sys.precond.blocks, x, z); });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "table";
  const auto arg = [&](int i, int dflt) { return argc > i ? std::atoi(argv[i]) : dflt; };
  two_level_options.max_coarse_dim = arg(5, two_level_options.max_coarse_dim);
  if (argc > 6) two_level_options.matrix.separation = std::atof(argv[6]);
  if (argc > 7) two_level_options.matrix.order = std::atoi(argv[7]);
  if (argc > 8) two_level_options.matrix.chunk_separation = std::atof(argv[8]);
  if (argc > 9) two_level_options.matrix.chunk_order = std::atoi(argv[9]);
  if (argc > 10) two_level_options.matrix.chunk_members = std::atoi(argv[10]);
  if (mode == "table") table();
  else if (mode == "two-level") {   // the two-level solve alone: K m walls cap
    const Channel ch = channel_with_cylinders(arg(2, 10), arg(3, 90), arg(4, 1000));
    const Outcome c = solve(ch, 20, orm::PreconditionerKind::two_level);
    std::printf("nelem %d cap %d: %s iterations, set-up %.2f s, solve %.2f s, coarse dim %d, level %d, %.1f MB\n",
                ch.nelem(), two_level_options.max_coarse_dim, iterations(c).c_str(), c.setup, c.solve, c.ndof, c.level,
                c.megabytes);
  }
  else if (mode == "compare") compare(arg(2, 10), arg(3, 90), arg(4, 1000));
  else if (mode == "parts") parts(arg(2, 10), arg(3, 90), arg(4, 1000));
  else if (mode == "coarse") coarse(arg(2, 4), arg(3, 40), arg(4, 400));
  else std::printf("usage: preconditioner_bench table | compare K m walls | coarse K m walls\n");
  return 0;
}
