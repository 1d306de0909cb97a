#include "coarse/coarse_far_field.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/region_failure.hpp"
#include "operator/batched_translations.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

// op.work holds, per cluster, four series of order + 1 coefficients: the two
// moment series and the two local series.
std::span<cplx> work_slot(CoarseOperator& op, int cluster, int series) {
  const std::size_t np = static_cast<std::size_t>(op.order) + 1;
  return std::span<cplx>(op.work).subspan((4 * static_cast<std::size_t>(cluster) + series) * np, np);
}

void clear(std::span<cplx> s) { std::fill(s.begin(), s.end(), cplx(0.0, 0.0)); }

// The coarse levels of the cluster hierarchy hold a handful of clusters:
// there, starting the threads costs more than the work. Each cluster's
// series are written by one iteration either way, so the results do not
// depend on this choice.
bool worth_sharing(const CoarseClusters& cl, int level) {
  return cl.level_start[level + 1] - cl.level_start[level] >= 64;
}

// Moments of every group's combination of columns, then of every cluster,
// gathered from its children.
void gather_moments(const CoarseSpace& cs, CoarseOperator& op, std::span<const double> c) {
  const CoarseClusters& cl = op.clusters;
  const int np = op.order + 1;
#pragma omp parallel for schedule(static)
  for (int g = 0; g < cs.ngroup; ++g) {
    const int gc = cl.group_cluster(g);
    const std::span<cplx> m1 = work_slot(op, gc, 0), m2 = work_slot(op, gc, 1);
    clear(m1);
    clear(m2);
    for (int m = 0; m < coarse_modes(cs, g); ++m) {
      const double cm = c[cs.group_col[g] + m];
      const std::span<const cplx> a = column_series(op.m1, op.order, g, m), b = column_series(op.m2, op.order, g, m);
      for (int k = 0; k < np; ++k) {
        m1[k] += cm * a[k];
        m2[k] += cm * b[k];
      }
    }
  }
  for (int l = cl.nlevel() - 2; l >= 0; --l) {
#pragma omp parallel for schedule(dynamic, 8) if (worth_sharing(cl, l))
    for (int a = cl.level_start[l]; a < cl.level_start[l + 1]; ++a) {
      clear(work_slot(op, a, 0));
      clear(work_slot(op, a, 1));
      for (int k = cl.child_start[a]; k < cl.child_start[a + 1]; ++k) {
        const int ch = cl.child[k];
        shift_moments_to_parent(cl.centre[ch] - cl.centre[a], cl.radius[ch], cl.radius[a], op.order,
                                work_slot(op, ch, 0), work_slot(op, ch, 1), work_slot(op, a, 0), work_slot(op, a, 1));
      }
    }
  }
}

// The level of every cluster.
std::vector<int> cluster_levels(const CoarseClusters& cl) {
  std::vector<int> level(static_cast<std::size_t>(cl.ncluster()));
  for (int l = 0; l < cl.nlevel(); ++l)
    for (int a = cl.level_start[l]; a < cl.level_start[l + 1]; ++a) level[a] = l;
  return level;
}

// The far pairs by source: targets of source cluster b are
// target[start[b] .. start[b+1]-1], with the index of the pair in the far list.
struct FarBySource {
  std::vector<int> start, target, pair;
};

FarBySource far_by_source(const CoarseClusters& cl) {
  FarBySource s;
  const int nc = cl.ncluster();
  s.start.assign(static_cast<std::size_t>(nc) + 1, 0);
  for (int b : cl.far) ++s.start[b + 1];
  for (int b = 0; b < nc; ++b) s.start[b + 1] += s.start[b];
  s.target.resize(cl.far.size());
  s.pair.resize(cl.far.size());
  std::vector<int> fill(s.start.begin(), s.start.end() - 1);
  for (int a = 0; a < nc; ++a)
    for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
      const int at = fill[cl.far[k]]++;
      s.target[at] = a;
      s.pair[at] = k;
    }
  return s;
}

// A column's functional Re(sum_k a_k L1_k + b_k L2_k) on the local series
// of the cluster above its group at every level: a and b, order + 1
// coefficients each, per column and level.
struct ColumnFunctionals {
  int nlevel = 0, np = 0;
  std::vector<cplx> w;
  std::span<cplx> at(int col, int level, int series) {
    return std::span<cplx>(w).subspan(((static_cast<std::size_t>(col) * nlevel + level) * 2 + series) * np, np);
  }
  std::span<const cplx> at(int col, int level, int series) const {
    return std::span<const cplx>(w).subspan(((static_cast<std::size_t>(col) * nlevel + level) * 2 + series) * np,
                                            np);
  }
};

