#include "operator/shift_translations.hpp"

#include <algorithm>
#include <cmath>

#include "base/vector_clones.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/table_product.hpp"

namespace orm {

namespace {

// Whether the powers 0..n of a number of modulus m stay far inside the
// double range (within 150 decimal orders of one).
bool powers_in_range(double m, int n) { return m > 0.0 && n * std::abs(std::log10(m)) <= 150.0; }

// The columns of one series pair: x[0..1] = w^i s1_i, x[2..3] = conj(w)^i s2_i
// (powers in fc.pr, fc.pi), in real arithmetic.
__attribute__((always_inline)) inline void load_scaled_pair(const cplx* s1, const cplx* s2, int n, FourColumns& fc) {
  const double* a = reinterpret_cast<const double*>(s1);
  const double* b = reinterpret_cast<const double*>(s2);
  for (int i = 0; i <= n; ++i) {
    const double wr = fc.pr[i], wi = fc.pi[i];
    fc.x[0][i] = wr * a[2 * i] - wi * a[2 * i + 1];
    fc.x[1][i] = wr * a[2 * i + 1] + wi * a[2 * i];
    fc.x[2][i] = wr * b[2 * i] + wi * b[2 * i + 1];
    fc.x[3][i] = wr * b[2 * i + 1] - wi * b[2 * i];
  }
}

}  // namespace

ORM_VECTOR_CLONES
void shift_moments_to_parent_by_table(const ChildShift& s, ConstSeries child, Series parent) {
  const int p = child.order();
  const double rc = s.child_radius, rp = s.parent_radius;
  const double inv_rp = 1.0 / rp, g = rc * inv_rp;
  const double wr = s.offset.real() * inv_rp, wi = s.offset.imag() * inv_rp, w2 = wr * wr + wi * wi;
  if (!powers_in_range(std::sqrt(w2), p) || !powers_in_range(g / std::sqrt(w2), p)) {
    shift_moments_to_parent_by_sums(s, child, parent);
    return;
  }
  FourColumns fc;
  // (g/w)^i = (g conj(w) / |w|^2)^i on the child's coefficients.
  powers_of(g * wr / w2, -g * wi / w2, p, fc);
  load_scaled_pair(child.z.data(), child.zbar.data(), p, fc);
  // Row i of the transposed triangle is zero beyond column k < i: block k0
  // needs the rows up to k0 + 7 only.
  const double* table = binomial_transposed_padded_table().data();
  for (int k0 = 0; k0 <= p; k0 += 8) table_product_block(table, 0, std::min(p + 1, k0 + 8), fc, k0);

  // S1_k = w^k y1_k, S2_k = conj(w)^k y2_k; the conjugate series, centred
  // on the parent, also takes -k w conj(S1_{k-1}).
  powers_of(wr, wi, p, fc);
  double s1r_prev = 0.0, s1i_prev = 0.0;
  double* o1 = reinterpret_cast<double*>(parent.z.data());
  double* o2 = reinterpret_cast<double*>(parent.zbar.data());
  for (int k = 0; k <= p; ++k) {
    const double pr = fc.pr[k], pi = fc.pi[k];
    const double s1r = pr * fc.y[0][k] - pi * fc.y[1][k], s1i = pr * fc.y[1][k] + pi * fc.y[0][k];
    const double s2r = pr * fc.y[2][k] + pi * fc.y[3][k], s2i = pr * fc.y[3][k] - pi * fc.y[2][k];
    const double kr = k * wr, ki = k * wi;   // k w times conj(S1_{k-1})
    o1[2 * k] += s1r;
    o1[2 * k + 1] += s1i;
    o2[2 * k] += s2r - (kr * s1r_prev + ki * s1i_prev);
    o2[2 * k + 1] += s2i - (ki * s1r_prev - kr * s1i_prev);
    s1r_prev = s1r;
    s1i_prev = s1i;
  }
}

ORM_VECTOR_CLONES
void shift_local_to_child_by_table(const ChildShift& s, ConstSeries parent, Series child) {
  const int pl = child.order();
  const cplx q = s.offset;
  const double rp = s.parent_radius, rc = s.child_radius;
  const double inv_rp = 1.0 / rp, g = rc * inv_rp;
  const double wr = q.real() * inv_rp, wi = q.imag() * inv_rp, w2 = wr * wr + wi * wi;
  if (!powers_in_range(std::sqrt(w2), pl) || !powers_in_range(g / std::sqrt(w2), pl)) {
    shift_local_to_child_by_sums(s, parent, child);
    return;
  }
  FourColumns fc;
  powers_of(wr, wi, pl, fc);
  load_scaled_pair(parent.z.data(), parent.zbar.data(), pl, fc);
  // Row m of the triangle is zero beyond column m: block j0 needs the rows
  // from j0 on only.
  const double* table = binomial_padded_table().data();
  for (int j0 = 0; j0 <= pl; j0 += 8) table_product_block(table, j0, pl + 1, fc, j0);

  // S1_j = (g/w)^j y1_j, S2_j = conj(g/w)^j y2_j; the conjugate series,
  // centred on the child, also takes -(j+1) (q/rc) conj(S1_{j+1}).
  powers_of(g * wr / w2, -g * wi / w2, pl, fc);
  const double qr = q.real() / rc, qi = q.imag() / rc;
  double* o1 = reinterpret_cast<double*>(child.z.data());
  double* o2 = reinterpret_cast<double*>(child.zbar.data());
  double s1r_next = 0.0, s1i_next = 0.0;
  for (int j = pl; j >= 0; --j) {
    const double pr = fc.pr[j], pi = fc.pi[j];
    const double s1r = pr * fc.y[0][j] - pi * fc.y[1][j], s1i = pr * fc.y[1][j] + pi * fc.y[0][j];
    const double s2r = pr * fc.y[2][j] + pi * fc.y[3][j], s2i = pr * fc.y[3][j] - pi * fc.y[2][j];
    const double jr = (j + 1) * qr, ji = (j + 1) * qi;   // (j+1) q/rc times conj(S1_{j+1})
    o1[2 * j] += s1r;
    o1[2 * j + 1] += s1i;
    o2[2 * j] += s2r - (jr * s1r_next + ji * s1i_next);
    o2[2 * j + 1] += s2i - (ji * s1r_next - jr * s1i_next);
    s1r_next = s1r;
    s1i_next = s1i;
  }
}

}  // namespace orm
