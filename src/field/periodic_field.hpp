#pragma once
// The field points of a periodic cell: the velocity U + E(x) and the full
// pressure (its periodic part and the mean gradient's G . x) of the flow the
// solve represents (solver/periodic_solve.hpp), E summed over all images.
//
// The near images are the cell's elements shifted by the lattice vectors of
// the near block: the free-space field of the model at the points shifted
// the other way, by direct summation or through the expansions, for each
// shift. The representation formula's Stokeslet has ln r where the
// operator's has ln r + 1/2, a uniform velocity (1/(8 pi mu)) sum_e L_e t_e
// apart per image; the solve's E is the operator's, so each near image
// gives that much back. The far images' local series about the origin,
// from the moments of the solution (lattice_sums.hpp), adds their part and
// with it the pressure's mean gradient. In a channel the Poiseuille flow
// that carries the gradient is added (model/periodic_cell.hpp).
#include <cstddef>

#include "field/field_points.hpp"
#include "model/boundary_solution.hpp"
#include "model/periodic_cell.hpp"
#include "operator/apply_operator.hpp"

namespace orm {

// The values of the field points; `direct`: the near images by direct
// summation (else through the expansions). Returns the bytes the
// evaluation held at most.
std::size_t periodic_field_values(bool direct, const OperatorPlan& plan, const PeriodicCell& cell, cplx mean_flow,
                                  const BoundarySolution& solution, FieldPoints& points);

}  // namespace orm
