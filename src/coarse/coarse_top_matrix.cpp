#include "coarse/coarse_top_matrix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/region_failure.hpp"
#include "operator/batched_translations.hpp"
#include "operator/scaled_expansions.hpp"
#include "coarse/coarse_far_field.hpp"

namespace orm {

namespace {

constexpr int max_modes = coarse_max_modes;
constexpr std::size_t block_size = static_cast<std::size_t>(max_modes) * max_modes;

// The level below the top: its space, operator and Galerkin blocks, and
// its separation rule.
struct LevelBelow {
  const CoarseSpace& cs;
  const CoarseOperator& op;
  const CoarseGalerkin& gk;
  const CoarseMatrixOptions& rule;
};

// Scratch of one thread: per source mode a local series, and per level of
// the cluster chain the moments going up and the local series coming down
// (entries numbered from 0).
struct PairScratch {
  SeriesStore locals;   // max_modes entries
  SeriesStore up, down; // path_length entries
};

constexpr int path_length = 24;   // the deepest chain of clusters followed up

// block (rows: target modes, columns: source modes, column-major, leading
// dimension max_modes) := the functionals of target group gi applied to the
// local series of every source mode.
void pair_functionals(const LevelBelow& f, int gi, std::span<const ConstSeries> locals, double* block) {
  for (std::size_t m = 0; m < locals.size(); ++m)
    for (int a = 0; a < coarse_modes(f.cs, gi); ++a)
      block[a + m * max_modes] = functional_value(f.op.functionals[column_entry(gi, a)], locals[m]);
}

// Groups apart on their own: the source's column moments translated
// straight to the target group's centre at order p.
void direct_pair_block(const LevelBelow& f, int gi, int gj, int p, PairScratch& s, double* block) {
  const CoarseClusters& cl = f.op.clusters;
  const int ci = cl.group_cluster(gi), cj = cl.group_cluster(gj);
  ConstSeries from[max_modes], to[max_modes];
  Series out[max_modes];
  const int mj = coarse_modes(f.cs, gj);
  s.locals.set_zero();
  for (int m = 0; m < mj; ++m) {
    from[m] = f.op.moments[column_entry(gj, m)].up_to(p);
    out[m] = s.locals[m].up_to(p);
    to[m] = out[m];
  }
  const std::size_t nm = static_cast<std::size_t>(mj);
  translate_far_columns(FarShift{cl.centre[ci] - cl.centre[cj], cl.radius[cj], cl.radius[ci]},
                        std::span<const ConstSeries>(from, nm), std::span<const Series>(out, nm));
  pair_functionals(f, gi, std::span<const ConstSeries>(to, nm), block);
}

// Groups that meet through the clusters above them: the source's moments
// shifted up to the cluster where the hierarchy pairs them, translated, and
// shifted down to the target group, as the level's operator takes them.
void chained_pair_block(const LevelBelow& f, int gi, int gj, PairScratch& s, double* block) {
  const CoarseClusters& cl = f.op.clusters;
  // The ancestors of both groups, level by level up to the far pair (a, b).
  std::array<int, path_length> path_i{}, path_j{};
  int a = cl.group_cluster(gi), b = cl.group_cluster(gj), depth = 0, k = -1;
  for (;;) {
    path_i[depth] = a;
    path_j[depth] = b;
    const auto first = cl.far.begin() + cl.far_start[a], last = cl.far.begin() + cl.far_start[a + 1];
    const auto it = std::lower_bound(first, last, b);
    if (it != last && *it == b) {
      k = static_cast<int>(it - cl.far.begin());
      break;
    }
    if (cl.parent[a] < 0 || depth + 1 >= path_length) break;
    a = cl.parent[a];
    b = cl.parent[b];
    ++depth;
  }
  std::fill(block, block + block_size, 0.0);
  if (k < 0) return;   // never: every pair of groups is met once, close or far
  const int p = cl.far_order[k];
  const int mj = coarse_modes(f.cs, gj);
  ConstSeries local[max_modes];
  for (int m = 0; m < mj; ++m) {
    for (int d = 0; d <= depth; ++d) {
      set_zero(s.up[d]);
      set_zero(s.down[d]);
    }
    copy_series(f.op.moments[column_entry(gj, m)], s.up[0]);
    for (int d = 0; d < depth; ++d) {
      const int c = path_j[d], up = path_j[d + 1];
      shift_moments_to_parent(ChildShift{cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up]}, s.up[d],
                              s.up[d + 1]);
    }
    const FarSource source{cl.centre[a] - cl.centre[b], cl.far_log[k], cl.radius[b], s.up[depth].up_to(p)};
    translate_far_sources(std::span<const FarSource>(&source, 1), cl.radius[a], s.down[depth].up_to(p));
    for (int d = depth; d > 0; --d) {
      const int c = path_i[d - 1], up = path_i[d];
      shift_local_to_child(ChildShift{cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up]}, s.down[d],
                           s.down[d - 1]);
    }
    copy_series(s.down[0], s.locals[m]);
    local[m] = s.locals[m];
  }
  pair_functionals(f, gi, std::span<const ConstSeries>(local, static_cast<std::size_t>(mj)), block);
}

