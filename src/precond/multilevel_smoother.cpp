#include "precond/multilevel_smoother.hpp"

#include <algorithm>
#include <cmath>

#include "dense/blas_lapack.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

// The coarse group of every fine group (through its first member's tree
// position), and the fine groups listed block by block, in pieces of at
// most max_smoother_block columns.
void gather_blocks(const CoarseSpace& fine, const CoarseSpace& coarse, LevelSmoother& sm) {
  std::vector<int> coarse_of_pos(fine.member_pos.size());
  for (int g = 0; g < coarse.ngroup; ++g)
    for (int k = coarse.group_start[g]; k < coarse.group_start[g + 1]; ++k) coarse_of_pos[coarse.member_pos[k] - 1] = g;
  std::vector<int> count(static_cast<std::size_t>(coarse.ngroup) + 1, 0), parent(static_cast<std::size_t>(fine.ngroup));
  for (int g = 0; g < fine.ngroup; ++g) {
    parent[g] = coarse_of_pos[fine.member_pos[fine.group_start[g]] - 1];
    ++count[parent[g] + 1];
  }
  for (int c = 0; c < coarse.ngroup; ++c) count[c + 1] += count[c];
  std::vector<int> by_parent(static_cast<std::size_t>(fine.ngroup)), fill(count.begin(), count.end() - 1);
  for (int g = 0; g < fine.ngroup; ++g) by_parent[fill[parent[g]]++] = g;
  sm.start.assign(1, 0);
  for (int c = 0; c < coarse.ngroup; ++c) {
    int cols = 0;
    for (int k = count[c]; k < count[c + 1]; ++k) {
      const int g = by_parent[k], m = coarse_modes(fine, g);
      if (cols > 0 && cols + m > max_smoother_block) {
        sm.start.push_back(static_cast<int>(sm.group.size()));
        cols = 0;
      }
      sm.group.push_back(g);
      cols += m;
    }
    if (cols > 0) sm.start.push_back(static_cast<int>(sm.group.size()));
  }
}

// The block of A_l between target group gi and source group gj (modes of gi
// x modes of gj, leading dimension ld, at `out`): the stored close block, or
// the translation of gj's moments to gi's centre paired with gi's target
// functionals.
void pair_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk, int gi, int gj,
                double* out, int ld) {
  const CoarseClusters& cl = op.clusters;
  const int mi = coarse_modes(cs, gi), mj = coarse_modes(cs, gj);
  const auto first = cl.close.begin() + cl.close_start[gi], last = cl.close.begin() + cl.close_start[gi + 1];
  const auto it = std::lower_bound(first, last, gj);
  if (it != last && *it == gj) {
    const double* b = gk.values.data() + gk.offset[static_cast<std::size_t>(it - cl.close.begin())];
    for (int m = 0; m < mj; ++m)
      for (int a = 0; a < mi; ++a) out[a + m * ld] = b[a + m * mi];
    return;
  }
  const int ci = cl.group_cluster(gi), cj = cl.group_cluster(gj), np = op.order + 1;
  std::vector<cplx> l1(static_cast<std::size_t>(np)), l2(l1.size());
  for (int m = 0; m < mj; ++m) {
    std::fill(l1.begin(), l1.end(), cplx(0.0, 0.0));
    std::fill(l2.begin(), l2.end(), cplx(0.0, 0.0));
    const std::size_t sj = (static_cast<std::size_t>(gj) * coarse_max_modes + m) * np;
    moments_to_local(cl.centre[ci] - cl.centre[cj], cl.radius[cj], cl.radius[ci], op.order, op.order,
                     std::span<const cplx>(op.m1).subspan(sj, np), std::span<const cplx>(op.m2).subspan(sj, np), l1, l2);
    for (int a = 0; a < mi; ++a) {
      const std::size_t si = (static_cast<std::size_t>(gi) * coarse_max_modes + a) * np;
      double v = 0.0;
      for (int k = 0; k < np; ++k) v += (op.fa[si + k] * l1[k] + op.fb[si + k] * l2[k]).real();
      out[a + m * ld] = v;
    }
  }
}

}  // namespace

