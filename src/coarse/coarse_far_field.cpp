#include "coarse/coarse_far_field.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/region_failure.hpp"
#include "operator/batched_translations.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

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
  SeriesStore& moments = op.cluster_moments;
#pragma omp parallel for schedule(static)
  for (int g = 0; g < cs.ngroup; ++g) {
    const Series sum = moments[cl.group_cluster(g)];
    set_zero(sum);
    for (int m = 0; m < coarse_modes(cs, g); ++m) {
      const double cm = c[cs.group_col[g] + m];
      const ConstSeries column = op.moments[column_entry(g, m)];
      for (std::size_t k = 0; k < sum.terms(); ++k) {
        sum.z[k] += cm * column.z[k];
        sum.zbar[k] += cm * column.zbar[k];
      }
    }
  }
  for (int l = cl.nlevel() - 2; l >= 0; --l) {
#pragma omp parallel for schedule(dynamic, 8) if (worth_sharing(cl, l))
    for (int a = cl.level_start[l]; a < cl.level_start[l + 1]; ++a) {
      set_zero(moments[a]);
      for (int k = cl.child_start[a]; k < cl.child_start[a + 1]; ++k) {
        const int ch = cl.child[k];
        shift_moments_to_parent(ChildShift{cl.centre[ch] - cl.centre[a], cl.radius[ch], cl.radius[a]}, moments[ch],
                                moments[a]);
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
// of the cluster above its group at every level, of the operator's order:
// entry col * nlevel + level.
struct ColumnFunctionals {
  int nlevel = 0;
  SeriesStore w;
  Series at(int col, int level) { return w[static_cast<std::size_t>(col) * nlevel + level]; }
  ConstSeries at(int col, int level) const { return w[static_cast<std::size_t>(col) * nlevel + level]; }
};

// Functionals of every column: at its group the target functionals, and at
// every ancestor the adjoint of the local shift from it to the child below.
ColumnFunctionals column_functionals(const CoarseSpace& cs, const CoarseOperator& op) {
  const CoarseClusters& cl = op.clusters;
  ColumnFunctionals f;
  f.nlevel = cl.nlevel();
  f.w = SeriesStore(op.order, static_cast<std::size_t>(cs.ndof) * f.nlevel, 0);
  const int top = cl.nlevel() - 1;
#pragma omp parallel for schedule(dynamic, 8)
  for (int g = 0; g < cs.ngroup; ++g)
    for (int m = 0; m < coarse_modes(cs, g); ++m) {
      const int col = cs.group_col[g] + m;
      copy_series(op.functionals[column_entry(g, m)], f.at(col, top));
      for (int c = cl.group_cluster(g), l = top; l >= 1; c = cl.parent[c], --l) {
        const int up = cl.parent[c];
        adjoint_shift_local_to_child(ChildShift{cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up]},
                                     f.at(col, l), f.at(col, l - 1));
      }
    }
  return f;
}

}  // namespace

std::vector<char> clusters_with_locals(const CoarseClusters& cl) {
  std::vector<char> reached(static_cast<std::size_t>(cl.ncluster()), 0);
  for (int a = 0; a < cl.ncluster(); ++a)   // parents come before their children
    reached[a] = (cl.parent[a] >= 0 && reached[cl.parent[a]]) || cl.far_start[a + 1] > cl.far_start[a] ||
                         (cl.parent[a] < 0 && cl.far_images)
                     ? 1
                     : 0;
  return reached;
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
      const Series local = op.cluster_locals[a];
      set_zero(local);
      const int up = cl.parent[a];
      // A periodic cell's far images: the root's moments through the lattice sums.
      if (up < 0 && cl.far_images) op.far_images.apply(op.cluster_moments[a], local);
      if (up >= 0 && op.has_local[up])
        shift_local_to_child(ChildShift{cl.centre[a] - cl.centre[up], cl.radius[a], cl.radius[up]},
                             op.cluster_locals[up], local);
      for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
        const int b = cl.far[k], p = cl.far_order[k];
        const FarSource source{cl.far_displacement(a, k), cl.far_log[k], cl.radius[b], op.cluster_moments[b].up_to(p)};
        translate_far_sources(std::span<const FarSource>(&source, 1), cl.radius[a], local.up_to(p));
      }
    }
  }
}

