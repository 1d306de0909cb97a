/*
 * Precomputes one dense block per close pair of groups, so that applying the level operator
 * afterwards never revisits the elements. The index q into op.clusters.close links the stored
 * rows, the offsets and the blocks, so a CoarseGalerkin holds only for the space and operator it
 * was built from. An application forms the cluster locals first, then adds close blocks and far
 * field group by group.
 */
#include "coarse/coarse_galerkin.hpp"

#include <algorithm>

#include "operator/scaled_expansions.hpp"
#include "coarse/coarse_far_field.hpp"

namespace orm {

CoarseGalerkin galerkin_close_blocks(const CoarseSpace& cs, const CoarseOperator& op) {
  const CoarseClusters& cl = op.clusters;
  CoarseGalerkin gk;
  gk.offset.resize(cl.close.size());
  // A serial running sum fixes every block's place before the parallel loop, whose threads then
  // write disjoint ranges. With 3 modes in gi and close groups of 3 and 2 modes, the offsets are 0
  // and 9, and the next starts at 15.
  std::size_t total = 0;
  for (int gi = 0; gi < cs.ngroup; ++gi)
    for (int q = cl.close_start[gi]; q < cl.close_start[gi + 1]; ++q) {
      gk.offset[q] = total;
      total += static_cast<std::size_t>(coarse_modes(cs, gi)) * coarse_modes(cs, cl.close[q]);
    }
  gk.values.assign(total, 0.0);
  // Z_i^T times the stored rows of group gi, summed member by member in
  // contour-independent tree order.
#pragma omp parallel for schedule(dynamic, 8)
  for (int gi = 0; gi < cs.ngroup; ++gi) {
    const int mi = coarse_modes(cs, gi);
    for (int q = cl.close_start[gi]; q < cl.close_start[gi + 1]; ++q) {
      const int mj = coarse_modes(cs, cl.close[q]);
      const std::span<const double> block = close_block(cs, op, gi, q);
      double* blk = gk.values.data() + gk.offset[q];
      for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
        const std::span<const double> row = member_row(block, kt - cs.group_start[gi], mj);
        for (int a = 0; a < mi; ++a) {
          const cplx w = coarse_mode_density(cs, gi, a, kt);
          for (int m = 0; m < mj; ++m) {
            const cplx b = pair_at(row, m + 1);
            // Adds Re(conj(w) b) for one member, so the block must start at zero.
            blk[a + m * mi] += w.real() * b.real() + w.imag() * b.imag();
          }
        }
      }
    }
  }
  return gk;
}

std::span<const double> galerkin_pair_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk,
                                            int gi, int gj) {
  const CoarseClusters& cl = op.clusters;
  const auto first = cl.close.begin() + cl.close_start[gi], last = cl.close.begin() + cl.close_start[gi + 1];
  // The binary search needs each group's close list in ascending order.
  const auto it = std::lower_bound(first, last, gj);
  if (it == last || *it != gj) return {};
  // Counted from the start of the whole list, not of gi's part, as offset is.
  const std::size_t q = static_cast<std::size_t>(it - cl.close.begin());
  const std::size_t size = static_cast<std::size_t>(coarse_modes(cs, gi)) * coarse_modes(cs, gj);
  return std::span<const double>(gk.values).subspan(gk.offset[q], size);
}

std::span<const double> galerkin_self_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk,
                                            int g) {
  return galerkin_pair_block(cs, op, gk, g, g);   // a group is always close to itself
}

void apply_galerkin(const CoarseSpace& cs, CoarseOperator& op, const CoarseGalerkin& gk, std::span<const double> c,
                    std::span<double> y) {
  const CoarseClusters& cl = op.clusters;
  // Must precede the loop, which reads op.cluster_locals; these depend on c, so concurrent
  // applications need separate operators.
  form_coarse_locals(cs, op, c);
#pragma omp parallel for schedule(dynamic, 16)
  for (int gi = 0; gi < cs.ngroup; ++gi) {
    const int mi = coarse_modes(cs, gi), col = cs.group_col[gi];
    double acc[coarse_max_modes] = {};
    for (int q = cl.close_start[gi]; q < cl.close_start[gi + 1]; ++q) {
      const int gj = cl.close[q], mj = coarse_modes(cs, gj);
      const double* cj = c.data() + cs.group_col[gj];
      const double* blk = gk.values.data() + gk.offset[q];
      for (int m = 0; m < mj; ++m)
        for (int a = 0; a < mi; ++a) acc[a] += blk[a + m * mi] * cj[m];
    }
    // The far field: each column's functional on the group's local series.
    const int gc = cl.group_cluster(gi);
    if (op.has_local[gc]) {
      const ConstSeries local = op.cluster_locals[gc];
      // The functional already sums over the group's members, so one evaluation per column
      // suffices.
      for (int a = 0; a < mi; ++a) acc[a] += functional_value(op.functionals[column_entry(gi, a)], local);
    }
    // Assigned, not added, so old contents of y don't matter; y must not overlap c, which other
    // groups may still be reading.
    for (int a = 0; a < mi; ++a) y[col + a] = acc[a];
  }
}

}  // namespace orm