std::size_t LevelSmoother::bytes() const {
  return sizeof(int) * (start.size() + group.size() + order.size() + pivots.size()) +
         sizeof(std::size_t) * (lu_offset.size() + piv_offset.size()) + sizeof(double) * lu.size();
}

LevelSmoother build_level_smoother(const CoarseSpace& fine, const CoarseOperator& op, const CoarseGalerkin& gk,
                                   const CoarseSpace& coarse) {
  LevelSmoother sm;
  gather_blocks(fine, coarse, sm);
  const int nb = static_cast<int>(sm.start.size()) - 1;
  sm.order.assign(static_cast<std::size_t>(nb), 0);
  sm.lu_offset.assign(static_cast<std::size_t>(nb), 0);
  sm.piv_offset.assign(static_cast<std::size_t>(nb), 0);
  std::size_t lu_total = 0, piv_total = 0;
  for (int b = 0; b < nb; ++b) {
    int n = 0;
    for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) n += coarse_modes(fine, sm.group[k]);
    sm.order[b] = n;
    sm.lu_offset[b] = lu_total;
    sm.piv_offset[b] = piv_total;
    lu_total += static_cast<std::size_t>(n) * n;
    piv_total += static_cast<std::size_t>(n);
  }
  sm.lu.assign(lu_total, 0.0);
  sm.pivots.assign(piv_total, 0);
#pragma omp parallel for schedule(dynamic, 4)
  for (int b = 0; b < nb; ++b) {
    const int n = sm.order[b];
    double* a = sm.lu.data() + sm.lu_offset[b];
    int row = 0;
    for (int ki = sm.start[b]; ki < sm.start[b + 1]; ++ki) {
      int col = 0;
      for (int kj = sm.start[b]; kj < sm.start[b + 1]; ++kj) {
        pair_block(fine, op, gk, sm.group[ki], sm.group[kj], a + row + static_cast<std::size_t>(col) * n, n);
        col += coarse_modes(fine, sm.group[kj]);
      }
      row += coarse_modes(fine, sm.group[ki]);
    }
    bool finite = true;
    for (int i = 0; i < n * n; ++i) finite = finite && std::isfinite(a[i]);
    const std::span<double> block(a, static_cast<std::size_t>(n) * n);
    if (!finite || lapack::getrf(block, n, n, std::span<int>(sm.pivots).subspan(sm.piv_offset[b], n)) != 0)
      sm.order[b] = 0;
  }
  return sm;
}

void apply_level_smoother(const CoarseSpace& cs, const LevelSmoother& sm, std::span<const double> h,
                          std::span<double> x) {
  const int nb = static_cast<int>(sm.start.size()) - 1;
#pragma omp parallel
  {
    std::vector<double> v;
#pragma omp for schedule(dynamic, 8)
    for (int b = 0; b < nb; ++b) {
      const int n = sm.order[b];
      if (n == 0) continue;
      v.clear();
      for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) {
        const int g = sm.group[k];
        for (int m = 0; m < coarse_modes(cs, g); ++m) v.push_back(h[cs.group_col[g] + m]);
      }
      lapack::getrs(std::span<const double>(sm.lu).subspan(sm.lu_offset[b], static_cast<std::size_t>(n) * n), n, n,
                    std::span<const int>(sm.pivots).subspan(sm.piv_offset[b], n), v);
      int i = 0;
      for (int k = sm.start[b]; k < sm.start[b + 1]; ++k) {
        const int g = sm.group[k];
        for (int m = 0; m < coarse_modes(cs, g); ++m) x[cs.group_col[g] + m] += v[i++];
      }
    }
  }
}

}  // namespace orm
