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

// Scratch of one thread: per source mode two local series, and two series
// per level of the cluster chain (moments up, locals down).
struct PairScratch {
  std::vector<cplx> l1, l2;       // max_modes x np each
  std::vector<cplx> up1, up2;     // per level: np
  std::vector<cplx> down1, down2; // per level: np
};

// block (rows: target modes, columns: source modes, column-major, leading
// dimension max_modes) := the functionals of target group gi applied to the
// local series in s.l1, s.l2 (one pair per source mode).
void pair_functionals(const CoarseSpace& cs, const CoarseOperator& op, int gi, int gj, int n, const PairScratch& s,
                      double* block) {
  const int np = op.order + 1;
  for (int m = 0; m < coarse_modes(cs, gj); ++m)
    for (int a = 0; a < coarse_modes(cs, gi); ++a) {
      const cplx* fa = column_series(op.fa, op.order, gi, a).data();
      const cplx* fb = column_series(op.fb, op.order, gi, a).data();
      const cplx* o1 = s.l1.data() + static_cast<std::size_t>(m) * np;
      const cplx* o2 = s.l2.data() + static_cast<std::size_t>(m) * np;
      double v = 0.0;
      for (int k = 0; k < n; ++k) v += (fa[k] * o1[k] + fb[k] * o2[k]).real();
      block[a + m * max_modes] = v;
    }
}

// Groups apart on their own: the source's column moments translated
// straight to the target group's centre.
void direct_pair_block(const CoarseSpace& cs, const CoarseOperator& op, int gi, int gj, int p, PairScratch& s,
                       double* block) {
  const CoarseClusters& cl = op.clusters;
  const int np = op.order + 1, ci = cl.group_cluster(gi), cj = cl.group_cluster(gj);
  const cplx* m1[max_modes];
  const cplx* m2[max_modes];
  cplx* o1[max_modes];
  cplx* o2[max_modes];
  const int mj = coarse_modes(cs, gj);
  std::fill(s.l1.begin(), s.l1.end(), cplx(0.0, 0.0));
  std::fill(s.l2.begin(), s.l2.end(), cplx(0.0, 0.0));
  for (int m = 0; m < mj; ++m) {
    m1[m] = column_series(op.m1, op.order, gj, m).data();
    m2[m] = column_series(op.m2, op.order, gj, m).data();
    o1[m] = s.l1.data() + static_cast<std::size_t>(m) * np;
    o2[m] = s.l2.data() + static_cast<std::size_t>(m) * np;
  }
  const std::size_t nm = static_cast<std::size_t>(mj);
  translate_far_columns(cl.centre[ci] - cl.centre[cj], cl.radius[cj], cl.radius[ci], p, p,
                        std::span<const cplx* const>(m1, nm), std::span<const cplx* const>(m2, nm),
                        std::span<cplx* const>(o1, nm), std::span<cplx* const>(o2, nm));
  pair_functionals(cs, op, gi, gj, p + 1, s, block);
}

