#include "operator/lattice_sums.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/constants.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

constexpr double negligible = 1e-19;

// sum over all integers m of (m + a)^-s, Im a != 0, s >= 2: Lipschitz's
// formula, sum_m (m + a)^-s = (-2 pi i)^s / (s-1)! sum_{q>=1} q^(s-1) e^(2 pi i q a)
// for Im a > 0, and (-1)^s times the sum at -a below the axis. The terms
// are formed through their logarithms (q^(s-1) alone would overflow).
cplx full_row(int s, cplx a) {
  if (a.imag() < 0.0) return (s % 2 == 0 ? 1.0 : -1.0) * full_row(s, -a);
  const double log_prefactor = s * std::log(two_pi) - std::lgamma(static_cast<double>(s));
  const double peak = (s - 1) / (two_pi * a.imag());
  cplx sum(0.0, 0.0);
  for (int q = 1; q < 100000; ++q) {
    const double mag = std::exp(log_prefactor + (s - 1) * std::log(static_cast<double>(q)) - two_pi * q * a.imag());
    const cplx term = mag * std::exp(cplx(0.0, two_pi * q * a.real()));
    sum += term;
    if (q > peak && mag <= negligible * std::abs(sum)) break;
  }
  // (-i)^s
  static constexpr std::array<cplx, 4> minus_i_power = {cplx(1, 0), cplx(0, -1), cplx(-1, 0), cplx(0, 1)};
  return sum * minus_i_power[static_cast<std::size_t>(s % 4)];
}

// sum over m > M of (m + c)^-s, s >= 2: the first terms directly, the rest
// by the Euler-Maclaurin formula.
cplx row_tail(int s, cplx c, int big_m) {
  const int n0 = big_m + 60;
  cplx sum(0.0, 0.0);
  for (int m = big_m + 1; m < n0; ++m) sum += std::pow(cplx(m) + c, -s);
  // sum_{m >= N} f(m) = int_N^inf f + f(N)/2 + sum_j B_2j/(2j)! (s)_(2j-1) (N + c)^(-s-2j+1)
  static constexpr std::array<double, 6> bernoulli = {1.0 / 6, -1.0 / 30, 1.0 / 42, -1.0 / 30, 5.0 / 66, -691.0 / 2730};
  const cplx x = cplx(n0) + c;
  sum += std::pow(x, 1 - s) / static_cast<double>(s - 1) + 0.5 * std::pow(x, -s);
  double factorial = 1.0, rising = 1.0;   // (2j)!, (s)_(2j-1)
  for (int j = 1; j <= 6; ++j) {
    factorial *= (2.0 * j - 1.0) * (2.0 * j);
    rising *= j == 1 ? s : static_cast<double>(s + 2 * j - 3) * (s + 2 * j - 2);
    sum += bernoulli[static_cast<std::size_t>(j - 1)] / factorial * rising * std::pow(x, -s - 2 * j + 1);
  }
  return sum;
}

// sum over |m| > M of (m + a)^-s: the row through the near block.
cplx near_row(int s, cplx a, int big_m) {
  return row_tail(s, a, big_m) + (s % 2 == 0 ? 1.0 : -1.0) * row_tail(s, -a, big_m);
}

// One row's sum: through the near block (|n| <= My) without its near
// images, else whole.
cplx row_sum(int s, cplx a, bool through_near, int big_m) {
  return through_near ? near_row(s, a, big_m) : full_row(s, a);
}

}  // namespace

LatticeSums far_lattice_sums(const PeriodicCell& cell, int nmax) {
  LatticeSums sums;
  sums.s.assign(static_cast<std::size_t>(nmax) + 1, cplx(0.0, 0.0));
  sums.t = sums.s;
  const int mx = cell.reach_x();
  if (cell.channel()) {
    // -w = -m: real, so T_n = S_n.
    for (int n = 2; n <= nmax; ++n) {
      sums.s[static_cast<std::size_t>(n)] = near_row(n, cplx(0.0, 0.0), mx);
      sums.t[static_cast<std::size_t>(n)] = sums.s[static_cast<std::size_t>(n)];
    }
    return sums;
  }
  const int my = cell.reach_y();
  const double y = cell.ly / cell.lx;
  for (int n = 3; n <= nmax; ++n) {
    cplx s_n(0.0, 0.0), t_n(0.0, 0.0);
    // Row k: -w = (-m) - i k y; over m this is (m + a) with a = -i k y. For
    // T: conj(-w) = m' + b with b = i k y, and -w = conj(-w) - 2 i k y.
    const auto add_row = [&](int k) {
      const bool near = std::abs(k) <= my;
      const cplx a(0.0, -k * y), b(0.0, k * y);
      const cplx rs = row_sum(n, a, near, mx);
      const cplx rt = row_sum(n, b, near, mx) - cplx(0.0, 2.0 * k * y) * row_sum(n + 1, b, near, mx);
      s_n += rs;
      t_n += rt;
      return std::abs(rs) + std::abs(rt);
    };
    for (int k = -my; k <= my; ++k) add_row(k);
    for (int k = my + 1; k < 100000; ++k) {
      const double added = add_row(k) + add_row(-k);
      if (added <= negligible * (std::abs(s_n) + std::abs(t_n))) break;
    }
    sums.s[static_cast<std::size_t>(n)] = s_n;
    sums.t[static_cast<std::size_t>(n)] = t_n;
  }
  return sums;
}

