#include "operator/periodic_mean.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/constants.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

struct Rule {
  std::vector<double> x, w;   // on (-1, 1)
};

// Gauss-Legendre nodes and weights by Newton's iteration on P_n.
Rule gauss_legendre(int n) {
  Rule r;
  r.x.resize(static_cast<std::size_t>(n));
  r.w.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    double x = std::cos(pi * (i + 0.75) / (n + 0.5)), dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double dx = p1 / dp;
      x -= dx;
      if (std::abs(dx) < 1e-16) break;
    }
    r.x[static_cast<std::size_t>(i)] = x;
    r.w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - x * x) * dp * dp);
  }
  return r;
}

struct Block {
  double x0, x1, y0, y1;
};

// Distance from y to the boundary of the block along the direction d.
double reach_in(const Block& q, cplx y, cplx d) {
  double r = std::numeric_limits<double>::infinity();
  if (d.real() > 0.0) r = std::min(r, (q.x1 - y.real()) / d.real());
  if (d.real() < 0.0) r = std::min(r, (q.x0 - y.real()) / d.real());
  if (d.imag() > 0.0) r = std::min(r, (q.y1 - y.imag()) / d.imag());
  if (d.imag() < 0.0) r = std::min(r, (q.y0 - y.imag()) / d.imag());
  return std::max(r, 0.0);
}

// The integrals over the block of the two kernels about the source point y
// (the Stokeslet's without 1/(4 pi mu), the stresslet's for the normal n).
void block_integrals(const Block& q, cplx y, cplx n, const Rule& rule, Mat2& gu, Mat2& gt) {
  std::vector<double> cuts = {0.0, 0.5 * pi, pi, 1.5 * pi, two_pi};
  for (const cplx corner : {cplx(q.x0, q.y0), cplx(q.x1, q.y0), cplx(q.x1, q.y1), cplx(q.x0, q.y1)}) {
    const cplx d = corner - y;
    if (d == cplx(0.0, 0.0)) continue;
    double a = std::atan2(d.imag(), d.real());
    if (a < 0.0) a += two_pi;
    cuts.push_back(a);
  }
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
    const double a = cuts[p], b = cuts[p + 1];
    if (b - a <= 0.0) continue;
    for (std::size_t g = 0; g < rule.x.size(); ++g) {
      const double theta = 0.5 * (a + b) + 0.5 * (b - a) * rule.x[g], w = 0.5 * (b - a) * rule.w[g];
      const double c = std::cos(theta), s = std::sin(theta);
      const double big_r = reach_in(q, y, cplx(c, s));
      if (big_r == 0.0) continue;
      const double half_r2 = 0.5 * big_r * big_r, log_term = half_r2 * std::log(big_r);
      gu.xx += w * (-log_term + half_r2 * c * c);
      gu.xy += w * (half_r2 * c * s);
      gu.yy += w * (-log_term + half_r2 * s * s);
      const double rn = (c * n.real() + s * n.imag()) * big_r;
      gt.xx += w * rn * c * c;
      gt.xy += w * rn * c * s;
      gt.yy += w * rn * s * s;
    }
  }
}

}  // namespace

