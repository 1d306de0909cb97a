#pragma once
// The operator restricted to the coarse space, A_c Z, and the coarse matrix
// E = Z^T A_c Z of the two-level preconditioner.
//
// A_c is the boundary operator evaluated group pair by group pair. Between
// groups that are close (the sum of their radii at least `separation` times
// the distance of their centres) it comes from the closed-form element
// integrals, exactly as the operator's near field, wherever two runs of
// consecutive members of the two groups are close against their size, and
// from the runs' scaled series where they are not; these close blocks
// A_ij Z_j are stored. Between distant groups it comes from series over a
// hierarchy of clusters of groups (coarse_clusters.hpp): the moments of the
// groups' columns gathered up the hierarchy, translated between apart
// clusters, shifted down to the groups as local series and evaluated at the
// collocation points, with orders that fall with distance. It agrees with
// the fast operator to the accuracy of the expansions, and one application
// to a coarse vector costs a few translations per group. E = Z^T A_c Z is
// formed from the same maps (the far part through the adjoint of the local
// shifts), so the preconditioner stays exact on the coarse space.
//
// The build, E and the application run on all threads; every thread writes
// its own groups' or columns' results, so they do not depend on the number
// of threads.
#include <span>
#include <vector>

#include "base/large_allocation.hpp"
#include "base/views.hpp"
#include "operator/apply_operator.hpp"
#include "coarse/coarse_clusters.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseMatrixOptions {
  int order = 16;            // largest multipole and local order of the distant pairs
  double separation = 0.75;  // (r_i + r_j) / |c_i - c_j| below this: distant
  double accuracy = 1e-6;    // a distant pair's order: (r_i + r_j)/|c_i - c_j| to its power below this
  // Inside a close pair of groups: runs of at most chunk_members consecutive
  // members whose radii sum to less than chunk_separation times the distance
  // of their centres go through series of order up to chunk_order.
  int chunk_members = 16;
  double chunk_separation = 0.7;
  int chunk_order = 20;
  // Whether the close blocks are formed: a top whose close part comes from
  // the level below (coarse_top_matrix.hpp) needs only the pairs.
  bool close_blocks = true;
  // A periodic cell: the pairs meet across its near images' shifts as well,
  // and its far images act through the root's moments (lattice_sums.hpp).
  const PeriodicCell* periodic = nullptr;
};

inline constexpr int max_chunk_order = 30;

inline constexpr int coarse_max_modes = 4;   // uniform x, y, rotation and normal

struct CoarseOperator {
  int order = 0;
  cplx origin;                         // positions are taken relative to it
  CoarseClusters clusters;             // hierarchy over the groups, far and close pairs
  // The close block of the k-th close pair (clusters.close) starts at
  // close_values[close_offset[k]]: per target member, per source column, the
  // pair of equation components.
  std::vector<std::size_t> close_offset;
  LargeBuffer<double> close_values;
  // Scaled moments and target functionals (see coarse_matrix.cpp) of every
  // column about its group centre, of order `order`: column `mode` of
  // group g is entry column_entry(g, mode).
  SeriesStore moments, functionals;
  // Per cluster (numbered from 0), the work of one application: its moments
  // and its local series.
  SeriesStore cluster_moments, cluster_locals;
  std::vector<char> has_local;         // per cluster: a local series reaches it (clusters_with_locals)
  PeriodicFarField far_images;         // a periodic cell's: from the root's moments to its local series
  std::size_t bytes() const;
};

// The entry of column `mode` of group g in a table of the coarse columns'
// series (numbered from 0, coarse_max_modes entries per group).
inline std::size_t column_entry(int g, int mode) {
  return static_cast<std::size_t>(g) * coarse_max_modes + static_cast<std::size_t>(mode);
}

// The row of target member i (from 0 in its group) of a close block whose
// source group has mj columns: one pair of equation components per source
// column, pair m + 1 for column m.
template <class T>
std::span<T> member_row(std::span<T> block, int i, int mj) {
  return pair_run(block, i * mj + 1, mj);
}

// The stored close block of the q-th close pair, whose target group is gi.
inline std::span<const double> close_block(const CoarseSpace& cs, const CoarseOperator& op, int gi, int q) {
  const std::size_t rows = static_cast<std::size_t>(cs.group_start[gi + 1] - cs.group_start[gi]);
  return std::span<const double>(op.close_values)
      .subspan(op.close_offset[q], 2 * rows * static_cast<std::size_t>(coarse_modes(cs, op.clusters.close[q])));
}

CoarseOperator build_coarse_operator(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                                     const CoarseMatrixOptions& options);

// E = Z^T A_c Z, dense, column-major, ndof x ndof.
std::vector<double> coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op);

// y := A_c Z c over 2 nelem values in tree order (overwritten).
void apply_coarse_operator(const CoarseSpace& cs, CoarseOperator& op, const ModelView& model,
                           const EquationConstants& eq, std::span<const double> c, std::span<double> y);

// E = Z^T A Z with one application of the fast operator per column: for
// small models and for checking.
std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const OperatorPlan& plan);

}  // namespace orm
