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

// The integrals over the block of the two kernels about the source point y
// (the Stokeslet's without 1/(4 pi mu), the stresslet's for the normal n).
// In polar co-ordinates about y every direction meets one side of the
// block; along a side at distance d from y, with s the position on it and
// R = |x - y|, d theta = d ds / R^2, so that the radial closed forms become
// smooth in s:
//   (R^2 ln(R) / 2) d theta = (d ln(R) / 2) ds,   R d theta = (d / R) ds.
// Each side is cut at the foot of the perpendicular from y and graded away
// from it (panels growing fourfold), so that a long block, as a channel's,
// and a source close to a side are integrated alike.
void block_integrals(const Block& q, cplx y, cplx n, const Rule& rule, Mat2& gu, Mat2& gt) {
  const cplx corners[4] = {cplx(q.x0, q.y0), cplx(q.x1, q.y0), cplx(q.x1, q.y1), cplx(q.x0, q.y1)};
  for (int side = 0; side < 4; ++side) {
    const cplx a = corners[side], b = corners[(side + 1) % 4];
    const double len = std::abs(b - a);
    const cplx t = (b - a) / len;
    // Distance of y from the side's line.
    const double dist = std::abs(((y - a) * std::conj(t)).imag());
    if (dist == 0.0) continue;   // y on the side's line: the side subtends no angle
    const double foot = ((y - a) * std::conj(t)).real();   // position of the foot on the side
    // Panels [s0, s1] of the side, graded away from the foot.
    std::vector<std::pair<double, double>> panels;
    const auto graded = [&](double from, double to) {   // from the foot outward
      const double sign = to > from ? 1.0 : -1.0, extent = std::abs(to - from);
      double lo = 0.0, hi = std::min(extent, dist);
      while (lo < extent) {
        panels.push_back({from + sign * lo, from + sign * hi});
        lo = hi;
        hi = std::min(extent, 4.0 * hi);
      }
    };
    const double f = std::clamp(foot, 0.0, len);
    if (f > 0.0) graded(f, 0.0);
    if (f < len) graded(f, len);
    for (const auto& [s0, s1] : panels)
      for (std::size_t g = 0; g < rule.x.size(); ++g) {
        const double sp = 0.5 * (s0 + s1) + 0.5 * (s1 - s0) * rule.x[g], w = 0.5 * std::abs(s1 - s0) * rule.w[g];
        const cplx r = a + sp * t - y;
        const double big_r = std::abs(r);
        const double c = r.real() / big_r, sn = r.imag() / big_r;
        const double half_d_log = 0.5 * dist * std::log(big_r), half_d = 0.5 * dist;
        gu.xx += w * (-half_d_log + half_d * c * c);
        gu.xy += w * (half_d * c * sn);
        gu.yy += w * (-half_d_log + half_d * sn * sn);
        const double rn = (c * n.real() + sn * n.imag()) * dist / big_r;
        gt.xx += w * rn * c * c;
        gt.xy += w * rn * c * sn;
        gt.yy += w * rn * sn * sn;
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
  const Rule angle = gauss_legendre(12);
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

SeriesStore far_images_root_series(const OperatorPlan& plan, std::span<const double> u, std::span<const double> t) {
  const TreeView& tree = plan.v.tree;
  const int n = plan.v.model.nelem;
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
  return root;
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
  // The far images: their local series, whose value is minus E (the
  // operator's sign), over the cell.
  const SeriesStore root = far_images_root_series(plan, u, t);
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
