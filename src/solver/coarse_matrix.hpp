#pragma once
// The operator restricted to the coarse space, A_c Z, and the coarse matrix
// E = Z^T A_c Z of the two-level preconditioner.
//
// A_c is the boundary operator evaluated group pair by group pair: between
// groups that are close (the sum of their radii at least `separation` times
// the distance of their centres) from the closed-form element integrals,
// exactly as the operator's near field; between distant groups from the
// multipole moments of the source group's column, translated into a local
// series about the target group's centre and evaluated at the target
// collocation points, both of order `order`. It agrees with the fast
// operator to the accuracy of the expansions, and it is cheap to apply to a
// coarse vector: the close blocks A_ij Z_j are stored, the distant part is
// one translation per pair of groups, of an order that falls with distance. Using the same A_c in E and in the
// correction step keeps the preconditioner exact on the coarse space.
//
// In E the local series enters only through a linear functional per target
// column, formed once, so a distant pair costs one translation per source
// column.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "base/work_block.hpp"
#include "solver/coarse_space.hpp"

namespace orm {

struct CoarseMatrixOptions {
  int order = 16;            // largest multipole and local order of the distant pairs
  double separation = 0.75;  // (r_i + r_j) / |c_i - c_j| below this: distant
  double accuracy = 1e-6;    // a distant pair's order: (r_i + r_j)/|c_i - c_j| to its power below this
};

struct CoarseOperator {
  int order = 0;
  cplx origin;                         // positions are taken relative to it
  std::vector<double> radius;          // per group: the radius its series are scaled by
  // Close pairs of target group i: close_start[i] .. close_start[i+1]-1 index
  // close_group (the source group) and close_offset (start in close_values of
  // the block: per target member, per source column, the pair of equation
  // components).
  std::vector<int> close_start, close_group;
  std::vector<std::size_t> close_offset;
  std::vector<double> close_values;
  std::vector<char> distant;           // ngroup x ngroup, target-major: 0 close, else the pair's order
  std::vector<cplx> m1, m2;            // scaled moments of every column about its group centre
  std::vector<cplx> fa, fb;            // target functionals of every column (see coarse_matrix.cpp)
  std::vector<cplx> work;              // combined moments and one local series (apply)
  std::size_t bytes() const;
};

CoarseOperator build_coarse_operator(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                                     const CoarseMatrixOptions& options);

// E = Z^T A_c Z, dense, column-major, ndof x ndof.
std::vector<double> coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op);

// y := A_c Z c over 2 nelem values in tree order (overwritten).
void apply_coarse_operator(const CoarseSpace& cs, CoarseOperator& op, const ModelView& model,
                           const EquationConstants& eq, std::span<const double> c, std::span<double> y);

// E = Z^T A Z with one application of the fast operator per column: for
// small models and for checking. Writes the leaf blocks while their status
// is 1, as every operator application does; call it only where the codes in
// elem_bc are the system's.
std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const WorkBlock& wb);

}  // namespace orm
