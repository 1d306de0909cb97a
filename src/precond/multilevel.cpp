#include "precond/multilevel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dense/blas_lapack.hpp"
#include "precond/two_level.hpp"

namespace orm {

namespace {

std::size_t space_bytes(const CoarseSpace& cs) {
  return sizeof(int) * (cs.group_start.size() + cs.member_pos.size() + cs.member_elem.size() + cs.group_col.size()) +
         sizeof(double) * (cs.member_rot.size() + cs.group_weight.size() + cs.group_centre.size() +
                           cs.group_radius.size()) +
         cs.group_has_rot.size();
}

// h := g - A_l x.
void level_residual(MultilevelLevel& lv) {
  apply_galerkin(lv.space, lv.op, lv.galerkin, lv.x, lv.h);
  const std::size_t n = lv.h.size();
  for (std::size_t i = 0; i < n; ++i) lv.h[i] = lv.g[i] - lv.h[i];
}

}  // namespace

// x += P V_{l+1}(P^T h), with P^T h = Z_{l+1}^T Z_l h.
static void add_coarse_correction(Multilevel& ml, int level) {
  MultilevelLevel& lv = ml.levels[level];
  MultilevelLevel& up = ml.levels[level + 1];
  std::vector<double> g_up(static_cast<std::size_t>(up.space.ndof)), c_up(g_up.size());
  coarse_prolong(lv.space, lv.h, ml.u);
  coarse_restrict(up.space, ml.u, g_up);
  multilevel_cycle(ml, level + 1, g_up, c_up);
  coarse_prolong(up.space, c_up, ml.u);
  coarse_restrict(lv.space, ml.u, lv.h);
  for (std::size_t i = 0; i < lv.x.size(); ++i) lv.x[i] += lv.h[i];
}

std::size_t Multilevel::bytes() const {
  std::size_t total = sizeof(double) * (top_lu.size() + q.size() + t.size() + u.size()) + sizeof(int) * top_pivots.size();
  for (const MultilevelLevel& lv : levels)
    total += space_bytes(lv.space) + lv.op.bytes() + lv.galerkin.bytes() +
             lv.smoother.bytes() + sizeof(double) * (lv.g.size() + lv.x.size() + lv.h.size());
  return total;
}

Multilevel setup_multilevel(const ModelView& model, const TreeView& tree, Roles roles, const EquationConstants& eq,
                            const MultilevelOptions& options) {
  Multilevel ml;
  ml.damping = options.damping;
  ml.pre_smooth = options.pre_smooth;
  ml.post_smooth = options.post_smooth;
  ml.coarse_after = options.coarse_after;
  CoarseLevelRule rule = options.levels;
  if (rule.top_dim <= 0) rule.top_dim = coarse_dimension_cap(model.nelem);
  // Without smoothing steps the cycle is the top's correction carried
  // through the nested levels: the top alone gives it.
  rule.hierarchy = rule.hierarchy || options.pre_smooth > 0 || options.post_smooth > 0;
  std::vector<CoarseSpace> spaces = build_coarse_levels(model, tree, roles, rule);
  const int nlev = static_cast<int>(spaces.size());
  if (nlev == 0) return ml;
  ml.levels.resize(static_cast<std::size_t>(nlev));
  for (int l = 0; l < nlev; ++l) {
    MultilevelLevel& lv = ml.levels[l];
    lv.space = std::move(spaces[l]);
    lv.op = build_coarse_operator(lv.space, model, eq, options.matrix);
    if (l + 1 == nlev) {
      ml.top_lu = coarse_matrix(lv.space, lv.op);
    } else {
      lv.galerkin = galerkin_close_blocks(lv.space, lv.op);
    }
    // The close rows per member serve the fine residual only.
    if (l > 0) {
      std::vector<double>().swap(lv.op.close_values);
      std::vector<std::size_t>().swap(lv.op.close_offset);
    }
    const std::size_t nd = static_cast<std::size_t>(lv.space.ndof);
    lv.g.assign(nd, 0.0);
    lv.x.assign(nd, 0.0);
    lv.h.assign(nd, 0.0);
  }
  for (int l = 0; l + 1 < nlev; ++l)
    ml.levels[l].smoother =
        build_level_smoother(ml.levels[l].space, ml.levels[l].op, ml.levels[l].galerkin, ml.levels[l + 1].space);
  const int nc = ml.levels.back().space.ndof;
  ml.top_pivots.assign(static_cast<std::size_t>(nc), 0);
  bool finite = true;
  for (double v : ml.top_lu) finite = finite && std::isfinite(v);
  // A singular top matrix (a coarse problem with a null vector) leaves the
  // leaf blocks alone at work rather than failing.
  ml.active = nc > 0 && finite && lapack::getrf_threaded(ml.top_lu, nc, nc, ml.top_pivots) == 0;
  const std::size_t n = 2 * static_cast<std::size_t>(model.nelem);
  ml.q.assign(n, 0.0);
  ml.t.assign(n, 0.0);
  ml.u.assign(n, 0.0);
  return ml;
}

void multilevel_cycle(Multilevel& ml, int level, std::span<const double> g, std::span<double> c) {
  MultilevelLevel& lv = ml.levels[level];
  std::copy(g.begin(), g.end(), lv.g.begin());
  if (level + 1 == static_cast<int>(ml.levels.size())) {
    std::copy(g.begin(), g.end(), c.begin());
    lapack::getrs(ml.top_lu, lv.space.ndof, lv.space.ndof, ml.top_pivots, c);
    return;
  }
  std::fill(lv.x.begin(), lv.x.end(), 0.0);
  // Pre-smoothing: the first step from x = 0 needs no residual.
  for (int s = 0; s < ml.pre_smooth; ++s) {
    if (s == 0)
      std::copy(lv.g.begin(), lv.g.end(), lv.h.begin());
    else
      level_residual(lv);
    apply_level_smoother(lv.space, lv.smoother, ml.damping, lv.h, lv.x);
  }
  if (ml.pre_smooth > 0)
    level_residual(lv);
  else
    std::copy(lv.g.begin(), lv.g.end(), lv.h.begin());
  add_coarse_correction(ml, level);
  for (int s = 0; s < ml.post_smooth; ++s) {
    level_residual(lv);
    apply_level_smoother(lv.space, lv.smoother, ml.damping, lv.h, lv.x);
  }
  // The block Jacobi steps amplify the smoothest error (on a first-kind
  // operator the smooth modes have the largest eigenvalues): a last coarse
  // correction takes it out again.
  if (ml.coarse_after && ml.post_smooth > 0) {
    level_residual(lv);
    add_coarse_correction(ml, level);
  }
  std::copy(lv.x.begin(), lv.x.end(), c.begin());
}

void multilevel_solve(std::span<const double> r, std::span<double> z, const ModelView& model,
                      const EquationConstants& eq, Multilevel& ml, const LinearMap& leaf_blocks) {
  if (!ml.active) {
    leaf_blocks.apply(r, z, leaf_blocks.context);
    return;
  }
  MultilevelLevel& fine = ml.levels.front();
  const std::size_t n = r.size();
  std::vector<double> g(static_cast<std::size_t>(fine.space.ndof)), c(g.size());
  coarse_restrict(fine.space, r, g);
  multilevel_cycle(ml, 0, g, c);
  coarse_prolong(fine.space, c, ml.q);
  apply_coarse_operator(fine.space, fine.op, model, eq, c, ml.t);
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; ++i) ml.t[i] = r[i] - ml.t[i];
  leaf_blocks.apply(ml.t, z, leaf_blocks.context);
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; ++i) z[i] += ml.q[i];
}

}  // namespace orm