CellIntegralKernels cell_integral_kernels(const PeriodicImages& images, const ModelView& model, const TreeView& tree,
                                          double visc) {
  CellIntegralKernels k;
  const PeriodicCell& cell = images.cell;
  const cplx origin = expansion_origin(tree.square);
  k.x0 = -0.5 * cell.lx;
  k.x1 = 0.5 * cell.lx;
  if (cell.channel()) {
    k.y0 = std::numeric_limits<double>::infinity();
    k.y1 = -k.y0;
    for (int e = 1; e <= model.nelem; ++e)
      for (const cplx p : {model.start_of(e), model.end_of(e)}) {
        k.y0 = std::min(k.y0, (p - origin).imag());
        k.y1 = std::max(k.y1, (p - origin).imag());
      }
  } else {
    k.y0 = -0.5 * cell.ly;
    k.y1 = 0.5 * cell.ly;
  }
  const Block q{k.x0 - cell.reach_x() * cell.lx, k.x1 + cell.reach_x() * cell.lx, k.y0 - cell.reach_y() * cell.ly,
                k.y1 + cell.reach_y() * cell.ly};
  const Rule angle = gauss_legendre(16);
  const double inv_four_pi_mu = 1.0 / (four_pi * visc), inv_pi = 1.0 / pi;
  const double g = 0.5 / std::sqrt(3.0);
  k.g_u.assign(static_cast<std::size_t>(model.nelem), Mat2{});
  k.g_t = k.g_u;
#pragma omp parallel for schedule(dynamic, 64)
  for (int e = 1; e <= model.nelem; ++e) {
    const cplx a = model.start_of(e) - origin, b = model.end_of(e) - origin, n = model.normal(e);
    const double len = std::abs(b - a);
    Mat2 gu, gt;
    for (const double t : {0.5 - g, 0.5 + g}) block_integrals(q, a + t * (b - a), n, angle, gu, gt);
    const double fu = 0.5 * len * inv_four_pi_mu, ft = 0.5 * len * inv_pi;
    k.g_u[static_cast<std::size_t>(e - 1)] = {gu.xx * fu, gu.xy * fu, gu.xy * fu, gu.yy * fu};
    k.g_t[static_cast<std::size_t>(e - 1)] = {gt.xx * ft, gt.xy * ft, gt.xy * ft, gt.yy * ft};
  }
  return k;
}

cplx cell_integral_of_flow(const OperatorPlan& plan, const CellIntegralKernels& k, std::span<const double> u,
                           std::span<const double> t) {
  const ModelView& model = plan.v.model;
  const TreeView& tree = plan.v.tree;
  const int n = model.nelem;
  // The near images.
  cplx near(0.0, 0.0);
  for (int e = 1; e <= n; ++e) {
    const Mat2& a = k.g_u[static_cast<std::size_t>(e - 1)];
    const Mat2& b = k.g_t[static_cast<std::size_t>(e - 1)];
    const cplx te = pair_at(t, e), ue = pair_at(u, e);
    near += cplx(a.xx * te.real() + a.xy * te.imag() - b.xx * ue.real() - b.xy * ue.imag(),
                 a.yx * te.real() + a.yy * te.imag() - b.yx * ue.real() - b.yy * ue.imag());
  }
  // The far images: the root's moments of both densities, their local
  // series, whose value is minus E (the operator's sign), over the cell.
  std::vector<double> tt(2 * static_cast<std::size_t>(n)), ut(tt.size());
  for (int p = 1; p <= n; ++p) {
    set_pair(tt, p, pair_at(t, tree.elem_order[p - 1]));
    set_pair(ut, p, pair_at(u, tree.elem_order[p - 1]));
  }
  const std::vector<std::uint8_t> all_t(static_cast<std::size_t>(n), traction_x | traction_y),
      all_u(static_cast<std::size_t>(n), 0);
  const RoleDensities d[2] = {{all_t, tt}, {all_u, ut}};
  upward_pass(plan, d);
  SeriesStore root(plan.v.expansions.locals.order, 1);
  far_images_local(plan.periodic, tree, plan.lists, plan.v.expansions.moments, root[1]);
  const SeriesFrame frame{expansion_origin(tree.square), cplx(0.0, 0.0), plan.periodic.far.target_radius};
  const EquationConstants velocity{plan.v.eq.visc, 1.0, 0.0};
  const Rule rule = gauss_legendre(plan.v.expansions.locals.order / 2 + 4);
  cplx far(0.0, 0.0);
  const double hx = 0.5 * (k.x1 - k.x0), hy = 0.5 * (k.y1 - k.y0), cx = 0.5 * (k.x0 + k.x1), cy = 0.5 * (k.y0 + k.y1);
  for (std::size_t i = 0; i < rule.x.size(); ++i)
    for (std::size_t j = 0; j < rule.x.size(); ++j) {
      const cplx x(cx + hx * rule.x[i], cy + hy * rule.x[j]);
      far -= rule.w[i] * rule.w[j] * hx * hy * evaluate_local(root[1], frame, x, cplx(1.0, 0.0), velocity);
    }
  return near + far;
}

}  // namespace orm
