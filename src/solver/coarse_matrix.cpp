#include "solver/coarse_matrix.hpp"

#include <cmath>
#include <cstddef>

#include "operator/apply_operator.hpp"
#include "operator/downward_pass.hpp"
#include "operator/element_integrals.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

constexpr int max_modes = 3;

struct Pair {
  double x = 0.0, y = 0.0;
};

// Adds Z_i^T A Z_j for two close groups: every source element integrated in
// closed form at every target collocation point, as in the near field.
void add_close_pair(const CoarseSpace& cs, int gi, int gj, const ModelView& model, const EquationConstants& eq,
                    const KernelScale& scale, std::vector<double>& e_mat) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof);
  const int mi = coarse_modes(cs, gi), mj = coarse_modes(cs, gj);
  for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
    const int g = cs.member_elem[kt];
    const double xc = model.elem_mid[2 * (g - 1)], yc = model.elem_mid[2 * (g - 1) + 1];
    const double mx = model.elem_normal[2 * (g - 1)], my = model.elem_normal[2 * (g - 1) + 1];
    Pair y[max_modes];   // A Z_j at this collocation point, per source column
    for (int ks = cs.group_start[gj]; ks < cs.group_start[gj + 1]; ++ks) {
      const int f = cs.member_elem[ks];
      ElementIntegrals ei = element_integrals(element_segment(model, f), xc, yc, mx, my, scale);
      if (f == g) own_element_free_terms(ei);
      const Column cx = dual_equation_column(ei, 0, model.elem_bc[4 * (f - 1)], eq.alpha, eq.beta);
      const Column cy = dual_equation_column(ei, 1, model.elem_bc[4 * (f - 1) + 1], eq.alpha, eq.beta);
      for (int m = 0; m < mj; ++m) {
        double dx, dy;
        coarse_mode_density(cs, gj, m, ks, dx, dy);
        y[m].x += dx * cx.x + dy * cy.x;
        y[m].y += dx * cx.y + dy * cy.y;
      }
    }
    for (int a = 0; a < mi; ++a) {
      double wx, wy;
      coarse_mode_density(cs, gi, a, kt, wx, wy);
      const std::size_t row = cs.group_col[gi] + a;
      for (int m = 0; m < mj; ++m) e_mat[row + (cs.group_col[gj] + m) * nc] += wx * y[m].x + wy * y[m].y;
    }
  }
}

// The target side of a distant pair. The far field at a collocation point
// comes from the local series (L1, L2) about the group centre (the same
// formulas as the evaluation at the leaves): velocity equation
//   alpha/(4 pi) (phi1 + phi2 - z conj(d1)),
// traction equation
//   beta mu/(2 pi) (2 Re(e1) n + conj(n) (e2 - z conj(f1))),
// with phi1 = sum_{k<p} L1_k S_k, phi2 = sum_{k<p} L2_k conj(S_k),
// d1 = sum_{k+1<p} L1_{k+1} S_k, e1 = sum_{k+1<=p} L1_{k+1} S_k,
// e2 = sum_{k+1<=p} L2_{k+1} conj(S_k), f1 = sum_{k+2<=p} L1_{k+2} S_k and
// S_k = zeta^k / k!. Weighted by a column's density w = wx + i wy and summed
// over the group, Re(conj(w) (velocity - traction)) is real-linear in the
// coefficients, so it equals Re(sum_k a_k L1_k + b_k L2_k); this forms a, b.
void add_target_functional(const CoarseSpace& cs, int gi, int mode, int order, const ModelView& model,
                           const EquationConstants& eq, std::span<cplx> a, std::span<cplx> b) {
  const double cbie = eq.alpha / 12.566370614359172;
  const double hbie = eq.beta * eq.visc / 6.283185307179586;
  const cplx zc(cs.group_centre[2 * gi], cs.group_centre[2 * gi + 1]);
  const int pl = order;
  for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
    const int e = cs.member_elem[kt];
    double wx, wy;
    coarse_mode_density(cs, gi, mode, kt, wx, wy);
    const cplx w(wx, wy), wb = std::conj(w);
    const cplx zm(model.elem_mid[2 * (e - 1)], model.elem_mid[2 * (e - 1) + 1]);
    const cplx n(model.elem_normal[2 * (e - 1)], model.elem_normal[2 * (e - 1) + 1]);
    const cplx zeta = zm - zc;
    const double wn = (wb * n).real();
    cplx s(1.0, 0.0);
    for (int k = 0; k <= pl; ++k) {
      if (k <= pl - 1) {
        a[k] += cbie * wb * s;
        b[k] += cbie * wb * std::conj(s);
      }
      if (k + 1 <= pl - 1) a[k + 1] -= cbie * w * std::conj(zm) * s;
      if (k + 1 <= pl) {
        a[k + 1] -= 2.0 * hbie * wn * s;
        b[k + 1] -= hbie * wb * std::conj(n) * std::conj(s);
      }
      if (k + 2 <= pl) a[k + 2] += hbie * w * n * std::conj(zm) * s;
      s = s * zeta / static_cast<double>(k + 1);
    }
  }
}

}  // namespace

