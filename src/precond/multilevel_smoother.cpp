/*
 * Block Jacobi smoother for one coarse level: dense diagonal blocks of the level's matrix are
 * built and LU-factored once, then solved against a residual. The partition comes first, because
 * sizes and offsets in the shared lu and pivots arrays follow from it; the blocks are then filled,
 * given their couplings and factored. Within a block the unknowns run group by group in column
 * order, with the movers' extras last, and filling, coupling and solving must all keep that order.
 * After set-up, order[b] is also the block's status: 0 means it has no usable factors and is
 * skipped.
 */
#include "precond/multilevel_smoother.hpp"

#include <cmath>

#include "base/region_failure.hpp"
#include "dense/blas_lapack.hpp"
#include "operator/batched_translations.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

// The fine groups listed block by block, coarse group after coarse group
// (the transfer's children lists), in pieces of at most max_smoother_block
// columns.
void gather_blocks(const CoarseSpace& fine, const CoarseTransfer& to_coarser, LevelSmoother& sm) {
  const int ncoarse = static_cast<int>(to_coarser.child_start.size()) - 1;
  // Block b is group[start[b]] up to but not including group[start[b + 1]], so start holds one
  // entry more than there are blocks.
  sm.start.assign(1, 0);
  for (int c = 0; c < ncoarse; ++c) {
    int cols = 0;
    for (int k = to_coarser.child_start[c]; k < to_coarser.child_start[c + 1]; ++k) {
      const int g = to_coarser.child[k], m = coarse_modes(fine, g);
      // A group is never split. With a cap of 10 and groups of 4, 4 and 4 columns, the third would
      // make 12, so the blocks get 8 and 4 columns. The test cols > 0 lets a group wider than the
      // cap form a block by itself instead of closing an empty one first.
      if (cols > 0 && cols + m > max_smoother_block) {
        sm.start.push_back(static_cast<int>(sm.group.size()));
        cols = 0;
      }
      sm.group.push_back(g);
      cols += m;
    }
    // Closing here keeps a block from spanning two coarse groups; a coarse group without children
    // adds no boundary.
    if (cols > 0) sm.start.push_back(static_cast<int>(sm.group.size()));
  }
}

// The level whose Galerkin matrix the blocks are taken from.
struct Level {
  const CoarseSpace& cs;
  const CoarseOperator& op;
  const CoarseGalerkin& gk;
};

// The block of A_l between target group gi and source group gj (modes of gi
// x modes of gj, leading dimension ld, at `out`): the stored close block, or
// the translation of gj's moments to gi's centre paired with gi's target
// functionals.
void pair_block(const Level& lv, int gi, int gj, double* out, int ld) {
  const CoarseClusters& cl = lv.op.clusters;
  const int mi = coarse_modes(lv.cs, gi), mj = coarse_modes(lv.cs, gj);
  const std::span<const double> close = galerkin_pair_block(lv.cs, lv.op, lv.gk, gi, gj);
  if (!close.empty()) {
    // The stored block is packed with mi rows per column, while the target has ld, so it is copied
    // entry by entry.
    for (int m = 0; m < mj; ++m)
      for (int a = 0; a < mi; ++a) out[a + m * ld] = close[a + m * mi];
    return;
  }
  const int ci = cl.group_cluster(gi), cj = cl.group_cluster(gj);
  // Every column of gj across the one displacement.
  SeriesStore locals(lv.op.order, coarse_max_modes, 0);
  ConstSeries from[coarse_max_modes];
  Series to[coarse_max_modes];
  for (int m = 0; m < mj; ++m) {
    from[m] = lv.op.moments[column_entry(gj, m)];
    to[m] = locals[m];
  }
  const std::size_t nm = static_cast<std::size_t>(mj);
  // The displacement is target centre minus source centre, and the radii follow as source, then
  // target. One call moves all mj columns, since they share the same shift.
  translate_far_columns(FarShift{cl.centre[ci] - cl.centre[cj], cl.radius[cj], cl.radius[ci]},
                        std::span<const ConstSeries>(from, nm), std::span<const Series>(to, nm));
  for (int m = 0; m < mj; ++m)
    for (int a = 0; a < mi; ++a) out[a + m * ld] = functional_value(lv.op.functionals[column_entry(gi, a)], to[m]);
}

}  // namespace

