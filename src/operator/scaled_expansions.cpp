#include "operator/scaled_expansions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/constants.hpp"
#include "base/vector_clones.hpp"
#include "operator/batched_translations.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/shift_translations.hpp"
#include "operator/table_product.hpp"

namespace orm {

namespace {

using Coefficients = std::array<cplx, max_expansion_terms + 1>;

// A shift by zero between radii of ratio g: out_k += g^k in_k on both series
// (g^k by repeated multiplication), the plain sums of the shifts without
// their vanishing terms, so the same values.
void add_rescaled_series(double g, ConstSeries in, Series out) {
  double gk = 1.0;
  for (int k = 0; k <= out.order(); ++k) {
    out.z[k] += gk * in.z[k];
    out.zbar[k] += gk * in.zbar[k];
    gk *= g;
  }
}


// Four elements side by side, one per lane: the recurrences over k below
// are chains of dependent complex products, so one element at a time keeps
// the multipliers idle for most of their latency. Each lane performs the
// operations of the compiler's complex arithmetic on its element (products
// written out as (ac - bd, ad + bc), a real factor on both parts, no fused
// multiply-adds), and the lanes' terms are added into the moments element
// after element, so the moments have the bits of the plain loop.
struct Complex4 {
  Lanes re, im;
};

__attribute__((always_inline)) inline Complex4 operator*(const Complex4& x, const Complex4& y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
__attribute__((always_inline)) inline Complex4 operator*(Lanes t, const Complex4& x) { return {x.re * t, x.im * t}; }
__attribute__((always_inline)) inline Complex4 operator*(double t, const Complex4& x) { return {x.re * t, x.im * t}; }
__attribute__((always_inline)) inline Complex4 splat(cplx c) {
  const double r = c.real(), i = c.imag();
  return {Lanes{r, r, r, r}, Lanes{i, i, i, i}};
}
__attribute__((always_inline)) inline Complex4 operator+(const Complex4& x, const Complex4& y) {
  return {x.re + y.re, x.im + y.im};
}
__attribute__((always_inline)) inline Complex4 operator-(const Complex4& x, const Complex4& y) {
  return {x.re - y.re, x.im - y.im};
}
__attribute__((always_inline)) inline Complex4 conj4(const Complex4& x) { return {x.re, -x.im}; }

// The per-element constants of the moment recurrence (see add_leaf_moments).
struct ElementMomentTerms {
  cplx a, al, be, tau_bar, tau2, w, w_bar, tp, tp_bar;
  double ell = 0.0, s = 0.0;
};

ElementMomentTerms element_moment_terms(const ModelView& model, double visc, Roles roles, int f, cplx density,
                                        const SeriesFrame& frame) {
  const cplx origin = frame.origin, zc = frame.centre;
  const double inv_r = 1.0 / frame.radius;
  const cplx p1 = model.start_of(f), p2 = model.end_of(f);
  ElementMomentTerms e;
  // Element frame: end points relative to the centre (first through the
  // origin, so that large coordinates cancel exactly), in units of the
  // radius; length, tangent tau, tau^2.
  e.a = (p1 - origin) - zc;
  const cplx ba = p2 - p1;
  e.ell = std::abs(ba);
  const cplx tau = ba / e.ell;
  e.tau_bar = std::conj(tau);
  e.tau2 = tau * tau;
  e.al = e.a * inv_r;
  e.be = ((p2 - origin) - zc) * inv_r;
  // The density pair read by the roles: a direction whose unknown is the
  // traction carries a traction density, any other a velocity; an element in
  // its frame has the two along its normal and tangent, turned to global
  // axes here.
  const double d_x = density.real(), d_y = density.imag();
  const std::uint8_t role = roles[f - 1];
  const bool t_x = (role & traction_x) != 0, t_y = (role & traction_y) != 0;
  cplx t(t_x ? d_x : 0.0, t_y ? d_y : 0.0);
  double u_x = t_x ? 0.0 : d_x, u_y = t_y ? 0.0 : d_y;
  const cplx nrm = model.normal(f);
  if ((role & in_frame) != 0) {
    t = frame_to_global(t, nrm);
    const cplx u = frame_to_global(cplx(u_x, u_y), nrm);
    u_x = u.real();
    u_y = u.imag();
  }
  const double n_x = nrm.real(), n_y = nrm.imag();
  e.w = cplx(u_x, u_y) * nrm;
  e.w_bar = std::conj(e.w);
  e.s = 2.0 * (n_x * u_x + n_y * u_y);
  e.tp = t / (2.0 * visc);
  e.tp_bar = std::conj(e.tp);
  return e;
}

}  // namespace

ORM_VECTOR_CLONES
void add_leaf_moments(const ModelView& model, double visc, std::span<const int> run, const RoleDensities& d,
                      const SeriesFrame& f, Series moments) {
  const int p = moments.order();
  const std::span<cplx> m1 = moments.z, m2 = moments.zbar;
  const double radius = f.radius, inv_r = 1.0 / radius;
  const std::span<const double> inv = reciprocals();
  // With al = a/R, be = b/R (a, b the end points about the centre, w = z - z_c):
  //   D_k = conj(tau) (be^k - al^k)       k R^{-1} int (w/R)^{k-1} ds
  //   E_k = (R/k) D_k                     int (w/R)^{k-1} ds, E_1 = length
  //   K_k = a conj(D_{k-1}) + tau^2 (length conj(be)^{k-1} - conj(E_k))
  //                                       (R/k) int w k(k-1) conj(w/R)^{k-2} ds / R^2
  // (the last by parts along the element). Then, for k = 0..p,
  //   M~1_k += D_k w - E_{k+1} t'
  //   M~2_k += conj(D_k) s - (k/R) K_k conj(w) + K_{k+1} conj(t') - conj(E_{k+1}) t'
  // with w = u n, s = 2 n.u, t' = t/(2 mu). Powers by multiplication only.
  const std::size_t n = run.size();
  for (std::size_t i0 = 0; i0 < n; i0 += 4) {
    const int lanes = static_cast<int>(std::min<std::size_t>(4, n - i0));
    Complex4 a, al, be, tau_bar, tau2, w, w_bar, tp, tp_bar;
    Lanes ell, s;
    for (int l = 0; l < 4; ++l) {
      // Lanes beyond the run repeat its last element; their terms are not added.
      const std::size_t i = i0 + static_cast<std::size_t>(std::min(l, lanes - 1));
      const ElementMomentTerms e =
          element_moment_terms(model, visc, d.roles, run[i], pair_at(d.x, static_cast<int>(i) + 1), f);
      const auto put = [l](Complex4& to, cplx z) {
        to.re[l] = z.real();
        to.im[l] = z.imag();
      };
      put(a, e.a);
      put(al, e.al);
      put(be, e.be);
      put(tau_bar, e.tau_bar);
      put(tau2, e.tau2);
      put(w, e.w);
      put(w_bar, e.w_bar);
      put(tp, e.tp);
      put(tp_bar, e.tp_bar);
      ell[l] = e.ell;
      s[l] = e.s;
    }
    const Lanes zero{0.0, 0.0, 0.0, 0.0}, one{1.0, 1.0, 1.0, 1.0};
    Complex4 alk{one, zero}, bek{one, zero}, d_k{zero, zero}, k_k{zero, zero};
    for (int k = 0; k <= p; ++k) {
      const Complex4 bek_bar = conj4(bek);
      const Complex4 al_next = alk * al, be_next = bek * be;
      const Complex4 d_next = tau_bar * (be_next - al_next);
      // E_1 is the length and K_1 vanishes; taken exactly, so that the two
      // order-0 moments (minus the total traction over 2 mu) agree exactly.
      const double c_e = radius * inv[k + 1];
      const Complex4 e_next = k == 0 ? Complex4{ell, zero} : c_e * d_next;
      const Complex4 k_next = k == 0 ? Complex4{zero, zero} : a * conj4(d_k) + tau2 * (ell * bek_bar - conj4(e_next));
      const double c_k = static_cast<double>(k) * inv_r;
      const Complex4 t1 = d_k * w - e_next * tp;
      const Complex4 t2 = s * conj4(d_k) - (c_k * k_k) * w_bar +
                          k_next * tp_bar - conj4(e_next) * tp;
      for (int l = 0; l < lanes; ++l) {
        m1[k] += cplx(t1.re[l], t1.im[l]);
        m2[k] += cplx(t2.re[l], t2.im[l]);
      }
      alk = al_next;
      bek = be_next;
      d_k = d_next;
      k_k = k_next;
    }
  }
}

ORM_VECTOR_CLONES
void shift_moments_to_parent_by_sums(const ChildShift& s, ConstSeries child, Series parent) {
  const cplx z0 = s.offset;
  const double rc = s.child_radius, rp = s.parent_radius;
  const int p = child.order();
  const std::span<const cplx> m1c = child.z, m2c = child.zbar;
  const std::span<cplx> m1p = parent.z, m2p = parent.zbar;
  const double inv_rp = 1.0 / rp, g = rc * inv_rp;
  if (z0 == cplx(0.0, 0.0)) {
    // A child centred on its parent (a cluster with one child): only the
    // radius changes, M~_k(P) += (rc/rp)^k M~_k(c).
    add_rescaled_series(g, child, parent);
    return;
  }
  const cplx om = z0 * inv_rp;
  // The child's coefficients brought to the parent's radius, and the powers
  // of the shift.
  Coefficients a, b, wp;
  double gm = 1.0;
  cplx om_j(1.0, 0.0);
  for (int m = 0; m <= p; ++m) {
    a[m] = gm * m1c[m];
    b[m] = gm * m2c[m];
    wp[m] = om_j;
    gm *= g;
    om_j *= om;
  }
  // The conjugate series is centred on its cell as well: moving its centre
  // by z0 brings in the analytic series, -z0 conj(M1_{k-1}) in plain terms.
  cplx s1_prev;
  for (int k = 0; k <= p; ++k) {
    const std::span<const double> c = binomial_row(k);
    cplx s1, s2;
    for (int j = 0; j <= k; ++j) {
      const cplx y = c[j] * wp[j];
      s1 += y * a[k - j];
      s2 += std::conj(y) * b[k - j];
    }
    m1p[k] += s1;
    m2p[k] += s2 - static_cast<double>(k) * om * std::conj(s1_prev);
    s1_prev = s1;
  }
}

ORM_VECTOR_CLONES
void moments_to_local_by_sums(const FarShift& s, ConstSeries moments, Series local) {
  const cplx z = s.z;
  const double rs = s.source_radius, rt = s.target_radius;
  const int p = moments.order(), pl = local.order();
  const std::span<const cplx> m1 = moments.z, m2 = moments.zbar;
  const std::span<cplx> l1 = local.z, l2 = local.zbar;
  const double* m2l_rows = multipole_to_local_table().data();
  const double* cross_rows = moments_to_conjugate_local_table().data();
  const cplx inv_z = 1.0 / z;
  const cplx u = rs * inv_z, mv = -rt * inv_z;

  // a_j = u^j M~1_j, b_j = conj(u)^j M~2_j; then for every k the real-weighted
  // sums over j, accumulated row by row (j outer), and finally the powers
  // (-v)^k. The inner loop multiplies complex numbers by real table entries only.
  // The conjugate local series, centred on the target, also receives the
  // analytic moments: z conj(T(j+1, k)) conj(M1_j) in plain terms, which is
  // (z / conj z) C(j+k, k) conj((-v)^k u^j M~1_j) scaled (acc3).
  Coefficients acc1{}, acc2{}, acc3{};
  cplx uj(1.0, 0.0);
  for (int j = 0; j <= p; ++j) {
    const cplx a = uj * m1[j], b = std::conj(uj) * m2[j], a_bar = std::conj(a);
    const double* row = m2l_rows + static_cast<std::size_t>(j) * expansion_table_width;
    const double* cross = cross_rows + static_cast<std::size_t>(j) * expansion_table_width;
    for (int k = 0; k <= pl; ++k) {
      acc1[k] += row[k] * a;
      acc2[k] += row[k] * b;
      acc3[k] += cross[k] * a_bar;
    }
    uj *= u;
  }
  const cplx phase = z / std::conj(z);

  // Logarithmic term on the principal branch (imaginary part in (-pi, pi]).
  const cplx lg = std::log(z);
  l1[0] += acc1[0] - lg * m1[0];
  l2[0] += acc2[0] - std::conj(lg) * m2[0] + phase * acc3[0];
  cplx vk(1.0, 0.0);
  for (int k = 1; k <= pl; ++k) {
    vk *= mv;
    l1[k] += vk * acc1[k];
    l2[k] += std::conj(vk) * (acc2[k] + phase * acc3[k]);
  }
}

ORM_VECTOR_CLONES
void shift_local_to_child_by_sums(const ChildShift& s, ConstSeries parent, Series child) {
  const cplx q = s.offset;
  const double rp = s.parent_radius, rc = s.child_radius;
  const int pl = child.order();
  const std::span<const cplx> l1p = parent.z, l2p = parent.zbar;
  const std::span<cplx> l1 = child.z, l2 = child.zbar;
  const double* pascal = binomial_table().data();
  const double inv_rp = 1.0 / rp, g = rc * inv_rp;
  if (q == cplx(0.0, 0.0)) {
    // A child centred on its parent: L~_j(c) += (rc/rp)^j L~_j(P).
    add_rescaled_series(g, parent, child);
    return;
  }
  const cplx om = q * inv_rp;
  Coefficients wp;
  cplx om_i(1.0, 0.0);
  for (int i = 0; i <= pl; ++i) {
    wp[i] = om_i;
    om_i *= om;
  }
  // The analytic part first (all orders), since the conjugate series,
  // centred on the child, takes -q conj(L1_{j+1}) of it in plain terms.
  Coefficients s1{}, s2{};
  double gj = 1.0;
  for (int j = 0; j <= pl; ++j) {
    cplx t1, t2;
    for (int i = 0; i <= pl - j; ++i) {
      const cplx y = pascal[static_cast<std::size_t>(i + j) * expansion_table_width + i] * wp[i];
      t1 += y * l1p[i + j];
      t2 += std::conj(y) * l2p[i + j];
    }
    s1[j] = gj * t1;
    s2[j] = gj * t2;
    gj *= g;
  }
  const cplx qr = q * (1.0 / rc);
  for (int j = 0; j <= pl; ++j) {
    l1[j] += s1[j];
    l2[j] += j < pl ? s2[j] - static_cast<double>(j + 1) * qr * std::conj(s1[j + 1]) : s2[j];
  }
}

void adjoint_shift_local_to_child(const ChildShift& s, ConstSeries child, Series parent) {
  const cplx q = s.offset;
  const double rp = s.parent_radius, rc = s.child_radius;
  const int pl = child.order();
  const std::span<const cplx> a = child.z, b = child.zbar;
  const std::span<cplx> ap = parent.z, bp = parent.zbar;
  const double inv_rp = 1.0 / rp, g = rc * inv_rp;
  const cplx om = q * inv_rp, qr = q * (1.0 / rc);
  // g^k A_k and g^k b_k, and the powers of w and conj(w).
  Coefficients ga, gb, wp, wq;
  double gk = 1.0;
  cplx om_i(1.0, 0.0);
  for (int k = 0; k <= pl; ++k) {
    const cplx ak = k == 0 ? a[0] : a[k] - static_cast<double>(k) * std::conj(b[k - 1] * qr);
    ga[k] = gk * ak;
    gb[k] = gk * b[k];
    wp[k] = om_i;
    wq[k] = std::conj(om_i);
    gk *= g;
    om_i *= om;
  }
  for (int m = 0; m <= pl; ++m) {
    const std::span<const double> row = binomial_row(m);
    cplx sa, sb;
    for (int k = 0; k <= m; ++k) {
      sa += row[k] * (wp[m - k] * ga[k]);
      sb += row[k] * (wq[m - k] * gb[k]);
    }
    ap[m] = sa;
    bp[m] = sb;
  }
}

namespace {

// evaluate_local at up to four points at once, one per lane (complex
// products written out as (ac - bd, ad + bc), real factors on both parts,
// so that a point's value does not depend on the lane or on the other
// points). With S = eta^k, eta = (zm - zc)/r, the plain sums of the series
// and of their derivatives:
//   phi1 = sum_{k<p_L} L~1_k eta^k,           phi2 likewise with conj(eta),
//   d1 = (1/r) sum_{1<=k<p_L} k L~1_k eta^{k-1}, e1 the same up to k = p_L,
//   e2 = (1/r) sum_{1<=k<=p_L} k L~2_k conj(eta)^{k-1},
//   f1 = (1/r^2) sum_{2<=k<=p_L} k(k-1) L~1_k eta^{k-2}.
// Both series are centred on the cell: the position that multiplies the
// derivatives is the offset zeta = zm - zc.
__attribute__((always_inline)) inline void evaluate_local_lanes(ConstSeries local, const SeriesFrame& f,
                                                               std::span<const cplx> zm, std::span<const cplx> nrm,
                                                               const EquationConstants& eq, cplx* out) {
  const int count = static_cast<int>(zm.size()), pl = local.order();
  const std::span<const cplx> l1 = local.z, l2 = local.zbar;
  const cplx zc = f.centre;
  const double inv_r = 1.0 / f.radius;
  const Lanes zero{0.0, 0.0, 0.0, 0.0}, one{1.0, 1.0, 1.0, 1.0};
  Complex4 zeta, n;
  for (int l = 0; l < 4; ++l) {
    const int i = std::min(l, count - 1);   // lanes beyond the points repeat the last
    const cplx z = zm[i] - zc;
    zeta.re[l] = z.real();
    zeta.im[l] = z.imag();
    n.re[l] = nrm[i].real();
    n.im[l] = nrm[i].imag();
  }
  const Complex4 eta = inv_r * zeta;
  Complex4 s{one, zero};
  Complex4 phi1{zero, zero}, d1 = phi1, e1 = phi1, f1 = phi1, phi2 = phi1, e2 = phi1;
  for (int k = 0; k <= pl; ++k) {
    const Complex4 s_bar = conj4(s);
    if (k <= pl - 1) {
      phi1 = phi1 + splat(l1[k]) * s;
      phi2 = phi2 + splat(l2[k]) * s_bar;
    }
    if (k + 1 <= pl) {
      const double k1 = k + 1;
      const Complex4 t1 = splat(k1 * l1[k + 1]) * s;
      if (k + 1 <= pl - 1) d1 = d1 + t1;
      e1 = e1 + t1;
      e2 = e2 + splat(k1 * l2[k + 1]) * s_bar;
    }
    if (k + 2 <= pl) f1 = f1 + splat((static_cast<double>(k + 1) * (k + 2)) * l1[k + 2]) * s;
    s = s * eta;
  }
  const double inv_r2 = inv_r * inv_r;
  d1 = inv_r * d1;
  e1 = inv_r * e1;
  e2 = inv_r * e2;
  f1 = inv_r2 * f1;
  const double cbie = eq.alpha / four_pi;
  const double hbie = eq.beta * (eq.visc / two_pi);
  const Complex4 v = cbie * (phi1 + phi2 - zeta * conj4(d1));
  const Complex4 w = hbie *
                     ((2.0 * e1.re) * n + conj4(n) * (e2 - zeta * conj4(f1)));
  const Complex4 vw = v - w;
  for (int l = 0; l < count; ++l) out[l] = cplx(vw.re[l], vw.im[l]);
}

}  // namespace

ORM_VECTOR_CLONES
void evaluate_local_at_points(ConstSeries local, const SeriesFrame& f, std::span<const cplx> zm,
                              std::span<const cplx> n, const EquationConstants& eq, std::span<cplx> out) {
  for (std::size_t j0 = 0; j0 < zm.size(); j0 += 4) {
    const std::size_t count = std::min<std::size_t>(4, zm.size() - j0);
    evaluate_local_lanes(local, f, zm.subspan(j0, count), n.subspan(j0, count), eq, out.data() + j0);
  }
}

ORM_VECTOR_CLONES
cplx evaluate_local(ConstSeries local, const SeriesFrame& f, cplx zm, cplx n, const EquationConstants& eq) {
  cplx value;
  evaluate_local_lanes(local, f, std::span<const cplx>(&zm, 1), std::span<const cplx>(&n, 1), eq, &value);
  return value;
}

void add_adjoint_of_local_evaluation(const SeriesFrame& f, cplx zm, cplx n, cplx w, const EquationConstants& eq,
                                     Series functional) {
  const double cbie = eq.alpha / four_pi;
  const double hbie = eq.beta * (eq.visc / two_pi);
  const cplx zc = f.centre;
  const double inv_r = 1.0 / f.radius;
  const int pl = functional.order();
  const std::span<cplx> a = functional.z, b = functional.zbar;
  const cplx wb = std::conj(w);
  const cplx zeta = zm - zc, eta = zeta * inv_r;
  const double wn = (wb * n).real();
  cplx s(1.0, 0.0);   // S_k
  for (int k = 0; k <= pl; ++k) {
    if (k <= pl - 1) {
      a[k] += cbie * wb * s;
      b[k] += cbie * wb * std::conj(s);
    }
    if (k + 1 <= pl) {
      const double k1 = (k + 1) * inv_r;
      if (k + 1 <= pl - 1) a[k + 1] -= cbie * k1 * w * std::conj(zeta) * s;
      a[k + 1] -= 2.0 * hbie * wn * k1 * s;
      b[k + 1] -= hbie * k1 * wb * std::conj(n) * std::conj(s);
    }
    if (k + 2 <= pl)
      a[k + 2] += hbie * (static_cast<double>(k + 1) * (k + 2) * inv_r * inv_r) * w * n * std::conj(zeta) * s;
    s *= eta;
  }
}

// The arrangements for the vector units, with the same results to rounding.
void shift_moments_to_parent(const ChildShift& s, ConstSeries child, Series parent) {
  shift_moments_to_parent_by_table(s, child, parent);
}

void moments_to_local(const FarShift& s, ConstSeries moments, Series local) {
  const FarSource source{s.z, displacement_log(s.z), s.source_radius, moments};
  translate_far_sources(std::span<const FarSource>(&source, 1), s.target_radius, local);
}

void shift_local_to_child(const ChildShift& s, ConstSeries parent, Series child) {
  shift_local_to_child_by_table(s, parent, child);
}

}  // namespace orm