void lattice_moments_to_local(const LatticeSums& sums, double unit, double source_radius, double target_radius,
                              ConstSeries moments, Series local) {
  // The multipole-to-local translation of scaled_expansions.hpp with the
  // powers of one displacement z replaced by the sums over the images:
  //   (-r_t)^k r_s^j z^-(j+k)           -> (-r_t/D)^k (r_s/D)^j s[j+k]
  //   (-r_t)^k r_s^j z conj(z)^-(j+k+1) -> (-r_t/D)^k (r_s/D)^j t[j+k]
  // (the logarithm of z, whose sum is a constant, is left out).
  const int p = moments.order(), pl = local.order();
  const double* m2l = multipole_to_local_table().data();
  const double* cross = moments_to_conjugate_local_table().data();
  const double u = source_radius / unit, v = -target_radius / unit;
  double vk = 1.0;
  for (int k = 0; k <= pl; ++k) {
    double uj = 1.0;
    cplx l1(0.0, 0.0), l2(0.0, 0.0);
    for (int j = 0; j <= p; ++j) {
      const std::size_t n = static_cast<std::size_t>(j + k);
      if (n < sums.s.size()) {
        const double a = vk * uj;
        const double row = m2l[static_cast<std::size_t>(j) * expansion_table_width + static_cast<std::size_t>(k)];
        const double c = cross[static_cast<std::size_t>(j) * expansion_table_width + static_cast<std::size_t>(k)];
        l1 += row * a * sums.s[n] * moments.z[static_cast<std::size_t>(j)];
        l2 += row * std::conj(a * sums.s[n]) * moments.zbar[static_cast<std::size_t>(j)] +
              c * a * sums.t[n] * std::conj(moments.z[static_cast<std::size_t>(j)]);
      }
      uj *= u;
    }
    local.z[static_cast<std::size_t>(k)] += l1;
    local.zbar[static_cast<std::size_t>(k)] += l2;
    vk *= v;
  }
}

cplx multipole_value(ConstSeries moments, cplx centre, double source_radius, cplx x, cplx n,
                     const EquationConstants& eq) {
  std::array<cplx, 3> lz{}, lzbar{};
  const Series local{lz, lzbar};
  moments_to_local_by_sums(FarShift{x - centre, source_radius, source_radius}, moments, local);
  return evaluate_local(local, SeriesFrame{cplx(0.0, 0.0), x, source_radius}, x, n, eq);
}

