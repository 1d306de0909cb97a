#include "operator/batched_translations.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/table_product.hpp"

namespace orm {

ORM_VECTOR_CLONES
void translate_far_sources(std::span<const FarSource> sources, double rt, int nexp, int nexpl, std::span<cplx> l1,
                           std::span<cplx> l2) {
  const int p = nexp, pl = nexpl;
  const double* table = multipole_to_local_padded_table().data();
  FourColumns pc;
  for (const FarSource& s : sources) {
    // 1/z = conj(z)/|z|^2 and e = z/conj(z) = z^2/|z|^2 (z is never small:
    // the centres of far partners lie at least two cells apart).
    const double zr = s.z.real(), zi = s.z.imag(), inv_abs2 = 1.0 / (zr * zr + zi * zi);
    const cplx inv_z(zr * inv_abs2, -zi * inv_abs2);
    const cplx u = s.radius * inv_z, mv = -rt * inv_z;
    const double er = (zr * zr - zi * zi) * inv_abs2, ei = 2.0 * zr * zi * inv_abs2;
    const cplx phase(er, ei);

    // The scaled moments a_j = u^j M~1_j and b'_j = conj(u)^j M~2_j + e j conj(a_j),
    // complex products written out in real arithmetic (the operations of the
    // compiler's own complex product, without its recovery of infinities).
    powers_of(u.real(), u.imag(), p, pc);
    const double* m1 = reinterpret_cast<const double*>(s.m1);
    const double* m2 = reinterpret_cast<const double*>(s.m2);
    for (int j = 0; j <= p; ++j) {
      const double ur = pc.pr[j], ui = pc.pi[j];
      const double ar = ur * m1[2 * j] - ui * m1[2 * j + 1], ai = ur * m1[2 * j + 1] + ui * m1[2 * j];
      const double br = ur * m2[2 * j] + ui * m2[2 * j + 1], bi = ur * m2[2 * j + 1] - ui * m2[2 * j];
      const double jr = j * er, ji = j * ei;
      pc.x[0][j] = ar;
      pc.x[1][j] = ai;
      pc.x[2][j] = br + (jr * ar + ji * ai);
      pc.x[3][j] = bi + (ji * ar - jr * ai);
    }

    // The table products, eight rows of the result at a time.
    for (int k0 = 0; k0 <= pl; k0 += 8) table_product_block(table, 0, p + 1, pc, k0);

    // The powers (-v)^k, the logarithmic term on the principal branch, and
    // the conjugate series' share of the analytic product:
    //   L~1_k += (-v)^k y1_k,   L~2_k += conj((-v)^k) (y2_k + e k conj(y1_k)).
    // log z = log|z| + i arg z, arg on the principal branch (-pi, pi].
    const cplx lg(0.5 * std::log(zr * zr + zi * zi), std::atan2(zi, zr));
    l1[0] += cplx(pc.y[0][0], pc.y[1][0]) - lg * s.m1[0];
    l2[0] += cplx(pc.y[2][0], pc.y[3][0]) - std::conj(lg) * s.m2[0] + phase * std::conj(s.m1[0]);
    powers_of(mv.real(), mv.imag(), pl, pc);
    double* o1 = reinterpret_cast<double*>(l1.data());
    double* o2 = reinterpret_cast<double*>(l2.data());
    for (int k = 1; k <= pl; ++k) {
      const double vr = pc.pr[k], vi = pc.pi[k];
      const double y1r = pc.y[0][k], y1i = pc.y[1][k];
      const double kr = k * er, ki = k * ei;
      const double tr = pc.y[2][k] + (kr * y1r + ki * y1i), ti = pc.y[3][k] + (ki * y1r - kr * y1i);
      o1[2 * k] += vr * y1r - vi * y1i;
      o1[2 * k + 1] += vr * y1i + vi * y1r;
      o2[2 * k] += vr * tr + vi * ti;
      o2[2 * k + 1] += vr * ti - vi * tr;
    }
  }
}

ORM_VECTOR_CLONES
void translate_far_columns(cplx z, double rs, double rt, int nexp, int nexpl, std::span<const cplx* const> m1,
                           std::span<const cplx* const> m2, std::span<cplx* const> l1, std::span<cplx* const> l2) {
  const int p = nexp, pl = nexpl;
  const double* table = multipole_to_local_padded_table().data();
  FourColumns pc;
  // The geometry of translate_far_sources, once.
  const double zr = z.real(), zi = z.imag(), inv_abs2 = 1.0 / (zr * zr + zi * zi);
  const cplx inv_z(zr * inv_abs2, -zi * inv_abs2);
  const cplx u = rs * inv_z, mv = -rt * inv_z;
  const double er = (zr * zr - zi * zi) * inv_abs2, ei = 2.0 * zr * zi * inv_abs2;
  const cplx phase(er, ei);
  const cplx lg(0.5 * std::log(zr * zr + zi * zi), std::atan2(zi, zr));
  alignas(32) double upr[series_capacity], upi[series_capacity], vpr[series_capacity], vpi[series_capacity];
  powers_of(u.real(), u.imag(), p, pc);
  std::copy(pc.pr, pc.pr + p + 1, upr);
  std::copy(pc.pi, pc.pi + p + 1, upi);
  powers_of(mv.real(), mv.imag(), pl, pc);
  std::copy(pc.pr, pc.pr + pl + 1, vpr);
  std::copy(pc.pi, pc.pi + pl + 1, vpi);

  for (std::size_t c = 0; c < m1.size(); ++c) {
    const double* a1 = reinterpret_cast<const double*>(m1[c]);
    const double* a2 = reinterpret_cast<const double*>(m2[c]);
    for (int j = 0; j <= p; ++j) {
      const double ur = upr[j], ui = upi[j];
      const double ar = ur * a1[2 * j] - ui * a1[2 * j + 1], ai = ur * a1[2 * j + 1] + ui * a1[2 * j];
      const double br = ur * a2[2 * j] + ui * a2[2 * j + 1], bi = ur * a2[2 * j + 1] - ui * a2[2 * j];
      const double jr = j * er, ji = j * ei;
      pc.x[0][j] = ar;
      pc.x[1][j] = ai;
      pc.x[2][j] = br + (jr * ar + ji * ai);
      pc.x[3][j] = bi + (ji * ar - jr * ai);
    }
    for (int k0 = 0; k0 <= pl; k0 += 8) table_product_block(table, 0, p + 1, pc, k0);
    l1[c][0] += cplx(pc.y[0][0], pc.y[1][0]) - lg * m1[c][0];
    l2[c][0] += cplx(pc.y[2][0], pc.y[3][0]) - std::conj(lg) * m2[c][0] + phase * std::conj(m1[c][0]);
    double* o1 = reinterpret_cast<double*>(l1[c]);
    double* o2 = reinterpret_cast<double*>(l2[c]);
    for (int k = 1; k <= pl; ++k) {
      const double vr = vpr[k], vi = vpi[k];
      const double y1r = pc.y[0][k], y1i = pc.y[1][k];
      const double kr = k * er, ki = k * ei;
      const double tr = pc.y[2][k] + (kr * y1r + ki * y1i), ti = pc.y[3][k] + (ki * y1r - kr * y1i);
      o1[2 * k] += vr * y1r - vi * y1i;
      o1[2 * k + 1] += vr * y1i + vi * y1r;
      o2[2 * k] += vr * tr + vi * ti;
      o2[2 * k + 1] += vr * ti - vi * tr;
    }
  }
}

}  // namespace orm