// Groups that meet through the clusters above them: the source's moments
// shifted up to the cluster where the hierarchy pairs them, translated, and
// shifted down to the target group, as the level's operator takes them.
void chained_pair_block(const CoarseSpace& cs, const CoarseOperator& op, int gi, int gj, PairScratch& s,
                        double* block) {
  const CoarseClusters& cl = op.clusters;
  const int np = op.order + 1;
  const std::size_t n = static_cast<std::size_t>(np);
  // The ancestors of both groups, level by level up to the far pair (a, b).
  std::array<int, 24> path_i{}, path_j{};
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
    if (cl.parent[a] < 0 || depth + 1 >= static_cast<int>(path_i.size())) break;
    a = cl.parent[a];
    b = cl.parent[b];
    ++depth;
  }
  std::fill(block, block + block_size, 0.0);
  if (k < 0) return;   // never: every pair of groups is met once, close or far
  const int p = cl.far_order[k];
  const auto level_slot = [&](std::vector<cplx>& v, int d) { return std::span<cplx>(v).subspan(n * d, n); };
  for (int m = 0; m < coarse_modes(cs, gj); ++m) {
    for (std::vector<cplx>* v : {&s.up1, &s.up2, &s.down1, &s.down2}) v->assign(n * (depth + 1), cplx(0.0, 0.0));
    const std::span<const cplx> m1 = column_series(op.m1, op.order, gj, m), m2 = column_series(op.m2, op.order, gj, m);
    std::copy(m1.begin(), m1.end(), s.up1.begin());
    std::copy(m2.begin(), m2.end(), s.up2.begin());
    for (int d = 0; d < depth; ++d) {
      const int c = path_j[d], up = path_j[d + 1];
      shift_moments_to_parent(cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up], op.order,
                              level_slot(s.up1, d), level_slot(s.up2, d), level_slot(s.up1, d + 1),
                              level_slot(s.up2, d + 1));
    }
    const FarSource source{cl.centre[a] - cl.centre[b], cl.far_log[k], cl.radius[b], level_slot(s.up1, depth).data(),
                           level_slot(s.up2, depth).data()};
    const std::size_t pn = static_cast<std::size_t>(p) + 1;
    translate_far_sources(std::span<const FarSource>(&source, 1), cl.radius[a], p, p,
                          level_slot(s.down1, depth).first(pn), level_slot(s.down2, depth).first(pn));
    for (int d = depth; d > 0; --d) {
      const int c = path_i[d - 1], up = path_i[d];
      shift_local_to_child(cl.centre[c] - cl.centre[up], cl.radius[up], cl.radius[c], op.order,
                           level_slot(s.down1, d), level_slot(s.down2, d), level_slot(s.down1, d - 1),
                           level_slot(s.down2, d - 1));
    }
    std::copy(s.down1.begin(), s.down1.begin() + np, s.l1.begin() + static_cast<std::ptrdiff_t>(m) * np);
    std::copy(s.down2.begin(), s.down2.begin() + np, s.l2.begin() + static_cast<std::ptrdiff_t>(m) * np);
  }
  pair_functionals(cs, op, gi, gj, np, s, block);
}

// The block of A_f between target group gi and source group gj.
void level_pair_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk,
                      const CoarseMatrixOptions& rule, int gi, int gj, PairScratch& s, double* block) {
  const CoarseClusters& cl = op.clusters;
  const std::span<const double> close = galerkin_pair_block(cs, op, gk, gi, gj);
  if (!close.empty()) {
    const int mi = coarse_modes(cs, gi), mj = coarse_modes(cs, gj);
    for (int m = 0; m < mj; ++m)
      for (int a = 0; a < mi; ++a) block[a + m * max_modes] = close[a + m * mi];
    return;
  }
  const int ci = cl.group_cluster(gi), cj = cl.group_cluster(gj);
  const double ratio = (cl.radius[ci] + cl.radius[cj]) / std::abs(cl.centre[ci] - cl.centre[cj]);
  if (ratio < rule.separation)
    direct_pair_block(cs, op, gi, gj, far_pair_order(ratio, rule.accuracy, op.order), s, block);
  else
    chained_pair_block(cs, op, gi, gj, s, block);
}

}  // namespace

std::vector<double> top_matrix_from_level_below(const CoarseSpace& fine, const CoarseOperator& fine_op,
                                                const CoarseGalerkin& fine_gk, const CoarseSpace& top,
                                                const CoarseOperator& top_op, const CoarseTransfer& transfer,
                                                const CoarseMatrixOptions& rule) {
  const std::size_t nc = static_cast<std::size_t>(top.ndof);
  std::vector<double> e_mat(nc * nc, 0.0);
  const CoarseClusters& tcl = top_op.clusters;
  const std::size_t np = static_cast<std::size_t>(fine_op.order) + 1;

  // Close pairs of top groups: P_G^T A_f[G, H] P_H, block by block of the
  // groups below. Each target group G writes only its own rows.
  RegionFailure failure;
#pragma omp parallel
  {
    PairScratch s;
#pragma omp for schedule(dynamic, 4)
    for (int G = 0; G < top.ngroup; ++G) failure.guarded([&] {
      if (s.l1.empty()) {
        s.l1.assign(max_modes * np, cplx(0.0, 0.0));
        s.l2 = s.l1;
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
            level_pair_block(fine, fine_op, fine_gk, rule, gi, gj, s, blk);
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
