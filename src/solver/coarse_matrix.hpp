#pragma once
// The coarse matrix E = Z^T A Z of the two-level preconditioner, dense,
// column-major, ndof x ndof.
//
// assemble_coarse_matrix forms it group pair by group pair: between groups
// that are close (the sum of their radii at least `separation` times the
// distance of their centres) from the closed-form element integrals, exactly
// as the operator's near field; between distant groups from the multipole
// moments of the source group's column, translated into a local series about
// the target group's centre and evaluated at the target collocation points,
// both of order `order`. The local series enters only through a linear
// functional per target column, formed once, so a distant pair costs one
// translation per source column.
//
// coarse_matrix_by_operator forms the same matrix with one operator
// application per column: exact for the operator the solver uses, and meant
// for small models and for checking the assembled one.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "base/work_block.hpp"
#include "solver/coarse_space.hpp"

namespace orm {

struct CoarseMatrixOptions {
  int order = 10;            // multipole and local order of the far part
  double separation = 0.5;   // (r_i + r_j) / |c_i - c_j| below this: far
};

std::vector<double> assemble_coarse_matrix(const CoarseSpace& cs, const ModelView& model,
                                           const EquationConstants& eq, const CoarseMatrixOptions& options);

// Writes the leaf blocks while their status is 1, as every operator
// application does; call it only where the codes in elem_bc are the system's.
std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const WorkBlock& wb);

}  // namespace orm
