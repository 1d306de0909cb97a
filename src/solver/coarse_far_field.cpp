#include "solver/coarse_far_field.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

// op.work holds, per cluster, four series of order + 1 coefficients: the two
// moment series and the two local series.
std::span<cplx> work_slot(CoarseOperator& op, int cluster, int series) {
  const std::size_t np = static_cast<std::size_t>(op.order) + 1;
  return std::span<cplx>(op.work).subspan((4 * static_cast<std::size_t>(cluster) + series) * np, np);
}

std::span<const cplx> column_slot(const std::vector<cplx>& v, int order, int g, int mode) {
  const std::size_t np = static_cast<std::size_t>(order) + 1;
  return std::span<const cplx>(v).subspan((static_cast<std::size_t>(g) * coarse_max_modes + mode) * np, np);
}

void clear(std::span<cplx> s) { std::fill(s.begin(), s.end(), cplx(0.0, 0.0)); }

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
      const std::span<const cplx> a = column_slot(op.m1, op.order, g, m), b = column_slot(op.m2, op.order, g, m);
      for (int k = 0; k < np; ++k) {
        m1[k] += cm * a[k];
        m2[k] += cm * b[k];
      }
    }
  }
  for (int l = cl.nlevel() - 2; l >= 0; --l) {
#pragma omp parallel for schedule(dynamic, 8)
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

// A column's functional on the local series of one cluster, as real
// weights: the value is sum_k w1[2k] Re L1_k + w1[2k+1] Im L1_k + (the same
// with w2 on L2), w1 and w2 of 2 (order + 1) entries, one after the other.
// Functionals of every column at every level, column-major by level.
struct ColumnFunctionals {
  int nlevel = 0, width = 0;   // width = 4 (order + 1)
  std::vector<double> w;
  std::span<double> at(int col, int level) {
    return std::span<double>(w).subspan((static_cast<std::size_t>(col) * nlevel + level) * width, width);
  }
  std::span<const double> at(int col, int level) const {
    return std::span<const double>(w).subspan((static_cast<std::size_t>(col) * nlevel + level) * width, width);
  }
};

// The functional on the local series of the group itself: Re(sum a_k L1_k +
// b_k L2_k) from the target functionals (a, b).
void functional_from_target(std::span<const cplx> a, std::span<const cplx> b, std::span<double> w) {
  const std::size_t np = a.size();
  for (std::size_t k = 0; k < np; ++k) {
    w[2 * k] = a[k].real();
    w[2 * k + 1] = -a[k].imag();
    w[2 * np + 2 * k] = b[k].real();
    w[2 * np + 2 * k + 1] = -b[k].imag();
  }
}

// Functionals of every column at its group and, through the adjoint of the
// local shift from parent to child, at every ancestor: w_parent[q] = w_child .
// (shift of the q-th unit local).
ColumnFunctionals column_functionals(const CoarseSpace& cs, const CoarseOperator& op) {
  const CoarseClusters& cl = op.clusters;
  const int np = op.order + 1;
  ColumnFunctionals f;
  f.nlevel = cl.nlevel();
  f.width = 4 * np;
  f.w.assign(static_cast<std::size_t>(cs.ndof) * f.nlevel * f.width, 0.0);
  const int top = cl.nlevel() - 1;
  for (int g = 0; g < cs.ngroup; ++g)
    for (int m = 0; m < coarse_modes(cs, g); ++m)
      functional_from_target(column_slot(op.fa, op.order, g, m), column_slot(op.fb, op.order, g, m),
                             f.at(cs.group_col[g] + m, top));
  for (int l = top; l >= 1; --l) {
#pragma omp parallel
    {
      std::vector<cplx> unit1(static_cast<std::size_t>(np)), unit2(unit1), out1(unit1), out2(unit1);
      std::vector<double> shifted(static_cast<std::size_t>(f.width) * f.width);   // per unit q, the child's local
#pragma omp for schedule(dynamic, 4)
      for (int c = cl.level_start[l]; c < cl.level_start[l + 1]; ++c) {
        const int a = cl.parent[c];
        for (int q = 0; q < f.width; ++q) {
          std::fill(unit1.begin(), unit1.end(), cplx(0.0, 0.0));
          std::fill(unit2.begin(), unit2.end(), cplx(0.0, 0.0));
          std::fill(out1.begin(), out1.end(), cplx(0.0, 0.0));
          std::fill(out2.begin(), out2.end(), cplx(0.0, 0.0));
          const int k = (q % (2 * np)) / 2;
          const cplx unit = q % 2 == 0 ? cplx(1.0, 0.0) : cplx(0.0, 1.0);
          (q < 2 * np ? unit1 : unit2)[k] = unit;
          shift_local_to_child(cl.centre[c] - cl.centre[a], cl.radius[a], cl.radius[c], op.order, unit1, unit2, out1,
                               out2);
          double* x = shifted.data() + static_cast<std::size_t>(q) * f.width;
          for (int j = 0; j < np; ++j) {
            x[2 * j] = out1[j].real();
            x[2 * j + 1] = out1[j].imag();
            x[2 * np + 2 * j] = out2[j].real();
            x[2 * np + 2 * j + 1] = out2[j].imag();
          }
        }
        for (int pos = cl.group_begin[c]; pos < cl.group_end[c]; ++pos) {
          const int g = cl.group[pos];
          for (int m = 0; m < coarse_modes(cs, g); ++m) {
            const int col = cs.group_col[g] + m;
            const std::span<const double> wc = f.at(col, l);
            const std::span<double> wp = f.at(col, l - 1);
            for (int q = 0; q < f.width; ++q) {
              const double* x = shifted.data() + static_cast<std::size_t>(q) * f.width;
              double v = 0.0;
              for (int r = 0; r < f.width; ++r) v += wc[r] * x[r];
              wp[q] = v;
            }
          }
        }
      }
    }
  }
  return f;
}

}  // namespace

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
#pragma omp parallel for schedule(dynamic, 8)
    for (int a = cl.level_start[l]; a < cl.level_start[l + 1]; ++a) {
      const std::span<cplx> l1 = work_slot(op, a, 2), l2 = work_slot(op, a, 3);
      clear(l1);
      clear(l2);
      const int up = cl.parent[a];
      bool reached = false;
      if (up >= 0 && op.has_local[up]) {
        shift_local_to_child(cl.centre[a] - cl.centre[up], cl.radius[up], cl.radius[a], op.order,
                             work_slot(op, up, 2), work_slot(op, up, 3), l1, l2);
        reached = true;
      }
      for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
        const int b = cl.far[k], p = cl.far_order[k];
        const std::size_t n = static_cast<std::size_t>(p) + 1;
        moments_to_local(cl.centre[a] - cl.centre[b], cl.radius[b], cl.radius[a], p, p, work_slot(op, b, 0).first(n),
                         work_slot(op, b, 1).first(n), l1.first(n), l2.first(n));
        reached = true;
      }
      op.has_local[a] = reached ? 1 : 0;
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
#pragma omp parallel
  {
    std::vector<cplx> chain(2 * static_cast<std::size_t>(np) * nlevel), l1(static_cast<std::size_t>(np)), l2(l1);
#pragma omp for schedule(dynamic, 4)
    for (int g = 0; g < cs.ngroup; ++g)
      for (int m = 0; m < coarse_modes(cs, g); ++m) {
        const std::size_t col = static_cast<std::size_t>(cs.group_col[g] + m);
        // chain: per level from the group up, the two moment series.
        std::fill(chain.begin(), chain.end(), cplx(0.0, 0.0));
        const auto moments = [&](int lev, int series) {
          return std::span<cplx>(chain).subspan((2 * static_cast<std::size_t>(lev) + series) * np, np);
        };
        const std::span<const cplx> a = column_slot(op.m1, op.order, g, m), b = column_slot(op.m2, op.order, g, m);
        std::copy(a.begin(), a.end(), moments(nlevel - 1, 0).begin());
        std::copy(b.begin(), b.end(), moments(nlevel - 1, 1).begin());
        for (int c = cl.group_cluster(g); cl.parent[c] >= 0; c = cl.parent[c]) {
          const int up = cl.parent[c];
          shift_moments_to_parent(cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up], op.order,
                                  moments(level[c], 0), moments(level[c], 1), moments(level[up], 0),
                                  moments(level[up], 1));
        }
        for (int s = cl.group_cluster(g); s >= 0; s = cl.parent[s])
          for (int k = by_source.start[s]; k < by_source.start[s + 1]; ++k) {
            const int t = by_source.target[k], p = cl.far_order[by_source.pair[k]];
            const std::size_t n = static_cast<std::size_t>(p) + 1;
            std::fill(l1.begin(), l1.end(), cplx(0.0, 0.0));
            std::fill(l2.begin(), l2.end(), cplx(0.0, 0.0));
            moments_to_local(cl.centre[t] - cl.centre[s], cl.radius[s], cl.radius[t], p, p,
                             moments(level[s], 0).first(n), moments(level[s], 1).first(n),
                             std::span<cplx>(l1).first(n), std::span<cplx>(l2).first(n));
            for (int pos = cl.group_begin[t]; pos < cl.group_end[t]; ++pos) {
              const int gi = cl.group[pos];
              for (int mi = 0; mi < coarse_modes(cs, gi); ++mi) {
                const std::span<const double> w = f.at(cs.group_col[gi] + mi, level[t]);
                double v = 0.0;
                for (std::size_t j = 0; j < n; ++j)
                  v += w[2 * j] * l1[j].real() + w[2 * j + 1] * l1[j].imag() + w[2 * np + 2 * j] * l2[j].real() +
                       w[2 * np + 2 * j + 1] * l2[j].imag();
                e_mat[cs.group_col[gi] + mi + col * nc] += v;
              }
            }
          }
      }
  }
}

}  // namespace orm