// Functionals of every column: at its group the target functionals, and at
// every ancestor the adjoint of the local shift from it to the child below.
ColumnFunctionals column_functionals(const CoarseSpace& cs, const CoarseOperator& op) {
  const CoarseClusters& cl = op.clusters;
  ColumnFunctionals f;
  f.nlevel = cl.nlevel();
  f.np = op.order + 1;
  f.w.assign(static_cast<std::size_t>(cs.ndof) * f.nlevel * 2 * f.np, cplx(0.0, 0.0));
  const int top = cl.nlevel() - 1;
#pragma omp parallel for schedule(dynamic, 8)
  for (int g = 0; g < cs.ngroup; ++g)
    for (int m = 0; m < coarse_modes(cs, g); ++m) {
      const int col = cs.group_col[g] + m;
      const std::span<const cplx> a = column_series(op.fa, op.order, g, m), b = column_series(op.fb, op.order, g, m);
      std::copy(a.begin(), a.end(), f.at(col, top, 0).begin());
      std::copy(b.begin(), b.end(), f.at(col, top, 1).begin());
      for (int c = cl.group_cluster(g), l = top; l >= 1; c = cl.parent[c], --l) {
        const int up = cl.parent[c];
        adjoint_shift_local_to_child(cl.centre[c] - cl.centre[up], cl.radius[up], cl.radius[c], op.order,
                                     f.at(col, l, 0), f.at(col, l, 1), f.at(col, l - 1, 0), f.at(col, l - 1, 1));
      }
    }
  return f;
}

}  // namespace

std::vector<char> clusters_with_locals(const CoarseClusters& cl) {
  std::vector<char> reached(static_cast<std::size_t>(cl.ncluster()), 0);
  for (int a = 0; a < cl.ncluster(); ++a)   // parents come before their children
    reached[a] = (cl.parent[a] >= 0 && reached[cl.parent[a]]) || cl.far_start[a + 1] > cl.far_start[a] ? 1 : 0;
  return reached;
}

std::span<const cplx> coarse_local(const CoarseOperator& op, int cluster, int series) {
  const std::size_t np = static_cast<std::size_t>(op.order) + 1;
  return std::span<const cplx>(op.work).subspan((4 * static_cast<std::size_t>(cluster) + 2 + series) * np, np);
}

void form_coarse_locals(const CoarseSpace& cs, CoarseOperator& op, std::span<const double> c) {
  const CoarseClusters& cl = op.clusters;
  if (cl.ncluster() == 0) return;
  gather_moments(cs, op, c);
  // Top down: each cluster's local series is its parent's, shifted, plus the
  // translations of its far sources' moments (each at its pair's order).
  for (int l = 0; l < cl.nlevel(); ++l) {
#pragma omp parallel for schedule(dynamic, 8) if (worth_sharing(cl, l))
    for (int a = cl.level_start[l]; a < cl.level_start[l + 1]; ++a) {
      const std::span<cplx> l1 = work_slot(op, a, 2), l2 = work_slot(op, a, 3);
      clear(l1);
      clear(l2);
      const int up = cl.parent[a];
      if (up >= 0 && op.has_local[up])
        shift_local_to_child(cl.centre[a] - cl.centre[up], cl.radius[up], cl.radius[a], op.order,
                             work_slot(op, up, 2), work_slot(op, up, 3), l1, l2);
      for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
        const int b = cl.far[k], p = cl.far_order[k];
        const std::size_t n = static_cast<std::size_t>(p) + 1;
        const FarSource source{cl.centre[a] - cl.centre[b], cl.far_log[k], cl.radius[b], work_slot(op, b, 0).data(),
                               work_slot(op, b, 1).data()};
        translate_far_sources(std::span<const FarSource>(&source, 1), cl.radius[a], p, p, l1.first(n), l2.first(n));
      }
    }
  }
}

