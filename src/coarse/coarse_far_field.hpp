#pragma once
// The far part of the coarse operator A_c: series over the cluster
// hierarchy of the groups (coarse_clusters.hpp).
//
// Application to a coarse vector c: the moments of every group's combination
// of columns, gathered up the hierarchy (moment shifts), translated between
// the far pairs of every level into local series, shifted down to the
// groups (local shifts) and evaluated at their members' collocation points.
//
// The coarse matrix: E_ij of a pair of columns whose groups meet through
// the far pair (A <- B) is the translation of column j's moments at B,
// paired with column i's functional at A: the functional of the group's
// members (the Galerkin weight of the evaluation) carried up through the
// adjoint of every local shift between the group and A. The same maps as in
// the application, so E = Z^T A_c Z to rounding.
//
// The series and their translations are those of the fast operator
// (operator/scaled_expansions.hpp): L. Greengard, V. Rokhlin (1987), "A fast
// algorithm for particle simulations", J. Comput. Phys. 73, 325-348.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

// Which clusters a local series reaches: those with far sources of their own
// or below such a cluster. Fixed by the hierarchy; the application skips the
// others.
std::vector<char> clusters_with_locals(const CoarseClusters& cl);

// The local series (of order op.order) of every cluster from the coarse
// vector c, in op.cluster_locals (zero where op.has_local is 0), with the
// clusters' moments in op.cluster_moments.
void form_coarse_locals(const CoarseSpace& cs, CoarseOperator& op, std::span<const double> c);

// E += the far part (column-major, ndof x ndof).
void add_far_part_to_coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op, std::span<double> e_mat);

}  // namespace orm
