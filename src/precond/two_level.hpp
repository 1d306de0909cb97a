#pragma once
// Two-level preconditioner: the leaf blocks (M) with a multiplicative
// Galerkin coarse correction,
//   P^-1 r = Z c + M^-1 (r - A Z c),   c = E^-1 Z^T r,   E = Z^T A Z.
// On the coarse space it is exact: P^-1 (A Z c) = Z c whenever E is the
// Galerkin matrix of the same A. The coarse correction removes the few small
// and large eigenvalues of the leaf-block-preconditioned operator that
// belong to collective motions of whole bodies (uniform tractions,
// rotation), which a purely local preconditioner cannot reach.
//
// The correction step applies A_c, the operator restricted to the coarse
// space (see coarse_matrix.hpp), which costs a small fraction of a fast
// operator application; E = Z^T A_c Z, so P^-1 (A_c Z c) = Z c holds to
// rounding, and A_c agrees with the fast operator to the accuracy of the
// expansions. The full variant applies the fast operator instead and forms
// E with one operator application per column: exact for that operator,
// meant for small models and for checks.
//
// The coarse data (groups, the close blocks of A_c, E and its LU factors,
// three scratch vectors) live outside the work block; TwoLevel::bytes()
// tells their size.
//
// Coarse corrections of this kind: R.A. Nicolaides (1987), "Deflation of
// conjugate gradients with applications to boundary value problems", SIAM
// J. Numer. Anal. 24, 355-365; A. Toselli, O. Widlund (2005), "Domain
// Decomposition Methods - Algorithms and Theory", Springer, ch. 2 (the
// multiplicative two-level Schwarz method).
#include <span>
#include <vector>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct TwoLevelOptions {
  int max_coarse_dim = 0;             // columns of Z; 0: coarse_dimension_cap(nelem)
  bool full_operator = false;         // A instead of A_c: E from ndof operator applications
  CoarseMatrixOptions matrix;
};

struct TwoLevel {
  CoarseSpace space;
  CoarseOperator op;                  // A_c (empty in the full variant)
  bool full_operator = false;
  std::vector<double> e_lu;           // LU factors of E, column-major
  std::vector<int> pivots;
  bool active = false;                // false: E was singular, only the leaf blocks act
  std::vector<double> g, q, t;        // scratch: coarse vector, Z c, r - A Z c
  std::size_t bytes() const;
};

// The default cap on the coarse dimension: the factorisation of E (cap^3
// operations) stays a small fraction of a solve (about 30 operator
// applications, linear in nelem): cbrt(4e5 nelem), between 400 and 2500.
int coarse_dimension_cap(int nelem);

// Builds Z, A_c and E for the plan's model, tree and roles and factors E.
TwoLevel setup_two_level(const OperatorPlan& plan, const TwoLevelOptions& options);

// z := P^-1 r, with the factored leaf blocks as M.
void two_level_solve(TwoLevel& tl, const OperatorPlan& plan, const LeafBlocks& blocks, std::span<const double> r,
                     std::span<double> z);

}  // namespace orm