std::vector<double> assemble_coarse_matrix(const CoarseSpace& cs, const ModelView& model,
                                           const EquationConstants& eq, const CoarseMatrixOptions& options) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof), ng = static_cast<std::size_t>(cs.ngroup);
  const int p = options.order;
  const std::size_t np = static_cast<std::size_t>(p) + 1;
  std::vector<double> e_mat(nc * nc, 0.0);
  const KernelScale scale = kernel_scale(eq.visc);

  // Moments of every column about its group centre, and the target
  // functionals; slot (group, mode) holds np coefficients.
  std::vector<cplx> m1(ng * max_modes * np), m2(ng * max_modes * np), fa(ng * max_modes * np),
      fb(ng * max_modes * np);
  const auto slot = [np](std::vector<cplx>& v, std::size_t g, int mode) {
    return std::span<cplx>(v).subspan((g * max_modes + mode) * np, np);
  };
  std::vector<double> density;
  for (std::size_t g = 0; g < ng; ++g) {
    const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
    const std::span<const int> run(cs.member_elem.data() + k0, static_cast<std::size_t>(k1 - k0));
    const cplx zc(cs.group_centre[2 * g], cs.group_centre[2 * g + 1]);
    density.assign(2 * static_cast<std::size_t>(k1 - k0), 0.0);
    for (int mode = 0; mode < coarse_modes(cs, static_cast<int>(g)); ++mode) {
      for (int k = k0; k < k1; ++k)
        coarse_mode_density(cs, static_cast<int>(g), mode, k, density[2 * (k - k0)], density[2 * (k - k0) + 1]);
      compute_leaf_moments(model, eq.visc, run, density, zc, p, slot(m1, g, mode), slot(m2, g, mode));
      add_target_functional(cs, static_cast<int>(g), mode, p, model, eq, slot(fa, g, mode), slot(fb, g, mode));
    }
  }

  std::vector<cplx> l1(np), l2(np);
  for (std::size_t gj = 0; gj < ng; ++gj) {
    const cplx zj(cs.group_centre[2 * gj], cs.group_centre[2 * gj + 1]);
    const int mj = coarse_modes(cs, static_cast<int>(gj));
    for (std::size_t gi = 0; gi < ng; ++gi) {
      const cplx zi(cs.group_centre[2 * gi], cs.group_centre[2 * gi + 1]);
      const double reach = cs.group_radius[gi] + cs.group_radius[gj];
      if (gi == gj || reach >= options.separation * std::abs(zi - zj)) {
        add_close_pair(cs, static_cast<int>(gi), static_cast<int>(gj), model, eq, scale, e_mat);
        continue;
      }
      const int mi = coarse_modes(cs, static_cast<int>(gi));
      for (int m = 0; m < mj; ++m) {
        std::fill(l1.begin(), l1.end(), cplx(0.0, 0.0));
        std::fill(l2.begin(), l2.end(), cplx(0.0, 0.0));
        multipole_to_local(zi - zj, p, p, slot(m1, gj, m), slot(m2, gj, m), l1, l2);
        const std::size_t col = cs.group_col[gj] + m;
        for (int a = 0; a < mi; ++a) {
          const std::span<cplx> ta = slot(fa, gi, a), tb = slot(fb, gi, a);
          double v = 0.0;
          for (std::size_t k = 0; k < np; ++k) v += (ta[k] * l1[k] + tb[k] * l2[k]).real();
          e_mat[cs.group_col[gi] + a + col * nc] += v;
        }
      }
    }
  }
  return e_mat;
}

std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const WorkBlock& wb) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof), n = 2 * static_cast<std::size_t>(wb.nelem());
  std::vector<double> e_mat(nc * nc, 0.0), unit(nc, 0.0), q(n, 0.0), aq(n, 0.0);
  for (std::size_t col = 0; col < nc; ++col) {
    unit[col] = 1.0;
    coarse_prolong(cs, unit, q);
    apply_operator(static_cast<int>(n), q, aq, wb);
    coarse_restrict(cs, aq, std::span<double>(e_mat).subspan(col * nc, nc));
    unit[col] = 0.0;
  }
  return e_mat;
}

}  // namespace orm