// The block of A_f between target group gi and source group gj.
void level_pair_block(const LevelBelow& f, int gi, int gj, PairScratch& s, double* block) {
  const CoarseClusters& cl = f.op.clusters;
  const std::span<const double> close = galerkin_pair_block(f.cs, f.op, f.gk, gi, gj);
  if (!close.empty()) {
    const int mi = coarse_modes(f.cs, gi), mj = coarse_modes(f.cs, gj);
    for (int m = 0; m < mj; ++m)
      for (int a = 0; a < mi; ++a) block[a + m * max_modes] = close[a + m * mi];
    return;
  }
  const int ci = cl.group_cluster(gi), cj = cl.group_cluster(gj);
  const double ratio = (cl.radius[ci] + cl.radius[cj]) / std::abs(cl.centre[ci] - cl.centre[cj]);
  if (ratio < f.rule.separation)
    direct_pair_block(f, gi, gj, far_pair_order(ratio, f.rule.accuracy, f.op.order), s, block);
  else
    chained_pair_block(f, gi, gj, s, block);
}

}  // namespace

std::vector<double> top_matrix_from_level_below(const CoarseSpace& fine, const CoarseOperator& fine_op,
                                                const CoarseGalerkin& fine_gk, const CoarseSpace& top,
                                                const CoarseOperator& top_op, const CoarseTransfer& transfer,
                                                const CoarseMatrixOptions& rule) {
  const std::size_t nc = static_cast<std::size_t>(top.ndof);
  std::vector<double> e_mat(nc * nc, 0.0);
  const CoarseClusters& tcl = top_op.clusters;
  const LevelBelow below{fine, fine_op, fine_gk, rule};

  // Close pairs of top groups: P_G^T A_f[G, H] P_H, block by block of the
  // groups below. Each target group G writes only its own rows.
  RegionFailure failure;
#pragma omp parallel
  {
    PairScratch s;
#pragma omp for schedule(dynamic, 4)
    for (int G = 0; G < top.ngroup; ++G) failure.guarded([&] {
      if (s.locals.size() == 0) {
        s.locals = SeriesStore(fine_op.order, max_modes, 0);
        s.up = s.down = SeriesStore(fine_op.order, path_length, 0);
      }
      const int mG = coarse_modes(top, G);
      double blk[block_size], half[block_size];
      for (int q = tcl.close_start[G]; q < tcl.close_start[G + 1]; ++q) {
        const int H = tcl.close[q], mH = coarse_modes(top, H);
        double acc[block_size] = {};   // rows: G's modes, columns: H's modes
        for (int u = transfer.child_start[G]; u < transfer.child_start[G + 1]; ++u) {
          const int gi = transfer.child[u], mi = coarse_modes(fine, gi);
          const double* pi = transfer.block.data() + static_cast<std::size_t>(gi) * block_size;
          for (int w = transfer.child_start[H]; w < transfer.child_start[H + 1]; ++w) {
            const int gj = transfer.child[w], mj = coarse_modes(fine, gj);
            const double* pj = transfer.block.data() + static_cast<std::size_t>(gj) * block_size;
            level_pair_block(below, gi, gj, s, blk);
            // half = blk P_gj (rows gi's modes, columns H's), then acc += P_gi^T half.
            for (int d = 0; d < mH; ++d)
              for (int a = 0; a < mi; ++a) {
                double v = 0.0;
                for (int m = 0; m < mj; ++m) v += blk[a + m * max_modes] * pj[m + d * max_modes];
                half[a + d * max_modes] = v;
              }
            for (int d = 0; d < mH; ++d)
              for (int b = 0; b < mG; ++b) {
                double v = 0.0;
                for (int a = 0; a < mi; ++a) v += pi[a + b * max_modes] * half[a + d * max_modes];
                acc[b + d * max_modes] += v;
              }
          }
        }
        for (int d = 0; d < mH; ++d)
          for (int b = 0; b < mG; ++b)
            e_mat[top.group_col[G] + b + (top.group_col[H] + d) * nc] += acc[b + d * max_modes];
      }
    });
  }
  failure.stop_if_failed();
  add_far_part_to_coarse_matrix(top, top_op, e_mat);
  return e_mat;
}

}  // namespace orm