std::size_t LevelSmoother::bytes() const {
  return sizeof(int) * (start.size() + group.size() + order.size() + pivots.size() + extra_start.size() + extra.size()) +
         sizeof(std::size_t) * (lu_offset.size() + piv_offset.size()) + sizeof(double) * lu.size();
}

namespace {

// Per block, the extra unknowns of the movers whose first position lies in
// one of its groups.
void gather_extras(const CoarseSpace& fine, const CoarseCouplings& couplings, LevelSmoother& sm) {
  // extra_start stays empty here, yet extras_of is still called for each block later and has to
  // accept that state.
  if (couplings.nextra() == 0) return;
  const int nb = static_cast<int>(sm.start.size()) - 1;
  sm.extra_start.assign(static_cast<std::size_t>(nb) + 1, 0);
  // block_of_group starts at -1, which marks a group that no block holds.
  std::vector<int> group_of_pos(fine.member_pos.size() + 1, 0), block_of_group(static_cast<std::size_t>(fine.ngroup), -1);
  for (int g = 0; g < fine.ngroup; ++g)
    for (int k = fine.group_start[g]; k < fine.group_start[g + 1]; ++k)
      group_of_pos[static_cast<std::size_t>(fine.member_pos[k])] = g;
  for (int b = 0; b < nb; ++b)
    for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) block_of_group[static_cast<std::size_t>(sm.group[k])] = b;
  std::vector<std::vector<int>> per_block(static_cast<std::size_t>(nb));
  for (std::size_t m = 0; m < couplings.mover_pos.size(); ++m) {
    const int b = block_of_group[static_cast<std::size_t>(group_of_pos[static_cast<std::size_t>(couplings.mover_pos[m])])];
    if (b < 0) continue;
    // Mover m owns the extra unknowns 3m to 3m + 2, so mover 2 adds 6, 7 and 8. The three stay
    // together in one block.
    for (int a = 0; a < 3; ++a) per_block[static_cast<std::size_t>(b)].push_back(3 * static_cast<int>(m) + a);
  }
  for (int b = 0; b < nb; ++b) {
    sm.extra.insert(sm.extra.end(), per_block[static_cast<std::size_t>(b)].begin(), per_block[static_cast<std::size_t>(b)].end());
    sm.extra_start[static_cast<std::size_t>(b) + 1] = static_cast<int>(sm.extra.size());
  }
}

// The couplings and the border entries that lie in one block: part of that
// block, the rest left to the level's operator.
void add_couplings_to_blocks(const CoarseSpace& fine, const CoarseCouplings& couplings, LevelSmoother& sm) {
  if (couplings.empty()) return;
  const int nb = static_cast<int>(sm.start.size()) - 1;
  const std::size_t nall = static_cast<std::size_t>(fine.ndof + couplings.nextra());
  // Maps an unknown of the level to its row in the current block, -1 if it lies outside. The loop
  // over blocks shares this one map, so it can't run in parallel as it stands.
  std::vector<int> local(nall, -1);
  for (int b = 0; b < nb; ++b) {
    // The block's unknowns: its groups' columns, then its extras.
    std::vector<int> members;
    for (int k = sm.start[b]; k < sm.start[b + 1]; ++k)
      for (int m = 0; m < coarse_modes(fine, sm.group[k]); ++m) members.push_back(fine.group_col[sm.group[k]] + m);
    for (const int k : sm.extras_of(b)) members.push_back(fine.ndof + k);
    for (std::size_t i = 0; i < members.size(); ++i) local[static_cast<std::size_t>(members[i])] = static_cast<int>(i);
    add_coarse_couplings_to_block(couplings, fine.ndof, local,
                                  std::span<double>(sm.lu).subspan(sm.lu_offset[b],
                                                                   static_cast<std::size_t>(sm.order[b]) * sm.order[b]),
                                  sm.order[b]);
    // Clearing just the entries that were set costs the block's size rather than nall per block.
    for (const int i : members) local[static_cast<std::size_t>(i)] = -1;
  }
}

}  // namespace

