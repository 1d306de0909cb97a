#pragma once
// The far images of a periodic cell: the images beyond the near ones
// (model/periodic_cell.hpp) act on the cell through the root's expansions.
// Their moments, all the same as the root's, are translated into one local
// series about the root's centre by a real-linear map computed once per cell
// shape and expansion order (L. Greengard, V. Rokhlin (1987), "A fast
// algorithm for particle simulations", J. Comput. Phys. 73, 325-348, the
// periodic case; for Stokes flow in the complex-variable form these
// expansions use: L. Greengard, M.C. Kropinski (2004), "Integral equation
// methods for Stokes flow in doubly-periodic domains", J. Eng. Math. 48,
// 157-170).
//
// Summed over the far images z = -w (w the lattice vectors outside the near
// block), the multipole-to-local translation (scaled_expansions.hpp) needs
// the lattice sums
//   S_n = sum (-w)^-n,   T_n = sum (-w) conj(-w)^-(n+1),
// in place of the powers of one displacement. For n >= 3 (doubly periodic)
// or n >= 2 (a channel) they converge absolutely: each row of the lattice is
// summed in closed form (Lipschitz's formula, exponentially convergent, for
// the rows beyond the near block; a direct sum with an Euler-Maclaurin tail
// for the rows through it), and the rows are added until they no longer
// count. The terms of lower n do not converge on their own (the logarithm
// of the force, the conditionally convergent 1/w^2 sums). Of them, the
// constant velocity is left out (the mean flow of the cell takes it, see
// solver/periodic_solve.hpp). In a doubly periodic cell the rest, linear and
// quadratic flows fed by the moments of orders 0 and 1, is fixed by the
// condition that defines the periodic Green's function (H. Hasimoto (1959),
// "On the periodic fundamental solutions of the Stokes equations and their
// application to viscous flow past a cubic array of spheres", J. Fluid
// Mech. 5, 317-328): the velocity and the traction of all images together
// repeat across the cell's sides, up to the jump of the mean pressure
// gradient that balances the force. It is imposed by least squares at
// points on two sides of the cell, on the near images' point multipoles and
// this local series, with the local coefficients of orders 1 and 2 and the
// two pressure jumps as the unknowns. (In a channel those sums converge.)
#include <span>
#include <vector>

#include "base/series.hpp"
#include "base/views.hpp"
#include "model/periodic_cell.hpp"

namespace orm {

// The sums over the far images in units of D = Lx: s[n] = sum (-w/D)^-n,
// t[n] = sum (-w/D) conj(-w/D)^-(n+1), for n = 0 .. nmax (zero where they do
// not converge: n <= 2 doubly periodic, n <= 1 in a channel).
struct LatticeSums {
  std::vector<cplx> s, t;
};
LatticeSums far_lattice_sums(const PeriodicCell& cell, int nmax);

// The map from the root's moments (order p, scaled by `source_radius`
// about the root's centre) to the local series (order pl, scaled by
// `target_radius` about the same centre) of the far images: a dense real
// matrix over the real and imaginary parts of the coefficients.
struct PeriodicFarField {
  int p = 0, pl = 0;
  double source_radius = 1.0, target_radius = 1.0;
  // (4 (pl + 1)) x (4 (p + 1)), column-major; a series packs as
  // Re z_0, Im z_0, ..., Re z_p, Im z_p, Re zbar_0, Im zbar_0, ...
  std::vector<double> map;
  // The largest misfit of the periodicity conditions the fit left, relative
  // to the values it met (about rounding when the sums are right).
  double fit_residual = 0.0;

  // local += the far images' local series of `moments`.
  void apply(ConstSeries moments, Series local) const;
};

PeriodicFarField periodic_far_field(const PeriodicCell& cell, double source_radius, double target_radius, int p,
                                    int pl, double visc);

// The far images' local series of one series of moments by the lattice sums
// alone (no fit): the step of periodic_far_field the tests compare.
void lattice_moments_to_local(const LatticeSums& sums, double unit, double source_radius, double target_radius,
                              ConstSeries moments, Series local);

// The value of a point multipole (scaled moments about `centre`, radius
// `source_radius`; all positions relative to one origin) at the point x
// with normal n: what evaluate_local gives for its local series there.
cplx multipole_value(ConstSeries moments, cplx centre, double source_radius, cplx x, cplx n,
                     const EquationConstants& eq);

}  // namespace orm
