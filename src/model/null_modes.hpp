#pragma once
// The exact null vectors of the discrete boundary system that come from the
// geometry alone: normal traction densities that the equations cannot see.
//
// The single layer of the normal density n of a closed curve C,
//   v(x) = int_C U(x, y) n(y) ds_y = int_(inside C) div_y U(x, y) dA_y = 0,
// vanishes everywhere (the Stokeslet is divergence-free), and its pressure
// is constant inside C and zero outside; on a polygon with constant
// elements this holds for the piecewise constant normal exactly. So:
//   - with beta = 0 (the velocity equation alone), the normal density of
//     every closed contour whose velocity is prescribed all round is a null
//     vector: c n adds a pressure inside the body (or outside the
//     container) that no equation sees;
//   - for any beta, the normal density over the whole boundary of a bounded
//     fluid region whose velocity is prescribed all round is a null vector:
//     a constant pressure in the fluid is a Stokes flow of zero velocity, and
//     its traction -p n satisfies both equations exactly. The pressure level
//     of such a region is not fixed by the problem.
// See C. Pozrikidis (1992), "Boundary Integral and Singularity Methods for
// Linearized Viscous Flow", Cambridge University Press, sec. 4.5 (the null
// space of the single-layer operator), and H. Power, L.C. Wrobel (1995),
// "Boundary Integral Methods in Fluid Mechanics", Computational Mechanics
// Publications (completing such equations by rank-one terms).
//
// Such a mode gives the system a null vector, a right-hand side that is
// consistent with it only to the accuracy of the discretisation (a residual
// floor the solver cannot pass), and leaf blocks that hold a whole body
// singular. The boundary system completes every mode (operator/couplings.hpp),
// which fixes its level: the mean normal traction, weighted by length, over
// the mode's elements is zero.
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"
#include "model/fluid_side.hpp"

namespace orm {

// The elements (ascending) of each mode.
struct NullModes {
  std::vector<std::vector<int>> modes;
  bool empty() const { return modes.empty(); }
};

// The modes of the model for the weight beta of the traction equation. The
// contours and their nesting are those of the model checks; roles from the
// type codes (an element counts as velocity-prescribed when both codes are
// exactly 1, or its normal code is, in its frame: its normal traction is an
// unknown).
NullModes find_null_modes(const ModelView& model, const Contours& contours, const Nesting& nesting, double beta);

// The same with the contours and their nesting found here (for systems built
// without the model checks).
NullModes find_null_modes(const ModelView& model, double beta);

}  // namespace orm