LevelSmoother build_level_smoother(const CoarseSpace& fine, const CoarseOperator& op, const CoarseGalerkin& gk,
                                   const CoarseTransfer& to_coarser, const CoarseCouplings& couplings) {
  LevelSmoother sm;
  gather_blocks(fine, to_coarser, sm);
  gather_extras(fine, couplings, sm);
  const int nb = static_cast<int>(sm.start.size()) - 1;
  sm.order.assign(static_cast<std::size_t>(nb), 0);
  sm.lu_offset.assign(static_cast<std::size_t>(nb), 0);
  sm.piv_offset.assign(static_cast<std::size_t>(nb), 0);
  // Orders 3 and 5 give lu offsets 0 and 9 and pivot offsets 0 and 3, with totals of 34 and 8.
  std::size_t lu_total = 0, piv_total = 0;
  for (int b = 0; b < nb; ++b) {
    int n = 0;
    for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) n += coarse_modes(fine, sm.group[k]);
    n += static_cast<int>(sm.extras_of(b).size());
    sm.order[b] = n;
    sm.lu_offset[b] = lu_total;
    sm.piv_offset[b] = piv_total;
    lu_total += static_cast<std::size_t>(n) * n;
    piv_total += static_cast<std::size_t>(n);
  }
  sm.lu.assign(lu_total, 0.0);
  sm.pivots.assign(piv_total, 0);
  const Level level{fine, op, gk};
#pragma omp parallel for schedule(dynamic, 4)
  // Each block writes its own range of lu, so the threads need no locking. The rows and columns of
  // the extras stay zero until the couplings are added.
  for (int b = 0; b < nb; ++b) {
    const int n = sm.order[b];
    double* a = sm.lu.data() + sm.lu_offset[b];
    int row = 0;
    for (int ki = sm.start[b]; ki < sm.start[b + 1]; ++ki) {
      int col = 0;
      for (int kj = sm.start[b]; kj < sm.start[b + 1]; ++kj) {
        pair_block(level, sm.group[ki], sm.group[kj], a + row + static_cast<std::size_t>(col) * n, n);
        col += coarse_modes(fine, sm.group[kj]);
      }
      row += coarse_modes(fine, sm.group[ki]);
    }
  }
  // This has to come before the factorization, which overwrites the matrix entries and may set
  // order[b] to 0.
  add_couplings_to_blocks(fine, couplings, sm);
#pragma omp parallel for schedule(dynamic, 4)
  for (int b = 0; b < nb; ++b) {
    const int n = sm.order[b];
    double* a = sm.lu.data() + sm.lu_offset[b];
    bool finite = true;
    // getrf reports exactly zero pivots but not NaN or infinity, hence the separate check.
    for (int i = 0; i < n * n; ++i) finite = finite && std::isfinite(a[i]);
    const std::span<double> block(a, static_cast<std::size_t>(n) * n);
    // A block that can't be factored is dropped and the run goes on: its unknowns get no
    // smoothing, and its offsets remain valid.
    if (!finite || lapack::getrf(block, n, n, std::span<int>(sm.pivots).subspan(sm.piv_offset[b], n)) != 0)
      sm.order[b] = 0;
  }
  return sm;
}

// The correction is added to x, not stored over it, so x must hold the current iterate on entry.
// Threads update x without locks, which relies on each group and each extra belonging to one block
// only.
void apply_level_smoother(const CoarseSpace& cs, const LevelSmoother& sm, std::span<const double> h,
                          std::span<double> x) {
  const int nb = static_cast<int>(sm.start.size()) - 1;
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> v;
#pragma omp for schedule(dynamic, 8)
    // An exception must not leave an OpenMP region, so the body runs through failure, which is
    // consulted once the region has ended.
    for (int b = 0; b < nb; ++b) failure.guarded([&] {
      const int n = sm.order[b];
      // Leaves the lambda only, so the loop moves on to the next block.
      if (n == 0) return;
      v.clear();
      for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) {
        const int g = sm.group[k];
        for (int m = 0; m < coarse_modes(cs, g); ++m) v.push_back(h[cs.group_col[g] + m]);
      }
      for (const int k : sm.extras_of(b)) v.push_back(h[static_cast<std::size_t>(cs.ndof + k)]);
      // Solves in place: v enters as the block's part of h and leaves as its correction.
      lapack::getrs(std::span<const double>(sm.lu).subspan(sm.lu_offset[b], static_cast<std::size_t>(n) * n), n, n,
                    std::span<const int>(sm.pivots).subspan(sm.piv_offset[b], n), v);
      int i = 0;
      for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) {
        const int g = sm.group[k];
        for (int m = 0; m < coarse_modes(cs, g); ++m) x[cs.group_col[g] + m] += v[i++];
      }
      for (const int k : sm.extras_of(b)) x[static_cast<std::size_t>(cs.ndof + k)] += v[i++];
    });
  }
  failure.stop_if_failed();
}

}  // namespace orm
