#include "precond/multilevel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/report.hpp"
#include "coarse/coarse_top_matrix.hpp"
#include "dense/blas_lapack.hpp"
#include "krylov/gmres.hpp"
#include "precond/two_level.hpp"

namespace orm {

namespace {

// The two operations of a level's inner GMRES; the context names the level.
struct LevelContext {
  Multilevel* ml;
  int level;
};

// y := A_l c: the Galerkin operator of the boundary integrals and the
// system's couplings on the level's columns.
void apply_level(MultilevelLevel& lv, std::span<const double> c, std::span<double> y) {
  const std::size_t nd = static_cast<std::size_t>(lv.space.ndof);
  apply_galerkin(lv.space, lv.op, lv.galerkin, c.first(nd), y.first(nd));
  apply_coarse_couplings(lv.couplings, lv.space.ndof, c, y);
}

void apply_level_operator(int, std::span<const double> in, std::span<double> out, void* context) {
  const LevelContext& lc = *static_cast<const LevelContext*>(context);
  apply_level(lc.ml->levels[lc.level], in, out);
}

// x := P_l A_{l+1}^-1 P_l^T h (approximately, below the top), with the
// block sparse P_l = Z_l^T Z_{l+1}.
void coarser_correction(Multilevel& ml, int level, std::span<const double> h, std::span<double> x) {
  MultilevelLevel& lv = ml.levels[level];
  MultilevelLevel& up = ml.levels[level + 1];
  const std::size_t nd = static_cast<std::size_t>(lv.space.ndof), nu = static_cast<std::size_t>(up.space.ndof);
  const std::span<double> rhs(up.rhs), sol(up.sol);
  transfer_restrict(lv.space, up.space, lv.to_coarser, h.first(nd), rhs.first(nu));
  restrict_extras(lv.couplings, up.couplings, h.subspan(nd), rhs.subspan(nu));
  solve_level(ml, level + 1, up.rhs, up.sol);
  transfer_prolong(lv.space, up.space, lv.to_coarser, sol.first(nu), x.first(nd));
  std::fill(x.begin() + static_cast<std::ptrdiff_t>(nd), x.end(), 0.0);
  prolong_extras(lv.couplings, up.couplings, sol.subspan(nu), x.subspan(nd));
}

// h := g - A_l x.
void level_residual(MultilevelLevel& lv, std::span<const double> g, std::span<const double> x) {
  apply_level(lv, x, lv.h);
  for (std::size_t i = 0; i < lv.h.size(); ++i) lv.h[i] = g[i] - lv.h[i];
}

// out := B_l^-1 in, the inner solve's preconditioner: the coarser level's
// correction, block Jacobi on the residual it leaves, and the coarser
// correction once more on what the blocks leave. The first correction takes
// the smooth part (large eigenvalues of a first-kind operator), the blocks
// the interactions of neighbouring bodies; block Jacobi alone amplifies the
// smooth error again, which the last correction removes (with only the
// first two steps the inner solve took 3 to 5 times as many steps).
void apply_level_preconditioner(int, std::span<const double> in, std::span<double> out, void* context) {
  const LevelContext& lc = *static_cast<const LevelContext*>(context);
  Multilevel& ml = *lc.ml;
  MultilevelLevel& lv = ml.levels[lc.level];
  coarser_correction(ml, lc.level, in, out);
  level_residual(lv, in, out);
  apply_level_smoother(lv.space, lv.smoother, lv.h, out);
  level_residual(lv, in, out);
  coarser_correction(ml, lc.level, lv.h, lv.x);
  for (std::size_t i = 0; i < lv.x.size(); ++i) out[i] += lv.x[i];
}

// The dense matrix of the top's columns (nd square) embedded in the top's
// whole unknowns (n square, the extras' rows and columns zero).
std::vector<double> with_extras(const std::vector<double>& top, int nd, int n) {
  if (n == nd) return top;
  std::vector<double> out(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < nd; ++j)
    std::copy_n(top.begin() + static_cast<std::ptrdiff_t>(j) * nd, nd, out.begin() + static_cast<std::ptrdiff_t>(j) * n);
  return out;
}

}  // namespace

std::size_t Multilevel::bytes() const {
  std::size_t total = sizeof(double) * (top_lu.size() + q.size() + t.size() + g1.size() + c1.size()) +
                      sizeof(int) * top_pivots.size() + blocks.bytes();
  for (const MultilevelLevel& lv : levels)
    total += coarse_space_bytes(lv.space) + lv.couplings.bytes() + lv.op.bytes() + lv.galerkin.bytes() +
             lv.smoother.bytes() + lv.to_coarser.bytes() +
             sizeof(double) * (lv.x.size() + lv.h.size() + lv.rhs.size() + lv.sol.size() + lv.work.size() + lv.flexible.size());
  return total;
}

Multilevel setup_multilevel(const ModelView& model, const TreeView& tree, Roles roles, const EquationConstants& eq,
                            const SystemCouplings& couplings, const MultilevelOptions& options) {
  Multilevel ml;
  ml.inner_steps = std::max(options.inner_steps, 1);
  ml.inner_tol = options.inner_tol;
  CoarseLevelRule rule = options.levels;
  if (rule.top_dim <= 0) rule.top_dim = coarse_dimension_cap(model.nelem);
  rule.hierarchy = rule.hierarchy && (eq.beta == 0.0 || options.hierarchy_with_beta);
  // The bodies' normal columns: with beta > 0 their eigenvalue O(beta) is a
  // slow mode; with beta = 0 the system completes the mode, and the column
  // carries it on the coarse levels.
  rule.normal_columns = eq.beta > 0.0 ? options.normal_with_beta : true;
  rule.normal_beta = std::max(eq.beta, 0.0);
  std::vector<CoarseSpace> spaces = build_coarse_levels(model, tree, roles, rule);
  const int nlev = static_cast<int>(spaces.size());
  if (nlev == 0) return ml;
  ml.levels.resize(static_cast<std::size_t>(nlev));
  for (int l = 0; l < nlev; ++l) ml.levels[l].space = std::move(spaces[l]);
  for (int l = 0; l + 1 < nlev; ++l)
    ml.levels[l].to_coarser = build_coarse_transfer(ml.levels[l].space, ml.levels[l + 1].space);
  ml.levels[0].couplings = coarse_couplings(ml.levels[0].space, couplings, model.nelem);
  for (int l = 1; l < nlev; ++l)
    ml.levels[l].couplings = coarser_couplings(ml.levels[l - 1].space, ml.levels[l].space, ml.levels[l - 1].to_coarser,
                                               ml.levels[l - 1].couplings);
  // Below one level, the operators serve inner solves to a loose tolerance:
  // series of lower order do (hierarchy_matrix).
  const CoarseMatrixOptions& matrix = nlev > 1 ? options.hierarchy_matrix : options.matrix;
  for (int l = 0; l < nlev; ++l) {
    MultilevelLevel& lv = ml.levels[l];
    // The top of a hierarchy takes its close part from the level below
    // (coarse_top_matrix.hpp): its own operator needs no close blocks.
    // (In a periodic cell the pairs meet across the images as well: the top
    // forms its own close blocks.)
    const bool top_from_below = l > 0 && l + 1 == nlev && matrix.periodic == nullptr;
    CoarseMatrixOptions level_matrix = matrix;
    level_matrix.close_blocks = !top_from_below;
    lv.op = build_coarse_operator(lv.space, model, eq, level_matrix);
    const std::size_t nd = static_cast<std::size_t>(lv.size());
    if (l > 0) {
      lv.rhs.assign(nd, 0.0);
      lv.sol.assign(nd, 0.0);
    }
    if (top_from_below) {
      const MultilevelLevel& below = ml.levels[l - 1];
      ml.top_lu = top_matrix_from_level_below(below.space, below.op, below.galerkin, lv.space, lv.op,
                                              below.to_coarser, matrix);
    } else if (l + 1 == nlev) {
      ml.top_lu = coarse_matrix(lv.space, lv.op);
    }
    if (l + 1 == nlev) {
      ml.top_lu = with_extras(ml.top_lu, lv.space.ndof, lv.size());
      add_coarse_couplings(lv.couplings, lv.space.ndof, ml.top_lu, lv.size());
    } else {
      lv.galerkin = galerkin_close_blocks(lv.space, lv.op);
      const int m = std::min(ml.inner_steps, lv.size());
      lv.work.assign(static_cast<std::size_t>(gmres_workspace_size(lv.size(), m)), 0.0);
      lv.flexible.assign(nd * static_cast<std::size_t>(m), 0.0);
      lv.x.assign(nd, 0.0);
      lv.h.assign(nd, 0.0);
    }
    // The close rows per member serve the fine residual only; the top's
    // operator served its matrix only.
    if (l > 0) {
      lv.op.close_values = {};
      std::vector<std::size_t>().swap(lv.op.close_offset);
    }
    if (l > 0 && l + 1 == nlev) lv.op = CoarseOperator{};
  }
  for (int l = 0; l + 1 < nlev; ++l) {
    MultilevelLevel& lv = ml.levels[l];
    lv.smoother = build_level_smoother(lv.space, lv.op, lv.galerkin, lv.to_coarser, lv.couplings);
  }
  ml.blocks = build_group_blocks(ml.levels.front().space, model, eq, couplings);
  const int nc = ml.levels.back().size();
  ml.top_pivots.assign(static_cast<std::size_t>(nc), 0);
  bool finite = true;
  for (double v : ml.top_lu) finite = finite && std::isfinite(v);
  // A singular top matrix (a coarse problem with a null vector) leaves the
  // group blocks alone at work rather than failing.
  ml.active = nc > 0 && finite && lapack::getrf_threaded(ml.top_lu, nc, nc, ml.top_pivots) == 0;
  const std::size_t n = 2 * static_cast<std::size_t>(model.nelem);
  ml.q.assign(n, 0.0);
  ml.t.assign(n, 0.0);
  ml.g1.assign(static_cast<std::size_t>(ml.levels.front().size()), 0.0);
  ml.c1.assign(ml.g1.size(), 0.0);
  return ml;
}

void solve_level(Multilevel& ml, int level, std::span<const double> g, std::span<double> c) {
  MultilevelLevel& lv = ml.levels[level];
  const int nd = lv.size();
  if (level + 1 == static_cast<int>(ml.levels.size())) {
    std::copy(g.begin(), g.end(), c.begin());
    lapack::getrs_threaded(ml.top_lu, nd, nd, ml.top_pivots, c);
    return;
  }
  // A few flexible GMRES steps from zero; a stalled or unfinished inner
  // solve still leaves its best iterate (zero at worst: the leaf blocks act).
  std::fill(c.begin(), c.end(), 0.0);
  LevelContext lc{&ml, level};
  const int m = std::min(ml.inner_steps, nd);
  const GmresOperations ops{apply_level_operator, apply_level_preconditioner, &lc};
  gmres_solve(nd, g, c, ops, GmresOptions{m, m, 0, ml.inner_tol, false}, lv.work, Report{nullptr, nullptr},
              lv.flexible);
}

void multilevel_solve(const OperatorPlan& plan, Multilevel& ml, std::span<const double> r, std::span<double> z) {
  if (ml.levels.empty()) {
    std::copy(r.begin(), r.end(), z.begin());
    return;
  }
  MultilevelLevel& fine = ml.levels.front();
  const std::size_t n = ml.q.size(), nd = static_cast<std::size_t>(fine.space.ndof);
  const std::span<const double> r_pairs = r.first(n), r_extra = r.subspan(n);
  const std::span<double> z_pairs = z.first(n), z_extra = z.subspan(n);
  if (!ml.active) {
    group_blocks_solve(fine.space, ml.blocks, r_pairs, z_pairs);
    std::copy(r_extra.begin(), r_extra.end(), z_extra.begin());
    return;
  }
  // The coarse correction on the columns and the movers' motions (taken as
  // they are: the finest level's extras are the system's), then the group
  // blocks on the residual it leaves on the element pairs.
  const std::span<double> g1(ml.g1), c1(ml.c1);
  coarse_restrict(fine.space, r_pairs, g1.first(nd));
  std::copy(r_extra.begin(), r_extra.end(), g1.begin() + static_cast<std::ptrdiff_t>(nd));
  solve_level(ml, 0, ml.g1, ml.c1);
  coarse_prolong(fine.space, c1.first(nd), ml.q);
  apply_coarse_operator(fine.space, fine.op, plan.v.model, plan.v.eq, c1.first(nd), ml.t);
  apply_couplings(plan.couplings, ml.q, ml.t);
  const BorderTerms& border = plan.couplings.border;
  for (int j = 0; j < border.nextra(); ++j) border.columns[static_cast<std::size_t>(j)].add_to(ml.t, c1[nd + static_cast<std::size_t>(j)]);
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; ++i) ml.t[i] = r_pairs[i] - ml.t[i];
  group_blocks_solve(fine.space, ml.blocks, ml.t, z_pairs);
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; ++i) z_pairs[i] += ml.q[i];
  std::copy(c1.begin() + static_cast<std::ptrdiff_t>(nd), c1.end(), z_extra.begin());
}

}  // namespace orm
