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
// The coarse data (groups, E and its LU factors, three scratch vectors)
// live outside the work block: ndof^2 doubles for E plus about 6 nelem
// doubles and 3 nelem integers.
#include <span>
#include <vector>

#include "base/work_block.hpp"
#include "solver/coarse_matrix.hpp"
#include "solver/coarse_space.hpp"

namespace orm {

struct TwoLevelOptions {
  int max_coarse_dim = 1200;          // columns of Z; keeps the dense E and its factors small
  bool exact_matrix = false;          // E from one operator application per column
  CoarseMatrixOptions matrix;
};

struct TwoLevel {
  CoarseSpace space;
  std::vector<double> e_lu;           // LU factors of E, column-major
  std::vector<int> pivots;
  bool active = false;                // false: E was singular, only the leaf blocks act
  std::vector<double> g, q, t;        // scratch: coarse vector, Z c, r - A Z c
};

// Builds Z and E and factors E. Call it after the right-hand side is formed
// (the type codes must be the system's). Leaves the leaf blocks to the
// solver's order: it does not touch them unless exact_matrix applies the
// operator, which writes them with the system's coefficients.
TwoLevel setup_two_level(const WorkBlock& wb, const TwoLevelOptions& options);

// z := P^-1 r. The operator application inside writes leaf blocks whose
// status is still 1 with the system's coefficients, so the first call also
// leaves them right for the leaf-block factorisation that follows it.
void two_level_solve(std::span<const double> r, std::span<double> z, const WorkBlock& wb, TwoLevel& tl);

}  // namespace orm