namespace {

// Real packing of a series (see PeriodicFarField::map).
std::size_t packed_size(int order) { return 4 * (static_cast<std::size_t>(order) + 1); }

void pack(ConstSeries s, std::span<double> out) {
  const std::size_t t = s.terms();
  for (std::size_t k = 0; k < t; ++k) {
    out[2 * k] = s.z[k].real();
    out[2 * k + 1] = s.z[k].imag();
    out[2 * t + 2 * k] = s.zbar[k].real();
    out[2 * t + 2 * k + 1] = s.zbar[k].imag();
  }
}

// Least squares min |r + C d| by Householder reflections (C: rows x cols,
// column-major, overwritten); returns d.
std::vector<double> least_squares_correction(std::vector<double> c, std::vector<double> r, std::size_t rows,
                                             std::size_t cols) {
  for (std::size_t j = 0; j < cols; ++j) {
    double norm = 0.0;
    for (std::size_t i = j; i < rows; ++i) norm += c[j * rows + i] * c[j * rows + i];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    const double alpha = c[j * rows + j] > 0.0 ? -norm : norm;
    std::vector<double> v(rows, 0.0);
    for (std::size_t i = j; i < rows; ++i) v[i] = c[j * rows + i];
    v[j] -= alpha;
    double vv = 0.0;
    for (std::size_t i = j; i < rows; ++i) vv += v[i] * v[i];
    if (vv == 0.0) continue;
    const auto reflect = [&](double* col) {
      double d = 0.0;
      for (std::size_t i = j; i < rows; ++i) d += v[i] * col[i];
      d = 2.0 * d / vv;
      for (std::size_t i = j; i < rows; ++i) col[i] -= d * v[i];
    };
    for (std::size_t k = j; k < cols; ++k) reflect(&c[k * rows]);
    reflect(r.data());
  }
  std::vector<double> d(cols, 0.0);
  for (std::size_t j = cols; j-- > 0;) {
    double s = -r[j];
    for (std::size_t k = j + 1; k < cols; ++k) s -= c[k * rows + j] * d[k];
    d[j] = c[j * rows + j] != 0.0 ? s / c[j * rows + j] : 0.0;
  }
  return d;
}

// The periodicity conditions of a doubly periodic cell: at Gauss points on
// the left and the bottom side, the velocity and the traction (normal along
// the side's outward direction of the opposite side) there and one period
// on. Positions relative to the root's centre.
struct SidePoint {
  cplx x, period, n;
  int side = 0;
};

std::vector<SidePoint> periodicity_points(const PeriodicCell& cell) {
  // Gauss-Legendre nodes on (-1, 1), 12 points.
  static constexpr std::array<double, 6> nodes = {0.1252334085114689, 0.3678314989981802, 0.5873179542866175,
                                                  0.7699026741943047, 0.9041172563704749, 0.9815606342467192};
  std::vector<SidePoint> pts;
  for (int side = 0; side < 2; ++side)
    for (const double g : nodes)
      for (const double sg : {-g, g}) {
        if (side == 0)
          pts.push_back({cplx(-0.5 * cell.lx, 0.5 * cell.ly * sg), cplx(cell.lx, 0.0), cplx(1.0, 0.0), 0});
        else
          pts.push_back({cplx(0.5 * cell.lx * sg, -0.5 * cell.ly), cplx(0.0, cell.ly), cplx(0.0, 1.0), 1});
      }
  return pts;
}

}  // namespace

void PeriodicFarField::apply(ConstSeries moments, Series local) const {
  const std::size_t nb = packed_size(p), nl = packed_size(pl);
  std::vector<double> in(nb), out(nl, 0.0);
  pack(moments.up_to(p), in);
  for (std::size_t b = 0; b < nb; ++b) {
    const double x = in[b];
    if (x == 0.0) continue;
    const double* col = &map[b * nl];
    for (std::size_t i = 0; i < nl; ++i) out[i] += col[i] * x;
  }
  const std::size_t t = static_cast<std::size_t>(pl) + 1;
  for (std::size_t k = 0; k < t && k < local.terms(); ++k) {
    local.z[k] += cplx(out[2 * k], out[2 * k + 1]);
    local.zbar[k] += cplx(out[2 * t + 2 * k], out[2 * t + 2 * k + 1]);
  }
}

