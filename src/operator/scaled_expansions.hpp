#pragma once
// The multipole and local expansions of the fast operator in centred and
// scaled form, and their translations.
//
// Centred: every position (nodes, collocation points, cell centres) is taken
// relative to one fixed origin z_o inside the model, the centre of the
// bounding square. The M2 series and the evaluation carry the position z
// itself (terms z conj(phi')), so an origin far from the model would make
// their truncation error grow with the distance; relative to z_o the model
// is as well placed as a model centred at 0. Z below is z - z_o.
//
// Scaled: with the plain series M_k, L_k of a cell about its centre z_c
// (M1_k = sum int [u n I_{k-1}(z - z_c) - t/(2 mu) I_k(z - z_c)] ds, ..., the
// locals L_k in powers (z - z_c)^k / k!), the stored coefficients are
//   moments  M~_k = M_k k! / R^k   (R = the cell's moment radius),
//   locals   L~_k = L_k r^k / k!   (r = the cell's local radius),
// so that the far field of a cell is sum_k L~_k ((z - z_c)/r)^k and its
// moments are integrals of ((z - z_c)/R)^k: dimensionless powers of ratios
// at most about one. The local radius is the half diagonal of the cell,
// which holds every collocation point of the cell. The moment radius is the
// larger of the half diagonal and the radius of the disc about z_c that
// holds every node of the cell's elements, so the moments stay bounded even
// for elements much longer than their cell.
#include <span>

#include "base/views.hpp"

namespace orm {

// Adds the scaled moments (nexp + 1 coefficients each) of the elements of one
// leaf about its centre zc (relative to the origin) with moment radius
// `radius`. run = the leaf's run of elem_order, x_slice = their density
// pairs; node positions are taken relative to `origin` (absolute).
void add_leaf_moments(const ModelView& model, double visc, std::span<const int> run, std::span<const double> x_slice,
                      cplx origin, cplx zc, double radius, int nexp, std::span<cplx> m1, std::span<cplx> m2);

// Adds the moments of a child (radius rc) to its parent (radius rp),
// z0 = z_child - z_parent:
//   M~_k(P) += sum_{j=0..k} C(k, j) (z0/rp)^j (rc/rp)^(k-j) M~_{k-j}(c)
// (conj(z0) for the conjugate series).
void shift_moments_to_parent(cplx z0, double rc, double rp, int nexp, std::span<const cplx> m1c,
                             std::span<const cplx> m2c, std::span<cplx> m1p, std::span<cplx> m2p);

// Adds the local series (radius rt, nexpl + 1 coefficients) that the moments
// of a source cell (radius rs) produce about a target centre,
// z = z_target - z_source. With u = rs/z and v = rt/z:
//   L~_0 += -log(z) M~_0 + sum_{j>=1} u^j/j M~_j
//   L~_k += (-v)^k [ M~_0/k + sum_{j>=1} (j+k-1)!/(j! k!) u^j M~_j ]   (k >= 1)
// and the conjugates of the same coefficients for the conjugate series.
void moments_to_local(cplx z, double rs, double rt, int nexp, int nexpl, std::span<const cplx> m1,
                      std::span<const cplx> m2, std::span<cplx> l1, std::span<cplx> l2);

// Adds the parent's local series (radius rp) shifted by q = z_child -
// z_parent to the child's (radius rc):
//   L~_j(c) += (rc/rp)^j sum_{i=0..p_L-j} C(i+j, i) (q/rp)^i L~_{i+j}(P).
void shift_local_to_child(cplx q, double rp, double rc, int nexpl, std::span<const cplx> l1p,
                          std::span<const cplx> l2p, std::span<cplx> l1, std::span<cplx> l2);

// The far field of a local series (radius r, centre zc relative to the
// origin) at the collocation point zm (relative to the origin) of an element
// with unit normal n: alpha times the velocity equation plus beta times the
// traction equation, as the complex number x + i y. The velocity part uses
// the coefficients 0..p_L-1, the traction part 1..p_L.
cplx evaluate_local(cplx zm, cplx zc, double r, cplx n, int nexpl, std::span<const cplx> l1,
                    std::span<const cplx> l2, double alpha, double beta, double visc);

}  // namespace orm
