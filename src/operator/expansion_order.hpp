#pragma once
// The number of expansion terms that a GMRES tolerance needs, from the
// measured error law of the fast operator.
//
// Against the dense matrix of the same discretisation, the relative error of
// one application falls geometrically with the order p = nexp = nexpl: the
// interaction lists admit a far pair only where the series gain at least a
// factor 0.45 per term (cell_radii.hpp), and the measured errors follow
//   err(p) = 1.1e-4 x 0.4522^(p - 6)
// from 1.1e-4 at p = 6 through 2.0e-9 at p = 20 to 1.3e-13 at p = 32 (the
// centred, shifted, scaled and graded models of tools/fmm_error_table agree
// within a factor 2), levelling off at rounding, about 1e-15, near p = 40.
//
// The automatic order is the smallest p whose predicted error is at most
// half the tolerance, between 6 and 40: a GMRES residual below tol then
// means a residual of the exact discretisation below about tol as well,
// and nothing is spent on digits the solve does not ask for.
namespace orm {

inline constexpr int smallest_automatic_order = 6;
inline constexpr int largest_automatic_order = 40;

// The predicted relative error of the operator with p terms.
double predicted_operator_error(int p);

// The automatic order for the GMRES tolerance tol (0 stands for the solver's
// own floor, 5.55e-14).
int automatic_expansion_order(double tol);

}  // namespace orm