PeriodicFarField periodic_far_field(const PeriodicCell& cell, double source_radius, double target_radius, int p,
                                    int pl, double visc) {
  PeriodicFarField f;
  f.p = p;
  f.pl = pl;
  f.source_radius = source_radius;
  f.target_radius = target_radius;
  const LatticeSums sums = far_lattice_sums(cell, p + pl);
  const std::size_t nb = packed_size(p), nl = packed_size(pl), tp = static_cast<std::size_t>(p) + 1,
                    tl = static_cast<std::size_t>(pl) + 1;
  f.map.assign(nb * nl, 0.0);
  const EquationConstants velocity{visc, 1.0, 0.0}, traction{visc, 0.0, 1.0};
  const std::vector<SidePoint> pts = cell.channel() ? std::vector<SidePoint>{} : periodicity_points(cell);
  const cplx origin(0.0, 0.0);
  const SeriesFrame frame{origin, origin, target_radius};

  // The column of one series of moments: the lattice sums, and in a doubly
  // periodic cell for the moments of orders 0 and 1 the fitted flows.
  const auto column = [&](SeriesStore& m, bool fit, std::span<double> out) {
    SeriesStore local(pl, 1);
    lattice_moments_to_local(sums, cell.lx, source_radius, target_radius, m[1], local[1]);
    if (fit && !pts.empty()) {
      // The unknowns: Im L1_1, L2_1, L1_2, L2_2 (scaled), and the pressure
      // jumps across the two pairs of sides.
      struct Unknown {
        bool conj;
        std::size_t k;
        cplx unit;
      };
      const std::array<Unknown, 7> unknowns = {Unknown{false, 1, cplx(0, 1)}, Unknown{true, 1, cplx(1, 0)},
                                               Unknown{true, 1, cplx(0, 1)},  Unknown{false, 2, cplx(1, 0)},
                                               Unknown{false, 2, cplx(0, 1)}, Unknown{true, 2, cplx(1, 0)},
                                               Unknown{true, 2, cplx(0, 1)}};
      const std::size_t rows = pts.size() * 4, cols = unknowns.size() + 2;
      std::vector<double> c(rows * cols, 0.0), r(rows, 0.0);
      double scale = 0.0;
      const auto value = [&](ConstSeries loc, cplx x, cplx n, const EquationConstants& eq, bool with_images) {
        cplx v = evaluate_local(loc, frame, x, n, eq);
        if (with_images)
          for (int a = -cell.reach_x(); a <= cell.reach_x(); ++a)
            for (int b = -cell.reach_y(); b <= cell.reach_y(); ++b)
              v += multipole_value(m[1], cell.lattice(a, b), source_radius, x, n, eq);
        return v;
      };
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const SidePoint& q = pts[i];
        for (int e = 0; e < 2; ++e) {
          const EquationConstants& eq = e == 0 ? velocity : traction;
          const cplx v0 = value(local[1], q.x, q.n, eq, true), v1 = value(local[1], q.x + q.period, q.n, eq, true);
          scale = std::max({scale, std::abs(v0), std::abs(v1)});
          const cplx d = v1 - v0;
          const std::size_t row = 4 * i + 2 * static_cast<std::size_t>(e);
          r[row] = d.real();
          r[row + 1] = d.imag();
          for (std::size_t u = 0; u < unknowns.size(); ++u) {
            SeriesStore unit(pl, 1);
            (unknowns[u].conj ? unit[1].zbar : unit[1].z)[unknowns[u].k] = unknowns[u].unit;
            const cplx du = value(unit[1], q.x + q.period, q.n, eq, false) - value(unit[1], q.x, q.n, eq, false);
            c[u * rows + row] = du.real();
            c[u * rows + row + 1] = du.imag();
          }
          if (e == 1) {
            // A pressure jump P across the period adds P n to the traction's
            // difference (in the units of the traction equation).
            const std::size_t u = unknowns.size() + static_cast<std::size_t>(q.side);
            c[u * rows + row] = q.n.real();
            c[u * rows + row + 1] = q.n.imag();
          }
        }
      }
      const std::vector<double> cc = c, rr = r;
      const std::vector<double> d = least_squares_correction(c, r, rows, cols);
      double misfit = 0.0;
      for (std::size_t i = 0; i < rows; ++i) {
        double v = rr[i];
        for (std::size_t u = 0; u < cols; ++u) v += cc[u * rows + i] * d[u];
        misfit = std::max(misfit, std::abs(v));
      }
      if (scale > 0.0) f.fit_residual = std::max(f.fit_residual, misfit / scale);
      for (std::size_t u = 0; u < unknowns.size(); ++u)
        (unknowns[u].conj ? local[1].zbar : local[1].z)[unknowns[u].k] += d[u] * unknowns[u].unit;
    }
    pack(local[1], out);
  };

  std::vector<double> col(nl);
  for (std::size_t b = 0; b < nb; ++b) {
    const bool conj_part = b >= 2 * tp;
    const std::size_t k = (conj_part ? b - 2 * tp : b) / 2;
    const bool imag = b % 2 == 1;
    if (k == 0) continue;   // order 0: below, as the combinations that occur
    SeriesStore m(p, 1);
    (conj_part ? m[1].zbar : m[1].z)[k] = imag ? cplx(0.0, 1.0) : cplx(1.0, 0.0);
    // The real part of M2_1 is the flux of a source, which no lattice of
    // incompressible flows can repeat; every density of zero net flux (a
    // traction's always, a velocity's when it carries no fluid through the
    // boundary) has none. It keeps its lattice sums.
    column(m, k == 1 && !(conj_part && !imag), col);
    std::copy(col.begin(), col.end(), f.map.begin() + static_cast<std::ptrdiff_t>(b * nl));
  }
  // The two moments of order 0 are equal for every density (the force over
  // -2 mu): the single-valued field is that of the pair. The difference,
  // which no density has, is given its lattice sums only.
  for (const bool imag : {false, true}) {
    const cplx unit = imag ? cplx(0.0, 1.0) : cplx(1.0, 0.0);
    std::vector<double> sym(nl), anti(nl);
    SeriesStore ms(p, 1), ma(p, 1);
    ms[1].z[0] = ms[1].zbar[0] = unit;
    ma[1].z[0] = unit;
    ma[1].zbar[0] = -unit;
    column(ms, true, sym);
    column(ma, false, anti);
    const std::size_t b1 = imag ? 1 : 0, b2 = 2 * tp + b1;
    for (std::size_t i = 0; i < nl; ++i) {
      f.map[b1 * nl + i] = 0.5 * (sym[i] + anti[i]);
      f.map[b2 * nl + i] = 0.5 * (sym[i] - anti[i]);
    }
  }
  (void)tl;
  return f;
}

}  // namespace orm
