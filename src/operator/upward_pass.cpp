#include "operator/upward_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "operator/cell_geometry.hpp"

namespace orm {

void compute_leaf_moments(const ModelView& model, double visc, std::span<const int> run,
                          std::span<const double> x_slice, cplx zc, int nexp, std::span<cplx> m1,
                          std::span<cplx> m2) {
  const std::span<const double> node_xy = model.node_xy, elem_normal = model.elem_normal, elem_bc = model.elem_bc;
  const std::span<const int> elem_nodes = model.elem_nodes;
  const int p = nexp;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const int f = run[i];
    const int na = elem_nodes[2 * (f - 1)], nb = elem_nodes[2 * (f - 1) + 1];
    const double x1 = node_xy[2 * (na - 1)], y1 = node_xy[2 * (na - 1) + 1];
    const double x2 = node_xy[2 * (nb - 1)], y2 = node_xy[2 * (nb - 1) + 1];
    const cplx z1(x1, y1), z2(x2, y2);

    // Element frame: end points relative to the centre, length, unit tangent
    // tau and tau^2 = (b - a) / conj(b - a).
    const cplx a(x1 - zc.real(), y1 - zc.imag()), b(x2 - zc.real(), y2 - zc.imag());
    const cplx ba = b - a;
    const double ell = std::abs(ba);
    const cplx tau = ba / ell;
    const cplx tau_bar = std::conj(tau);
    const cplx tau2 = ba / std::conj(ba);

    // The density pair read by the type codes: a direction with a prescribed
    // velocity (code 1.0) carries a traction density, any other a velocity.
    const double d_x = x_slice[2 * i], d_y = x_slice[2 * i + 1];
    const bool t_x = elem_bc[4 * (f - 1)] == 1.0, t_y = elem_bc[4 * (f - 1) + 1] == 1.0;
    const cplx t(t_x ? d_x : 0.0, t_y ? d_y : 0.0);
    const double u_x = t_x ? 0.0 : d_x, u_y = t_y ? 0.0 : d_y;
    const cplx u(u_x, u_y);
    const double n_x = elem_normal[2 * (f - 1)], n_y = elem_normal[2 * (f - 1) + 1];
    const cplx w = u * cplx(n_x, n_y);
    const double s = 2.0 * (n_x * u_x + n_y * u_y);
    const cplx tp = t / (2.0 * visc);

    // A_m = tau_bar a^m/m!, B_m = tau_bar b^m/m!, J_m = B_{m+1} - A_{m+1}
    // = int I_m(z - z_c) ds; ca, cb = conj(a)^(k-1)/(k-1)!, conj(b)^(k-1)/(k-1)!;
    // G_k = tau (z2 cb - z1 ca) - tau^2 conj(J_{k-1}) = int z I_{k-2}(conj(z - z_c)) ds.
    cplx am = tau_bar * a / 1.0, bm = tau_bar * b / 1.0;
    cplx j_prev = bm - am;
    cplx ca(1.0, 0.0), cb(1.0, 0.0);
    cplx g_cur = tau * (z2 * cb - z1 * ca) - tau2 * std::conj(j_prev);

    m1[0] -= j_prev * tp;
    m2[0] -= j_prev * tp;
    for (int k = 1; k <= p; ++k) {
      am = am * a / static_cast<double>(k + 1);
      bm = bm * b / static_cast<double>(k + 1);
      const cplx j_k = bm - am;
      ca = ca * std::conj(a) / static_cast<double>(k);
      cb = cb * std::conj(b) / static_cast<double>(k);
      const cplx g_next = tau * (z2 * cb - z1 * ca) - tau2 * std::conj(j_k);

      m1[k] += j_prev * w - j_k * tp;
      m2[k] += std::conj(j_prev) * s - g_cur * std::conj(w) + g_next * std::conj(tp) - std::conj(j_k) * tp;
      j_prev = j_k;
      g_cur = g_next;
    }
  }
}

void translate_moments_to_parent(cplx z0, int nexp, std::span<const cplx> m1c, std::span<const cplx> m2c,
                                 std::span<cplx> m1p, std::span<cplx> m2p) {
  // M_k(P) += sum_{j=0..k} M_{k-j}(c) z0^j/j!, Y_j = z0^j/j! by recurrence.
  cplx y(1.0, 0.0);
  for (int j = 0; j <= nexp; ++j) {
    const cplx y_bar = std::conj(y);
    for (int k = j; k <= nexp; ++k) {
      m1p[k] += m1c[k - j] * y;
      m2p[k] += m2c[k - j] * y_bar;
    }
    y = y * z0 / static_cast<double>(j + 1);
  }
}

void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const double> x) {
  const int nexp = expansions.nexp, nlevel = tree.nlevel;
  const std::span<cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), moments_z.size() / np);
  std::fill_n(moments_z.begin(), ncell * np, cplx(0.0, 0.0));
  std::fill_n(moments_zbar.begin(), ncell * np, cplx(0.0, 0.0));
  if (nlevel < 2) return;

  const auto series = [np](std::span<cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  for (int l = nlevel; l >= 2; --l) {
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) {
      const CellPlace cp = cell_place(tree.cell_pos[c - 1], l, tree.square);
      const int first = tree.cell_first[c - 1], count = tree.cell_count[c - 1];
      if (is_leaf(count, tree.maxel, l, nlevel))
        compute_leaf_moments(model, eq.visc, tree.elem_order.subspan(first - 1, count),
                             x.subspan(2 * (first - 1), 2 * count), cp.centre, nexp, series(moments_z, c),
                             series(moments_zbar, c));
      if (l > 2) {
        const cplx z0 = cp.centre - parent_centre(cp, tree.square);
        const int parent = tree.cell_parent[c - 1];
        translate_moments_to_parent(z0, nexp, series(moments_z, c), series(moments_zbar, c),
                                    series(moments_z, parent), series(moments_zbar, parent));
      }
    }
  }
}

}  // namespace orm
