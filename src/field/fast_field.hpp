#pragma once
// Velocities, pressures and vorticities at the field points through the quadtree's
// expansions: the moments of every boundary cell are formed once for the
// boundary's velocities and tractions together, turned into local series
// of the cells of the field points' own tree (field_interactions.hpp) and
// carried down it, and evaluated at the points; the elements of near cells
// are integrated directly with the field kernels. The cells of a level and
// the leaves are shared among the OpenMP threads; every sum is taken in one
// fixed order, so the result does not depend on their number.
//
// The expansions carry the boundary equation's Stokeslet, whose logarithm
// is ln r + 1/2: their velocity is the representation formula's minus the
// uniform velocity (1/(8 pi mu)) sum_e L_e t_e. The near elements are
// integrated with the same kernel and that uniform velocity is added once
// at the end; a uniform velocity carries no pressure.
//
// The fast evaluation through multipole and local expansions on quadtrees:
// L. Greengard, V. Rokhlin (1987), "A fast algorithm for particle
// simulations", J. Comput. Phys. 73, 325-348; its complex-variable form for
// Stokes flow in the plane (the Goursat functions' series, the pressure from
// the analytic part): L. Greengard, M.C. Kropinski, A. Mayo (1996),
// "Integral equation methods for Stokes flow and isotropic elasticity in the
// plane", J. Comput. Phys. 125, 403-414.
#include <cstddef>
#include <span>
#include <vector>

#include "field/field_points.hpp"
#include "model/boundary_solution.hpp"
#include "operator/apply_operator.hpp"

namespace orm {

// Points per leaf of the field points' tree.
inline constexpr int field_leaf_points = 16;

// Velocity (x + i y), pressure and vorticity at a point.
struct FieldValue {
  cplx v;
  double p = 0.0, w = 0.0;
};

// The flow of a local series (radius r) at zeta from its centre: the series
// hold the boundary operator's velocity, whose traction densities enter with
// the opposite sign of the representation formula's, so the flow is its
// negative; the pressure and the vorticity come from the analytic part.
FieldValue field_of_local(ConstSeries local, cplx zeta, double r, double mu);

// Bytes held by one fast evaluation while it runs (its trees, lists, local
// series and the densities in tree order).
struct FastFieldMemory {
  std::size_t bytes = 0;
};

// The velocities and (when the points have room for them) the pressures and
// vorticities of the field points, from the boundary solution. Points exactly on the
// boundary get its values as in field_velocities. The plan gives the model,
// its tree and interaction lists (node radii, children) and the expansions'
// storage in the block, whose moments are overwritten.
FastFieldMemory fast_field_values(const OperatorPlan& plan, const BoundarySolution& solution, FieldPoints& points);

// The same summed over images of the boundary displaced by `shifts` (a
// periodic cell's near images; {0}: the boundary alone): every image's far
// pairs add to the points' local series and its near elements act at the
// points less its shift, with the uniform velocity once per image. Points on
// the boundary itself get its values; their numbers (from 1) go to
// `on_boundary` when given.
FastFieldMemory fast_field_values_over_images(const OperatorPlan& plan, const BoundarySolution& solution,
                                              std::span<const cplx> shifts, FieldPoints& points,
                                              std::vector<int>* on_boundary = nullptr);

// Whether direct summation over every element is the cheaper way for
// nelem elements and nfield points.
bool field_by_direct_summation(long long nelem, long long nfield);

}  // namespace orm
