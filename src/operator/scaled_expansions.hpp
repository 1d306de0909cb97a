#pragma once
// The multipole and local expansions of the fast operator in centred and
// scaled form, and their translations.
//
// The expansions are those of the fast multipole method (L. Greengard,
// V. Rokhlin (1987), "A fast algorithm for particle simulations",
// J. Comput. Phys. 73, 325-348: multipole moments, local series and the
// three translations between them) applied to the complex-variable form of
// a Stokes layer, velocity = phi + conj(psi) - z conj(phi') (N.I.
// Muskhelishvili (1953), "Some Basic Problems of the Mathematical Theory of
// Elasticity", Noordhoff; for Stokes flow and its fast evaluation by complex
// series: L. Greengard, M.C. Kropinski, A. Mayo (1996), "Integral equation
// methods for Stokes flow and isotropic elasticity in the plane",
// J. Comput. Phys. 125, 403-414).
//
// Centred: the conjugate series carry the position z itself (the velocity is
// phi + conj(psi) - z conj(phi'), and the M2 moments hold terms z I_k), so
// their truncation error grows with |z| measured from wherever z = 0 is. Here
// every cell's two series are taken relative to its own centre z_c (z - z_c
// in place of z), so a series knows nothing of where the model sits and its
// truncation error is that of a cell of its size. Moving a conjugate series
// from one centre to another brings in the analytic series (a change of
// origin of psi adds a multiple of phi'); the translations below carry these
// coupling terms. Positions are formed relative to the centre of the root
// square (the origin) before they are referred to cell centres, so that large
// absolute coordinates cost no precision.
//
// Scaled: with the plain series M_k, L_k of a cell about its centre z_c
// (M1_k = sum int [u n I_{k-1}(w) - t/(2 mu) I_k(w)] ds with w = z - z_c,
// ..., the locals L_k in powers w^k / k!), the stored coefficients are
//   moments  M~_k = M_k k! / R^k   (R = the cell's moment radius),
//   locals   L~_k = L_k r^k / k!   (r = the cell's local radius),
// so that the far field of a cell is sum_k L~_k (w/r)^k and its moments are
// integrals of (w/R)^k: dimensionless powers of ratios at most about one,
// and every translation coefficient is a binomial coefficient times powers
// of ratios below one. Nothing depends on the length unit, and nothing
// overflows or underflows up to the largest accepted order. The local radius
// is the half diagonal of the cell, which holds every collocation point of
// the cell. The moment radius is the larger of the half diagonal and the
// radius of the disc about z_c that holds every node of the cell's elements,
// so the moments stay bounded even for elements much longer than their cell.
#include <span>

#include "base/views.hpp"