void add_far_part_to_coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op, std::span<double> e_mat) {
  const CoarseClusters& cl = op.clusters;
  if (cl.ncluster() == 0) return;
  const int np = op.order + 1, nlevel = cl.nlevel();
  const std::size_t nc = static_cast<std::size_t>(cs.ndof);
  const std::vector<int> level = cluster_levels(cl);
  const FarBySource by_source = far_by_source(cl);
  const ColumnFunctionals f = column_functionals(cs, op);

  // Column by column: the column's moments up its chain of clusters, each
  // cluster's translations to its far targets, paired with the functionals
  // of every column under each target.
  RegionFailure failure;
#pragma omp parallel
  {
    // Each thread's scratch, taken inside the guarded body (a region may not
    // be left by an exception).
    std::vector<cplx> chain, l1, l2;
#pragma omp for schedule(dynamic, 4)
    for (int g = 0; g < cs.ngroup; ++g) failure.guarded([&] {
      const std::size_t slot = 2 * static_cast<std::size_t>(np) * nlevel;
      if (chain.empty()) {
        chain.assign(coarse_max_modes * slot, cplx(0.0, 0.0));
        l1.assign(coarse_max_modes * static_cast<std::size_t>(np), cplx(0.0, 0.0));
        l2 = l1;
      }
      const int mg = coarse_modes(cs, g);
      // chain: per column of the group, per level from the group up, the
      // two moment series.
      std::fill(chain.begin(), chain.end(), cplx(0.0, 0.0));
      const auto moments = [&](int m, int lev, int series) {
        return std::span<cplx>(chain).subspan(m * slot + (2 * static_cast<std::size_t>(lev) + series) * np, np);
      };
      for (int m = 0; m < mg; ++m) {
        const std::span<const cplx> a = column_series(op.m1, op.order, g, m), b = column_series(op.m2, op.order, g, m);
        std::copy(a.begin(), a.end(), moments(m, nlevel - 1, 0).begin());
        std::copy(b.begin(), b.end(), moments(m, nlevel - 1, 1).begin());
        for (int c = cl.group_cluster(g); cl.parent[c] >= 0; c = cl.parent[c]) {
          const int up = cl.parent[c];
          shift_moments_to_parent(cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up], op.order,
                                  moments(m, level[c], 0), moments(m, level[c], 1), moments(m, level[up], 0),
                                  moments(m, level[up], 1));
        }
      }
      // Each far pair on the chain once for all the group's columns (the
      // geometry of the translation formed once).
      const cplx* a1[coarse_max_modes];
      const cplx* a2[coarse_max_modes];
      cplx* o1[coarse_max_modes];
      cplx* o2[coarse_max_modes];
      const std::size_t nm = static_cast<std::size_t>(mg);
      for (int s = cl.group_cluster(g); s >= 0; s = cl.parent[s])
        for (int k = by_source.start[s]; k < by_source.start[s + 1]; ++k) {
          const int t = by_source.target[k], p = cl.far_order[by_source.pair[k]];
          const std::size_t n = static_cast<std::size_t>(p) + 1;
          std::fill(l1.begin(), l1.end(), cplx(0.0, 0.0));
          std::fill(l2.begin(), l2.end(), cplx(0.0, 0.0));
          for (int m = 0; m < mg; ++m) {
            a1[m] = moments(m, level[s], 0).data();
            a2[m] = moments(m, level[s], 1).data();
            o1[m] = l1.data() + static_cast<std::size_t>(m) * np;
            o2[m] = l2.data() + static_cast<std::size_t>(m) * np;
          }
          translate_far_columns(cl.centre[t] - cl.centre[s], cl.radius[s], cl.radius[t], p, p,
                                std::span<const cplx* const>(a1, nm), std::span<const cplx* const>(a2, nm),
                                std::span<cplx* const>(o1, nm), std::span<cplx* const>(o2, nm));
          for (int m = 0; m < mg; ++m) {
            const std::size_t col = static_cast<std::size_t>(cs.group_col[g] + m);
            for (int pos = cl.group_begin[t]; pos < cl.group_end[t]; ++pos) {
              const int gi = cl.group[pos];
              for (int mi = 0; mi < coarse_modes(cs, gi); ++mi) {
                const std::span<const cplx> a = f.at(cs.group_col[gi] + mi, level[t], 0);
                const std::span<const cplx> b = f.at(cs.group_col[gi] + mi, level[t], 1);
                double v = 0.0;
                for (std::size_t j = 0; j < n; ++j) v += (a[j] * o1[m][j] + b[j] * o2[m][j]).real();
                e_mat[cs.group_col[gi] + mi + col * nc] += v;
              }
            }
          }
        }
    });
  }
  failure.stop_if_failed();
}

}  // namespace orm