void add_far_part_to_coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op, std::span<double> e_mat) {
  const CoarseClusters& cl = op.clusters;
  if (cl.ncluster() == 0) return;
  const int nlevel = cl.nlevel();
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
    // be left by an exception): per column of a group, per level from the
    // group up, the moments (entry m * nlevel + level), and per column the
    // local series of one far pair.
    SeriesStore chain, locals;
#pragma omp for schedule(dynamic, 4)
    for (int g = 0; g < cs.ngroup; ++g) failure.guarded([&] {
      if (chain.size() == 0) {
        chain = SeriesStore(op.order, static_cast<std::size_t>(coarse_max_modes) * nlevel, 0);
        locals = SeriesStore(op.order, coarse_max_modes, 0);
      }
      const int mg = coarse_modes(cs, g);
      chain.set_zero();
      const auto moments = [&](int m, int lev) { return chain[static_cast<std::size_t>(m) * nlevel + lev]; };
      for (int m = 0; m < mg; ++m) {
        copy_series(op.moments[column_entry(g, m)], moments(m, nlevel - 1));
        for (int c = cl.group_cluster(g); cl.parent[c] >= 0; c = cl.parent[c]) {
          const int up = cl.parent[c];
          shift_moments_to_parent(ChildShift{cl.centre[c] - cl.centre[up], cl.radius[c], cl.radius[up]},
                                  moments(m, level[c]), moments(m, level[up]));
        }
      }
      // Each far pair on the chain once for all the group's columns (the
      // geometry of the translation formed once). The pairs of one source
      // and target across several lattice shifts of a periodic cell (listed
      // one after another) add their series first, so that the functionals
      // of the target's columns are taken once for all of them.
      ConstSeries from[coarse_max_modes];
      Series to[coarse_max_modes];
      const std::size_t nm = static_cast<std::size_t>(mg);
      for (int s = cl.group_cluster(g); s >= 0; s = cl.parent[s])
        for (int k = by_source.start[s]; k < by_source.start[s + 1];) {
          const int t = by_source.target[k];
          int p = 0;
          locals.set_zero();
          for (; k < by_source.start[s + 1] && by_source.target[k] == t; ++k) {
            const int pk = cl.far_order[by_source.pair[k]];
            p = std::max(p, pk);
            for (int m = 0; m < mg; ++m) {
              from[m] = moments(m, level[s]).up_to(pk);
              to[m] = locals[m].up_to(pk);
            }
            translate_far_columns(FarShift{cl.far_displacement(t, by_source.pair[k]), cl.radius[s], cl.radius[t]},
                                  std::span<const ConstSeries>(from, nm), std::span<const Series>(to, nm));
          }
          for (int m = 0; m < mg; ++m) to[m] = locals[m].up_to(p);
          for (int m = 0; m < mg; ++m) {
            const std::size_t col = static_cast<std::size_t>(cs.group_col[g] + m);
            for (int pos = cl.group_begin[t]; pos < cl.group_end[t]; ++pos) {
              const int gi = cl.group[pos];
              for (int mi = 0; mi < coarse_modes(cs, gi); ++mi)
                e_mat[cs.group_col[gi] + mi + col * nc] += functional_value(f.at(cs.group_col[gi] + mi, level[t]), to[m]);
            }
          }
        }
      // A periodic cell's far images act from the root on the root.
      if (cl.far_images) {
        for (int m = 0; m < mg; ++m) {
          set_zero(locals[m]);
          op.far_images.apply(moments(m, 0), locals[m]);
          const std::size_t col = static_cast<std::size_t>(cs.group_col[g] + m);
          for (int gi = 0; gi < cs.ngroup; ++gi)
            for (int mi = 0; mi < coarse_modes(cs, gi); ++mi)
              e_mat[cs.group_col[gi] + mi + col * nc] += functional_value(f.at(cs.group_col[gi] + mi, 0), locals[m]);
        }
      }
    });
  }
  failure.stop_if_failed();
}

}  // namespace orm