namespace orm {

// The frame a series is taken in: positions relative to `origin` (an
// absolute point inside the model), the series centred on `centre`
// (relative to the origin) and scaled by `radius`.
struct SeriesFrame {
  cplx origin;
  cplx centre;
  double radius = 1.0;
};

// A child's frame inside its parent's (a cell's, a cluster's, a run's):
// the offset of the child's centre from the parent's, formed by the caller
// as exactly as its geometry allows (from the cells' indices in the
// quadtree), and the radii the two series are scaled by.
struct ChildShift {
  cplx offset;
  double child_radius = 1.0, parent_radius = 1.0;
};

// The two frames of a far pair: z = the target's centre less the source's,
// the radius of the source's moments and of the target's local series.
struct FarShift {
  cplx z;
  double source_radius = 1.0, target_radius = 1.0;
};

// Adds the scaled moments (of the order of `moments`) of the elements of one
// leaf in the frame f (its centre and moment radius): run = the leaf's
// elements, d = their density pairs and the roles that read them.
void add_leaf_moments(const ModelView& model, double visc, std::span<const int> run, const RoleDensities& d,
                      const SeriesFrame& f, Series moments);

// Adds the moments of a child (radius rc) to its parent's (radius rp), both
// of one order, z0 = s.offset = z_child - z_parent:
//   M~1_k(P) += S_k = sum_{j=0..k} C(k, j) (z0/rp)^j (rc/rp)^(k-j) M~1_{k-j}(c)
//   M~2_k(P) += (the same with conj(z0) on M~2) - k (z0/rp) conj(S_{k-1}).
void shift_moments_to_parent(const ChildShift& s, ConstSeries child, Series parent);

// Adds the local series (radius rt, of the order of `local`) that the
// moments of a source cell (radius rs) produce about a target centre,
// z = s.z = z_target - z_source. With u = rs/z and v = rt/z:
//   L~1_0 += -log(z) M~1_0 + sum_{j>=1} u^j/j M~1_j
//   L~1_k += (-v)^k [ M~1_0/k + sum_{j>=1} (j+k-1)!/(j! k!) u^j M~1_j ]   (k >= 1)
// the conjugates of the same coefficients on M~2 for the conjugate series,
// and there also (z / conj z) conj((-v)^k) sum_j C(j+k, k) conj(u^j M~1_j).
void moments_to_local(const FarShift& s, ConstSeries moments, Series local);

// Adds the parent's local series (radius rp) shifted by q = s.offset =
// z_child - z_parent to the child's (radius rc), both of one order p_L:
//   L~1_j(c) += S_j = (rc/rp)^j sum_{i=0..p_L-j} C(i+j, i) (q/rp)^i L~1_{i+j}(P)
//   L~2_j(c) += (the same with conj(q) on L~2) - (j+1) (q/rc) conj(S_{j+1}).
void shift_local_to_child(const ChildShift& s, ConstSeries parent, Series child);

// The adjoint of shift_local_to_child for the pairing
// Re(sum_k a_k L~1_k + b_k L~2_k): from a functional (a, b) on the child's
// series, the functional (ap, bp) on the parent's series that gives the same
// value on every parent series (overwritten):
//   ap_m = sum_{k<=m} C(m, k) g^k w^(m-k) A_k,   A_k = a_k - k conj(b_{k-1} q/rc)  (A_0 = a_0),
//   bp_m = sum_{k<=m} C(m, k) g^k conj(w)^(m-k) b_k,   g = rc/rp, w = q/rp.
void adjoint_shift_local_to_child(const ChildShift& s, ConstSeries child, Series parent);

// The three translations above as plain sums, in the operations their
// formulas state: the reference that the arrangements for the vector units
// (batched_translations.hpp, shift_translations.hpp), which the functions
// above use, are tested against, and their fallback where the powers of a
// shift would leave the double range.
void shift_moments_to_parent_by_sums(const ChildShift& s, ConstSeries child, Series parent);
void moments_to_local_by_sums(const FarShift& s, ConstSeries moments, Series local);
void shift_local_to_child_by_sums(const ChildShift& s, ConstSeries parent, Series child);

// The far field of a local series of order p_L (in the frame f: centre zc
// and radius r) at the collocation point zm (relative to f's origin) of an
// element with unit normal n: alpha times the velocity equation plus beta
// times the traction equation, as the complex number x + i y, with
// zeta = zm - zc:
//   velocity  (alpha/4pi) (phi1 + phi2 - zeta conj(phi1'))
//   traction  beta mu/2pi (2 Re(E1) n + conj(n) (E2 - zeta conj(F1)))
// The velocity part uses the coefficients 0..p_L-1, the traction part 1..p_L.
cplx evaluate_local(ConstSeries local, const SeriesFrame& f, cplx zm, cplx n, const EquationConstants& eq);

// out[j] := evaluate_local(local, f, zm[j], n[j], eq) for every point, the
// same bits, several points at a time.
void evaluate_local_at_points(ConstSeries local, const SeriesFrame& f, std::span<const cplx> zm,
                              std::span<const cplx> n, const EquationConstants& eq, std::span<cplx> out);

// evaluate_local at the collocation points of `elements` (element numbers;
// positions taken relative to f's origin), handing each value to
// put(j, value) in order; the points go through evaluate_local_at_points a
// few at a time.
template <class Put>
void evaluate_local_at_elements(const ModelView& model, ConstSeries local, const SeriesFrame& f,
                                std::span<const int> elements, const EquationConstants& eq, Put&& put) {
  constexpr int chunk = 16;
  cplx zm[chunk], n[chunk], vw[chunk];
  const int count = static_cast<int>(elements.size());
  for (int j0 = 0; j0 < count; j0 += chunk) {
    const int m = count - j0 < chunk ? count - j0 : chunk;
    for (int j = 0; j < m; ++j) {
      const int e = elements[j0 + j];
      zm[j] = model.midpoint(e) - f.origin;
      n[j] = model.normal(e);
    }
    const std::size_t mm = static_cast<std::size_t>(m);
    evaluate_local_at_points(local, f, std::span<const cplx>(zm, mm), std::span<const cplx>(n, mm), eq,
                             std::span<cplx>(vw, mm));
    for (int j = 0; j < m; ++j) put(j0 + j, vw[j]);
  }
}

// The adjoint of evaluate_local for the pairing Re(conj(w) value): adds to
// the functional (a, b) = (functional.z, functional.zbar) the one for which
// Re(sum_k a_k L~1_k + b_k L~2_k) equals
// Re(conj(w) evaluate_local(L, f, zm, n, eq)) for every series L of its
// order. The evaluation is real-linear in the coefficients; term by term,
// with S_k = ((zm - zc)/r)^k and zeta = zm - zc, it takes
//   velocity  cbie (L~1_k S_k + L~2_k conj(S_k) - zeta conj(k L~1_k S_{k-1} / r))
//   traction  hbie (2 Re(k L~1_k S_{k-1} / r) n
//                   + conj(n) (k L~2_k conj(S_{k-1}) / r - zeta conj(k(k-1) L~1_k S_{k-2} / r^2)))
// and Re(conj(w) c x) = Re((conj(w) c) x), Re(conj(w) conj(x)) = Re(w x)
// turn every term into a coefficient of L~1_k or L~2_k.
void add_adjoint_of_local_evaluation(const SeriesFrame& f, cplx zm, cplx n, cplx w, const EquationConstants& eq,
                                     Series functional);

// The value Re(sum_k a_k L~1_k + b_k L~2_k) of the functional (a, b) =
// (functional.z, functional.zbar) on a series, over the series'
// coefficients 0 .. p_L in increasing k (the functional may be of a higher
// order: its terms beyond p_L meet zeros).
inline double functional_value(ConstSeries functional, ConstSeries series) {
  double v = 0.0;
  for (std::size_t k = 0; k < series.terms(); ++k)
    v += (functional.z[k] * series.z[k] + functional.zbar[k] * series.zbar[k]).real();
  return v;
}

}  // namespace orm
