#include "operator/batched_translations.hpp"

#include <cmath>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/table_product.hpp"

namespace orm {

namespace {

// The displacement's share of a translation: 1/z = conj(z)/|z|^2 and the
// phase e = z/conj(z) = z^2/|z|^2 (z is never small: the centres of far
// partners lie at least two cells apart), u = rs/z, -v = -rt/z, and the
// logarithm lg (displacement_log).
struct FarGeometry {
  cplx u, mv, phase, lg;
  double er = 0.0, ei = 0.0;
};

__attribute__((always_inline)) inline FarGeometry far_geometry(cplx z, cplx lg, double rs, double rt) {
  FarGeometry g;
  const double zr = z.real(), zi = z.imag(), inv_abs2 = 1.0 / (zr * zr + zi * zi);
  const cplx inv_z(zr * inv_abs2, -zi * inv_abs2);
  g.u = rs * inv_z;
  g.mv = -rt * inv_z;
  g.er = (zr * zr - zi * zi) * inv_abs2;
  g.ei = 2.0 * zr * zi * inv_abs2;
  g.phase = cplx(g.er, g.ei);
  g.lg = lg;
  return g;
}

// The scaled moments a_j = u^j M~1_j and b'_j = conj(u)^j M~2_j + e j conj(a_j)
// as the four real columns of the table product, from the powers u^j;
// complex products written out in real arithmetic (the operations of the
// compiler's own complex product, without its recovery of infinities).
__attribute__((always_inline)) inline void scaled_moment_columns(const double* upr, const double* upi, int p,
                                                                 const FarGeometry& g, const cplx* m1c,
                                                                 const cplx* m2c, FourColumns& pc) {
  const double* m1 = reinterpret_cast<const double*>(m1c);
  const double* m2 = reinterpret_cast<const double*>(m2c);
  for (int j = 0; j <= p; ++j) {
    const double ur = upr[j], ui = upi[j];
    const double ar = ur * m1[2 * j] - ui * m1[2 * j + 1], ai = ur * m1[2 * j + 1] + ui * m1[2 * j];
    const double br = ur * m2[2 * j] + ui * m2[2 * j + 1], bi = ur * m2[2 * j + 1] - ui * m2[2 * j];
    const double jr = j * g.er, ji = j * g.ei;
    pc.x[0][j] = ar;
    pc.x[1][j] = ai;
    pc.x[2][j] = br + (jr * ar + ji * ai);
    pc.x[3][j] = bi + (ji * ar - jr * ai);
  }
}

// The logarithmic term and the conjugate series' share of the analytic
// product into the local series, with the powers (-v)^k:
//   L~1_k += (-v)^k y1_k,   L~2_k += conj((-v)^k) (y2_k + e k conj(y1_k)).
__attribute__((always_inline)) inline void add_translated_series(const double* vpr, const double* vpi, int pl,
                                                                 const FarGeometry& g, const FourColumns& pc,
                                                                 cplx* l1, cplx* l2) {
  double* o1 = reinterpret_cast<double*>(l1);
  double* o2 = reinterpret_cast<double*>(l2);
  for (int k = 1; k <= pl; ++k) {
    const double vr = vpr[k], vi = vpi[k];
    const double y1r = pc.y[0][k], y1i = pc.y[1][k];
    const double kr = k * g.er, ki = k * g.ei;
    const double tr = pc.y[2][k] + (kr * y1r + ki * y1i), ti = pc.y[3][k] + (ki * y1r - kr * y1i);
    o1[2 * k] += vr * y1r - vi * y1i;
    o1[2 * k + 1] += vr * y1i + vi * y1r;
    o2[2 * k] += vr * tr + vi * ti;
    o2[2 * k + 1] += vr * ti - vi * tr;
  }
}

__attribute__((always_inline)) inline void add_log_terms(const FarGeometry& g, const FourColumns& pc, const cplx* m1,
                                                         const cplx* m2, cplx* l1, cplx* l2) {
  l1[0] += cplx(pc.y[0][0], pc.y[1][0]) - g.lg * m1[0];
  l2[0] += cplx(pc.y[2][0], pc.y[3][0]) - std::conj(g.lg) * m2[0] + g.phase * std::conj(m1[0]);
}

}  // namespace

cplx displacement_log(cplx z) {
  const double zr = z.real(), zi = z.imag();
  return cplx(0.5 * std::log(zr * zr + zi * zi), std::atan2(zi, zr));
}

ORM_VECTOR_CLONES
void translate_far_sources(std::span<const FarSource> sources, double rt, Series local) {
  const int pl = local.order();
  const double* table = multipole_to_local_padded_table().data();
  FourColumns pc;
  alignas(32) double vpr[series_capacity], vpi[series_capacity];
  for (const FarSource& s : sources) {
    const int p = s.moments.order();
    const cplx* m1 = s.moments.z.data();
    const cplx* m2 = s.moments.zbar.data();
    const FarGeometry g = far_geometry(s.z, s.log_z, s.radius, rt);
    powers_of_two(g.u.real(), g.u.imag(), p, pc.pr, pc.pi, g.mv.real(), g.mv.imag(), pl, vpr, vpi);
    scaled_moment_columns(pc.pr, pc.pi, p, g, m1, m2, pc);
    // The table products, eight rows of the result at a time.
    for (int k0 = 0; k0 <= pl; k0 += 8) table_product_block(table, 0, p + 1, pc, k0);
    add_log_terms(g, pc, m1, m2, local.z.data(), local.zbar.data());
    add_translated_series(vpr, vpi, pl, g, pc, local.z.data(), local.zbar.data());
  }
}

ORM_VECTOR_CLONES
void translate_far_columns(const FarShift& s, std::span<const ConstSeries> moments, std::span<const Series> local) {
  if (moments.empty()) return;
  const int p = moments[0].order(), pl = local[0].order();
  const double* table = multipole_to_local_padded_table().data();
  FourColumns pc;
  const FarGeometry g = far_geometry(s.z, displacement_log(s.z), s.source_radius, s.target_radius);
  alignas(32) double vpr[series_capacity], vpi[series_capacity];
  powers_of_two(g.u.real(), g.u.imag(), p, pc.pr, pc.pi, g.mv.real(), g.mv.imag(), pl, vpr, vpi);
  for (std::size_t c = 0; c < moments.size(); ++c) {
    const cplx* m1 = moments[c].z.data();
    const cplx* m2 = moments[c].zbar.data();
    scaled_moment_columns(pc.pr, pc.pi, p, g, m1, m2, pc);
    for (int k0 = 0; k0 <= pl; k0 += 8) table_product_block(table, 0, p + 1, pc, k0);
    add_log_terms(g, pc, m1, m2, local[c].z.data(), local[c].zbar.data());
    add_translated_series(vpr, vpi, pl, g, pc, local[c].z.data(), local[c].zbar.data());
  }
}

}  // namespace orm
